// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/BandStages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>
#include <span>
#include <string>

namespace keyquill::band {
namespace {

// Buffer indices are computed as signed 64-bit sample positions and converted here. A negative
// value would wrap to a huge index, so callers subtract their base before converting.
std::size_t Z(std::int64_t v) { return static_cast<std::size_t>(v); }

// The noise is held within this many standard deviations (exceeded 8e-11 of
// the time by a true Gaussian).
constexpr double kNoisePeakSigmas = 6.5;
// Crashes are limited softly towards this many tone amplitudes, as a
// receiver's audio stage overloads.
constexpr double kCrashLimit = 4.0;

double ReceiverSigma(int filterHz) {
    // A power response exp(-f^2 / (2 sigma^2)) is down 6 dB (a quarter) at
    // half the width.
    return filterHz / 2.0 / std::sqrt(2 * std::log(4.0));
}

// The amplitude gain at an offset from the filter's centre: the square root of the power response,
// hence 4 sigma^2 here against 2 sigma^2 there. With a 500 Hz filter an offset of 250 Hz gives
// exp(-ln(4) / 2) = 0.5, which is the 6 dB at half the width.
double FilterGain(int filterHz, double offsetHz) {
    const double sigma = ReceiverSigma(filterHz);
    return std::exp(-offsetHz * offsetHz / (4 * sigma * sigma));
}

// Runs of consecutive table positions over [start, start + n), start >= 0,
// so that each loop sees plain arrays: body(i, sin + m, cos + m, run).
template <class Body>
void Runs(const Oscillator& tone, std::int64_t start, std::int64_t n, Body&& body) {
    const std::int64_t period = tone.Period();
    // Only the first run can begin inside the table; after it m is zero. With a period of 80,
    // start 70 and n 100 the runs are 10, 80 and 10 samples long, at i = 0, 10 and 90.
    std::int64_t m = start % period;
    for (std::int64_t i = 0; i < n;) {
        const std::int64_t run = std::min(n - i, period - m);
        body(Z(i), tone.Sine() + m, tone.Cosine() + m, Z(run));
        i += run;
        m = 0;
    }
}

// ------------------------------------------------------- the other stations

// Draws from one stream in order: the stations are drawn once, up front.
class Draws {
public:
    Draws(std::uint64_t seed, std::uint64_t stream) : seed_(seed), stream_(stream) {}
    // Each call uses up one index of the stream, so a value depends on how many draws came before
    // it. Adding, removing or reordering a draw changes what the same seed gives from there on.
    double Unit() { return band::Unit(Bits(seed_, stream_, next_++)); }
    int Int(int lo, int hi) {  // lo..hi
        // The unit draw is spread over hi - lo + 1 equal bins: for Int(15, 40) a draw of 0.5 gives
        // 15 + 13 = 28. The min keeps the result at hi should the product reach the bin count.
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

// A prefix, one digit and one to three letters. The number of draws varies with the suffix length,
// so the draws that follow start at an index that depends on the call made here.
std::string CallSign(Draws& d) {
    static constexpr std::array<std::string_view, 28> prefixes = {
        "DL", "G",  "F",  "I",  "EA", "OK", "SP", "UA", "RA", "K",  "W",  "N",  "VE", "JA",
        "OH", "SM", "LY", "YL", "ES", "UR", "HA", "S5", "9A", "ON", "PA", "OE", "HB9", "LZ"};
    std::string call(d.Pick(prefixes));
    call += static_cast<char>('0' + d.Int(0, 9));
    for (int i = d.Int(1, 3); i > 0; --i) call += static_cast<char>('A' + d.Int(0, 25));
    return call;
}

// Two to five groups of five letters or digits with single spaces between them and none at either
// end; the pause after the message is appended by DrawStations.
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
    // Drawn before the case is chosen, so the stream moves on by a call sign even for messages
    // such as "QRL?" that do not use it. Moving it into the cases would change the texts a seed
    // gives.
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
        // Each element is counted with the gap of one unit that follows it: a dash is 3 + 1, a dot
        // 1 + 1. PARIS comes to 36 for its elements and 10 for its character gaps, 46 in all, and
        // a space after it makes 53 against the standard word's 50.
        for (char e : MorseCode(static_cast<unsigned char>(ch))) units += e == '-' ? 4 : 2;
        units += 2;  // the character gap beyond the last element's own gap
    }
    return units;
}

// Draws each station completely, with speed, pitch, level, call and text, before the next one, all
// from one stream. The pitch loop compares a candidate with the stations already accepted, so the
// result depends on their order. The text is extended message by message until its estimated
// length reaches the given seconds.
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
            // The side is drawn even when the range checks below then overrule it, so an attempt
            // takes two draws whatever the tone is.
            int sign = d.Unit() < 0.5 ? -1 : 1;
            if (s.ToneHz + offset > kMaxToneHz) sign = -1;
            if (s.ToneHz - offset < kMinToneHz) sign = 1;
            q.ToneHz = s.ToneHz + sign * offset;
            const bool apart = std::all_of(stations.begin(), stations.end(), [&](const QrmStation& o) {
                return std::abs(o.ToneHz - q.ToneHz) >= 100;
            });
            // After about two hundred failed attempts the last candidate is taken even if it is
            // closer than 100 Hz to another station: with many stations the band around the tone
            // can be full, and the loop has to end.
            if (apart || attempt > 200) break;
        }
        // Between -12 and 0 dB relative to the signal, in steps of a tenth. The filter's loss is
        // kept apart in FilterGainDb, and the Stations constructor adds the two.
        q.LevelDb = std::round((-12 + 12 * d.Unit()) * 10) / 10;
        q.FilterGainDb = 20 * std::log10(FilterGain(b.FilterHz, q.ToneHz - s.ToneHz));
        const std::string call = CallSign(d);
        const double wordGap = 7 * 1.2 / q.Wpm;  // seconds a space takes
        const double unit = 1.2 / q.Wpm;
        // An opening pause of up to four seconds, written as spaces, so that the stations do not
        // all begin together. At 20 WPM a space takes 7 * 1.2 / 20 = 0.42 s, which makes at most
        // ten of them.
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

struct Crash {
    std::int64_t Start = 0, Length = 0;
    double Amplitude = 0;  // RMS over the tone's amplitude
};

}  // namespace

