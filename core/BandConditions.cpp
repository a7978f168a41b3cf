// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/BandConditions.h"

#include "core/MorseTimeline.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <numeric>
#include <stdexcept>

#include "core/BandNoise.h"

namespace keyquill {
namespace {

using band::Bits;
using band::GaussianProcess;
using band::NormalPair;
using band::Unit;

std::size_t Z(std::int64_t v) { return static_cast<std::size_t>(v); }

// Streams of the seed: each random thing draws from its own.
enum Stream : std::uint64_t {
    kNoiseStream = 1,
    kCrashNoiseStream = 2,
    kCrashStream = 3,
    kCrashShapeStream = 4,
    kFistStream = 5,
    kQrmDrawStream = 6,
    kFadingStream = 16,  // + 1 for each other station
};

// The fading gain is held under this (+9.5 dB over its mean power): the
// Rayleigh tail is above it 0.012 % of the time, and the headroom it takes
// is the price of never clipping.
constexpr double kFadingCap = 3.0;
// The noise is held within this many standard deviations (exceeded 8e-11 of
// the time by a true Gaussian).
constexpr double kNoisePeakSigmas = 6.5;
// Crashes are limited softly towards this many tone amplitudes, as a
// receiver's audio stage overloads.
constexpr double kCrashLimit = 4.0;
// Samples a frame: made whole, always at multiples of it.
constexpr std::int64_t kFrame = 4096;

// -------------------------------------------------------------- settings

std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

std::string Range(std::string_view name, double lo, double hi, std::string_view unit, double value) {
    std::string m(name);
    m += " must be from " + Number(lo) + " to " + Number(hi);
    if (!unit.empty()) {
        m += ' ';
        m += unit;
    }
    return m + ", not " + Number(value);
}

bool FistActive(const BandSettings& s) {
    return s.Fist != FistStyle::Keyer || s.DashDotRatio != 3 || s.WeightPercent != 0 || s.JitterPercent != 0;
}

// Windows-1251 names.
constexpr std::string_view kClean = "\xD7\xE8\xF1\xF2\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB";  // Чистый сигнал
constexpr std::string_view kWeak = "\xD1\xEB\xE0\xE1\xFB\xE9 \xF1\xE8\xE3\xED\xE0\xEB";   // Слабый сигнал
constexpr std::string_view kFading = "\xC7\xE0\xEC\xE8\xF0\xE0\xED\xE8\xFF";               // Замирания
constexpr std::string_view kInterference = "\xCF\xEE\xEC\xE5\xF5\xE8";                     // Помехи
constexpr std::string_view kContest = "\xCA\xEE\xED\xF2\xE5\xF1\xF2";                      // Контест

const std::array<BandPreset, 5>& Presets() {
    static const std::array<BandPreset, 5> presets = [] {
        BandSettings weak;
        weak.SnrDb = 0;
        BandSettings fading;
        fading.SnrDb = 10;
        fading.FadingKind = Fading::Qsb;
        fading.FadingHz = 0.3;
        BandSettings interference;
        interference.SnrDb = 6;
        interference.QrnPerMinute = 13;
        interference.QrmStations = 2;
        BandSettings contest;
        contest.SnrDb = 6;
        contest.QrmStations = 3;
        contest.FadingKind = Fading::Qsb;
        contest.FadingHz = 0.2;
        contest.FadingDepthPercent = 60;
        contest.QrnPerMinute = 4;
        return std::array<BandPreset, 5>{{
            {"clean", kClean, BandSettings{}},
            {"weak", kWeak, weak},
            {"fading", kFading, fading},
            {"interference", kInterference, interference},
            {"contest", kContest, contest},
        }};
    }();
    return presets;
}

// ------------------------------------------------------------- the keying

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return q * b > a ? q - 1 : q;
}

// The fist over the text's timeline: the clean edges exactly when the fist
// is a plain keyer, otherwise the nominal time of the fist's element and
// gap lengths plus each hand-made edge's own displacement, drawn from the
// seed by the element's index.
class FistTiming {
public:
    FistTiming(std::string_view text, const MorseSettings& s, const BandSettings& b, std::uint64_t seed,
               MorseSigns signs)
        : timeline_(text, s, signs), seed_(seed), style_(b.Fist) {
        exact_ = !FistActive(b);
        const double rate = s.SampleRate;
        const double u = 1.2 / static_cast<double>(s.Wpm) * rate;
        const double r = b.DashDotRatio, w = b.WeightPercent / 100.0;
        // The ratio keeps a character's time: PARIS's 10 dots, 4 dashes and
        // 9 gaps inside characters take 31 units at any ratio.
        const double scaled = 31 * u / (19 + 4 * r);
        dot_ = (1 + w) * scaled;
        dash_ = (r + w) * scaled;
        intra_ = (1 - w) * scaled;
        charGap_ = timeline_.CharGapSamples() - w * scaled;
        wordGap_ = timeline_.WordGapSamples() - w * scaled;
        // Each edge moves by half the variance of a length, so that an
        // element or gap between two moved edges has the set deviation.
        sigma_ = b.JitterPercent / 100.0 * scaled / std::numbers::sqrt2;
        // Never more than 0.4 of the shortest element or gap: the order of
        // the edges stays, and nothing shrinks below a fifth.
        limit_ = 0.4 * std::min(dot_, intra_);

        const std::int64_t textEnd =
            exact_ ? timeline_.TextEnd() : timeline_.Lead() + std::llround(Nominal(timeline_.All()));
        std::int64_t lastOff = textEnd;
        MorseCursor cur;
        if (First(cur)) {
            MorseCursor last = cur;
            // The last element: from the end of the text backwards would be
            // quicker, but this runs once and the text is short.
            while (Next(last)) {
            }
            lastOff = std::max(textEnd, At(last).Off);
        }
        total_ = lastOff + timeline_.Lead() + 1;
    }

    std::int64_t Total() const { return total_; }

    bool First(MorseCursor& cur) const { return timeline_.First(cur); }
    bool Next(MorseCursor& cur) const { return timeline_.Next(cur); }

    MorseElement At(const MorseCursor& cur) const {
        if (exact_) return timeline_.At(cur);
        const bool dash = timeline_.IsDash(cur);
        const double on = Nominal(cur.Before);
        const double off = on + (dash ? dash_ : dot_);
        double shiftOn = 0, shiftOff = 0;
        if (style_ == FistStyle::StraightKey || (style_ == FistStyle::Bug && dash)) {
            shiftOn = cur.Index == 0 ? 0 : Displacement(2 * cur.Index);
            shiftOff = cur.Index + 1 == timeline_.ElementCount() ? 0 : Displacement(2 * cur.Index + 1);
        } else if (style_ == FistStyle::Bug) {
            // The arm makes a run of dots: the hand only starts it.
            shiftOn = shiftOff = cur.RunStart == 0 ? 0 : Displacement(2 * cur.RunStart);
        }
        const std::int64_t lead = timeline_.Lead();
        return {cur.Item, lead + std::llround(on + shiftOn), lead + std::llround(off + shiftOff)};
    }

private:
    double Nominal(const MorseCounts& k) const {
        return static_cast<double>(k.Dots) * dot_ + static_cast<double>(k.Dashes) * dash_ +
               static_cast<double>(k.Intra) * intra_ + static_cast<double>(k.Chars) * charGap_ +
               static_cast<double>(k.Words) * wordGap_;
    }

    double Displacement(std::int64_t edge) const {
        if (sigma_ == 0) return 0;
        const double d = sigma_ * NormalPair(Bits(seed_, kFistStream, edge)).first;
        return std::clamp(d, -limit_, limit_);
    }

