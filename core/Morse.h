// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The Morse sound of a practice text: timing-exact, click-free keying of a
// sine tone, rendered on request block by block so that no caller ever has
// to hold a whole hour of sound. Plain C++, no sound library: writing a file
// or feeding a sound card is the caller's business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/MorseTimeline.h"

namespace keyquill {

inline constexpr int kMinWpm = 5;
inline constexpr int kMaxWpm = 60;
inline constexpr int kMinEffectiveWpm = 1;  // the upper bound is the character speed
inline constexpr int kMinToneHz = 300;
inline constexpr int kMaxToneHz = 1500;
inline constexpr int kMinRiseMs = 1;
inline constexpr int kMaxRiseMs = 15;
inline constexpr int kMinVolumePercent = 1;
inline constexpr int kMaxVolumePercent = 100;
inline constexpr int kMinSampleRate = 8000;
inline constexpr int kMaxSampleRate = 96000;
inline constexpr int kMinLeadInMs = 0;
inline constexpr int kMaxLeadInMs = 5000;

// A saved sound's loudest possible sample, in per cent of full scale: -1 dBFS.
// The volume setting is for the loudspeaker, where the learner turns it to
// taste; a file is played elsewhere, next to other sounds, and should be as
// loud as it can be without clipping in a player that resamples it.
inline constexpr double kFilePeakPercent = 89.12509381337456;

struct MorseSettings {
    int Wpm = 20;           // character speed, PARIS words per minute
    int EffectiveWpm = 20;  // Farnsworth speed; set it to Wpm when the user gives none
    int ToneHz = 600;
    int RiseMs = 5;         // raised-cosine edge; shortened to half a dot when longer
    int VolumePercent = 50; // of 16-bit full scale (32767)
    int SampleRate = 48000;
    int LeadInMs = 500;     // silence before the first element, and the same after the last
};

// Which setting a validation problem is about.
enum class MorseSetting { Wpm, EffectiveWpm, ToneHz, RiseMs, VolumePercent, SampleRate, LeadInMs };

// The setting's name as the command line spells its option, without the
// dashes: "wpm", "effective-wpm", "tone", "rise", "volume", "sample-rate",
// "lead-in".
std::string_view MorseSettingName(MorseSetting setting);

// Each setting's field, range and unit, in the order of MorseSetting: the one
// place that the renderer's check, the command line's options and the
// settings file take them from. The effective speed's upper bound is the
// character speed in force; kMaxWpm stands for it here.
struct MorseSettingRange {
    MorseSetting Setting;
    int MorseSettings::*Field;
    int Min;
    int Max;
    std::string_view Unit;  // "Hz", "ms", "%" or nothing
};

inline constexpr std::array<MorseSettingRange, 7> kMorseSettingRanges = {{
    {MorseSetting::Wpm, &MorseSettings::Wpm, kMinWpm, kMaxWpm, ""},
    {MorseSetting::EffectiveWpm, &MorseSettings::EffectiveWpm, kMinEffectiveWpm, kMaxWpm, ""},
    {MorseSetting::ToneHz, &MorseSettings::ToneHz, kMinToneHz, kMaxToneHz, "Hz"},
    {MorseSetting::RiseMs, &MorseSettings::RiseMs, kMinRiseMs, kMaxRiseMs, "ms"},
    {MorseSetting::VolumePercent, &MorseSettings::VolumePercent, kMinVolumePercent, kMaxVolumePercent, "%"},
    {MorseSetting::SampleRate, &MorseSettings::SampleRate, kMinSampleRate, kMaxSampleRate, "Hz"},
    {MorseSetting::LeadInMs, &MorseSettings::LeadInMs, kMinLeadInMs, kMaxLeadInMs, "ms"},
}};

static_assert(
    [] {
        for (std::size_t i = 0; i < kMorseSettingRanges.size(); ++i) {
            if (static_cast<std::size_t>(kMorseSettingRanges[i].Setting) != i) return false;
        }
        return true;
    }(),
    "kMorseSettingRanges is in the order of MorseSetting");

constexpr const MorseSettingRange& MorseRange(MorseSetting setting) {
    return kMorseSettingRanges[static_cast<std::size_t>(setting)];
}

// The value a setting has when nobody gives one.
constexpr int MorseDefault(MorseSetting setting) { return MorseSettings{}.*(MorseRange(setting).Field); }

struct MorseSettingProblem {
    MorseSetting Setting;
    // Starts with the setting's name, so "--" + Message reads as an option
    // error: "wpm must be from 5 to 60, not 70".
    std::string Message;
};

// The first out-of-range setting, in the order of the struct; nothing when
// all are valid.
std::optional<MorseSettingProblem> ValidateMorseSettings(const MorseSettings& settings);

// The rise time actually used: RiseMs, or half a dot when that is shorter
// (above 40 WPM with a 15 ms rise, for example).
double EffectiveRiseMs(const MorseSettings& settings);

// The code of one Windows-1251 byte as dots and dashes (".-"): Latin A-Z
// and a-z, digits, . / ?, Cyrillic А-Я and а-я, Ё and ё (as Е). Empty for
// every other byte, space and line breaks included.
std::string_view MorseCode(unsigned char byte);

// Which characters sound. Basic is the table above. Extended adds the comma
// (--..--) and the equals sign (-...-), which only the course's lessons, the
// contacts and the radiograms draw; everything else keeps the basic table, where they have no code, so a
// --text file with a comma is refused as it always was and the scoring
// compares them byte by byte.
enum class MorseSigns { Basic, Extended };
std::string_view MorseCode(unsigned char byte, MorseSigns signs);

// A byte with no code in the text. Nothing is rendered.
class MorseCharError : public std::runtime_error {
public:
    MorseCharError(unsigned char byte, std::size_t position);
    unsigned char Byte() const { return byte_; }
    // 1-based: the first byte of the text is position 1.
    std::size_t Position() const { return position_; }

private:
    unsigned char byte_;
    std::size_t position_;
};

// One dot or dash: the samples of its half-amplitude points.
struct MorseElement {
    std::size_t Offset;  // 0-based byte offset of its character in the text
    std::int64_t On;     // rising edge
    std::int64_t Off;    // falling edge; Off - On is the element's length
};

// The sound of one text with one set of settings: 16-bit mono samples.
//
// Timeline: the lead-in, then the text, then the tail. Each character's
// elements are followed by a character gap when another character follows
// at once; each space is one word gap (a line break, CR LF or alone, is a
// space). Every edge is placed by the exact cumulative time of the text,
// rounded once to the nearest sample, and the raised-cosine edges are
// centred on it, so half amplitude falls exactly on that sample. Sample 0
// lies LeadIn samples before the first element's rising edge (before the
// text's first word gap if it starts with a space) and the last sample
// lies LeadIn samples after the end of the text, where the lead-in is
// LeadInMs rounded to samples, never less than half the rise time. Both are
// exactly zero.
//
// Memory is a byte per character of the text and a table of one tone
// period, never the sound. Render keeps a cursor so that consecutive blocks
// cost no search; a block before the previous one rewinds it. One thread at
// a time per object; copies are independent.
class MorseRenderer {
public:
    // Throws std::invalid_argument with the validation message for invalid
    // settings, and MorseCharError for the first byte without a code in the
    // table of signs. tonePercent, when given (above 0, at most 100), puts
    // the tone's peak there instead of at the volume setting, as for a file.
    MorseRenderer(std::string_view cp1251Text, const MorseSettings& settings,
                  MorseSigns signs = MorseSigns::Basic, std::optional<double> tonePercent = std::nullopt);

