// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Band conditions: the Morse sound as it arrives on the air rather than as
// the clean keyed tone. Noise behind a receiver filter at a set SNR, fading,
// static crashes, other stations near the tone, a hand-sent fist, chirp and
// hard keying; each off by default, and with all of them off the sound is
// the clean renderer's, sample for sample.
//
// Everything random is drawn from one seed (the text's) by position, so the
// same seed gives the same sound, and any block rendered alone equals the
// same range of the whole. Memory does not grow with the sound's length
// beyond what the text itself takes. Plain C++, no sound library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Morse.h"

namespace keyquill {

inline constexpr double kMinSnrDb = -15;
inline constexpr double kMaxSnrDb = 30;
// The reference bandwidth of the SNR: tone power over the noise power in
// this many Hz around the tone, whatever the receiver filter.
inline constexpr double kSnrReferenceHz = 500;
inline constexpr int kFilterBandwidthsHz[] = {250, 500, 2400};
inline constexpr double kMinQsbHz = 0.05;
inline constexpr double kMaxQsbHz = 2;
inline constexpr double kMinFlutterHz = 3;
inline constexpr double kMaxFlutterHz = 30;
inline constexpr int kMinFadingDepthPercent = 1;
inline constexpr int kMaxFadingDepthPercent = 100;
inline constexpr double kMaxQrnPerMinute = 120;
inline constexpr int kMaxQrmStations = 3;
inline constexpr double kMinDashDotRatio = 2.5;
inline constexpr double kMaxDashDotRatio = 4.5;
inline constexpr int kMaxJitterPercent = 25;
inline constexpr int kMinWeightPercent = -30;
inline constexpr int kMaxWeightPercent = 30;
inline constexpr int kMaxChirpHz = 100;
inline constexpr int kMinChirpMs = 10;
inline constexpr int kMaxChirpMs = 50;

enum class Fading {
    Off,
    Qsb,      // slow fading, Doppler bandwidth 0.05 to 2 Hz
    Flutter,  // auroral flutter, 3 to 30 Hz
};

// How the signal is keyed. A keyer's timing is exact (its ratio and weight
// may still be set); a bug makes its dots and the gaps between them itself
// while the operator's thumb makes the dashes; on a straight key the hand
// makes every element and gap.
enum class FistStyle { Keyer, Bug, StraightKey };

struct BandSettings {
    // Noise: Gaussian noise through the receiver filter. The SNR is the
    // keyed tone's power over the noise power in 500 Hz around the tone
    // (the noise density at the tone times 500 Hz), as skimmers and contest
    // simulators give it. Nothing: no noise.
    std::optional<double> SnrDb;
    // The receiver filter centred on the tone, Gaussian, its width at -6 dB:
    // 250, 500 or 2400 Hz. It shapes the noise and the crashes, and takes the
    // other stations down by its response at their offsets. Where it reaches
    // below zero (2400 Hz round a low tone) that part folds over, as the
    // other sideband does in a receiver; the SNR counts it.
    int FilterHz = 500;

    // Rayleigh fading of the signal: a complex Gaussian gain whose power
    // spectrum falls to half at FadingHz. Depth 100 % is pure Rayleigh; less
    // keeps a steady part of 100 - depth per cent of the power.
    Fading FadingKind = Fading::Off;
    double FadingHz = 0.3;
    int FadingDepthPercent = 100;

    // Static crashes: bursts of noise through the receiver filter, up to a
    // second long, their levels spread over 40 dB; on average this many a
    // minute. 0: none.
    double QrnPerMinute = 0;

    // Other stations, 0 to 3, each at its own offset (50 to 400 Hz), speed
    // (15 to 40 WPM) and level, drawn from the seed, sending calls, CQs,
    // QRL? and groups of their own with pauses between.
    int QrmStations = 0;

    // The fist. The ratio keeps the speed: a character's elements and the
    // gaps inside it take the time they take at 3. Jitter is the standard
    // deviation of each hand-made element and gap in per cent of a dot (a
    // bug's dots and the gaps between them stay exact). Weight lengthens
    // every element and shortens every gap by per cent of a dot.
    FistStyle Fist = FistStyle::Keyer;
    double DashDotRatio = 3;
    int JitterPercent = 0;
    int WeightPercent = 0;

