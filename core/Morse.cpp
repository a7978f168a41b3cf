// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Morse.h"


#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <numeric>

#include "core/Cp1251.h"

namespace keyquill {
namespace {

using CodeTable = std::array<std::string_view, 256>;

// Indexed by Windows-1251 byte; an entry left empty means the byte has no code. The views point at
// string literals, so they outlive the local arrays they are copied from.
CodeTable BuildCodeTable() {
    CodeTable t{};
    constexpr std::array<std::string_view, 26> latin = {
        ".-",   "-...", "-.-.", "-..",  ".",    "..-.", "--.",  "....", "..",
        ".---", "-.-",  ".-..", "--",   "-.",   "---",  ".--.", "--.-", ".-.",
        "...",  "-",    "..-",  "...-", ".--",  "-..-", "-.--", "--..",
    };
    constexpr std::array<std::string_view, 10> digits = {
        "-----", ".----", "..---", "...--", "....-", ".....", "-....", "--...", "---..", "----.",
    };
    // А Б В Г Д Е Ж З И Й К Л М Н О П Р С Т У Ф Х Ц Ч Ш Щ Ъ Ы Ь Э Ю Я
    constexpr std::array<std::string_view, 32> cyrillic = {
        ".-",   "-...", ".--",  "--.",   "-..",  ".",    "...-", "--..",
        "..",   ".---", "-.-",  ".-..",  "--",   "-.",   "---",  ".--.",
        ".-.",  "...",  "-",    "..-",   "..-.", "....", "-.-.", "---.",
        "----", "--.-", "--.--", "-.--", "-..-", "..-..", "..--", ".-.-",
    };
    for (std::size_t i = 0; i < latin.size(); ++i) {
        t['A' + i] = latin[i];
        t['a' + i] = latin[i];
    }
    for (std::size_t i = 0; i < digits.size(); ++i) t['0' + i] = digits[i];
    t['.'] = ".-.-.-";
    t['/'] = "-..-.";
    t['?'] = "..--..";
    // Capitals start at 0xC0 and small letters at 0xE0 in alphabetical order, so the list above
    // must keep that order: Б is entry 1 and lands on 0xC1 and 0xE1.
    for (std::size_t i = 0; i < cyrillic.size(); ++i) {
        t[0xC0 + i] = cyrillic[i];
        t[0xE0 + i] = cyrillic[i];
    }
    // Ё and ё lie outside those two runs. They copy the entry of Е, so this has to come after the
    // loop that fills it.
    t[0xA8] = t[0xC5];  // Ё as Е
    t[0xB8] = t[0xC5];  // ё as Е
    return t;
}

// The comma and the equals sign get codes only here; under the basic signs their entries stay
// empty.
CodeTable BuildExtendedTable() {
    CodeTable t = BuildCodeTable();
    t[','] = "--..--";
    t['='] = "-...-";
    return t;
}

// Each table is built once, on the first call, and never changed afterwards, so the references and
// views handed out stay valid and can be read from several threads.
const CodeTable& Codes(MorseSigns signs = MorseSigns::Basic) {
    static const CodeTable basic = BuildCodeTable();
    static const CodeTable extended = BuildExtendedTable();
    return signs == MorseSigns::Extended ? extended : basic;
}

// Control bytes have no glyph to quote, so they are given in hex; other bytes are converted from
// Windows-1251 to make the message UTF-8.
std::string CharErrorText(unsigned char byte, std::size_t position) {
    char buf[96];
    if (byte < 0x20 || byte == 0x7F) {
        std::snprintf(buf, sizeof buf, "No Morse code for byte 0x%02X at position %zu", byte,
                      position);
        return buf;
    }
    const char ch = static_cast<char>(byte);
    return "No Morse code for \"" + Cp1251ToUtf8(std::string_view(&ch, 1)) + "\" at position " +
           std::to_string(position);
}

std::string RangeText(MorseSetting s, int lo, int hi, std::string_view unit, int value) {
    std::string m(MorseSettingName(s));
    m += " must be from " + std::to_string(lo) + " to " + std::to_string(hi);
    if (!unit.empty()) {
        m += ' ';
        m += unit;
    }
    return m + ", not " + std::to_string(value);
}

}  // namespace

std::string_view MorseSettingName(MorseSetting setting) {
    switch (setting) {
    case MorseSetting::Wpm: return "wpm";
    case MorseSetting::EffectiveWpm: return "effective-wpm";
    case MorseSetting::ToneHz: return "tone";
    case MorseSetting::RiseMs: return "rise";
    case MorseSetting::VolumePercent: return "volume";
    case MorseSetting::SampleRate: return "sample-rate";
    case MorseSetting::LeadInMs: return "lead-in";
    }
    return "?";
}

// Reports the first setting out of range, in the order of the range table. The effective speed has
// a moving upper limit, the character speed: with wpm 20, an effective-wpm of 25 is refused.
std::optional<MorseSettingProblem> ValidateMorseSettings(const MorseSettings& s) {
    for (const MorseSettingRange& r : kMorseSettingRanges) {
        const int value = s.*r.Field;
        const int hi = r.Setting == MorseSetting::EffectiveWpm ? s.Wpm : r.Max;
        if (value >= r.Min && value <= hi) continue;
        if (r.Setting == MorseSetting::EffectiveWpm) {
            return MorseSettingProblem{
                r.Setting, "effective-wpm must be from " + std::to_string(r.Min) + " to the character speed " +
                               std::to_string(s.Wpm) + ", not " + std::to_string(value)};
        }
        return MorseSettingProblem{r.Setting, RangeText(r.Setting, r.Min, r.Max, r.Unit, value)};
    }
    return std::nullopt;
}

// A dot lasts 1200 / wpm ms, so the rise is capped at half a dot. At 30 wpm the cap is 20 ms, and
// a RiseMs of 25 gives 20.
double EffectiveRiseMs(const MorseSettings& s) {
    const double halfDotMs = 600.0 / s.Wpm;
    return std::min(static_cast<double>(s.RiseMs), halfDotMs);
}

std::string_view MorseCode(unsigned char byte) { return Codes()[byte]; }

std::string_view MorseCode(unsigned char byte, MorseSigns signs) { return Codes(signs)[byte]; }

MorseCharError::MorseCharError(unsigned char byte, std::size_t position)
    : std::runtime_error(CharErrorText(byte, position)), byte_(byte), position_(position) {}

namespace {

// The settings, once they are known to be good: checked before the text is
// read, so that a bad setting is said before a bad character.
const MorseSettings& Checked(const MorseSettings& settings, std::optional<double> tonePercent) {
    if (const auto problem = ValidateMorseSettings(settings)) {
        throw std::invalid_argument(problem->Message);
    }
    // Written as a negated range test so that a NaN is refused too.
    if (tonePercent && !(*tonePercent > 0 && *tonePercent <= 100))
        throw std::invalid_argument("the tone's peak must be above 0 and at most 100 % of full scale");
    return settings;
}

}  // namespace

// Checked runs in the first initialiser, so bad settings throw before the timeline reads the text.
// This needs settings_ declared ahead of timeline_, since members are initialised in declaration
// order.
MorseRenderer::MorseRenderer(std::string_view text, const MorseSettings& settings, MorseSigns signs,
                             std::optional<double> tonePercent)
    : settings_(Checked(settings, tonePercent)), timeline_(text, settings_, signs) {
    const int rate = settings.SampleRate;
    riseSamples_ = timeline_.RiseSamples();
    // The ramp is a raised sine centred on an element's edge, with 2 * rampHalf_ + 1 entries. For
    // a rise of 5 samples the half is 2, and the entries run from about 0.02 through 0.5 at the
    // edge itself to about 0.98.
    rampHalf_ = static_cast<std::int64_t>(std::floor(riseSamples_ / 2));
    ramp_.resize(static_cast<std::size_t>(2 * rampHalf_ + 1));
    for (std::int64_t k = -rampHalf_; k <= rampHalf_; ++k) {
        ramp_[static_cast<std::size_t>(k + rampHalf_)] =
            0.5 + 0.5 * std::sin(std::numbers::pi * static_cast<double>(k) / riseSamples_);
    }
    lead_ = timeline_.Lead();
    total_ = timeline_.Total();

    // The tone repeats exactly after rate / gcd samples, so one table holds it without drift. 600
    // Hz at 8000 gives a gcd of 200: 40 samples holding 3 cycles.
    const int g = std::gcd(settings.ToneHz, rate);
    const int period = rate / g;
    const int cycles = settings.ToneHz / g;
    const double amplitude = tonePercent.value_or(settings.VolumePercent) / 100.0 * 32767.0;
    tone_.resize(static_cast<std::size_t>(period));
    tone16_.resize(tone_.size());
    for (int m = 0; m < period; ++m) {
        const auto phase = static_cast<std::int64_t>(m) * cycles % period;
        const double v = amplitude * std::sin(2 * std::numbers::pi * static_cast<double>(phase) /
                                              static_cast<double>(period));
        // The unrounded values are for the edges, which are scaled by the ramp and rounded once;
        // the 16-bit ones are copied as they are into the steady part.
        tone_[static_cast<std::size_t>(m)] = v;
        tone16_[static_cast<std::size_t>(m)] = static_cast<std::int16_t>(std::lrint(v));
    }

    hasElements_ = timeline_.First(cursor_);
}

// Walks with a cursor of its own, so the place Render has reached is not disturbed.
std::vector<MorseElement> MorseRenderer::Elements() const {
    std::vector<MorseElement> out;
    MorseCursor c;
    if (!timeline_.First(c)) return out;
    do {
        out.push_back(timeline_.At(c));
    } while (timeline_.Next(c));
    return out;
}

// Returns how many samples of the block lie within the sound; the rest stay silent. With a total
// of 1000, a block of 256 from 900 returns 100.
std::size_t MorseRenderer::Render(std::int64_t start, std::span<std::int16_t> out) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    const std::int64_t end = start + static_cast<std::int64_t>(out.size());
    const std::int64_t inside = std::max<std::int64_t>(
        0, std::min(end, total_) - std::max<std::int64_t>(start, 0));
    if (!hasElements_ || inside == 0) return static_cast<std::size_t>(inside);

