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

#include "core/BandStages.h"

namespace keyquill {
namespace {

using band::FistActive;
using band::FloorDiv;
using band::kFrame;

std::size_t Z(std::int64_t v) { return static_cast<std::size_t>(v); }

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

}  // namespace

// ---------------------------------------------------------------- public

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

std::string FadingSummary(std::string_view kind, const BandSettings& s) {
    std::string f = std::string(kind) + Number(s.FadingHz) + " Hz";
    if (s.FadingDepthPercent < 100) f += " at " + std::to_string(s.FadingDepthPercent) + " %";
    return f;
}

// The Russian captions are Windows-1251, each followed by its text.
const std::array<BandDescriptor, 15>& Descriptors() {
    static const std::array<BandDescriptor, 15> table = {{
        {.Setting = BandSetting::Snr, .Name = "snr", .Kind = BandValue::Decimal, .Min = kMinSnrDb, .Max = kMaxSnrDb,
         .Unit = "dB",
         .Get = [](const BandSettings& s) { return *s.SnrDb; },
         .Set = [](BandSettings& s, double v) { s.SnrDb = v; },
         .Applies = [](const BandSettings& s) { return s.SnrDb.has_value(); },
         .Always = true,
         .On = [](const BandSettings& s) { return s.SnrDb.has_value(); },
         .Summary = [](const BandSettings& s) {
             return s.SnrDb ? "SNR " + Number(*s.SnrDb) + " dB in 500 Hz" : std::string();
         },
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
         .Summary = [](const BandSettings& s) {
             return s.SnrDb || s.QrnPerMinute > 0 || s.QrmStations > 0
                        ? "filter " + std::to_string(s.FilterHz) + " Hz" : std::string();
         },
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
         .On = [](const BandSettings& s) { return s.FadingKind == Fading::Qsb; },
         .Summary = [](const BandSettings& s) { return s.FadingKind == Fading::Qsb ? FadingSummary("QSB ", s) : ""; },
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
         .On = [](const BandSettings& s) { return s.FadingKind == Fading::Flutter; },
         .Summary = [](const BandSettings& s) {
             return s.FadingKind == Fading::Flutter ? FadingSummary("flutter ", s) : "";
         },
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
         .On = [](const BandSettings& s) { return s.QrnPerMinute > 0; },
         .Summary = [](const BandSettings& s) {
             return s.QrnPerMinute > 0 ? "QRN " + Number(s.QrnPerMinute) + " a minute" : std::string();
         },
         .ValueName = "N", .What = "a number of crashes a minute",
         .Help = "static crashes, N a minute on average (0 to 120)",
         .Group = BandGroup::Interference, .Field = "Qrn",
         .Caption = "&\xD2\xF0\xE5\xF1\xEA\xE8 (QRN) \xE2 \xEC\xE8\xED\xF3\xF2\xF3:",  // &Трески (QRN) в минуту:
         .Step = 1, .Decimals = 2},
        {.Setting = BandSetting::Qrm, .Name = "qrm", .Kind = BandValue::Whole, .Min = 0, .Max = kMaxQrmStations,
         .Unit = "stations",
         .Get = [](const BandSettings& s) { return static_cast<double>(s.QrmStations); },
         .Set = [](BandSettings& s, double v) { s.QrmStations = static_cast<int>(v); },
         .On = [](const BandSettings& s) { return s.QrmStations > 0; },
         .Summary = [](const BandSettings& s) {
             return s.QrmStations > 0 ? "QRM " + std::to_string(s.QrmStations) +
                                            (s.QrmStations == 1 ? " station" : " stations")
                                      : std::string();
         },
         .ValueName = "N", .What = "a number of stations",
         .Help = "N other stations (0 to 3) 50 to 400 Hz off the tone, at\n"
                 "15 to 40 WPM, sending calls, CQs, QRL? and groups",
         .Group = BandGroup::Interference, .Field = "Qrm",
         .Caption = "\xC4\xF0&\xF3\xE3\xE8\xE5 \xF1\xF2\xE0\xED\xF6\xE8\xE8 (QRM):"},  // Др&угие станции (QRM):
        {.Setting = BandSetting::Fist, .Name = "fist", .Kind = BandValue::Choice, .Choices = kFistChoices,
         .Get = [](const BandSettings& s) { return static_cast<double>(s.Fist); },
         .Set = [](BandSettings& s, double v) { s.Fist = static_cast<FistStyle>(v); },
         .On = FistActive,
         .Summary = [](const BandSettings& s) {
             if (!FistActive(s)) return std::string();
             std::string f = s.Fist == FistStyle::Keyer ? "keyer" : s.Fist == FistStyle::Bug ? "bug" : "straight key";
             f += ", dash ratio " + Number(s.DashDotRatio);
             if (s.JitterPercent != 0) f += ", jitter " + std::to_string(s.JitterPercent) + " %";
             if (s.WeightPercent != 0) f += ", weight " + std::to_string(s.WeightPercent) + " %";
             return f;
         },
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
         .On = [](const BandSettings& s) { return s.ChirpHz > 0; },
         .Summary = [](const BandSettings& s) {
             return s.ChirpHz > 0
                        ? "chirp " + std::to_string(s.ChirpHz) + " Hz over " + std::to_string(s.ChirpMs) + " ms"
                        : std::string();
         },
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
         .On = [](const BandSettings& s) { return s.HardKeying; },
         .Summary = [](const BandSettings& s) { return s.HardKeying ? std::string("hard keying") : std::string(); },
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

bool HasEffects(const BandSettings& s) {
    return std::any_of(Descriptors().begin(), Descriptors().end(),
                       [&s](const BandDescriptor& d) { return d.On && d.On(s); });
}

std::string BandSummary(const BandSettings& s) {
    if (!HasEffects(s)) return "clean";
    std::string out;
    for (const BandDescriptor& d : Descriptors()) {
        const std::string part = d.Summary ? d.Summary(s) : std::string();
        if (!part.empty()) out += (out.empty() ? "" : ", ") + part;
    }
    return out;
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
    std::optional<double> tonePercent;
    BandLevels levels;
    double amplitude = 0;  // the tone's, in 16-bit units

    // The stages, in their order; those of effects that are off are absent.
    band::FistTiming fist;
    std::optional<band::Oscillator> tone;
    std::optional<band::Keying> keying;
    std::optional<band::Fading> fading;
    std::optional<band::Noise> noise;
    std::optional<band::Crashes> crashes;
    std::optional<band::Stations> stations;
    std::vector<QrmStation> none;  // the stations' list when there are none

    // The frame being made and the last one made.
    std::int64_t frameIndex = -1;
    std::vector<std::int16_t> frame;
    std::vector<float> sum, keyRe, keyIm;
    std::vector<std::int32_t> rounded;

    Impl(std::string_view text, const MorseSettings& s, const BandSettings& b, std::uint64_t seed_,
         MorseSigns signs, std::optional<double> tone_)
        : settings(s), band(b), seed(seed_), clean(text, s, signs, tone_), plain(!HasEffects(b)),
          tonePercent(tone_), fist(text, s, b, seed_, signs) {}

    void Prepare();
    void MakeFrame(std::int64_t index);
};

void BandRenderer::Impl::Prepare() {
    const int rate = settings.SampleRate;
    levels.RequestedPercent = settings.VolumePercent;
    if (plain) {
        const double percent = tonePercent.value_or(settings.VolumePercent);
        amplitude = percent / 100.0 * 32767.0;
        levels.RequestedPercent = levels.TonePercent = levels.PeakPercent = percent;
        return;
    }

    tone.emplace(settings.ToneHz, rate);
    keying.emplace(fist, settings, band);
    const bool faded = band.FadingKind != Fading::Off;
    if (faded) fading.emplace(seed, band, rate);
    if (band.SnrDb) noise.emplace(seed, band, settings.ToneHz, rate);
    if (band.QrnPerMinute > 0) crashes.emplace(seed, band, rate);
    stations.emplace(seed, band, settings, static_cast<double>(fist.Total()) / rate);

    // Per unit of tone amplitude, what each part can add at most: the tone
    // at its fading's cap, the stations, the noise and the crashes, summed
    // in this order (another order moves the amplitude's last bit).
    double peak = faded ? band::kFadingCap : 1.0;
    stations->AddPeak(peak);
    if (noise) noise->AddPeak(peak);
    if (crashes) crashes->AddPeak(peak);
    if (tonePercent) {
        levels.RequestedPercent = *tonePercent;
        amplitude = *tonePercent / 100.0 * 32767.0;
    } else {
        const double asked = settings.VolumePercent / 100.0 * 32767.0;
        amplitude = std::min(asked, 32766.0 / peak);
    }
    levels.TonePercent = amplitude / 32767.0 * 100;
    levels.NoiseRmsPercent = noise ? noise->Rms() * levels.TonePercent : 0;
    levels.PeakPercent = peak * levels.TonePercent;
    if (noise) noise->Scale(amplitude);
    if (crashes) crashes->Scale(amplitude);
    stations->Scale(amplitude);

    frame.resize(Z(kFrame));
    for (auto* v : {&sum, &keyRe, &keyIm}) v->resize(Z(kFrame));
    rounded.resize(Z(kFrame));
}

void BandRenderer::Impl::MakeFrame(std::int64_t index) {
    const std::int64_t start = index * kFrame;
    const std::int64_t n = std::min(kFrame, fist.Total() - start);
    std::fill(frame.begin(), frame.end(), std::int16_t{0});
    frameIndex = index;
    if (n <= 0) return;
    keying->Fill(fist, start, n, keyRe.data(), keyIm.data());
    if (fading) fading->Apply(start, n, keyRe.data(), keyIm.data());
    band::Carrier(*tone, static_cast<float>(amplitude), start, n, keyRe.data(), keyIm.data(), sum.data());
    if (noise) noise->Apply(*tone, start, n, sum.data());
    if (crashes) crashes->Apply(*tone, start, n, sum.data());
    stations->Apply(start, n, sum.data());
    band::Round(sum.data(), n, rounded.data(), frame.data());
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
    return impl_->plain ? impl_->clean.TotalSamples() : impl_->fist.Total();
}
int BandRenderer::SampleRate() const { return impl_->settings.SampleRate; }
const BandLevels& BandRenderer::Levels() const { return impl_->levels; }
double BandRenderer::ToneAmplitude() const { return impl_->amplitude; }
const std::vector<QrmStation>& BandRenderer::Qrm() const {
    return impl_->stations ? impl_->stations->Drawn() : impl_->none;
}

std::size_t BandRenderer::Render(std::int64_t start, std::span<std::int16_t> out) {
    Impl& d = *impl_;
    if (d.plain) return d.clean.Render(start, out);
    std::fill(out.begin(), out.end(), std::int16_t{0});
    const std::int64_t total = d.fist.Total();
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
    if (!impl_->fist.First(c)) return out;
    do {
        out.push_back(impl_->fist.At(c));
    } while (impl_->fist.Next(c));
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