// Integer division in C++ truncates towards zero, which would put the samples just before zero in
// slot 0. This rounds down for a positive b: FloorDiv(-1, 4096) first gets q = 0, sees 0 > -1 and
// returns -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return q * b > a ? q - 1 : q;
}

// True as soon as one setting differs from a plain keyer with a 3 to 1 dash. FistTiming takes the
// clean timeline's own edges when this is false, so a new fist setting has to be tested here or it
// has no effect on its own.
bool FistActive(const BandSettings& s) {
    return s.Fist != FistStyle::Keyer || s.DashDotRatio != 3 || s.WeightPercent != 0 || s.JitterPercent != 0;
}

// ---------------------------------------------------------------- the tone

Oscillator::Oscillator(int toneHz, int rate) {
    // The shortest table that holds a whole number of cycles, so that it repeats without a phase
    // step. For 700 Hz at 8000 samples a second g is 100: 80 samples hold exactly 7 cycles.
    const int g = std::gcd(toneHz, rate);
    const int period = rate / g, cycles = toneHz / g;
    sine_.resize(Z(period));
    cosine_.resize(Z(period));
    for (int m = 0; m < period; ++m) {
        // Reduced modulo the period before it becomes an angle, so the argument stays within one
        // turn and late entries are as exact as early ones. The product is taken in 64 bits so
        // that it cannot overflow an int.
        const auto phase = static_cast<std::int64_t>(m) * cycles % period;
        const double angle = 2 * std::numbers::pi * static_cast<double>(phase) / period;
        sine_[Z(m)] = static_cast<float>(std::sin(angle));
        cosine_[Z(m)] = static_cast<float>(std::cos(angle));
    }
}

// ---------------------------------------------------------------- the fist