    // Every element before cursor_ has ended before cursorStart_, so rendering forwards resumes
    // the search where it stopped. A block that starts earlier breaks that rule and searches again
    // from the first element.
    if (start < cursorStart_) timeline_.First(cursor_);
    cursorStart_ = start;
    // Skips elements whose falling edge is over before the block. The step is tried on a copy, so
    // cursor_ stays on the last element when there is no next one.
    for (MorseCursor next = cursor_; timeline_.At(cursor_).Off + rampHalf_ < start;) {
        if (!timeline_.Next(next)) break;
        cursor_ = next;
    }
    // Drawing moves another copy, because the element at cursor_ may continue into the next block.
    MorseCursor c = cursor_;
    do {
        const MorseElement e = timeline_.At(c);
        if (e.On - rampHalf_ >= end) break;
        RenderElement(e, start, out);
    } while (timeline_.Next(c));
    return static_cast<std::size_t>(inside);
}

// Samples are written, not added, so elements must not overlap, edges included. The tone's phase
// comes from the absolute position, which makes the sound the same however it is cut into blocks.
void MorseRenderer::RenderElement(const MorseElement& e, std::int64_t start,
                                  std::span<std::int16_t> out) const {
    const auto period = static_cast<std::int64_t>(tone_.size());
    const std::int64_t end = start + static_cast<std::int64_t>(out.size());
    // Three stretches: rising edge, steady tone, falling edge.
    const std::int64_t riseEnd = e.On + rampHalf_ + 1;
    // With On 100, Off 500 and a half ramp of 20, the rise covers 80 to 120, the steady tone 121
    // to 479 and the fall 480 to 520.
    const std::int64_t fallBegin = e.Off - rampHalf_;
    const auto clampLo = [&](std::int64_t p) { return std::max(p, start); };
    const auto clampHi = [&](std::int64_t p) { return std::min(p, end); };

    auto edge = [&](std::int64_t from, std::int64_t to, bool rising) {
        from = clampLo(from);
        to = clampHi(to);
        std::int64_t m = from % period;
        for (std::int64_t p = from; p < to; ++p) {
            // The fall counts backwards from Off, reading the same ramp mirrored.
            const std::int64_t k = rising ? p - e.On : e.Off - p;
            const double v = tone_[static_cast<std::size_t>(m)] *
                             ramp_[static_cast<std::size_t>(k + rampHalf_)];
            out[static_cast<std::size_t>(p - start)] = static_cast<std::int16_t>(std::lrint(v));
            if (++m == period) m = 0;
        }
    };

    edge(e.On - rampHalf_, riseEnd, true);
    std::int64_t from = clampLo(riseEnd);
    const std::int64_t to = clampHi(fallBegin);
    std::int64_t m = from >= 0 ? from % period : 0;
    // Copies up to the end of the tone table, then starts it again: 100 samples from entry 30 of
    // 40 go as 10, 40, 40 and 10.
    while (from < to) {
        const std::int64_t n = std::min(to - from, period - m);
        std::memcpy(out.data() + (from - start), tone16_.data() + m,
                    static_cast<std::size_t>(n) * sizeof(std::int16_t));
        from += n;
        m = 0;
    }
    edge(fallBegin, e.Off + rampHalf_ + 1, false);
}

}  // namespace keyquill
