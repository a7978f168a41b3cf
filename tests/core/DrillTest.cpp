// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Cp1251.h"
#include "core/Drill.h"
#include "tests/core/ChiSquare.h"

using namespace keyquill;
using std::chrono::milliseconds;

namespace {

std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8).value(); }

// A clock that moves only when told.
struct FakeClock {
    DrillTime now{};
    DrillClock Clock() {
        return [this] { return now; };
    }
};

SeedSource Fixed(std::uint32_t seed) {
    return [seed] { return seed; };
}

// One character sounds, its sound ends, and after reaction the key comes.
std::optional<DrillAnswer> Round(Drill& drill, FakeClock& clock, milliseconds reaction, bool right) {
    const char sent = drill.Next();
    clock.now += milliseconds(700);  // the character playing
    drill.SoundEnded();
    clock.now += reaction;
    return drill.Answer(right ? sent : '#');
}

}  // namespace

TEST(DrillWeights, QuickRightFallsSlowOrWrongRisesWithinBounds) {
    struct Step {
        int reactionMs;  // from the end of the sound; -1: the key before the end
        bool right;
        double weight;  // after the answer
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    std::vector<Step> floor;
    for (int k = 1; k <= 15; ++k) floor.push_back({100, true, std::pow(0.9, k)});  // 0.206 at 15
    floor.push_back({100, true, 0.2});
    floor.push_back({100, false, 0.3});
    const Case cases[] = {
        {"quick", {{300, true, 0.9}, {500, true, 0.81}}},  // the goal itself is quick
        {"slow", {{501, true, 1.2}, {2000, true, 1.44}}},
        {"wrong", {{100, false, 1.5}, {3000, false, 2.25}}},
        {"mixed", {{200, true, 0.9}, {900, true, 1.08}, {50, false, 1.62}}},
        {"before the end", {{-1, true, 0.9}}},
        {"floor", floor},
        {"ceiling",
         {{100, false, 1.5}, {100, false, 2.25}, {100, false, 3.375}, {100, false, 5.0}, {100, false, 5.0},
          {100, true, 4.5}}},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        Drill drill("K", Fixed(1), clock.Clock());
        int step = 0;
        for (const Step& s : c.steps) {
            ++step;
            drill.Next();
            clock.now += milliseconds(400);
            if (s.reactionMs >= 0) drill.SoundEnded();
            clock.now += milliseconds(std::max(s.reactionMs, 0));
            const auto answer = drill.Answer(s.right ? 'K' : 'M');
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->Right, s.right);
            EXPECT_EQ(answer->Reaction, milliseconds(std::max(s.reactionMs, 0)));
            EXPECT_NEAR(drill.Weight('K'), s.weight, 1e-9) << c.name << " step " << step;
        }
    }
}

TEST(DrillWeights, GoalDecidesWhatIsSlow) {
    FakeClock clock;
    Drill drill("K", Fixed(1), clock.Clock(), milliseconds(1000));
    Round(drill, clock, milliseconds(800), true);
    EXPECT_NEAR(drill.Weight('K'), 0.9, 1e-9);
    drill.SetGoal(milliseconds(300));
    EXPECT_EQ(drill.Goal(), milliseconds(300));
    Round(drill, clock, milliseconds(800), true);
    EXPECT_NEAR(drill.Weight('K'), 0.9 * 1.2, 1e-9);
}

TEST(DrillAnswers, KeysMatchByCaseAndCodeAndCountOncePerCharacter) {
    struct Case {
        std::string chars;  // one character
        char key;
        bool right;
    };
    const Case cases[] = {
        {"K", 'K', true},
        {"K", 'k', true},
        {"K", 'M', false},
        {Cp("С"), 'S', true},       // same code, as the scoring takes it
        {Cp("С"), Cp("с")[0], true},
        {Cp("Щ"), 'Q', true},
        {Cp("Ш"), 'Q', false},
        {",", ',', true},          // no code in the scoring's table, the same byte
        {",", '.', false},
        {"=", '=', true},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        Drill drill(c.chars, Fixed(1), clock.Clock());
        EXPECT_FALSE(drill.Answer(c.key).has_value());  // nothing sounded yet
        EXPECT_EQ(drill.Next(), c.chars[0]);
        const auto answer = drill.Answer(c.key);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->Right, c.right) << Cp1251ToUtf8(c.chars) << " key " << c.key;
        EXPECT_EQ(answer->Sent, c.chars[0]);
        EXPECT_FALSE(drill.Answer(c.key).has_value());  // a second key counts for nothing
        EXPECT_EQ(drill.Figures()[0].Attempts, 1);
    }
}