FistTiming::FistTiming(std::string_view text, const MorseSettings& s, const BandSettings& b, std::uint64_t seed,
                       MorseSigns signs)
    : timeline_(text, s, signs), seed_(seed), style_(b.Fist) {
    exact_ = !FistActive(b);
    const double rate = s.SampleRate;
    const double u = 1.2 / static_cast<double>(s.Wpm) * rate;
    const double r = b.DashDotRatio, w = b.WeightPercent / 100.0;
    // The ratio keeps a character's time: PARIS's 10 dots, 4 dashes and
    // 9 gaps inside characters take 31 units at any ratio.
    const double scaled = 31 * u / (19 + 4 * r);
    // The weight lengthens an element and shortens the gap after it by the same amount, so their
    // sum holds. With a ratio of 3 and a weight of 10 % a dot is 1.1 units and its gap 0.9, still
    // 2 together. The gaps between characters and words give up the same share.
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

    // The lengths above must be set by now, since Nominal multiplies them; so must sigma_ and
    // limit_, which At uses for the last element below.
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
        // A bug's final run of dots is moved as a whole and can end after the nominal end of the
        // text. Without the max, the total could cut into its last dot.
        lastOff = std::max(textEnd, At(last).Off);
    }
    total_ = lastOff + timeline_.Lead() + 1;
}

// The edges of one element in samples, worked out from the cursor alone and independent of which
// elements were asked for before. A frame made twice, or out of order, therefore gets the same
// edges. The Keyer style leaves both shifts at zero, so there only ratio and weight act.
MorseElement FistTiming::At(const MorseCursor& cur) const {
    if (exact_) return timeline_.At(cur);
    const bool dash = timeline_.IsDash(cur);
    const double on = Nominal(cur.Before);
    const double off = on + (dash ? dash_ : dot_);
    double shiftOn = 0, shiftOff = 0;
    if (style_ == FistStyle::StraightKey || (style_ == FistStyle::Bug && dash)) {
        // Element i owns edge numbers 2i and 2i + 1, so its start and end move independently. The
        // very first start and the very last end are held, which keeps the lead-in and the end of
        // the text where they are.
        shiftOn = cur.Index == 0 ? 0 : Displacement(2 * cur.Index);
        shiftOff = cur.Index + 1 == timeline_.ElementCount() ? 0 : Displacement(2 * cur.Index + 1);
    } else if (style_ == FistStyle::Bug) {
        // The arm makes a run of dots: the hand only starts it.
        shiftOn = shiftOff = cur.RunStart == 0 ? 0 : Displacement(2 * cur.RunStart);
    }
    const std::int64_t lead = timeline_.Lead();
    return {cur.Item, lead + std::llround(on + shiftOn), lead + std::llround(off + shiftOff)};
}

// The time before an element comes from counts times lengths and not from adding rounded edges, so
// fractions of a sample do not build up over a long text.
double FistTiming::Nominal(const MorseCounts& k) const {
    return static_cast<double>(k.Dots) * dot_ + static_cast<double>(k.Dashes) * dash_ +
           static_cast<double>(k.Intra) * intra_ + static_cast<double>(k.Chars) * charGap_ +
           static_cast<double>(k.Words) * wordGap_;
}

// Indexed by the edge number and not by a running counter, so an edge moves by the same amount
// each time it is asked for. The clamp is what keeps neighbouring edges in order, which the early
// break in Keying::Fill relies on.
double FistTiming::Displacement(std::int64_t edge) const {
    if (sigma_ == 0) return 0;
    const double d = sigma_ * NormalPair(Bits(seed_, kFistStream, edge)).first;
    return std::clamp(d, -limit_, limit_);
}

// -------------------------------------------------------------- the keying

