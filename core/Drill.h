// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The instant character drill: one character sounds, the learner presses
// its key, and the next character is picked by how badly each one went so
// far. The drill keeps no sound and no window: the caller sounds Current(),
// says when its sound ended, and passes on the key.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Generator.h"

namespace keyquill {

using DrillTime = std::chrono::steady_clock::time_point;
using DrillDuration = std::chrono::steady_clock::duration;
// Where the drill reads the time; a test hands it a clock of its own.
using DrillClock = std::function<DrillTime()>;

inline constexpr std::chrono::milliseconds kDefaultDrillGoal{500};

// The pick rule. Every character starts at weight 1. A right answer within
// the goal multiplies its weight by 0.9, a right answer slower than the goal
// by 1.2 and a wrong key by 1.5, and the weight stays within 0.2..5, so a
// character learned well still comes now and then and a hard one does not
// crowd out the rest. The next character is drawn with a chance
// proportional to the square of its weight: a character at weight 2 comes
// four times as often as one at 1.
//
// Two more rules keep one hard character from taking the drill over (a
// slow learner's answers raise every weight they touch, the most drawn
// fastest). Each chance stays between half an even share and three even
// shares (for seven characters between 1 in 14 and 3 in 7), the squares
// sharing what is left in their proportion. And a character not drawn for
// two rounds of the set (2 draws per character) is drawn next, so every
// character comes at least once in every such span; before its first draw
// a character counts as drawn just before the drill began, in the order
// given.
inline constexpr double kDrillStartWeight = 1.0;
inline constexpr double kDrillQuickFactor = 0.9;
inline constexpr double kDrillSlowFactor = 1.2;
inline constexpr double kDrillMissFactor = 1.5;
inline constexpr double kDrillMinWeight = 0.2;
inline constexpr double kDrillMaxWeight = 5.0;
inline constexpr double kDrillMinShare = 0.5;  // of an even share
inline constexpr double kDrillMaxShare = 3.0;
inline constexpr std::size_t kDrillRoundsToDue = 2;

// How one key press went.
struct DrillAnswer {
    bool Right = false;
    char Sent = 0;  // the character that sounded, to be shown and replayed when wrong
    // From the end of the character's sound to the key press; zero when the
    // key came before the end.
    DrillDuration Reaction{};
};

// One character's figures so far.
struct DrillFigures {
    char Char = 0;
    int Attempts = 0;
    int Right = 0;
    double Weight = kDrillStartWeight;
    // Of the right answers; with an even number, the mean of the middle two.
    std::optional<DrillDuration> MedianReaction;
};

class Drill {
public:
    // chars: Windows-1251, each character once (a repeat is left out). The
    // picks are seeded once from seedSource. Throws std::invalid_argument
    // when chars is empty.
    explicit Drill(std::string_view chars, const SeedSource& seedSource = UtcMillisecondsOfDay,
                   DrillClock clock = std::chrono::steady_clock::now,
                   DrillDuration goal = kDefaultDrillGoal);

    // Picks the character to sound next by the rules above; a character not
    // answered before counts for nothing, but counts as drawn.
    char Next();
    // Each character's chance at the next draw, in the order given, when
    // none is due; they add up to 1.
    std::vector<double> Chances() const;
    // A character not drawn in this many draws is drawn next.
    std::size_t DueAfter() const { return kDrillRoundsToDue * entries_.size(); }
    // The character waiting for its key, if any.
    std::optional<char> Current() const { return current_; }

    // The current character's sound has ended: the reaction time counts
    // from now. Without this call, a key counts as answered at once.
    void SoundEnded();

    // The learner pressed key (Windows-1251). The key is right when it is
    // the character in either case, or has the same Morse code (a Latin S
    // for a Cyrillic С, as the scoring takes it). Nothing when no character
    // waits for its key: before the first Next() and after the answer.
    std::optional<DrillAnswer> Answer(char key);

    // An answer given before, as the caller kept it: counts for answer.Sent
    // as if it were given now, with the goal in force now, so figures and
    // weights go on from where an earlier drill left them. An answer for a
    // character not in the drill is passed over. The character waiting for
    // its key, if any, keeps waiting.
    void Restore(const DrillAnswer& answer);

    // The line between a quick answer (at most the goal) and a slow one.
    // Changes only the answers from now on.
    void SetGoal(DrillDuration goal) { goal_ = goal; }
    DrillDuration Goal() const { return goal_; }

    // Every character in the order given.
    std::vector<DrillFigures> Figures() const;
    // The character's weight; 0 for a character not in the drill.
    double Weight(char c) const;

private:
    struct Entry {
        char Char = 0;
        int Attempts = 0;
        int Right = 0;
        double Weight = kDrillStartWeight;
        std::vector<DrillDuration> Reactions;  // of the right answers
        std::int64_t LastDrawn = 0;            // the number of its last draw
    };

    void Count(Entry& entry, const DrillAnswer& answer);

    std::vector<Entry> entries_;
    RandomSource random_;
    DrillClock clock_;
    DrillDuration goal_;
    std::optional<char> current_;
    std::size_t currentIndex_ = 0;
    std::int64_t draws_ = 0;
    std::optional<DrillTime> soundEnd_;
};

}  // namespace keyquill
