// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Where a text's elements fall: the one walk over a text that the clean
// renderer and the band renderer both make. Each element's edges come from
// the exact cumulative time of what lies before it (dots, dashes, the gaps
// inside characters, character gaps and word gaps), rounded once to the
// nearest sample, so that a long text never drifts; the lead-in comes
// before the first element and the same after the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace keyquill {

struct MorseSettings;
struct MorseElement;
enum class MorseSigns;

// What lies before an element (or in a whole text).
struct MorseCounts {
    std::int64_t Dots = 0, Dashes = 0, Intra = 0, Chars = 0, Words = 0;
    // Dots, dashes and the gaps inside characters, in dot units.
    std::int64_t Units() const { return Dots + 3 * Dashes + Intra; }
};

// One element on the walk.
struct MorseCursor {
    std::size_t Item = 0;     // byte offset of its character
    int Element = 0;          // index of the element in its code
    MorseCounts Before;       // what lies before it
    std::int64_t Index = 0;   // elements before it
    // The first element of the run of dots this one belongs to (itself for
    // a dash, or for the first element of a character).
    std::int64_t RunStart = 0;
};

class MorseTimeline {
public:
    // Throws MorseCharError for the first byte without a code in the table
    // of signs. The settings are taken as valid.
    MorseTimeline(std::string_view cp1251Text, const MorseSettings& settings, MorseSigns signs);

    // LeadInMs in samples, never less than half the rise time.
    std::int64_t Lead() const { return lead_; }
    double RiseSamples() const { return riseSamples_; }
    const MorseCounts& All() const { return all_; }
    std::int64_t ElementCount() const { return all_.Dots + all_.Dashes; }
    // The sample where the text ends, and the whole sound's length with the
    // tail: the clean timing's.
    std::int64_t TextEnd() const { return Edge(all_.Units(), all_.Chars, all_.Words); }
    std::int64_t Total() const { return TextEnd() + lead_ + 1; }

    // The first element, or false for a text without any.
    bool First(MorseCursor& c) const;
    // The element after c, or false (c unchanged) after the last.
    bool Next(MorseCursor& c) const;
    bool IsDash(const MorseCursor& c) const;

    // The exact sample of the edge after so many units and gaps.
    std::int64_t Edge(std::int64_t units, std::int64_t chars, std::int64_t words) const;
    // The element at c with the exact timing.
    MorseElement At(const MorseCursor& c) const;

    // A character gap and a word gap in samples, unrounded.
    double CharGapSamples() const;
    double WordGapSamples() const;

private:
    std::vector<std::uint8_t> items_;  // per byte: packed code, space or skipped
    MorseCounts all_;
    std::int64_t lead_ = 0;
    double riseSamples_ = 0;
    // Exact time in samples as q + r / denominator_ per unit, character gap
    // and word gap, so that a long text never overflows.
    std::int64_t denominator_ = 1, spacing_ = 0;
    std::int64_t unitQ_ = 0, unitR_ = 0, charQ_ = 0, charR_ = 0, wordQ_ = 0, wordR_ = 0;
};

}  // namespace keyquill