Keying::Keying(const FistTiming& timing, const MorseSettings& s, const BandSettings& b) : hard_(b.HardKeying) {
    const double rateD = s.SampleRate;
    const double riseSamples = b.HardKeying ? 0 : EffectiveRiseMs(s) * rateD / 1000.0;
    // Half the rise, in whole samples, on either side of the nominal edge. A 5 ms rise at 48000
    // samples a second is 240 samples: rampHalf_ is 120 and the table has 243 entries, a leading 0
    // and a final 1 around the 241 of the edge. Hard keying gives 0 and three entries.
    rampHalf_ = static_cast<std::int64_t>(std::floor(riseSamples / 2));
    ramp_.assign(Z(2 * rampHalf_ + 3), 0.0f);
    ramp_.back() = 1.0f;
    if (b.HardKeying) {
        ramp_[1] = 1.0f;  // on from the edge's own sample
    } else {
        for (std::int64_t k = -rampHalf_; k <= rampHalf_; ++k) {
            ramp_[Z(k + rampHalf_ + 1)] =
                static_cast<float>(0.5 + 0.5 * std::sin(std::numbers::pi * static_cast<double>(k) / riseSamples));
        }
    }
    if (b.ChirpHz > 0) {
        // The frequency is off by C e^(-t/T) from the start of the rise: the
        // phase turns by 2 pi C T (1 - e^(-t/T)).
        const double c = b.ChirpHz, t = b.ChirpMs / 1000.0;
        // After eight time constants e^-8, about 0.03 % of the turn, is left. The table stops
        // there, and Fill holds the phase at the end values below for the rest of a long element.
        const auto length = static_cast<std::int64_t>(std::ceil(8 * t * rateD));
        chirpRe_.resize(Z(length));
        chirpIm_.resize(Z(length));
        for (std::int64_t k = 0; k < length; ++k) {
            const double phase = 2 * std::numbers::pi * c * t * (1 - std::exp(-static_cast<double>(k) / rateD / t));
            chirpRe_[Z(k)] = static_cast<float>(std::cos(phase));
            chirpIm_[Z(k)] = static_cast<float>(std::sin(phase));
        }
        chirpEndRe_ = static_cast<float>(std::cos(2 * std::numbers::pi * c * t));
        chirpEndIm_ = static_cast<float>(std::sin(2 * std::numbers::pi * c * t));
    }
    hasElements_ = timing.First(cursor_);
}

// Writes the envelope for [start, start + n), zero where no element reaches. cursor_ is kept
// between calls at the first element that can still touch the frame, so rendering forwards does
// not search the text from its beginning each time.
void Keying::Fill(const FistTiming& timing, std::int64_t start, std::int64_t n, float* keyRe, float* keyIm) {
    std::fill(keyRe, keyRe + n, 0.0f);
    std::fill(keyIm, keyIm + n, 0.0f);
    if (!hasElements_) return;
    const std::int64_t end = start + n;
    const std::int64_t frameIdx = FloorDiv(start, kFrame);
    // The kept cursor only moves forwards. When an earlier frame is asked for, it starts again
    // from the first element; otherwise elements before it would be missing.
    if (frameIdx < cursorFrame_) timing.First(cursor_);
    cursorFrame_ = frameIdx;
    // Passes over elements whose falling edge is finished before the frame. The step is tried on a
    // copy, so that at the end of the text cursor_ still stands on the last element.
    for (MorseCursor next = cursor_; timing.At(cursor_).Off + rampHalf_ < start;) {
        if (!timing.Next(next)) break;
        cursor_ = next;
    }
    const bool chirp = !chirpRe_.empty();
    const auto chirpLength = static_cast<std::int64_t>(chirpRe_.size());
    const std::int64_t top = 2 * rampHalf_ + 2;
    const std::int64_t fallShift = hard_ ? 0 : 1;
    MorseCursor c = cursor_;
    do {
        const MorseElement e = timing.At(c);
        // Elements come in order of time, so once one begins to rise after the frame none of the
        // later ones can reach into it.
        if (e.On - rampHalf_ >= end) break;
        const std::int64_t from = std::max(e.On - rampHalf_, start), to = std::min(e.Off + rampHalf_ + 1, end);
        // Half amplitude on Off itself, as the clean renderer has it; a hard
        // key is off from Off on, so that it is on Off - On samples.
        const auto envelope = [&](std::int64_t p) {
            // The table index is 0 before the edge, rampHalf_ + 1 in its middle and top after it.
            // At p = On the entry is the one for k = 0, which is 0.5 with a soft edge. The fall
            // reads the same table backwards from Off.
            const std::int64_t rise = std::clamp<std::int64_t>(p - e.On + rampHalf_ + 1, 0, top);
            const std::int64_t fall = std::clamp<std::int64_t>(e.Off - p + rampHalf_ + fallShift, 0, top);
            // The smaller of the two edges wins, so an element too short for a full rise and fall
            // peaks below 1 where they cross.
            return std::min(ramp_[Z(rise)], ramp_[Z(fall)]);
        };
        float* re = keyRe - start;
        float* im = keyIm - start;
        if (chirp) {
            for (std::int64_t p = from; p < to; ++p) {
                // The chirp is timed from the first sample of this element's rise, so it starts
                // anew with each element, and an element that began in an earlier frame goes on at
                // the right phase.
                const std::int64_t k = p - (e.On - rampHalf_);
                const float v = envelope(p);
                re[p] += v * (k < chirpLength ? chirpRe_[Z(k)] : chirpEndRe_);
                im[p] += v * (k < chirpLength ? chirpIm_[Z(k)] : chirpEndIm_);
            }
        } else {
            // The edges sample by sample, the steady part between them at once.
            const std::int64_t steadyFrom = std::clamp(e.On + rampHalf_ + 1, from, to);
            const std::int64_t steadyTo = std::clamp(e.Off - rampHalf_ - fallShift, steadyFrom, to);
            for (std::int64_t p = from; p < steadyFrom; ++p) re[p] += envelope(p);
            for (std::int64_t p = steadyFrom; p < steadyTo; ++p) re[p] += 1.0f;
            for (std::int64_t p = steadyTo; p < to; ++p) re[p] += envelope(p);
        }
    } while (timing.Next(c));
}