    // Chirp: at each key-down the frequency is off by ChirpHz and comes back
    // with a time constant of ChirpMs. 0 Hz: none.
    int ChirpHz = 0;
    int ChirpMs = 20;
    // No rise time: every edge is a step, and clicks.
    bool HardKeying = false;

    bool operator==(const BandSettings&) const = default;
};

// Whether any effect is on; when none is, the sound is the clean one.
bool HasEffects(const BandSettings& settings);

// The settings in a few words, for a file's comment and a history: "SNR 6 dB
// in 500 Hz, filter 500 Hz, QSB 0.3 Hz, QRM 2 stations"; "clean" when no
// effect is on.
std::string BandSummary(const BandSettings& settings);

// The settings as one line of words, for a settings file and a history:
// each setting that differs from its default as name=value, with the names
// of BandSettingName ("snr=6 qsb=0.3 qrm=2 fist=bug jitter=10 hard-keying";
// fading that is off but keeps a bandwidth of its own is "fading-off=0.5").
// The same settings always give the same text, and the default ones an
// empty text.
std::string BandSettingsText(const BandSettings& settings);

// Reads what BandSettingsText wrote; nothing for a word it does not know or
// a value that is not a number. The values are not checked against their
// ranges: ValidateBandSettings does that.
std::optional<BandSettings> ParseBandSettings(std::string_view text);

// Which setting a validation problem is about.
enum class BandSetting {
    Snr, FilterHz, FadingHz, FadingDepth, Qrn, Qrm, DashDotRatio, Jitter, Weight, Chirp, ChirpTime,
    Fist, HardKeying
};

// The setting's name as the command line spells its option, without the
// dashes: "snr", "bandwidth", "qsb" (or "flutter"), "fading-depth", "qrn",
// "qrm", "dash-ratio", "jitter", "weight", "chirp", "chirp-time", "fist",
// "hard-keying".
std::string_view BandSettingName(BandSetting setting, Fading fading = Fading::Qsb);

struct BandSettingProblem {
    BandSetting Setting;
    // Starts with the setting's name: "snr must be from -15 to 30 dB, not 40".
    std::string Message;
};

// One setting as every part of the program sees it: the text form and its
// reading, the validation, the command line's option and the settings
// dialog's field all come from this table, so that a new band effect is its
// stage in the renderer and its line here.
enum class BandValue {
    Decimal,  // written shortest ("0.3"), read as a double
    Whole,    // an int
    Choice,   // one of Choices' words
    Flag,     // on when named, no value
};

struct BandChoice {
    std::string_view Word;     // "bug"
    int Value;                 // the field's value
    std::string_view Caption;  // Windows-1251, the dialog's item
};

// Where the dialog puts a setting's field: the receiver's groups on the
// left, the sender's on the right.
enum class BandGroup { Noise, Fading, Interference, Fist, Keying };

struct BandDescriptor {
    BandSetting Setting{};
    // As the text form and the command line name it ("snr", "--snr"). One
    // field may have several names, one for each mode it is in (the
    // fading's bandwidth is "qsb", "flutter" or "fading-off"): these stand
    // together in the table, and the one whose mode the settings are in is
    // the one written.
    std::string_view Name{};
    BandValue Kind = BandValue::Whole;
    double Min = 0, Max = 0;
    std::string_view Unit{};                // in the validation's message: "dB"
    std::span<const int> Allowed{};         // the only values (else any from Min to Max)
    std::span<const BandChoice> Choices{};  // a Choice's words
    // The field, as a double (an int, a choice's value, 1 for a flag on).
    double (*Get)(const BandSettings&) = nullptr;
    void (*Set)(BandSettings&, double) = nullptr;
    // Whether the name stands for the settings now: there is noise (snr),
    // the fading is of its kind. Null: always.
    bool (*Applies)(const BandSettings&) = nullptr;
    // Written whenever it applies, at its default too (the noise, the kind
    // of fading); otherwise only when it differs from the default.
    bool Always = false;
    // Checked against its range (false: a value only kept for later).
    bool Checked = true;
    // Whether it turns an effect on (HasEffects); null: it only shapes one.
    bool (*On)(const BandSettings&) = nullptr;
    // Its part of BandSummary ("QRN 13 a minute"); null or empty: none.
    std::string (*Summary)(const BandSettings&) = nullptr;

