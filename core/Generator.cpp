// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Generator.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace keyquill {

std::uint32_t UtcMillisecondsOfDay() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Taking off the start of the current UTC day leaves less than 86400000 ms, which fits 32
    // bits.
    const auto sinceMidnight = now - floor<days>(now);
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(sinceMidnight).count());
}

// Fixed for good: every practice file ever drawn depends on these constants
// and this scaling (docs/fixed.md).
std::uint32_t RandomSource::Draw(std::uint32_t range) {
    seed_ = seed_ * 134775813u + 1u;  // wraps modulo 2^32
    // Widened to 64 bits before multiplying, or the upper half would be lost. A seed of 0x80000000
    // with range 10 gives 5.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed_) * range) >> 32);
}

TextGenerator::TextGenerator(SeedSource seedSource) : seedSource_(std::move(seedSource)) {}

void TextGenerator::Generate(int groups, const SetChoice& choice) {
    drawnChars_.clear();
    drawnCount_ = std::clamp(groups, 0, kMaxGroups) * kGroupSize;
    // After the clear above, every entry is a new empty string, and the early returns below leave
    // them so.
    drawnChars_.resize(static_cast<std::size_t>(drawnCount_));
    lastDraws_ = 0;
    choice_ = choice;
    set_.clear();

    setCode_ = GetSetCode(choice);
    if (!setCode_) return;
    const std::optional<std::string> set = LookupSet(*setCode_, choice.CustomText);
    if (!set) return;
    set_ = *set;
    RndCharGen(set_);
}

PracticeText TextGenerator::Text() const {
    PracticeText text;
    text.Choice = choice_;
    text.SetCode = setCode_;
    text.Set = set_;
    text.Groups.reserve(drawnChars_.size() / kGroupSize);
    // Entries with nothing drawn still form groups, as empty strings, so the number of groups
    // holds even without a set.
    for (std::size_t i = 0; i + kGroupSize <= drawnChars_.size(); i += kGroupSize) {
        std::string group;
        for (std::size_t k = i; k < i + kGroupSize; ++k) group += drawnChars_[k];
        text.Groups.push_back(std::move(group));
    }
    return text;
}

PracticeText DrawPracticeText(int groups, const SetChoice& choice, const SeedSource& seedSource) {
    TextGenerator generator(seedSource);
    generator.Generate(groups, choice);
    return generator.Text();
}

void TextGenerator::RndCharGen(std::string_view set) {
    // The seed is taken before the check for an empty set, so each call reads seedSource_ exactly
    // once.
    random_.Reseed(seedSource_());
    lastDraws_ = 0;
    // With no characters every draw would be the rejected zero: nothing to do.
    if (set.empty()) return;

    const auto len = static_cast<std::uint32_t>(set.size());
    for (int i = 0; i < drawnCount_;) {
        // One more than the set's size, since 0 is rejected: with 40 characters, draws 1..40 pick
        // set[0]..set[39]. Drawing from len instead would change the text that every seed gives.
        const std::uint32_t r = random_.Draw(len + 1);
        ++lastDraws_;
        // i stays put, so the same entry is drawn again and none is left empty.
        if (r == 0) continue;
        drawnChars_[static_cast<std::size_t>(i)] = std::string(1, set[r - 1]);
        ++i;
    }
}

}  // namespace keyquill