    const MorseSettings& Settings() const { return settings_; }
    std::int64_t TotalSamples() const { return total_; }
    int SampleRate() const { return settings_.SampleRate; }
    std::int64_t LeadInSamples() const { return lead_; }
    double RiseSamples() const { return riseSamples_; }

    // Fills out with the samples from position start on. Positions outside
    // 0..TotalSamples()-1 are zeros. Returns how many of them lie inside.
    std::size_t Render(std::int64_t start, std::span<std::int16_t> out);

    // Every element in order (a few per character), for the listening
    // window's display and for checks.
    std::vector<MorseElement> Elements() const;

private:
    void RenderElement(const MorseElement& e, std::int64_t start,
                       std::span<std::int16_t> out) const;

    MorseSettings settings_;
    MorseTimeline timeline_;
    std::int64_t total_ = 0;
    std::int64_t lead_ = 0;
    double riseSamples_ = 0;
    std::int64_t rampHalf_ = 0;  // the edge shape covers On - rampHalf_ .. On + rampHalf_
    std::vector<double> ramp_;   // rising shape, 2 * rampHalf_ + 1 values
    // One period of the tone indexed by sample position modulo its length:
    // the phase comes from the absolute sample index, never from a running sum.
    std::vector<double> tone_;
    std::vector<std::int16_t> tone16_;
    bool hasElements_ = false;
    MorseCursor cursor_;
    std::int64_t cursorStart_ = 0;  // the cursor is the first element reaching this sample
};

}  // namespace keyquill