    MorseTimeline timeline_;
    std::uint64_t seed_;
    FistStyle style_;
    bool exact_ = true;
    std::int64_t total_ = 0;
    double dot_ = 0, dash_ = 0, intra_ = 0, charGap_ = 0, wordGap_ = 0, sigma_ = 0, limit_ = 0;
};

// ------------------------------------------------------- the other stations

// Draws from one stream in order: the stations are drawn once, up front.
class Draws {
public:
    Draws(std::uint64_t seed, std::uint64_t stream) : seed_(seed), stream_(stream) {}
    double Unit() { return band::Unit(Bits(seed_, stream_, next_++)); }
    int Int(int lo, int hi) {  // lo..hi
        return lo + std::min(hi - lo, static_cast<int>(Unit() * (hi - lo + 1)));
    }
    template <class T, std::size_t N>
    const T& Pick(const std::array<T, N>& a) {
        return a[static_cast<std::size_t>(Int(0, static_cast<int>(N) - 1))];
    }

private:
    std::uint64_t seed_, stream_;
    std::int64_t next_ = 0;
};

std::string CallSign(Draws& d) {
    static constexpr std::array<std::string_view, 28> prefixes = {
        "DL", "G",  "F",  "I",  "EA", "OK", "SP", "UA", "RA", "K",  "W",  "N",  "VE", "JA",
        "OH", "SM", "LY", "YL", "ES", "UR", "HA", "S5", "9A", "ON", "PA", "OE", "HB9", "LZ"};
    std::string call(d.Pick(prefixes));
    call += static_cast<char>('0' + d.Int(0, 9));
    for (int i = d.Int(1, 3); i > 0; --i) call += static_cast<char>('A' + d.Int(0, 25));
    return call;
}

std::string Groups(Draws& d) {
    static constexpr std::string_view chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    for (int g = d.Int(2, 5); g > 0; --g) {
        if (!out.empty()) out += ' ';
        for (int i = 0; i < 5; ++i) out += chars[static_cast<std::size_t>(d.Int(0, 35))];
    }
    return out;
}

// What a station sends next.
std::string Message(Draws& d, const std::string& call) {
    const std::string other = CallSign(d);
    switch (d.Int(0, 7)) {
    case 0: return "CQ CQ DE " + call + " " + call + " K";
    case 1: return "CQ TEST " + call + " " + call;
    case 2: return "QRL?";
    case 3: return other + " DE " + call + " 5NN TU";
    case 4: return other + " " + call;
    case 5: return "TU " + call;
    case 6: return other + " DE " + call + " GM UR RST 579 579 BK";
    default: return Groups(d);
    }
}

// The length of a text in dot units at one speed: near enough to know when
// a station has said enough.
double TextUnits(std::string_view text) {
    double units = 0;
    for (char ch : text) {
        if (ch == ' ') {
            units += 7;
            continue;
        }
        for (char e : MorseCode(static_cast<unsigned char>(ch))) units += e == '-' ? 4 : 2;
        units += 2;  // the character gap beyond the last element's own gap
    }
    return units;
}

double ReceiverSigma(int filterHz) {
    // A power response exp(-f^2 / (2 sigma^2)) is down 6 dB (a quarter) at
    // half the width.
    return filterHz / 2.0 / std::sqrt(2 * std::log(4.0));
}

double FilterGain(int filterHz, double offsetHz) {
    const double sigma = ReceiverSigma(filterHz);
    return std::exp(-offsetHz * offsetHz / (4 * sigma * sigma));
}

std::vector<QrmStation> DrawStations(const BandSettings& b, const MorseSettings& s, std::uint64_t seed,
                                     double seconds) {
    std::vector<QrmStation> stations;
    Draws d(seed, kQrmDrawStream);
    for (int i = 0; i < b.QrmStations; ++i) {
        QrmStation q;
        q.Wpm = d.Int(15, 40);
        // Away from the tone and from each other, on a side that keeps the
        // tone in the renderer's range.
        for (int attempt = 0;; ++attempt) {
            const int offset = d.Int(50, 400);
            int sign = d.Unit() < 0.5 ? -1 : 1;
            if (s.ToneHz + offset > kMaxToneHz) sign = -1;
            if (s.ToneHz - offset < kMinToneHz) sign = 1;
            q.ToneHz = s.ToneHz + sign * offset;
            const bool apart = std::all_of(stations.begin(), stations.end(), [&](const QrmStation& o) {
                return std::abs(o.ToneHz - q.ToneHz) >= 100;
            });
            if (apart || attempt > 200) break;
        }
        q.LevelDb = std::round((-12 + 12 * d.Unit()) * 10) / 10;
        q.FilterGainDb = 20 * std::log10(FilterGain(b.FilterHz, q.ToneHz - s.ToneHz));
        const std::string call = CallSign(d);
        const double wordGap = 7 * 1.2 / q.Wpm;  // seconds a space takes
        const double unit = 1.2 / q.Wpm;
        std::string text(static_cast<std::size_t>(std::lround(d.Unit() * 4 / wordGap)), ' ');
        double length = TextUnits(text) * unit;
        while (length < seconds) {
            const std::string message = Message(d, call) + std::string(
                static_cast<std::size_t>(std::lround((1.5 + 4.5 * d.Unit()) / wordGap)) + 1, ' ');
            length += TextUnits(message) * unit;
            text += message;
        }
        q.Text = std::move(text);
        stations.push_back(std::move(q));
    }
    return stations;
}

// ---------------------------------------------------------------- fading

// The fading gain, complex, at control points every `step` samples and
// straight between them: 64 points for each Doppler bandwidth's second.
class FadingGain {
public:
    FadingGain(std::uint64_t seed, std::uint64_t stream, const BandSettings& b, int rate)
        : depth_(b.FadingDepthPercent / 100.0),
          step_(std::max<std::int64_t>(1, std::llround(rate / (64 * b.FadingHz)))),
          process_(seed, stream, static_cast<double>(rate) / static_cast<double>(step_),
                   // The power spectrum falls to half at FadingHz.
                   b.FadingHz / std::sqrt(2 * std::log(2.0)), Z(kFrame / step_ + 3)),
          re_(Z(kFrame / step_ + 3)), im_(re_.size()) {}

    // The gain over [start, start + n), n <= kFrame: complex into gRe and
    // gIm, or (gIm null) its magnitude into gRe, for an amplitude alone.
    void Fill(std::int64_t start, std::int64_t n, float* gRe, float* gIm) {
        const std::int64_t c0 = FloorDiv(start, step_), c1 = FloorDiv(start + n - 1, step_) + 1;
        const auto count = Z(c1 - c0 + 1);
        process_.Fill(c0, std::span(re_.data(), count), std::span(im_.data(), count));
        const double steady = std::sqrt(1 - depth_), scattered = std::sqrt(depth_);
        for (std::size_t i = 0; i < count; ++i) {
            double re = steady + scattered * re_[i], im = scattered * im_[i];
            const double magnitude = std::hypot(re, im);
            if (magnitude > kFadingCap) re *= kFadingCap / magnitude, im *= kFadingCap / magnitude;
            re_[i] = static_cast<float>(gIm ? re : std::min(magnitude, kFadingCap));
            im_[i] = static_cast<float>(im);
        }
        const float inverse = 1.0f / static_cast<float>(step_);
        for (std::int64_t n0 = start; n0 < start + n;) {
            const std::int64_t c = FloorDiv(n0, step_);
            const std::int64_t to = std::min(start + n, (c + 1) * step_);
            const auto k = Z(c - c0);
            const auto first = static_cast<int>(n0 - c * step_), last = static_cast<int>(to - c * step_);
            float* re = gRe + (n0 - start) - first;
            const float r0 = re_[k], dr = re_[k + 1] - r0;
            for (int p = first; p < last; ++p) re[p] = r0 + dr * (static_cast<float>(p) * inverse);
            if (gIm) {
                float* im = gIm + (n0 - start) - first;
                const float i0 = im_[k], di = im_[k + 1] - i0;
                for (int p = first; p < last; ++p) im[p] = i0 + di * (static_cast<float>(p) * inverse);
            }
            n0 = to;
        }
    }

private:
    double depth_;
    std::int64_t step_;
    GaussianProcess process_;
    std::vector<float> re_, im_;
};

// ------------------------------------------------------------- crashes

struct Crash {
    std::int64_t Start = 0, Length = 0;
    double Amplitude = 0;  // RMS over the tone's amplitude
};

}  // namespace

// ---------------------------------------------------------------- public

bool HasEffects(const BandSettings& s) {
    return s.SnrDb.has_value() || s.FadingKind != Fading::Off || s.QrnPerMinute > 0 || s.QrmStations > 0 ||
           FistActive(s) || s.ChirpHz > 0 || s.HardKeying;
}