    // What else it needs to mean anything. Null: nothing. A binding need
    // makes settings without it invalid (NeedMessage says why); otherwise
    // only an option given without it is refused, as one that would do
    // nothing (the settings keep the value for later).
    bool (*Needs)(const BandSettings&) = nullptr;
    bool NeedBinds = false;
    std::string_view NeedMessage{};  // "jitter needs a hand-sent fist (...)"
    std::string_view NeedOption{};   // "--chirp-time needs --chirp HZ: ..."
    std::string_view NeedCaption{};  // Windows-1251, the dialog's

    // The command line: no option when ValueName is empty (unless a flag).
    std::string_view ValueName{};  // "DB"
    std::string_view What{};       // "an SNR in dB", for "is not an SNR in dB (-15 to 30)"
    std::string_view Help{};

    // The dialog's field. Names of one field share it: the first holds the
    // choice of the mode (its Field, Caption and List), every one its
    // ModeCaption, and the second the value's field.
    BandGroup Group = BandGroup::Noise;
    std::string_view Field{};    // the object name: "Snr"
    std::string_view Caption{};  // Windows-1251, with its accelerator: «&Сигнал/шум, дБ:»
    std::string_view Hint{};     // Windows-1251; %1 and %2 are Min and Max
    std::string_view Special{};  // Windows-1251, shown at the lowest value («без шума»: none)
    std::string_view List{};     // Windows-1251, the accessible name of a list's items
    std::string_view ModeCaption{};  // Windows-1251, the mode's item
    double Step = 1;
    int Decimals = 0;          // 0: a whole number field
    double Typical = 0;        // put there when a mode's range leaves the value out
    // Greyed out while its need is unmet.
    bool GreyWithoutNeed = false;