TEST(DrillFigures, AttemptsRightAndMedianOfTheRightAnswers) {
    FakeClock clock;
    Drill drill("AB", Fixed(3), clock.Clock());
    // Reactions by character: right ones, and wrong ones that the median leaves out.
    std::map<char, std::vector<int>> right = {{'A', {}}, {'B', {}}};
    std::map<char, int> attempts, wrong;
    const int reactions[] = {420, 310, 900, 150, 600, 275, 830, 505, 390, 1200, 260, 700};
    for (std::size_t i = 0; i < std::size(reactions); ++i) {
        const bool isRight = i % 4 != 3;
        const auto answer = Round(drill, clock, milliseconds(reactions[i]), isRight);
        ASSERT_TRUE(answer.has_value());
        ++attempts[answer->Sent];
        if (isRight) right[answer->Sent].push_back(reactions[i]);
    }
    // Skipped characters count for nothing.
    drill.Next();
    drill.Next();

    for (const DrillFigures& f : drill.Figures()) {
        std::vector<int> r = right[f.Char];
        std::sort(r.begin(), r.end());
        EXPECT_EQ(f.Attempts, attempts[f.Char]) << f.Char;
        EXPECT_EQ(f.Right, static_cast<int>(r.size())) << f.Char;
        ASSERT_FALSE(r.empty());  // seed 3 sounds both
        const double median = r.size() % 2 != 0 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2.0;
        ASSERT_TRUE(f.MedianReaction.has_value());
        const double shown = std::chrono::duration<double, std::milli>(*f.MedianReaction).count();
        EXPECT_DOUBLE_EQ(shown, median) << f.Char;
        EXPECT_DOUBLE_EQ(f.Weight, drill.Weight(f.Char));
    }
}

// Answers kept from one drill and restored into the next give the same
// figures and weights, whatever the new one is waiting for meanwhile.
TEST(DrillFigures, RestoredAnswersCountAsGiven) {
    FakeClock clock;
    Drill live("ABC", Fixed(7), clock.Clock());
    std::vector<DrillAnswer> kept;
    const int reactions[] = {300, 800, 120, 650, 90, 1400, 480, 510};
    for (std::size_t i = 0; i < std::size(reactions); ++i)
        kept.push_back(*Round(live, clock, milliseconds(reactions[i]), i % 3 != 2));

    Drill restored("CBAD", Fixed(7), clock.Clock());
    const char waiting = restored.Next();
    restored.Restore({true, 'Z', milliseconds(100)});  // not drilled: passed over
    for (const DrillAnswer& a : kept) restored.Restore(a);
    EXPECT_EQ(restored.Current(), waiting);

    for (const DrillFigures& was : live.Figures()) {
        const auto now = restored.Figures();
        const auto same = std::find_if(now.begin(), now.end(), [&](const DrillFigures& f) { return f.Char == was.Char; });
        ASSERT_NE(same, now.end());
        EXPECT_EQ(same->Attempts, was.Attempts) << was.Char;
        EXPECT_EQ(same->Right, was.Right) << was.Char;
        EXPECT_EQ(same->MedianReaction, was.MedianReaction) << was.Char;
        EXPECT_NEAR(same->Weight, was.Weight, 1e-12) << was.Char;
    }
    EXPECT_EQ(restored.Figures().back().Attempts, 0);  // D
    EXPECT_EQ(restored.Weight('Z'), 0);
}

TEST(DrillFigures, OrderAsGivenRepeatsDroppedNothingYet) {
    Drill drill("ABCA");
    const auto figures = drill.Figures();
    ASSERT_EQ(figures.size(), 3u);
    EXPECT_EQ(std::string({figures[0].Char, figures[1].Char, figures[2].Char}), "ABC");
    EXPECT_EQ(figures[2].Attempts, 0);
    EXPECT_FALSE(figures[2].MedianReaction.has_value());
    EXPECT_EQ(drill.Weight('Z'), 0);
    EXPECT_THROW(Drill(""), std::invalid_argument);
}

// The pick follows the squares of the weights, and the same seed picks the
// same characters.
TEST(DrillPick, ChancesFollowTheSquaredWeights) {
    FakeClock clock;
    Drill drill("ABCD", Fixed(11), clock.Clock());
    // Bring the weights to A 2.25 (two misses), B 0.9 (one quick), C 1.2
    // (one slow), D 1, answering whatever is picked until each is there.
    const auto answerUntil = [&](char wanted, milliseconds reaction, bool right) {
        for (;;) {
            const char c = drill.Next();
            drill.SoundEnded();
            clock.now += reaction;
            if (c == wanted) {
                drill.Answer(right ? c : '#');
                return;
            }
        }
    };
    answerUntil('A', milliseconds(100), false);
    answerUntil('A', milliseconds(100), false);
    answerUntil('B', milliseconds(100), true);
    answerUntil('C', milliseconds(900), true);
    const std::vector<double> weights = {drill.Weight('A'), drill.Weight('B'), drill.Weight('C'),
                                         drill.Weight('D')};
    EXPECT_NEAR(weights[0], 2.25, 1e-9);
    EXPECT_NEAR(weights[1], 0.9, 1e-9);
    EXPECT_NEAR(weights[2], 1.2, 1e-9);
    EXPECT_NEAR(weights[3], 1.0, 1e-9);

    std::vector<long long> counts(4);
    for (int i = 0; i < 100000; ++i) ++counts[static_cast<std::size_t>(drill.Next() - 'A')];
    std::vector<double> squares;
    for (double w : weights) squares.push_back(w * w);
    const double chi = ChiSquare(counts, squares);
    const double linear = ChiSquare(counts, weights);
    const double critical = ChiSquareCritical1Percent(3);
    std::printf("drill picks: chi-square %.2f against squared weights, %.0f against the weights "
                "themselves, df 3, critical %.3f at 1 %%\n",
                chi, linear, critical);
    EXPECT_LT(chi, critical);
    EXPECT_GT(linear, 10 * critical);

    const auto picks = [](std::uint32_t seed) {
        Drill d("ABCDEFGH", Fixed(seed));
        std::string s;
        for (int i = 0; i < 40; ++i) s += d.Next();
        return s;
    };
    EXPECT_EQ(picks(5), picks(5));
    EXPECT_NE(picks(5), picks(6));
}
