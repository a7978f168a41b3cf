// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/MorseTimeline.h"

#include "core/Morse.h"
#include "core/PackedCode.h"

#include <algorithm>
#include <cmath>

namespace keyquill {
namespace {

// Packed codes have a leading 1 bit, so 0 and 1 are free for the two kinds
// of item without sound.
constexpr std::uint8_t kSpace = 0;
constexpr std::uint8_t kSkipped = 1;  // the LF of a CR LF pair, already a space

// Nearest integer to x / d for x >= 0, d > 0; halves round up.
std::int64_t RoundDiv(std::int64_t x, std::int64_t d) { return (2 * x + d) / (2 * d); }

}  // namespace

MorseTimeline::MorseTimeline(std::string_view text, const MorseSettings& settings, MorseSigns signs) {
    items_.resize(text.size());
    bool afterChar = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == ' ' || b == '\n' || b == '\r') {
            if (b == '\n' && i > 0 && text[i - 1] == '\r') {
                items_[i] = kSkipped;
                continue;
            }
            items_[i] = kSpace;
            ++all_.Words;
            afterChar = false;
            continue;
        }
        const std::string_view code = MorseCode(b, signs);
        if (code.empty()) throw MorseCharError(b, i + 1);
        items_[i] = packed::Pack(code);
        for (char ch : code) ++(ch == '-' ? all_.Dashes : all_.Dots);
        all_.Intra += static_cast<std::int64_t>(code.size()) - 1;
        if (afterChar) ++all_.Chars;
        afterChar = true;
    }

    // Times in samples over the common denominator 95 * s * c, from
    // unit = 1.2 / c s and the ARRL spacing ta = (60c - 37.2s) / (sc) s, of
    // which a character gap takes 3/19 and a word gap 7/19. With s = c the
    // gaps come out as exactly 3 and 7 units.
    const std::int64_t c = settings.Wpm, s = settings.EffectiveWpm, rate = settings.SampleRate;
    denominator_ = 95 * s * c;
    const std::int64_t unit = 114 * rate * s;
    spacing_ = (300 * c - 186 * s) * rate;
    unitQ_ = unit / denominator_;
    unitR_ = unit % denominator_;
    charQ_ = 3 * spacing_ / denominator_;
    charR_ = 3 * spacing_ % denominator_;
    wordQ_ = 7 * spacing_ / denominator_;
    wordR_ = 7 * spacing_ % denominator_;

    riseSamples_ = EffectiveRiseMs(settings) * static_cast<double>(rate) / 1000.0;
    lead_ = std::max(RoundDiv(std::int64_t{settings.LeadInMs} * rate, 1000),
                     static_cast<std::int64_t>(std::ceil(riseSamples_ / 2)));
}

std::int64_t MorseTimeline::Edge(std::int64_t units, std::int64_t chars, std::int64_t words) const {
    const std::int64_t whole = units * unitQ_ + chars * charQ_ + words * wordQ_;
    const std::int64_t parts = units * unitR_ + chars * charR_ + words * wordR_;
    return lead_ + whole + RoundDiv(parts, denominator_);
}

double MorseTimeline::CharGapSamples() const {
    return 3.0 * static_cast<double>(spacing_) / static_cast<double>(denominator_);
}

double MorseTimeline::WordGapSamples() const {
    return 7.0 * static_cast<double>(spacing_) / static_cast<double>(denominator_);
}

bool MorseTimeline::First(MorseCursor& c) const {
    c = MorseCursor{};
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == kSpace) ++c.Before.Words;
        if (items_[i] > kSkipped) {
            c.Item = i;
            return true;
        }
    }
    return false;
}

bool MorseTimeline::IsDash(const MorseCursor& c) const { return packed::IsDash(items_[c.Item], c.Element); }

bool MorseTimeline::Next(MorseCursor& c) const {
    const std::uint8_t code = items_[c.Item];
    const bool dash = packed::IsDash(code, c.Element);
    MorseCursor next = c;
    ++(dash ? next.Before.Dashes : next.Before.Dots);
    ++next.Index;
    if (c.Element + 1 < packed::CodeLength(code)) {
        ++next.Before.Intra;
        ++next.Element;
        if (dash || packed::IsDash(code, next.Element)) next.RunStart = next.Index;
        c = next;
        return true;
    }
    next.Element = 0;
    next.RunStart = next.Index;
    for (std::size_t i = c.Item + 1; i < items_.size(); ++i) {
        if (items_[i] == kSpace) ++next.Before.Words;
        if (items_[i] > kSkipped) {
            if (i == c.Item + 1) ++next.Before.Chars;
            next.Item = i;
            c = next;
            return true;
        }
    }
    return false;
}

MorseElement MorseTimeline::At(const MorseCursor& c) const {
    const MorseCounts& k = c.Before;
    const std::int64_t units = k.Units();
    return {c.Item, Edge(units, k.Chars, k.Words), Edge(units + (IsDash(c) ? 3 : 1), k.Chars, k.Words)};
}

}  // namespace keyquill