// -------------------------------------------------------------- the fading

FadingGain::FadingGain(std::uint64_t seed, std::uint64_t stream, const BandSettings& b, int rate)
    : depth_(b.FadingDepthPercent / 100.0),
      step_(std::max<std::int64_t>(1, std::llround(rate / (64 * b.FadingHz)))),
      process_(seed, stream, static_cast<double>(rate) / static_cast<double>(step_),
               // The power spectrum falls to half at FadingHz.
               b.FadingHz / std::sqrt(2 * std::log(2.0)), Z(kFrame / step_ + 3)),
      re_(Z(kFrame / step_ + 3)), im_(re_.size()) {}

void FadingGain::Fill(std::int64_t start, std::int64_t n, float* gRe, float* gIm) {
        // The control points around the range: c0 at or before its first sample, c1 after its
        // last, so that point k + 1 exists for the interpolation. They lie at multiples of step_
        // from sample zero and not from the frame, so neighbouring frames share them and join
        // without a step.
        const std::int64_t c0 = FloorDiv(start, step_), c1 = FloorDiv(start + n - 1, step_) + 1;
        const auto count = Z(c1 - c0 + 1);
        process_.Fill(c0, std::span(re_.data(), count), std::span(im_.data(), count));
        // The depth is the scattered share of the power, and the two shares add up to 1, so the
        // mean power does not change with the depth. At 36 % the steady part is 0.8 and the
        // scattered part 0.6.
        const double steady = std::sqrt(1 - depth_), scattered = std::sqrt(depth_);
        for (std::size_t i = 0; i < count; ++i) {
            double re = steady + scattered * re_[i], im = scattered * im_[i];
            const double magnitude = std::hypot(re, im);
            // Capping the control points is enough: a straight line between two points inside a
            // circle stays inside it, so no interpolated gain goes over the cap either.
            if (magnitude > kFadingCap) re *= kFadingCap / magnitude, im *= kFadingCap / magnitude;
            re_[i] = static_cast<float>(gIm ? re : std::min(magnitude, kFadingCap));
            im_[i] = static_cast<float>(im);
        }
        const float inverse = 1.0f / static_cast<float>(step_);
        for (std::int64_t n0 = start; n0 < start + n;) {
            const std::int64_t c = FloorDiv(n0, step_);
            // One straight piece: up to the next control point or the end of the range. With a
            // step of 1500 and start 4096 the first piece has c = 2 and p from 1096 to 1499, and
            // the next begins at sample 4500 with p = 0.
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

Fading::Fading(std::uint64_t seed, const BandSettings& b, int rate)
    : gain_(seed, kFadingStream, b, rate), gainRe_(Z(kFrame)), gainIm_(Z(kFrame)) {}

// A complex product in place. Both results are formed before either is stored, as each needs the
// old re and im. At most kFrame samples fit in the gain buffers.
void Fading::Apply(std::int64_t start, std::int64_t n, float* re, float* im) {
    float* gRe = gainRe_.data();
    float* gIm = gainIm_.data();
    gain_.Fill(start, n, gRe, gIm);
    for (std::size_t k = 0; k < Z(n); ++k) {
        const float r = re[k] * gRe[k] - im[k] * gIm[k];
        const float i = re[k] * gIm[k] + im[k] * gRe[k];
        re[k] = r;
        im[k] = i;
    }
}

// ------------------------------------------------------------- the carrier

void Carrier(const Oscillator& tone, float a, std::int64_t start, std::int64_t n, const float* kRe, const float* kIm,
             float* out) {
    // The imaginary part of (kRe + i kIm)(cos + i sin), which is a plain sine for an unturned key.
    // It assigns where the later stages add, so it has to run before them or it would wipe out
    // what they put in.
    Runs(tone, start, n, [&](std::size_t i, const float* sn, const float* cs, std::size_t run) {
        for (std::size_t k = 0; k < run; ++k) out[i + k] = a * (kRe[i + k] * sn[k] + kIm[i + k] * cs[k]);
    });
}

// --------------------------------------------------------------- the noise

Noise::Noise(std::uint64_t seed, const BandSettings& b, int toneHz, int rate)
    : process_(seed, kNoiseStream, rate, ReceiverSigma(b.FilterHz), Z(kFrame)), re_(Z(kFrame)), im_(Z(kFrame)) {
    // Re{z e^(i w n)} has a one-sided density at the tone of
    // (S(0) + S(-2 f0)) / 2: the band below zero folds over.
    const double density = (process_.Density(0) + process_.Density(-2.0 * toneHz)) / 2;
    const double tonePower = 0.5;  // of a unit amplitude
    // The noise power in one hertz that gives the set ratio over the reference bandwidth. At 10 dB
    // it is 0.5 / 10 = 0.05 divided by kSnrReferenceHz. SnrDb is read without a test, so it must
    // hold a value when this stage is made.
    const double n0 = tonePower / std::pow(10.0, *b.SnrDb / 10) / kSnrReferenceHz;
    scale_ = std::sqrt(n0 / density);
    rms_ = scale_ / std::numbers::sqrt2;  // E|z|^2 = 1
}

void Noise::AddPeak(double& peak) const { peak += kNoisePeakSigmas * rms_; }

// To be called once, before Apply: scale_ is multiplied in place, so a second call would compound,
// and until the first limit_ is zero and clamps the noise to silence. rms_ is left alone, so Rms()
// and AddPeak stay per unit of amplitude.
void Noise::Scale(double amplitude) {
    scale_ *= amplitude;
    limit_ = kNoisePeakSigmas * rms_ * amplitude;
}

void Noise::Apply(const Oscillator& tone, std::int64_t start, std::int64_t n, float* out) {
    float* re = re_.data();
    float* im = im_.data();
    process_.Fill(start, std::span(re, Z(n)), std::span(im, Z(n)));
    const auto scale = static_cast<float>(scale_), limit = static_cast<float>(limit_);
    Runs(tone, start, n, [&](std::size_t i, const float* sn, const float* cs, std::size_t run) {
        for (std::size_t k = 0; k < run; ++k) {
            // The real part of the complex noise turned up to the tone, which centres its band on
            // the signal as the receiver's filter does. The clamp is what makes the bound given by
            // AddPeak hold.
            const float x = scale * (re[i + k] * cs[k] - im[i + k] * sn[k]);
            out[i + k] += std::min(std::max(x, -limit), limit);
        }
    });
}

// ------------------------------------------------------------- the crashes

Crashes::Crashes(std::uint64_t seed, const BandSettings& b, int rate)
    : seed_(seed), rate_(rate), process_(seed, kCrashNoiseStream, rate, ReceiverSigma(b.FilterHz), Z(kFrame)),
      scale_(std::numbers::sqrt2),  // unit RMS
      slot_(std::max<std::int64_t>(1, std::llround(0.046 * rate_))),
      chance_(b.QrnPerMinute / 60 * static_cast<double>(slot_) / rate_), env_(Z(kFrame)), re_(Z(kFrame)),
      im_(Z(kFrame)) {}

// The bound does not grow with overlapping crashes, because the limiter in Apply acts on their
// combined envelope.
void Crashes::AddPeak(double& peak) const { peak += kCrashLimit; }

// Needed before Apply, which divides by limit_, and to be called once, since scale_ is multiplied
// in place.
void Crashes::Scale(double amplitude) {
    scale_ *= amplitude;
    limit_ = kCrashLimit * amplitude;
}

// Finds the crashes that touch the frame, adds up their envelopes in env_, then shapes one stretch
// of filtered noise with the sum and limits it. A crash is worked out from its slot number alone,
// so one that spans several frames looks the same from each of them.
void Crashes::Apply(const Oscillator& tone, std::int64_t start, std::int64_t n, float* sum) {
    std::fill(env_.begin(), env_.begin() + n, 0.0f);
    const double rateD = rate_;
    const auto longest = static_cast<std::int64_t>(std::ceil(rateD));
    bool any = false;
    // Looks back a full second, as a crash is at most that long. Slots before sample zero are
    // included, so a crash can already be under way when the sound begins.
    for (std::int64_t slot = FloorDiv(start - longest, slot_); slot <= FloorDiv(start + n - 1, slot_); ++slot) {
        if (Unit(Bits(seed_, kCrashStream, slot)) >= chance_) continue;
        // One 64-bit draw gives three separate 16-bit fractions: the place within the slot, the
        // length from 0.03 to 1 s and the level from -30 to +10 dB, an amplitude of about 0.03 to
        // 3.2.
        const std::uint64_t shape = Bits(seed_, kCrashShapeStream, slot);
        const double u1 = static_cast<double>(shape & 0xFFFF) / 65536.0;
        const double u2 = static_cast<double>((shape >> 16) & 0xFFFF) / 65536.0;
        const double u3 = static_cast<double>((shape >> 32) & 0xFFFF) / 65536.0;
        Crash crash;
        crash.Start = slot * slot_ + static_cast<std::int64_t>(u1 * static_cast<double>(slot_));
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
        float* env = env_.data() - start;
        for (std::int64_t p = from; p < std::min(to, taper); ++p) {
            env[p] += static_cast<float>((1 - onset) * fade);
            onset *= onsetRatio;
            fade *= fadeRatio;
        }
        for (std::int64_t p = std::max(from, taper); p < to; ++p) {
            const double t = static_cast<double>(p - crash.Start);
            // Squared below, this falls from 1 at 0.8 of the length through 0.5 at 0.9 to 0 at the
            // end. The envelope is computed directly here, without the running onset and fade.
            const double c = std::cos((t - 0.8 * length) / (0.2 * length) * std::numbers::pi / 2);
            env[p] += static_cast<float>((1 - std::exp(-t / attack)) * crash.Amplitude * std::exp(-t / decay) * c * c);
        }
    }
    if (!any) return;
    float* re = re_.data();
    float* im = im_.data();
    process_.Fill(start, std::span(re, Z(n)), std::span(im, Z(n)));
    const std::int64_t period = tone.Period();
    const auto limit = static_cast<float>(limit_), scale = static_cast<float>(scale_);
    const float* env = env_.data();
    float* out = sum;
    // Start modulo the period, rounded down so that it also gives a valid table position for a
    // negative start.
    std::int64_t m = start - FloorDiv(start, period) * period;
    for (std::int64_t i = 0; i < n;) {
        const std::int64_t run = std::min(n - i, period - m);
        const float* sn = tone.Sine() + m;
        const float* cs = tone.Cosine() + m;
        for (std::size_t k = 0, at = Z(i); k < Z(run); ++k, ++at) {
            const float x = scale * env[at] * (re[at] * cs[k] - im[at] * sn[k]);
            // Small values pass nearly unchanged, a value equal to the limit comes out at half of
            // it, and however large x grows the result stays below the limit, as AddPeak promises.
            out[at] += x / (1.0f + std::abs(x) / limit);
        }
        i += run;
        m = 0;
    }
}

// ------------------------------------------------------ the other stations

Stations::Stations(std::uint64_t seed, const BandSettings& b, const MorseSettings& s, double seconds)
    : faded_(b.FadingKind != keyquill::Fading::Off), drawn_(DrawStations(b, s, seed, seconds)), samples_(Z(kFrame)),
      gain_(Z(kFrame)) {
    for (std::size_t i = 0; i < drawn_.size(); ++i) {
        // Each station starts from the signal's settings, then takes its own speed and pitch, no
        // lead-in and full volume. The full volume matters: the level is applied through gains_,
        // which Scale divides by the 16-bit full scale.
        MorseSettings q = s;
        q.Wpm = q.EffectiveWpm = drawn_[i].Wpm;
        q.ToneHz = drawn_[i].ToneHz;
        q.RiseMs = 5;
        q.VolumePercent = 100;
        q.LeadInMs = 0;
        renderers_.emplace_back(drawn_[i].Text, q);
        // The two levels add in decibels: -6 dB of its own and -6 dB from the filter give 10^(-12
        // / 20), about 0.25 of the signal's amplitude. renderers_, gains_ and fading_ share the
        // index of drawn_.
        gains_.push_back(std::pow(10.0, (drawn_[i].LevelDb + drawn_[i].FilterGainDb) / 20));
        // A stream for each station, one past the signal's own and upwards, so that they fade
        // independently of the signal and of each other.
        if (faded_) fading_.emplace_back(seed, kFadingStream + 1 + i, b, s.SampleRate);
    }
}

// Must be called before Scale, which turns the same gains_ into factors for 16-bit samples. The
// sum assumes that the stations peak together, each at the fading cap where there is fading.
void Stations::AddPeak(double& peak) const {
    for (const double gain : gains_) peak += gain * (faded_ ? kFadingCap : 1.0);
}

void Stations::Scale(double amplitude) {
    for (double& g : gains_) g *= amplitude / 32767.0;
}

void Stations::Apply(std::int64_t start, std::int64_t n, float* out) {
    const std::int16_t* st = samples_.data();
    for (std::size_t s = 0; s < renderers_.size(); ++s) {
        renderers_[s].Render(start, std::span(samples_.data(), Z(n)));
        const auto gain = static_cast<float>(gains_[s]);
        if (fading_.empty()) {
            for (std::size_t i = 0; i < Z(n); ++i) out[i] += gain * static_cast<float>(st[i]);
        } else {
            float* g = gain_.data();
            // Only the magnitude is asked for, by the null pointer: the render is already real
            // sound with no second component that a complex gain could turn.
            fading_[s].Fill(start, n, g, nullptr);
            for (std::size_t i = 0; i < Z(n); ++i) out[i] += gain * g[i] * static_cast<float>(st[i]);
        }
    }
}

// --------------------------------------------------------------- the sum

void Round(const float* out, std::int64_t n, std::int32_t* whole, std::int16_t* samples) {
    for (std::size_t i = 0; i < Z(n); ++i) {
        const float v = std::min(std::max(out[i], -32767.0f), 32767.0f);
        // Adding a half with the value's own sign and then truncating rounds halves outwards: 2.5
        // becomes 3 and -2.5 becomes -3. At the bound 32767.5 truncates to 32767, which still fits
        // the 16-bit sample.
        whole[i] = static_cast<std::int32_t>(v + std::copysign(0.5f, v));
    }
    for (std::size_t i = 0; i < Z(n); ++i) samples[i] = static_cast<std::int16_t>(whole[i]);
}

}  // namespace keyquill::band
