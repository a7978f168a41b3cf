// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Morse.h"

#include "core/PackedCode.h"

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

// Packed codes: a leading 1 bit, then one bit per element from the first,
// 1 for a dash. 0 and 1 are free for the two kinds of item without sound.
constexpr std::uint8_t kSpace = 0;
constexpr std::uint8_t kSkipped = 1;  // the LF of a CR LF pair, already a space

using CodeTable = std::array<std::string_view, 256>;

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
    for (std::size_t i = 0; i < cyrillic.size(); ++i) {
        t[0xC0 + i] = cyrillic[i];
        t[0xE0 + i] = cyrillic[i];
    }
    t[0xA8] = t[0xC5];  // Ё as Е
    t[0xB8] = t[0xC5];  // ё as Е
    return t;
}

CodeTable BuildExtendedTable() {
    CodeTable t = BuildCodeTable();
    t[','] = "--..--";
    t['='] = "-...-";
    return t;
}

const CodeTable& Codes(MorseSigns signs = MorseSigns::Basic) {
    static const CodeTable basic = BuildCodeTable();
    static const CodeTable extended = BuildExtendedTable();
    return signs == MorseSigns::Extended ? extended : basic;
}

using packed::CodeLength;
using packed::Pack;

// Length in units of element i of a packed code.
int ElementUnits(std::uint8_t packed, int i) { return packed::IsDash(packed, i) ? 3 : 1; }

// Nearest integer to x / d for x >= 0, d > 0; halves round up.
std::int64_t RoundDiv(std::int64_t x, std::int64_t d) { return (2 * x + d) / (2 * d); }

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

double EffectiveRiseMs(const MorseSettings& s) {
    const double halfDotMs = 600.0 / s.Wpm;
    return std::min(static_cast<double>(s.RiseMs), halfDotMs);
}

std::string_view MorseCode(unsigned char byte) { return Codes()[byte]; }

std::string_view MorseCode(unsigned char byte, MorseSigns signs) { return Codes(signs)[byte]; }

MorseCharError::MorseCharError(unsigned char byte, std::size_t position)
    : std::runtime_error(CharErrorText(byte, position)), byte_(byte), position_(position) {}

MorseRenderer::MorseRenderer(std::string_view text, const MorseSettings& settings, MorseSigns signs,
                             std::optional<double> tonePercent)
    : settings_(settings) {
    if (const auto problem = ValidateMorseSettings(settings)) {
        throw std::invalid_argument(problem->Message);
    }
    if (tonePercent && !(*tonePercent > 0 && *tonePercent <= 100))
        throw std::invalid_argument("the tone's peak must be above 0 and at most 100 % of full scale");

    items_.resize(text.size());
    std::int64_t units = 0, charGaps = 0, wordGaps = 0;
    bool afterChar = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == ' ' || b == '\n' || b == '\r') {
            if (b == '\n' && i > 0 && text[i - 1] == '\r') {
                items_[i] = kSkipped;
                continue;
            }
            items_[i] = kSpace;
            ++wordGaps;
            afterChar = false;
            continue;
        }
        const std::string_view code = MorseCode(b, signs);
        if (code.empty()) throw MorseCharError(b, i + 1);
        items_[i] = Pack(code);
        for (char ch : code) units += ch == '-' ? 3 : 1;
        units += static_cast<std::int64_t>(code.size()) - 1;
        if (afterChar) ++charGaps;
        afterChar = true;
    }

    // Times in samples over the common denominator 95 * s * c, from
    // unit = 1.2 / c s and the ARRL spacing ta = (60c - 37.2s) / (sc) s, of
    // which a character gap takes 3/19 and a word gap 7/19. With s = c the
    // gaps come out as exactly 3 and 7 units.
    const std::int64_t c = settings.Wpm, s = settings.EffectiveWpm, rate = settings.SampleRate;
    denominator_ = 95 * s * c;
    const std::int64_t unit = 114 * rate * s;
    const std::int64_t spacing = (300 * c - 186 * s) * rate;
    unitQ_ = unit / denominator_;
    unitR_ = unit % denominator_;
    charQ_ = 3 * spacing / denominator_;
    charR_ = 3 * spacing % denominator_;
    wordQ_ = 7 * spacing / denominator_;
    wordR_ = 7 * spacing % denominator_;

    riseSamples_ = EffectiveRiseMs(settings) * static_cast<double>(rate) / 1000.0;
    rampHalf_ = static_cast<std::int64_t>(std::floor(riseSamples_ / 2));
    ramp_.resize(static_cast<std::size_t>(2 * rampHalf_ + 1));
    for (std::int64_t k = -rampHalf_; k <= rampHalf_; ++k) {
        ramp_[static_cast<std::size_t>(k + rampHalf_)] =
            0.5 + 0.5 * std::sin(std::numbers::pi * static_cast<double>(k) / riseSamples_);
    }
    lead_ = std::max(RoundDiv(std::int64_t{settings.LeadInMs} * rate, 1000),
                     static_cast<std::int64_t>(std::ceil(riseSamples_ / 2)));
    total_ = EdgeSample(units, charGaps, wordGaps) + lead_ + 1;

    const int g = std::gcd(settings.ToneHz, settings.SampleRate);
    const int period = settings.SampleRate / g;
    const int cycles = settings.ToneHz / g;
    const double amplitude = tonePercent.value_or(settings.VolumePercent) / 100.0 * 32767.0;
    tone_.resize(static_cast<std::size_t>(period));
    tone16_.resize(tone_.size());
    for (int m = 0; m < period; ++m) {
        const auto phase = static_cast<std::int64_t>(m) * cycles % period;
        const double v = amplitude * std::sin(2 * std::numbers::pi * static_cast<double>(phase) /
                                              static_cast<double>(period));
        tone_[static_cast<std::size_t>(m)] = v;
        tone16_[static_cast<std::size_t>(m)] = static_cast<std::int16_t>(std::lrint(v));
    }

    hasElements_ = FirstElement(cursor_);
}