    bool Flag() const { return Kind == BandValue::Flag; }
    bool HasOption() const { return Flag() || !ValueName.empty(); }
    bool AppliesTo(const BandSettings& s) const { return !Applies || Applies(s); }
    // Whether the text form and a list of options name it for these settings.
    bool Written(const BandSettings& s) const;
};

// Every band setting, in the order of the text form, the validation, the
// options and the dialog.
std::span<const BandDescriptor> BandDescriptors();

// The descriptor of a name ("snr", "qsb"), or null.
const BandDescriptor* FindBandDescriptor(std::string_view name);

// A value as the text form writes it: "0.3", "6", "bug"; empty for a flag.
std::string BandValueText(const BandDescriptor& d, const BandSettings& settings);

// The first setting out of range, in the order of the struct; nothing when
// all are valid. Jitter with a keyer is a problem: a keyer's timing is exact.
std::optional<BandSettingProblem> ValidateBandSettings(const BandSettings& settings);

// A named set of conditions, for a choice of presets.
struct BandPreset {
    std::string_view Id;    // as the command line takes it: "weak"
    std::string_view Name;  // Windows-1251: «Слабый сигнал»
    BandSettings Settings;
};

// «Чистый сигнал» (clean), «Слабый сигнал» (weak), «Замирания» (fading),
// «Помехи» (interference) and «Контест» (contest), in that order.
std::span<const BandPreset> BandPresets();

// The preset with that id, or nothing.
const BandPreset* FindBandPreset(std::string_view id);

// The preset whose settings these are exactly, or nothing.
const BandPreset* MatchingBandPreset(const BandSettings& settings);

// A seed for a text that has none of its own (one read from a file): the
// same bytes give the same seed.
std::uint64_t TextSeed(std::string_view bytes);

// One of the other stations as drawn.
struct QrmStation {
    int ToneHz = 0;       // the tone plus or minus its offset
    int Wpm = 0;
    double LevelDb = 0;   // its amplitude over the signal's before the filter
    double FilterGainDb = 0;  // what the receiver filter takes off it (<= 0)
    std::string Text;     // what it sends, Latin; spaces are its pauses
};

// How loud the parts come out, in per cent of 16-bit full scale (32767).
struct BandLevels {
    double RequestedPercent = 0;  // the volume asked for
    double TonePercent = 0;       // the tone's amplitude as rendered
    double NoiseRmsPercent = 0;   // the noise's RMS, 0 without noise
    // The most the sum of the parts can reach: the tone at its fading's cap
    // (three times its RMS), the stations, the noise (held within 6.5
    // standard deviations) and the crashes (softly limited). Never above
    // 100: when it would be, the tone and all with it are turned down
    // (unless the renderer is given the tone's amplitude).
    double PeakPercent = 0;
    bool Lowered() const { return TonePercent < RequestedPercent - 1e-9; }
};

// The sound of one text under band conditions: 16-bit mono samples.
//
// With no effect on, every sample is the clean MorseRenderer's. Otherwise
// the keyed tone is made anew the same way (the same edges and rise unless
// the fist or hard keying changes them, the phase from the absolute sample
// index), faded, chirped, and summed with the noise, the crashes and the
// other stations, and the sum is rounded once. The timeline (lead-in, text,
// tail) is the clean one's; a fist moves edges inside it, never its first
// key-down or its last key-up.
//
// The sound is made in frames of a fixed size at fixed positions, and a
// frame is always made whole, so a block is the same whatever blocks came
// before it. Memory: the text, the other stations' texts (a few bytes a
// second) and a few frames' worth of buffers. One thread at a time per
// object.
class BandRenderer {
public:
    // Throws std::invalid_argument with the validation message for invalid
    // settings (the Morse settings' first), and MorseCharError for the first
    // byte without a code. tonePercent, when given (above 0, at most 100),
    // is the tone's amplitude instead of the volume setting's, taken as it
    // is: the tone is not turned down for the bound on the sum. Only a
    // caller that has measured the sum gives it (FileRenderer).
    BandRenderer(std::string_view cp1251Text, const MorseSettings& settings, const BandSettings& band,
                 std::uint64_t seed, MorseSigns signs = MorseSigns::Basic,
                 std::optional<double> tonePercent = std::nullopt);
    ~BandRenderer();
    BandRenderer(BandRenderer&&) noexcept;
    BandRenderer& operator=(BandRenderer&&) noexcept;

    const MorseSettings& Settings() const;
    const BandSettings& Band() const;
    std::int64_t TotalSamples() const;
    int SampleRate() const;
    const BandLevels& Levels() const;
    // The tone's amplitude as rendered, in 16-bit units.
    double ToneAmplitude() const;
    const std::vector<QrmStation>& Qrm() const;

    // Fills out with the samples from position start on; positions outside
    // 0..TotalSamples()-1 are zeros. Returns how many lie inside.
    std::size_t Render(std::int64_t start, std::span<std::int16_t> out);

    // Every element as keyed, the fist's timing included.
    std::vector<MorseElement> Elements() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A renderer for a sound file: its loudest sample at kFilePeakPercent of
// full scale (-1 dBFS), whatever the volume set for the loudspeaker. The
// clean tone is simply put there. Under band conditions the bound on the
// sum lies well above what the sum reaches (the stations, crashes and noise
// peaks seldom meet), so the sound is rendered once to find its loudest
// sample, and the renderer is made again with every part scaled to bring it
// there: the same seed gives the same sound, so nothing can clip. progress
// hears how far the measuring has come (samples done, of the total) and
// returns false to stop it; the result is then nothing.
std::optional<BandRenderer> FileRenderer(
    std::string_view cp1251Text, const MorseSettings& settings, const BandSettings& band, std::uint64_t seed,
    MorseSigns signs = MorseSigns::Basic,
    const std::function<bool(std::int64_t done, std::int64_t total)>& progress = {});

}  // namespace keyquill
