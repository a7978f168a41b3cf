// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The random draw of training groups.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/PracticeText.h"
#include "core/Res.h"

namespace keyquill {

inline constexpr int kGroupSize = 5;
inline constexpr int kMaxGroups = 255;

// Milliseconds since midnight of the current UTC time of day, 0..86399999.
std::uint32_t UtcMillisecondsOfDay();

// Where a reseed takes its seed from; the clock unless a test or the
// command line fixes it.
using SeedSource = std::function<std::uint32_t()>;

// A linear congruential source: seed := seed * 134775813 + 1 (mod 2^32),
// and a draw with range m is the upper half of the 64-bit product seed * m.
class RandomSource {
public:
    explicit RandomSource(std::uint32_t seed = 0) : seed_(seed) {}
    void Reseed(std::uint32_t seed) { seed_ = seed; }
    std::uint32_t Seed() const { return seed_; }
    // An integer from 0 to range - 1 (0 when range is 0).
    std::uint32_t Draw(std::uint32_t range);

private:
    std::uint32_t seed_;
};

// The drawn text: DrawnCount entries of one character each, five to a
// group; an entry is empty when nothing was drawn for it.
class TextGenerator {
public:
    explicit TextGenerator(SeedSource seedSource = UtcMillisecondsOfDay);

    // Replaces the whole text with groups * 5 entries drawn from the set
    // that the choice names. With no set, or an empty custom set, the
    // entries stay empty. groups is clamped to 0..255.
    void Generate(int groups, const SetChoice& choice);

    // Reseeds once, then fills every entry in order with characters of set.
    // An empty set leaves the entries as they are.
    void RndCharGen(std::string_view set);

    // The drawn text as a value, without the prefix.
    PracticeText Text() const;

    const std::vector<std::string>& DrawnChars() const { return drawnChars_; }
    int DrawnCount() const { return drawnCount_; }
    // Number of draws made by the last RndCharGen, rejected zeros included.
    std::uint64_t LastDrawCount() const { return lastDraws_; }
    RandomSource& Random() { return random_; }

private:
    SeedSource seedSource_;
    RandomSource random_;
    std::vector<std::string> drawnChars_;
    int drawnCount_ = 0;
    SetChoice choice_;
    std::optional<int> setCode_;
    std::string set_;
    std::uint64_t lastDraws_ = 0;
};

// One Generate: groups (clamped to 0..255) drawn for the choice, seeded
// from seedSource.
PracticeText DrawPracticeText(int groups, const SetChoice& choice,
                              const SeedSource& seedSource = UtcMillisecondsOfDay);

}  // namespace keyquill