std::int64_t MorseRenderer::EdgeSample(std::int64_t units, std::int64_t charGaps,
                                       std::int64_t wordGaps) const {
    const std::int64_t whole = units * unitQ_ + charGaps * charQ_ + wordGaps * wordQ_;
    const std::int64_t parts = units * unitR_ + charGaps * charR_ + wordGaps * wordR_;
    return lead_ + whole + RoundDiv(parts, denominator_);
}

bool MorseRenderer::FirstElement(Cursor& c) const {
    c = Cursor{};
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == kSpace) ++c.WordGaps;
        if (items_[i] > kSkipped) {
            c.Item = i;
            return true;
        }
    }
    return false;
}

bool MorseRenderer::NextElement(Cursor& c) const {
    const std::uint8_t code = items_[c.Item];
    if (c.Element + 1 < CodeLength(code)) {
        c.Units += ElementUnits(code, c.Element) + 1;
        ++c.Element;
        return true;
    }
    Cursor next = c;
    next.Units += ElementUnits(code, c.Element);
    next.Element = 0;
    for (std::size_t i = c.Item + 1; i < items_.size(); ++i) {
        if (items_[i] == kSpace) ++next.WordGaps;
        if (items_[i] > kSkipped) {
            if (i == c.Item + 1) ++next.CharGaps;
            next.Item = i;
            c = next;
            return true;
        }
    }
    return false;
}

MorseElement MorseRenderer::ElementAt(const Cursor& c) const {
    const int len = ElementUnits(items_[c.Item], c.Element);
    return {c.Item, EdgeSample(c.Units, c.CharGaps, c.WordGaps),
            EdgeSample(c.Units + len, c.CharGaps, c.WordGaps)};
}

std::vector<MorseElement> MorseRenderer::Elements() const {
    std::vector<MorseElement> out;
    Cursor c;
    if (!FirstElement(c)) return out;
    do {
        out.push_back(ElementAt(c));
    } while (NextElement(c));
    return out;
}

std::size_t MorseRenderer::Render(std::int64_t start, std::span<std::int16_t> out) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    const std::int64_t end = start + static_cast<std::int64_t>(out.size());
    const std::int64_t inside = std::max<std::int64_t>(
        0, std::min(end, total_) - std::max<std::int64_t>(start, 0));
    if (!hasElements_ || inside == 0) return static_cast<std::size_t>(inside);

    if (start < cursorStart_) FirstElement(cursor_);
    cursorStart_ = start;
    for (Cursor next = cursor_; ElementAt(cursor_).Off + rampHalf_ < start;) {
        if (!NextElement(next)) break;
        cursor_ = next;
    }
    Cursor c = cursor_;
    do {
        const MorseElement e = ElementAt(c);
        if (e.On - rampHalf_ >= end) break;
        RenderElement(e, start, out);
    } while (NextElement(c));
    return static_cast<std::size_t>(inside);
}

void MorseRenderer::RenderElement(const MorseElement& e, std::int64_t start,
                                  std::span<std::int16_t> out) const {
    const auto period = static_cast<std::int64_t>(tone_.size());
    const std::int64_t end = start + static_cast<std::int64_t>(out.size());
    // Three stretches: rising edge, steady tone, falling edge.
    const std::int64_t riseEnd = e.On + rampHalf_ + 1;
    const std::int64_t fallBegin = e.Off - rampHalf_;
    const auto clampLo = [&](std::int64_t p) { return std::max(p, start); };
    const auto clampHi = [&](std::int64_t p) { return std::min(p, end); };

    auto edge = [&](std::int64_t from, std::int64_t to, bool rising) {
        from = clampLo(from);
        to = clampHi(to);
        std::int64_t m = from % period;
        for (std::int64_t p = from; p < to; ++p) {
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