std::string BandSummary(const BandSettings& s) {
    if (!HasEffects(s)) return "clean";
    std::vector<std::string> parts;
    if (s.SnrDb) parts.push_back("SNR " + Number(*s.SnrDb) + " dB in 500 Hz");
    if (s.SnrDb || s.QrnPerMinute > 0 || s.QrmStations > 0) parts.push_back("filter " + std::to_string(s.FilterHz) + " Hz");
    if (s.FadingKind != Fading::Off) {
        std::string f = (s.FadingKind == Fading::Qsb ? "QSB " : "flutter ") + Number(s.FadingHz) + " Hz";
        if (s.FadingDepthPercent < 100) f += " at " + std::to_string(s.FadingDepthPercent) + " %";
        parts.push_back(f);
    }
    if (s.QrnPerMinute > 0) parts.push_back("QRN " + Number(s.QrnPerMinute) + " a minute");
    if (s.QrmStations > 0)
        parts.push_back("QRM " + std::to_string(s.QrmStations) + (s.QrmStations == 1 ? " station" : " stations"));
    if (FistActive(s)) {
        std::string f = s.Fist == FistStyle::Keyer ? "keyer" : s.Fist == FistStyle::Bug ? "bug" : "straight key";
        f += ", dash ratio " + Number(s.DashDotRatio);
        if (s.JitterPercent != 0) f += ", jitter " + std::to_string(s.JitterPercent) + " %";
        if (s.WeightPercent != 0) f += ", weight " + std::to_string(s.WeightPercent) + " %";
        parts.push_back(f);
    }
    if (s.ChirpHz > 0)
        parts.push_back("chirp " + std::to_string(s.ChirpHz) + " Hz over " + std::to_string(s.ChirpMs) + " ms");
    if (s.HardKeying) parts.push_back("hard keying");
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

namespace {

// The shortest text that reads back as the same double.
std::string Exact(double v) {
    char buf[32];
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, v);
    return error == std::errc{} ? std::string(buf, end) : Number(v);
}

template <typename T>
bool ReadNumber(std::string_view text, T& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

namespace {

constexpr BandChoice kFistChoices[] = {
    {"keyer", static_cast<int>(FistStyle::Keyer), "\xE0\xE2\xF2\xEE\xEC\xE0\xF2\xE8\xF7\xE5\xF1\xEA\xE8\xE9 \xEA\xEB\xFE\xF7"},  // автоматический ключ
    {"bug", static_cast<int>(FistStyle::Bug), "\xEF\xEE\xEB\xF3\xE0\xE2\xF2\xEE\xEC\xE0\xF2 (bug)"},  // полуавтомат (bug)
    {"straight", static_cast<int>(FistStyle::StraightKey), "\xEF\xF0\xEE\xF1\xF2\xEE\xE9 \xEA\xEB\xFE\xF7"},  // простой ключ
};

bool HasFading(const BandSettings& s) { return s.FadingKind != Fading::Off; }

// The Russian captions are Windows-1251, each followed by its text.
const std::array<BandDescriptor, 15>& Descriptors() {
    static const std::array<BandDescriptor, 15> table = {{
        {.Setting = BandSetting::Snr, .Name = "snr", .Kind = BandValue::Decimal, .Min = kMinSnrDb, .Max = kMaxSnrDb,
         .Unit = "dB",
         .Get = [](const BandSettings& s) { return *s.SnrDb; },
         .Set = [](BandSettings& s, double v) { s.SnrDb = v; },
         .Applies = [](const BandSettings& s) { return s.SnrDb.has_value(); },
         .Always = true,
         .ValueName = "DB", .What = "an SNR in dB",
         .Help = "noise at this SNR, -15 to 30 dB: the keyed tone's power\n"
                 "over the noise power in 500 Hz around the tone (the\n"
                 "noise density at the tone times 500 Hz, whatever\n"
                 "--bandwidth), as skimmers and contest simulators give it",
         .Group = BandGroup::Noise, .Field = "Snr",
         .Caption = "&\xD1\xE8\xE3\xED\xE0\xEB/\xF8\xF3\xEC, \xE4\xC1:",  // &Сигнал/шум, дБ:
         // Мощность тона к мощности шума в полосе 500 Гц вокруг тона, от %1 до %2 дБ
         .Hint = "\xCC\xEE\xF9\xED\xEE\xF1\xF2\xFC \xF2\xEE\xED\xE0 \xEA \xEC\xEE\xF9\xED\xEE\xF1\xF2\xE8 \xF8\xF3\xEC\xE0 "
                 "\xE2 \xEF\xEE\xEB\xEE\xF1\xE5 500 \xC3\xF6 \xE2\xEE\xEA\xF0\xF3\xE3 \xF2\xEE\xED\xE0, \xEE\xF2 %1 \xE4\xEE %2 "
                 "\xE4\xC1",
         .Special = "\xE1\xE5\xE7 \xF8\xF3\xEC\xE0"},  // без шума
        {.Setting = BandSetting::FilterHz, .Name = "bandwidth", .Kind = BandValue::Whole, .Unit = "Hz",
         .Allowed = kFilterBandwidthsHz,
         .Get = [](const BandSettings& s) { return static_cast<double>(s.FilterHz); },
         .Set = [](BandSettings& s, double v) { s.FilterHz = static_cast<int>(v); },
         .Needs = [](const BandSettings& s) { return s.SnrDb || s.QrnPerMinute > 0 || s.QrmStations > 0; },
         .NeedOption = "--bandwidth needs --snr, --qrn or --qrm: the filter shapes only the noise, the crashes "
                       "and the other stations",
         .ValueName = "HZ", .What = "a bandwidth in Hz",
         .Help = "the receiver filter around the tone, 250, 500 or 2400 Hz\n"
                 "wide at -6 dB (default 500); it shapes the noise and the\n"
                 "crashes and takes the other stations down",
         .Group = BandGroup::Noise, .Field = "FilterHz",
         .Caption = "&\xCF\xEE\xEB\xEE\xF1\xE0 \xF4\xE8\xEB\xFC\xF2\xF0\xE0, \xC3\xF6:",  // &Полоса фильтра, Гц:
         .List = "\xCF\xEE\xEB\xEE\xF1\xFB \xF4\xE8\xEB\xFC\xF2\xF0\xE0"},  // Полосы фильтра
        // The fading's bandwidth, named by its kind; off, it is kept for
        // when the fading is turned on again.
        {.Setting = BandSetting::FadingHz, .Name = "fading-off", .Kind = BandValue::Decimal, .Min = kMinQsbHz,
         .Max = kMaxQsbHz, .Unit = "Hz",
         .Get = [](const BandSettings& s) { return s.FadingHz; },
         .Set = [](BandSettings& s, double v) { s.FadingKind = Fading::Off, s.FadingHz = v; },
         .Applies = [](const BandSettings& s) { return s.FadingKind == Fading::Off; },
         .Checked = false,
         .Group = BandGroup::Fading, .Field = "Fading",
         .Caption = "&\xC7\xE0\xEC\xE8\xF0\xE0\xED\xE8\xFF:",  // &Замирания:
         .List = "\xC2\xE8\xE4\xFB \xE7\xE0\xEC\xE8\xF0\xE0\xED\xE8\xE9",  // Виды замираний
         .ModeCaption = "\xED\xE5\xF2",  // нет
         .Step = 0.05, .Decimals = 2, .Typical = 0.3},
        {.Setting = BandSetting::FadingHz, .Name = "qsb", .Kind = BandValue::Decimal, .Min = kMinQsbHz,
         .Max = kMaxQsbHz, .Unit = "Hz",
         .Get = [](const BandSettings& s) { return s.FadingHz; },
         .Set = [](BandSettings& s, double v) { s.FadingKind = Fading::Qsb, s.FadingHz = v; },
         .Applies = [](const BandSettings& s) { return s.FadingKind == Fading::Qsb; },
         .Always = true,
         .ValueName = "HZ", .What = "a fading bandwidth in Hz",
         .Help = "Rayleigh fading whose spectrum falls to half at HZ,\n"
                 "0.05 to 2 (on HF mostly 0.1 to 0.6)",
         .Group = BandGroup::Fading, .Field = "FadingHz",
         .Caption = "\xCF\xEE\xEB\xEE\xF1\xE0 \xE7&\xE0\xEC\xE8\xF0\xE0\xED\xE8\xE9, \xC3\xF6:",  // Полоса з&амираний, Гц:
         .ModeCaption = "QSB (\xEC\xE5\xE4\xEB\xE5\xED\xED\xFB\xE5)",  // QSB (медленные)
         .Step = 0.05, .Decimals = 2, .Typical = 0.3},
        {.Setting = BandSetting::FadingHz, .Name = "flutter", .Kind = BandValue::Decimal, .Min = kMinFlutterHz,
         .Max = kMaxFlutterHz, .Unit = "Hz",
         .Get = [](const BandSettings& s) { return s.FadingHz; },
         .Set = [](BandSettings& s, double v) { s.FadingKind = Fading::Flutter, s.FadingHz = v; },
         .Applies = [](const BandSettings& s) { return s.FadingKind == Fading::Flutter; },
         .Always = true,
         .ValueName = "HZ", .What = "a flutter bandwidth in Hz",
         .Help = "auroral flutter: fading as --qsb, 3 to 30 Hz",
         .Group = BandGroup::Fading, .Field = "FadingHz",
         .ModeCaption = "\xF4\xEB\xE0\xF2\xF2\xE5\xF0 (\xE0\xE2\xF0\xEE\xF0\xE0\xEB\xFC\xED\xFB\xE5)",  // флаттер (авроральные)
         .Step = 1, .Decimals = 2, .Typical = 10},
        {.Setting = BandSetting::FadingDepth, .Name = "fading-depth", .Kind = BandValue::Whole,
         .Min = kMinFadingDepthPercent, .Max = kMaxFadingDepthPercent, .Unit = "%",
         .Get = [](const BandSettings& s) { return static_cast<double>(s.FadingDepthPercent); },
         .Set = [](BandSettings& s, double v) { s.FadingDepthPercent = static_cast<int>(v); },
         .Needs = HasFading,
         .NeedOption = "--fading-depth needs --qsb HZ or --flutter HZ: it is the fading's depth",
         .ValueName = "PCT", .What = "a depth in per cent",
         .Help = "how deep the fading goes, 1 to 100 (default 100: all\n"
                 "Rayleigh; less keeps a steady part)",
         .Group = BandGroup::Fading, .Field = "FadingDepth",
         .Caption = "&\xC3\xEB\xF3\xE1\xE8\xED\xE0 \xE7\xE0\xEC\xE8\xF0\xE0\xED\xE8\xE9, %:",  // &Глубина замираний, %:
         .GreyWithoutNeed = true},
        {.Setting = BandSetting::Qrn, .Name = "qrn", .Kind = BandValue::Decimal, .Min = 0, .Max = kMaxQrnPerMinute,
         .Unit = "crashes a minute",
         .Get = [](const BandSettings& s) { return s.QrnPerMinute; },
         .Set = [](BandSettings& s, double v) { s.QrnPerMinute = v; },
         .ValueName = "N", .What = "a number of crashes a minute",
         .Help = "static crashes, N a minute on average (0 to 120)",
         .Group = BandGroup::Interference, .Field = "Qrn",
         .Caption = "&\xD2\xF0\xE5\xF1\xEA\xE8 (QRN) \xE2 \xEC\xE8\xED\xF3\xF2\xF3:",  // &Трески (QRN) в минуту:
         .Step = 1, .Decimals = 2},
        {.Setting = BandSetting::Qrm, .Name = "qrm", .Kind = BandValue::Whole, .Min = 0, .Max = kMaxQrmStations,
         .Unit = "stations",
         .Get = [](const BandSettings& s) { return static_cast<double>(s.QrmStations); },
         .Set = [](BandSettings& s, double v) { s.QrmStations = static_cast<int>(v); },
         .ValueName = "N", .What = "a number of stations",
         .Help = "N other stations (0 to 3) 50 to 400 Hz off the tone, at\n"
                 "15 to 40 WPM, sending calls, CQs, QRL? and groups",
         .Group = BandGroup::Interference, .Field = "Qrm",
         .Caption = "\xC4\xF0&\xF3\xE3\xE8\xE5 \xF1\xF2\xE0\xED\xF6\xE8\xE8 (QRM):"},  // Др&угие станции (QRM):
        {.Setting = BandSetting::Fist, .Name = "fist", .Kind = BandValue::Choice, .Choices = kFistChoices,
         .Get = [](const BandSettings& s) { return static_cast<double>(s.Fist); },
         .Set = [](BandSettings& s, double v) { s.Fist = static_cast<FistStyle>(v); },
         .ValueName = "keyer|bug|straight", .What = "a fist",
         .Help = "how the text is keyed (default keyer: exact timing);\n"
                 "a bug makes its dots exactly, a straight key nothing",
         .Group = BandGroup::Fist, .Field = "Fist",
         .Caption = "&\xCA\xEB\xFE\xF7:",  // &Ключ:
         .List = "\xCA\xEB\xFE\xF7\xE8"},  // Ключи
        {.Setting = BandSetting::DashDotRatio, .Name = "dash-ratio", .Kind = BandValue::Decimal,
         .Min = kMinDashDotRatio, .Max = kMaxDashDotRatio,
         .Get = [](const BandSettings& s) { return s.DashDotRatio; },
         .Set = [](BandSettings& s, double v) { s.DashDotRatio = v; },
         .ValueName = "R", .What = "a dash to dot ratio",
         .Help = "a dash's length in dots, 2.5 to 4.5 (default 3); the\nspeed stays",
         .Group = BandGroup::Fist, .Field = "DashDotRatio",
         .Caption = "&\xCE\xF2\xED\xEE\xF8\xE5\xED\xE8\xE5 \xF2\xE8\xF0\xE5 \xEA \xF2\xEE\xF7\xEA\xE5:",  // &Отношение тире к точке:
         .Step = 0.1, .Decimals = 2},
        {.Setting = BandSetting::Jitter, .Name = "jitter", .Kind = BandValue::Whole, .Min = 0,
         .Max = kMaxJitterPercent, .Unit = "%",
         .Get = [](const BandSettings& s) { return static_cast<double>(s.JitterPercent); },
         .Set = [](BandSettings& s, double v) { s.JitterPercent = static_cast<int>(v); },
         .Needs = [](const BandSettings& s) { return s.JitterPercent == 0 || s.Fist != FistStyle::Keyer; },
         .NeedBinds = true,
         .NeedMessage = "jitter needs a hand-sent fist (a bug or a straight key): a keyer's timing is exact",
         .NeedOption = "--jitter needs --fist bug or --fist straight: a keyer's timing is exact",
         // Разброс бывает только у ручной передачи: у автоматического ключа посылки точны.
         // Выберите полуавтомат или простой ключ, или поставьте разброс 0.
         .NeedCaption = "\xD0\xE0\xE7\xE1\xF0\xEE\xF1 \xE1\xFB\xE2\xE0\xE5\xF2 \xF2\xEE\xEB\xFC\xEA\xEE \xF3 \xF0\xF3\xF7\xED"
                        "\xEE\xE9 \xEF\xE5\xF0\xE5\xE4\xE0\xF7\xE8: \xF3 \xE0\xE2\xF2\xEE\xEC\xE0\xF2\xE8\xF7\xE5\xF1\xEA"
                        "\xEE\xE3\xEE \xEA\xEB\xFE\xF7\xE0 \xEF\xEE\xF1\xFB\xEB\xEA\xE8 \xF2\xEE\xF7\xED\xFB. \xC2\xFB\xE1"
                        "\xE5\xF0\xE8\xF2\xE5 \xEF\xEE\xEB\xF3\xE0\xE2\xF2\xEE\xEC\xE0\xF2 \xE8\xEB\xE8 \xEF\xF0\xEE\xF1"
                        "\xF2\xEE\xE9 \xEA\xEB\xFE\xF7, \xE8\xEB\xE8 \xEF\xEE\xF1\xF2\xE0\xE2\xFC\xF2\xE5 \xF0\xE0\xE7\xE1"
                        "\xF0\xEE\xF1 0.",
         .ValueName = "PCT", .What = "a jitter in per cent",
         .Help = "hand-sent timing: each element and gap varies by this\n"
                 "standard deviation in per cent of a dot, 0 to 25 (with\n"
                 "--fist bug only the dashes and the gaps by them)",
         .Group = BandGroup::Fist, .Field = "Jitter",
         .Caption = "&\xD0\xE0\xE7\xE1\xF0\xEE\xF1, % \xF2\xEE\xF7\xEA\xE8:",  // &Разброс, % точки:
         // Разброс длительностей посылок и пауз ручной передачи, в процентах точки
         .Hint = "\xD0\xE0\xE7\xE1\xF0\xEE\xF1 \xE4\xEB\xE8\xF2\xE5\xEB\xFC\xED\xEE\xF1\xF2\xE5\xE9 \xEF\xEE\xF1\xFB\xEB"
                 "\xEE\xEA \xE8 \xEF\xE0\xF3\xE7 \xF0\xF3\xF7\xED\xEE\xE9 \xEF\xE5\xF0\xE5\xE4\xE0\xF7\xE8, \xE2 \xEF\xF0"
                 "\xEE\xF6\xE5\xED\xF2\xE0\xF5 \xF2\xEE\xF7\xEA\xE8"},
        {.Setting = BandSetting::Weight, .Name = "weight", .Kind = BandValue::Whole, .Min = kMinWeightPercent,
         .Max = kMaxWeightPercent, .Unit = "%",
         .Get = [](const BandSettings& s) { return static_cast<double>(s.WeightPercent); },
         .Set = [](BandSettings& s, double v) { s.WeightPercent = static_cast<int>(v); },
         .ValueName = "PCT", .What = "a weight in per cent",
         .Help = "longer elements and shorter gaps by PCT of a dot,\n-30 to 30 (default 0)",
         .Group = BandGroup::Fist, .Field = "Weight",
         .Caption = "&\xC2\xE5\xF1, % \xF2\xEE\xF7\xEA\xE8:"},  // &Вес, % точки:
        {.Setting = BandSetting::Chirp, .Name = "chirp", .Kind = BandValue::Whole, .Min = 0, .Max = kMaxChirpHz,
         .Unit = "Hz",
         .Get = [](const BandSettings& s) { return static_cast<double>(s.ChirpHz); },
         .Set = [](BandSettings& s, double v) { s.ChirpHz = static_cast<int>(v); },
         .ValueName = "HZ", .What = "a chirp in Hz",
         .Help = "each key-down starts HZ off the tone, 0 to 100, and\ncomes back over --chirp-time",
         .Group = BandGroup::Keying, .Field = "Chirp",
         .Caption = "&\xD7\xE8\xF0\xEF, \xC3\xF6:",  // &Чирп, Гц:
         .Special = "\xED\xE5\xF2"},  // нет
        {.Setting = BandSetting::ChirpTime, .Name = "chirp-time", .Kind = BandValue::Whole, .Min = kMinChirpMs,
         .Max = kMaxChirpMs, .Unit = "ms",
         .Get = [](const BandSettings& s) { return static_cast<double>(s.ChirpMs); },
         .Set = [](BandSettings& s, double v) { s.ChirpMs = static_cast<int>(v); },
         .Needs = [](const BandSettings& s) { return s.ChirpHz > 0; },
         .NeedOption = "--chirp-time needs --chirp HZ: it is the chirp's time constant",
         .ValueName = "MS", .What = "a chirp time in ms",
         .Help = "the chirp's time constant, 10 to 50 ms (default 20)",
         .Group = BandGroup::Keying, .Field = "ChirpTime",
         .Caption = "\xC2\xF0&\xE5\xEC\xFF \xF7\xE8\xF0\xEF\xE0, \xEC\xF1:"},  // Вр&емя чирпа, мс:
        {.Setting = BandSetting::HardKeying, .Name = "hard-keying", .Kind = BandValue::Flag,
         .Get = [](const BandSettings& s) { return s.HardKeying ? 1.0 : 0.0; },
         .Set = [](BandSettings& s, double v) { s.HardKeying = v != 0; },
         .Help = "no rise time: every edge a step, with clicks",
         .Group = BandGroup::Keying, .Field = "HardKeying",
         .Caption = "&\xC6\xB8\xF1\xF2\xEA\xE0\xFF \xEC\xE0\xED\xE8\xEF\xF3\xEB\xFF\xF6\xE8\xFF (\xF9\xE5\xEB\xF7\xEA\xE8)"},  // &Жёсткая манипуляция (щелчки)
    }};
    return table;
}

}  // namespace

bool BandDescriptor::Written(const BandSettings& s) const {
    return AppliesTo(s) && (Always || Get(s) != Get(BandSettings{}));
}

std::span<const BandDescriptor> BandDescriptors() { return Descriptors(); }

const BandDescriptor* FindBandDescriptor(std::string_view name) {
    for (const BandDescriptor& d : Descriptors())
        if (d.Name == name) return &d;
    return nullptr;
}

std::string BandValueText(const BandDescriptor& d, const BandSettings& s) {
    const double v = d.Get(s);
    switch (d.Kind) {
    case BandValue::Decimal: return Exact(v);
    case BandValue::Whole: return std::to_string(static_cast<int>(v));
    case BandValue::Choice:
        for (const BandChoice& c : d.Choices)
            if (c.Value == static_cast<int>(v)) return std::string(c.Word);
        return {};
    case BandValue::Flag: return {};
    }
    return {};
}

std::string BandSettingsText(const BandSettings& s) {
    std::string out;
    for (const BandDescriptor& d : Descriptors()) {
        if (!d.Written(s)) continue;
        if (!out.empty()) out += ' ';
        out += d.Name;
        if (!d.Flag()) out += '=' + BandValueText(d, s);
    }
    return out;
}

std::optional<BandSettings> ParseBandSettings(std::string_view text) {
    BandSettings s;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        at = end;
        const std::size_t equals = word.find('=');
        const BandDescriptor* d = FindBandDescriptor(word.substr(0, equals));
        if (!d || d->Flag() != (equals == std::string_view::npos)) return std::nullopt;
        const std::string_view value = d->Flag() ? std::string_view() : word.substr(equals + 1);
        bool ok = false;
        switch (d->Kind) {
        case BandValue::Decimal: {
            double v = 0;
            ok = ReadNumber(value, v);
            if (ok) d->Set(s, v);
            break;
        }
        case BandValue::Whole: {
            int v = 0;
            ok = ReadNumber(value, v);
            if (ok) d->Set(s, v);
            break;
        }
        case BandValue::Choice:
            for (const BandChoice& c : d->Choices) {
                if (value == c.Word) {
                    d->Set(s, c.Value);
                    ok = true;
                }
            }
            break;
        case BandValue::Flag:
            d->Set(s, 1);
            ok = true;
            break;
        }
        if (!ok) return std::nullopt;
    }
    return s;
}

std::string_view BandSettingName(BandSetting setting, Fading fading) {
    BandSettings in;
    in.FadingKind = fading;
    const BandDescriptor* first = nullptr;
    for (const BandDescriptor& d : Descriptors()) {
        if (d.Setting != setting || !d.Checked) continue;
        if (d.AppliesTo(in) || !d.Applies) return d.Name;
        if (!first) first = &d;
    }
    return first ? first->Name : "?";
}

std::optional<BandSettingProblem> ValidateBandSettings(const BandSettings& s) {
    for (const BandDescriptor& d : Descriptors()) {
        if (!d.Checked || !d.AppliesTo(s)) continue;
        const double value = d.Get(s);
        if (!d.Allowed.empty()) {
            if (std::find(d.Allowed.begin(), d.Allowed.end(), static_cast<int>(value)) == d.Allowed.end()) {
                std::string m(d.Name);
                m += " must be ";
                for (std::size_t i = 0; i < d.Allowed.size(); ++i)
                    m += (i == 0 ? "" : i + 1 == d.Allowed.size() ? " or " : ", ") + std::to_string(d.Allowed[i]);
                m += ' ';
                m += d.Unit;
                return BandSettingProblem{d.Setting, m + ", not " + std::to_string(static_cast<int>(value))};
            }
        } else if (d.Kind == BandValue::Decimal || d.Kind == BandValue::Whole) {
            if (!(value >= d.Min && value <= d.Max))  // NaN fails both
                return BandSettingProblem{d.Setting, Range(d.Name, d.Min, d.Max, d.Unit, value)};
        }
        if (d.Needs && d.NeedBinds && !d.Needs(s)) return BandSettingProblem{d.Setting, std::string(d.NeedMessage)};
    }
    return std::nullopt;
}

std::span<const BandPreset> BandPresets() { return Presets(); }

const BandPreset* FindBandPreset(std::string_view id) {
    for (const BandPreset& p : Presets())
        if (p.Id == id) return &p;
    return nullptr;
}

const BandPreset* MatchingBandPreset(const BandSettings& settings) {
    for (const BandPreset& p : Presets())
        if (p.Settings == settings) return &p;
    return nullptr;
}

std::uint64_t TextSeed(std::string_view bytes) {
    std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
    for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return h;
}

// ---------------------------------------------------------------- renderer

struct BandRenderer::Impl {
    MorseSettings settings;
    BandSettings band;
    std::uint64_t seed;
    MorseRenderer clean;
    bool plain;  // no effect: the clean renderer's samples
    FistTiming timeline;
    BandLevels levels;
    double amplitude = 0;  // the tone's, in 16-bit units
    std::vector<QrmStation> qrm;
    std::vector<MorseRenderer> qrmRenderers;
    std::vector<double> qrmGains;  // per 16-bit unit of the station's own full-scale render

    // The keyed tone.
    std::int64_t rampHalf = 0;
    std::vector<float> ramp;  // 2 rampHalf + 3 values: 0, the rising edge, 1
    std::vector<float> sine, cosine;  // one period, indexed by sample modulo its length
    std::vector<float> chirpRe, chirpIm;  // the key-down's phase turn, sample by sample
    float chirpEndRe = 1, chirpEndIm = 0;
    MorseCursor cursor;
    bool hasElements = false;
    std::int64_t cursorFrame = 0;

    // Noise and crashes.
    std::optional<GaussianProcess> noise, crashNoise;
    double noiseScale = 0;  // of Re{z e^(i w n)}
    double noiseLimit = 0;
    double crashScale = 0, crashLimit = 0;
    std::int64_t crashSlot = 0;
    double crashChance = 0;

    // Fading: the signal's and each station's.
    std::vector<FadingGain> fading;

    // The frame being made and the last one made.
    std::int64_t frameIndex = -1;
    std::vector<std::int16_t> frame;
    std::vector<float> sum, keyRe, keyIm, gainRe, gainIm, zRe, zIm, crashEnv;
    std::vector<std::int16_t> station;
    std::vector<std::int32_t> rounded;

    std::optional<double> tonePercent;

    Impl(std::string_view text, const MorseSettings& s, const BandSettings& b, std::uint64_t seed_,
         MorseSigns signs, std::optional<double> tone)
        : settings(s), band(b), seed(seed_), clean(text, s, signs, tone), plain(!HasEffects(b)),
          timeline(text, s, b, seed_, signs), tonePercent(tone) {}

    void Prepare();
    void MakeFrame(std::int64_t index);
    void Keying(std::int64_t start, std::int64_t n);
    void Crashes(std::int64_t start, std::int64_t n);
};

void BandRenderer::Impl::Prepare() {
    const int rate = settings.SampleRate;
    const double rateD = rate;
    levels.RequestedPercent = settings.VolumePercent;
    if (plain) {
        const double percent = tonePercent.value_or(settings.VolumePercent);
        amplitude = percent / 100.0 * 32767.0;
        levels.RequestedPercent = levels.TonePercent = levels.PeakPercent = percent;
        return;
    }

    // Per unit of tone amplitude: what each part can add at most.
    const bool faded = band.FadingKind != Fading::Off;
    double peak = faded ? kFadingCap : 1.0;
    const double seconds = static_cast<double>(timeline.Total()) / rateD;
    qrm = DrawStations(band, settings, seed, seconds);
    for (std::size_t i = 0; i < qrm.size(); ++i) {
        MorseSettings q = settings;
        q.Wpm = q.EffectiveWpm = qrm[i].Wpm;
        q.ToneHz = qrm[i].ToneHz;
        q.RiseMs = 5;
        q.VolumePercent = 100;
        q.LeadInMs = 0;
        qrmRenderers.emplace_back(qrm[i].Text, q);
        const double gain = std::pow(10.0, (qrm[i].LevelDb + qrm[i].FilterGainDb) / 20);
        qrmGains.push_back(gain);
        peak += gain * (faded ? kFadingCap : 1.0);
    }
    double noiseRms = 0;  // per unit of tone amplitude
    if (band.SnrDb || band.QrnPerMinute > 0) {
        const double sigma = ReceiverSigma(band.FilterHz);
        if (band.SnrDb) noise.emplace(seed, kNoiseStream, rateD, sigma, Z(kFrame));
        if (band.QrnPerMinute > 0) crashNoise.emplace(seed, kCrashNoiseStream, rateD, sigma, Z(kFrame));
        const GaussianProcess& shape = noise ? *noise : *crashNoise;
        // Re{z e^(i w n)} has a one-sided density at the tone of
        // (S(0) + S(-2 f0)) / 2: the band below zero folds over.
        const double density = (shape.Density(0) + shape.Density(-2.0 * settings.ToneHz)) / 2;
        if (band.SnrDb) {
            const double tonePower = 0.5;  // of a unit amplitude
            const double n0 = tonePower / std::pow(10.0, *band.SnrDb / 10) / kSnrReferenceHz;
            noiseScale = std::sqrt(n0 / density);
            noiseRms = noiseScale / std::numbers::sqrt2;  // E|z|^2 = 1
            peak += kNoisePeakSigmas * noiseRms;
        }
        if (band.QrnPerMinute > 0) {
            crashScale = std::numbers::sqrt2;  // unit RMS
            peak += kCrashLimit;
            crashSlot = std::max<std::int64_t>(1, std::llround(0.046 * rateD));
            crashChance = band.QrnPerMinute / 60 * static_cast<double>(crashSlot) / rateD;
        }
    }
    if (tonePercent) {
        levels.RequestedPercent = *tonePercent;
        amplitude = *tonePercent / 100.0 * 32767.0;
    } else {
        const double asked = settings.VolumePercent / 100.0 * 32767.0;
        amplitude = std::min(asked, 32766.0 / peak);
    }
    levels.TonePercent = amplitude / 32767.0 * 100;
    levels.NoiseRmsPercent = noiseRms * levels.TonePercent;
    levels.PeakPercent = peak * levels.TonePercent;
    noiseScale *= amplitude;
    noiseLimit = kNoisePeakSigmas * noiseRms * amplitude;
    crashScale *= amplitude;
    crashLimit = kCrashLimit * amplitude;
    for (double& g : qrmGains) g *= amplitude / 32767.0;

    if (faded) {
        fading.emplace_back(seed, kFadingStream, band, rate);
        for (std::size_t i = 0; i < qrm.size(); ++i) fading.emplace_back(seed, kFadingStream + 1 + i, band, rate);
    }

    // The tone, as the clean renderer makes it.
    const int g = std::gcd(settings.ToneHz, rate);
    const int period = rate / g, cycles = settings.ToneHz / g;
    sine.resize(Z(period));
    cosine.resize(Z(period));
    for (int m = 0; m < period; ++m) {
        const auto phase = static_cast<std::int64_t>(m) * cycles % period;
        const double angle = 2 * std::numbers::pi * static_cast<double>(phase) / period;
        sine[Z(m)] = static_cast<float>(std::sin(angle));
        cosine[Z(m)] = static_cast<float>(std::cos(angle));
    }
    const double riseSamples = band.HardKeying ? 0 : EffectiveRiseMs(settings) * rateD / 1000.0;
    rampHalf = static_cast<std::int64_t>(std::floor(riseSamples / 2));
    ramp.assign(Z(2 * rampHalf + 3), 0.0f);
    ramp.back() = 1.0f;
    if (band.HardKeying) {
        ramp[1] = 1.0f;  // on from the edge's own sample
    } else {
        for (std::int64_t k = -rampHalf; k <= rampHalf; ++k) {
            ramp[Z(k + rampHalf + 1)] =
                static_cast<float>(0.5 + 0.5 * std::sin(std::numbers::pi * static_cast<double>(k) / riseSamples));
        }
    }
    if (band.ChirpHz > 0) {
        // The frequency is off by C e^(-t/T) from the start of the rise: the
        // phase turns by 2 pi C T (1 - e^(-t/T)).
        const double c = band.ChirpHz, t = band.ChirpMs / 1000.0;
        const auto length = static_cast<std::int64_t>(std::ceil(8 * t * rateD));
        chirpRe.resize(Z(length));
        chirpIm.resize(Z(length));
        for (std::int64_t k = 0; k < length; ++k) {
            const double phase = 2 * std::numbers::pi * c * t * (1 - std::exp(-static_cast<double>(k) / rateD / t));
            chirpRe[Z(k)] = static_cast<float>(std::cos(phase));
            chirpIm[Z(k)] = static_cast<float>(std::sin(phase));
        }
        chirpEndRe = static_cast<float>(std::cos(2 * std::numbers::pi * c * t));
        chirpEndIm = static_cast<float>(std::sin(2 * std::numbers::pi * c * t));
    }
    hasElements = timeline.First(cursor);

    frame.resize(Z(kFrame));
    for (auto* v : {&sum, &keyRe, &keyIm, &gainRe, &gainIm, &zRe, &zIm, &crashEnv}) v->resize(Z(kFrame));
    station.resize(Z(kFrame));
    rounded.resize(Z(kFrame));
}

// The keying envelope of the signal over [start, start + n), turned by the
// chirp where there is one: keyRe + i keyIm.
void BandRenderer::Impl::Keying(std::int64_t start, std::int64_t n) {
    std::fill(keyRe.begin(), keyRe.begin() + n, 0.0f);
    std::fill(keyIm.begin(), keyIm.begin() + n, 0.0f);
    if (!hasElements) return;
    const std::int64_t end = start + n;
    const std::int64_t frameIdx = FloorDiv(start, kFrame);
    if (frameIdx < cursorFrame) timeline.First(cursor);
    cursorFrame = frameIdx;
    for (MorseCursor next = cursor; timeline.At(cursor).Off + rampHalf < start;) {
        if (!timeline.Next(next)) break;
        cursor = next;
    }
    const bool chirp = !chirpRe.empty();
    const auto chirpLength = static_cast<std::int64_t>(chirpRe.size());
    const std::int64_t top = 2 * rampHalf + 2;
    const std::int64_t fallShift = band.HardKeying ? 0 : 1;
    MorseCursor c = cursor;
    do {
        const MorseElement e = timeline.At(c);
        if (e.On - rampHalf >= end) break;
        const std::int64_t from = std::max(e.On - rampHalf, start), to = std::min(e.Off + rampHalf + 1, end);
        // Half amplitude on Off itself, as the clean renderer has it; a hard
        // key is off from Off on, so that it is on Off - On samples.
        const auto envelope = [&](std::int64_t p) {
            const std::int64_t rise = std::clamp<std::int64_t>(p - e.On + rampHalf + 1, 0, top);
            const std::int64_t fall = std::clamp<std::int64_t>(e.Off - p + rampHalf + fallShift, 0, top);
            return std::min(ramp[Z(rise)], ramp[Z(fall)]);
        };
        float* re = keyRe.data() - start;
        float* im = keyIm.data() - start;
        if (chirp) {
            for (std::int64_t p = from; p < to; ++p) {
                const std::int64_t k = p - (e.On - rampHalf);
                const float v = envelope(p);
                re[p] += v * (k < chirpLength ? chirpRe[Z(k)] : chirpEndRe);
                im[p] += v * (k < chirpLength ? chirpIm[Z(k)] : chirpEndIm);
            }
        } else {
            // The edges sample by sample, the steady part between them at once.
            const std::int64_t steadyFrom = std::clamp(e.On + rampHalf + 1, from, to);
            const std::int64_t steadyTo = std::clamp(e.Off - rampHalf - fallShift, steadyFrom, to);
            for (std::int64_t p = from; p < steadyFrom; ++p) re[p] += envelope(p);
            for (std::int64_t p = steadyFrom; p < steadyTo; ++p) re[p] += 1.0f;
            for (std::int64_t p = steadyTo; p < to; ++p) re[p] += envelope(p);
        }
    } while (timeline.Next(c));
}

void BandRenderer::Impl::Crashes(std::int64_t start, std::int64_t n) {
    std::fill(crashEnv.begin(), crashEnv.begin() + n, 0.0f);
    const double rateD = settings.SampleRate;
    const auto longest = static_cast<std::int64_t>(std::ceil(rateD));
    bool any = false;
    for (std::int64_t slot = FloorDiv(start - longest, crashSlot); slot <= FloorDiv(start + n - 1, crashSlot); ++slot) {
        if (Unit(Bits(seed, kCrashStream, slot)) >= crashChance) continue;
        const std::uint64_t shape = Bits(seed, kCrashShapeStream, slot);
        const double u1 = static_cast<double>(shape & 0xFFFF) / 65536.0;
        const double u2 = static_cast<double>((shape >> 16) & 0xFFFF) / 65536.0;
        const double u3 = static_cast<double>((shape >> 32) & 0xFFFF) / 65536.0;
        Crash crash;
        crash.Start = slot * crashSlot + static_cast<std::int64_t>(u1 * static_cast<double>(crashSlot));
        crash.Length = std::max<std::int64_t>(1, std::llround((0.03 + 0.97 * u2) * rateD));
        crash.Amplitude = std::pow(10.0, (-30 + 40 * u3) / 20);
        const std::int64_t from = std::max(start, crash.Start), to = std::min(start + n, crash.Start + crash.Length);
        if (from >= to) continue;
        any = true;
        // A sharp onset (2 ms), a decay to 5 % over its length, and the last
        // fifth faded out so that it ends without a step. Each factor from
        // its value at the first sample of the frame on, by a constant ratio
        // a sample: the frame is always made whole, so this is the same
        // whatever was asked for.
        const double length = static_cast<double>(crash.Length);
        const double attack = 0.002 * rateD, decay = length / 3;
        const double t0 = static_cast<double>(from - crash.Start);
        double onset = std::exp(-t0 / attack), fade = crash.Amplitude * std::exp(-t0 / decay);
        const double onsetRatio = std::exp(-1 / attack), fadeRatio = std::exp(-1 / decay);
        const std::int64_t taper = crash.Start + static_cast<std::int64_t>(std::ceil(0.8 * length));
        float* env = crashEnv.data() - start;
        for (std::int64_t p = from; p < std::min(to, taper); ++p) {
            env[p] += static_cast<float>((1 - onset) * fade);
            onset *= onsetRatio;
            fade *= fadeRatio;
        }
        for (std::int64_t p = std::max(from, taper); p < to; ++p) {
            const double t = static_cast<double>(p - crash.Start);
            const double c = std::cos((t - 0.8 * length) / (0.2 * length) * std::numbers::pi / 2);
            env[p] += static_cast<float>((1 - std::exp(-t / attack)) * crash.Amplitude * std::exp(-t / decay) * c * c);
        }
    }
    if (!any) return;
    float* re = zRe.data();
    float* im = zIm.data();
    crashNoise->Fill(start, std::span(re, Z(n)), std::span(im, Z(n)));
    const auto period = static_cast<std::int64_t>(sine.size());
    const auto limit = static_cast<float>(crashLimit), scale = static_cast<float>(crashScale);
    const float* env = crashEnv.data();
    float* out = sum.data();
    std::int64_t m = start - FloorDiv(start, period) * period;
    for (std::int64_t i = 0; i < n;) {
        const std::int64_t run = std::min(n - i, period - m);
        const float* sn = sine.data() + m;
        const float* cs = cosine.data() + m;
        for (std::size_t k = 0, at = Z(i); k < Z(run); ++k, ++at) {
            const float x = scale * env[at] * (re[at] * cs[k] - im[at] * sn[k]);
            out[at] += x / (1.0f + std::abs(x) / limit);
        }
        i += run;
        m = 0;
    }
}

void BandRenderer::Impl::MakeFrame(std::int64_t index) {
    const std::int64_t start = index * kFrame;
    const std::int64_t n = std::min(kFrame, timeline.Total() - start);
    std::fill(frame.begin(), frame.end(), std::int16_t{0});
    frameIndex = index;
    if (n <= 0) return;
    const auto period = static_cast<std::int64_t>(sine.size());
    // Runs of consecutive table positions, so that each loop sees plain
    // arrays: out[k], sin[k] and cos[k] for k < run.
    const auto runs = [&](auto&& body) {
        std::int64_t m = start % period;
        for (std::int64_t i = 0; i < n;) {
            const std::int64_t run = std::min(n - i, period - m);
            body(Z(i), sine.data() + m, cosine.data() + m, Z(run));
            i += run;
            m = 0;
        }
    };
    float* out = sum.data();
    const float* kRe = keyRe.data();
    const float* kIm = keyIm.data();

    // The signal: A Im{key gain e^(i w n)}.
    Keying(start, n);
    const auto a = static_cast<float>(amplitude);
    if (!fading.empty()) {
        float* gRe = gainRe.data();
        float* gIm = gainIm.data();
        fading[0].Fill(start, n, gRe, gIm);
        runs([&](std::size_t i, const float* sn, const float* cs, std::size_t run) {
            for (std::size_t k = 0; k < run; ++k) {
                const float re = kRe[i + k] * gRe[i + k] - kIm[i + k] * gIm[i + k];
                const float im = kRe[i + k] * gIm[i + k] + kIm[i + k] * gRe[i + k];
                out[i + k] = a * (re * sn[k] + im * cs[k]);
            }
        });
    } else {
        runs([&](std::size_t i, const float* sn, const float* cs, std::size_t run) {
            for (std::size_t k = 0; k < run; ++k) out[i + k] = a * (kRe[i + k] * sn[k] + kIm[i + k] * cs[k]);
        });
    }

    if (noise) {
        float* re = zRe.data();
        float* im = zIm.data();
        noise->Fill(start, std::span(re, Z(n)), std::span(im, Z(n)));
        const auto scale = static_cast<float>(noiseScale), limit = static_cast<float>(noiseLimit);
        runs([&](std::size_t i, const float* sn, const float* cs, std::size_t run) {
            for (std::size_t k = 0; k < run; ++k) {
                const float x = scale * (re[i + k] * cs[k] - im[i + k] * sn[k]);
                out[i + k] += std::min(std::max(x, -limit), limit);
            }
        });
    }
    if (crashNoise) Crashes(start, n);

    const std::int16_t* st = station.data();
    for (std::size_t s = 0; s < qrmRenderers.size(); ++s) {
        qrmRenderers[s].Render(start, std::span(station.data(), Z(n)));
        const auto gain = static_cast<float>(qrmGains[s]);
        if (fading.empty()) {
            for (std::size_t i = 0; i < Z(n); ++i) out[i] += gain * static_cast<float>(st[i]);
        } else {
            float* g = gainRe.data();
            fading[s + 1].Fill(start, n, g, nullptr);
            for (std::size_t i = 0; i < Z(n); ++i) out[i] += gain * g[i] * static_cast<float>(st[i]);
        }
    }

    // Rounded half away from zero; the sum never reaches full scale, the
    // bound only guards the conversion.
    std::int32_t* whole = rounded.data();
    for (std::size_t i = 0; i < Z(n); ++i) {
        const float v = std::min(std::max(out[i], -32767.0f), 32767.0f);
        whole[i] = static_cast<std::int32_t>(v + std::copysign(0.5f, v));
    }
    std::int16_t* samples = frame.data();
    for (std::size_t i = 0; i < Z(n); ++i) samples[i] = static_cast<std::int16_t>(whole[i]);
}

BandRenderer::BandRenderer(std::string_view text, const MorseSettings& settings, const BandSettings& band,
                           std::uint64_t seed, MorseSigns signs, std::optional<double> tonePercent) {
    if (const auto problem = ValidateMorseSettings(settings)) throw std::invalid_argument(problem->Message);
    if (const auto problem = ValidateBandSettings(band)) throw std::invalid_argument(problem->Message);
    if (tonePercent && !(*tonePercent > 0 && *tonePercent <= 100))
        throw std::invalid_argument("the tone's peak must be above 0 and at most 100 % of full scale");
    impl_ = std::make_unique<Impl>(text, settings, band, seed, signs, tonePercent);
    impl_->Prepare();
}

BandRenderer::~BandRenderer() = default;
BandRenderer::BandRenderer(BandRenderer&&) noexcept = default;
BandRenderer& BandRenderer::operator=(BandRenderer&&) noexcept = default;

const MorseSettings& BandRenderer::Settings() const { return impl_->settings; }
const BandSettings& BandRenderer::Band() const { return impl_->band; }
std::int64_t BandRenderer::TotalSamples() const {
    return impl_->plain ? impl_->clean.TotalSamples() : impl_->timeline.Total();
}
int BandRenderer::SampleRate() const { return impl_->settings.SampleRate; }
const BandLevels& BandRenderer::Levels() const { return impl_->levels; }
double BandRenderer::ToneAmplitude() const { return impl_->amplitude; }
const std::vector<QrmStation>& BandRenderer::Qrm() const { return impl_->qrm; }

std::size_t BandRenderer::Render(std::int64_t start, std::span<std::int16_t> out) {
    Impl& d = *impl_;
    if (d.plain) return d.clean.Render(start, out);
    std::fill(out.begin(), out.end(), std::int16_t{0});
    const std::int64_t total = d.timeline.Total();
    const std::int64_t end = start + static_cast<std::int64_t>(out.size());
    const std::int64_t from = std::max<std::int64_t>(start, 0), to = std::min(end, total);
    if (from >= to) return 0;
    for (std::int64_t f = FloorDiv(from, kFrame); f <= FloorDiv(to - 1, kFrame); ++f) {
        if (d.frameIndex != f) d.MakeFrame(f);
        const std::int64_t a = std::max(from, f * kFrame), b = std::min(to, (f + 1) * kFrame);
        std::copy(d.frame.begin() + (a - f * kFrame), d.frame.begin() + (b - f * kFrame),
                  out.begin() + (a - start));
    }
    return static_cast<std::size_t>(to - from);
}

std::vector<MorseElement> BandRenderer::Elements() const {
    if (impl_->plain) return impl_->clean.Elements();
    std::vector<MorseElement> out;
    MorseCursor c;
    if (!impl_->timeline.First(c)) return out;
    do {
        out.push_back(impl_->timeline.At(c));
    } while (impl_->timeline.Next(c));
    return out;
}

std::optional<BandRenderer> FileRenderer(std::string_view text, const MorseSettings& settings,
                                         const BandSettings& band, std::uint64_t seed, MorseSigns signs,
                                         const std::function<bool(std::int64_t, std::int64_t)>& progress) {
    if (!HasEffects(band)) return BandRenderer(text, settings, band, seed, signs, kFilePeakPercent);
    // Measured as loud as the bound allows, for the finest steps.
    MorseSettings loudest = settings;
    loudest.VolumePercent = kMaxVolumePercent;
    BandRenderer measured(text, loudest, band, seed, signs);
    const std::int64_t total = measured.TotalSamples();
    std::vector<std::int16_t> block(std::size_t{1} << 16);
    int peak = 0;
    for (std::int64_t at = 0; at < total; at += static_cast<std::int64_t>(block.size())) {
        if (progress && !progress(at, total)) return std::nullopt;
        const std::size_t n = measured.Render(at, block);
        for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(block[i])));
    }
    if (progress && !progress(total, total)) return std::nullopt;
    if (peak == 0) return measured;
    // Each sample was rounded once, so the loudest lay within half a step
    // of peak; one step of margin also covers the float sums' own rounding.
    const double tone = measured.Levels().TonePercent * (kFilePeakPercent / 100 * 32767) / (peak + 1.0);
    return BandRenderer(text, settings, band, seed, signs, std::min(tone, 100.0));
}

}  // namespace keyquill
