// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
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

namespace {

// Weights set by answers given before: a miss raises by 1.5, a quick right
// answer lowers by 0.9, a slow one raises by 1.2.
void Answered(Drill& drill, char c, int misses, int quick = 0, int slow = 0) {
    for (int i = 0; i < misses; ++i) drill.Restore({false, c, milliseconds(100)});
    for (int i = 0; i < quick; ++i) drill.Restore({true, c, milliseconds(100)});
    for (int i = 0; i < slow; ++i) drill.Restore({true, c, milliseconds(900)});
}

const std::string kLesson6 = "ОЛЕНСАТ";  // Russian lesson 6, as the course drills it

}  // namespace

// The squares of the weights share the draws, each chance held between half
// an even share and three even shares; what a held chance gives up or takes
// is shared by the rest in their proportion.
TEST(DrillPick, ChancesAreTheSquaresHeldBetweenAFloorAndACeiling) {
    struct Case {
        const char* name;
        std::string chars;
        std::function<void(Drill&)> answers;
        std::vector<double> chances;
    };
    const double a2 = 2.25 * 2.25, c2 = 1.2 * 1.2;
    const Case cases[] = {
        {"within the bounds: the squares", "ABCD",
         [](Drill& d) {
             Answered(d, 'A', 1);
             Answered(d, 'B', 0, 1);
             Answered(d, 'C', 0, 0, 1);
         },
         {2.25 / 5.5, 0.81 / 5.5, 1.44 / 5.5, 1 / 5.5}},
        // B's square falls under the floor of 1/8; what it takes pushes D
        // under it too, and A and C share the rest.
        {"two at the floor", "ABCD",
         [](Drill& d) {
             Answered(d, 'A', 2);
             Answered(d, 'B', 0, 1);
             Answered(d, 'C', 0, 0, 1);
         },
         {0.75 * a2 / (a2 + c2), 0.125, 0.75 * c2 / (a2 + c2), 0.125}},
        {"one at the ceiling", Cp(kLesson6),
         [](Drill& d) {
             Answered(d, Cp("О")[0], 4);  // 5, the most a weight gets
             for (char c : Cp("ЛЕНСАТ")) Answered(d, c, 0, 20);  // 0.2, the least
         },
         {3.0 / 7, 2.0 / 21, 2.0 / 21, 2.0 / 21, 2.0 / 21, 2.0 / 21, 2.0 / 21}},
        {"even", Cp(kLesson6), [](Drill&) {}, std::vector<double>(7, 1.0 / 7)},
        {"two, as far apart as weights go", "AB",
         [](Drill& d) {
             Answered(d, 'A', 4);
             Answered(d, 'B', 0, 20);
         },
         {0.75, 0.25}},
        {"one", "K", [](Drill& d) { Answered(d, 'K', 3); }, {1.0}},
    };
    for (const Case& c : cases) {
        Drill drill(c.chars, Fixed(1));
        c.answers(drill);
        const std::vector<double> chances = drill.Chances();
        ASSERT_EQ(chances.size(), c.chances.size()) << c.name;
        for (std::size_t i = 0; i < chances.size(); ++i)
            EXPECT_NEAR(chances[i], c.chances[i], 1e-9) << c.name << " character " << i;
    }
}

// Draws that no due character decides follow the chances; a character not
// drawn for two rounds of the set is drawn next; the same seed picks the
// same characters.
TEST(DrillPick, DrawsFollowTheChancesAndNoneWaitsBeyondTwoRounds) {
    Drill drill("ABCD", Fixed(11));
    Answered(drill, 'A', 1);  // the chances of the first case above
    Answered(drill, 'B', 0, 1);
    Answered(drill, 'C', 0, 0, 1);
    const std::vector<double> chances = drill.Chances();
    ASSERT_EQ(drill.DueAfter(), 8u);
    const std::vector<double> weights = {drill.Weight('A'), drill.Weight('B'), drill.Weight('C'),
                                         drill.Weight('D')};

    // Before its first draw a character counts as drawn just before the
    // drill, in the order given.
    std::vector<long long> last = {-4, -3, -2, -1};
    std::vector<long long> counts(4);
    long long due = 0;
    for (long long t = 0; t < 100000; ++t) {
        long long longest = 0;
        std::size_t waiting = 0;
        for (std::size_t i = 0; i < 4; ++i)
            if (t - last[i] > longest) longest = t - last[i], waiting = i;
        ASSERT_LE(longest, 8) << "draw " << t;
        const auto c = static_cast<std::size_t>(drill.Next() - 'A');
        if (longest == 8) {
            ASSERT_EQ(c, waiting) << "draw " << t;
            ++due;
        } else {
            ++counts[c];
        }
        last[c] = t;
    }
    const double chi = ChiSquare(counts, chances);
    const double linear = ChiSquare(counts, weights);
    const double critical = ChiSquareCritical1Percent(3);
    std::printf("drill picks: %lld of 100000 drawn as due; of the rest chi-square %.2f against the "
                "chances, %.0f against the weights themselves, df 3, critical %.3f at 1 %%\n",
                due, chi, linear, critical);
    EXPECT_GT(due, 0);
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

// A learner of fixed reaction times per character drills lesson 6. Whatever
// they find hard, every character comes within every two rounds of the set
// and none takes the drill over: not in a two-minute drill of 53 answers,
// nor in a long one.
TEST(DrillPick, ASimulatedLearnerGetsEveryCharacter) {
    struct Learner {
        const char* name;
        std::map<std::string, int> reactionMs;  // -1: a wrong key; not listed: 250 ms
        int elseMs = 250;
    };
    const Learner learners[] = {
        {"О slow", {{"О", 900}}},
        {"О wrong", {{"О", -1}}},
        {"О wrong, Т slow", {{"О", -1}, {"Т", 1500}}},
        {"slow on everything", {}, 900},
        {"quick on everything", {}, 200},
    };
    const std::string chars = Cp(kLesson6);
    for (const Learner& learner : learners) {
        std::map<char, int> reaction;
        for (char c : chars) reaction[c] = learner.elseMs;
        for (const auto& [c, ms] : learner.reactionMs) reaction[Cp(c)[0]] = ms;
        int most53 = 0, most500 = 0, fewest53 = 1000;
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            FakeClock clock;
            Drill drill(chars, Fixed(seed), clock.Clock());
            std::map<char, int> counts, last;
            for (std::size_t i = 0; i < chars.size(); ++i) last[chars[i]] = static_cast<int>(i) - 7;
            for (int t = 0; t < 500; ++t) {
                const char c = drill.Next();
                ASSERT_LE(t - last[c], 14) << learner.name << " seed " << seed << " draw " << t;
                last[c] = t;
                clock.now += milliseconds(600);
                drill.SoundEnded();
                clock.now += milliseconds(std::max(reaction[c], 0));
                ASSERT_TRUE(drill.Answer(reaction[c] < 0 ? '#' : c).has_value());
                ++counts[c];
                if (t == 52) {
                    for (char k : chars) {
                        most53 = std::max(most53, counts[k]);
                        fewest53 = std::min(fewest53, counts[k]);
                    }
                }
            }
            for (char k : chars) {
                // And none left waiting at the end.
                EXPECT_LE(500 - last[k], 14) << learner.name << " seed " << seed;
                most500 = std::max(most500, counts[k]);
            }
        }
        std::printf("drill of lesson 6, learner %s, 20 seeds: of 53 answers each character "
                    "%d..%d times; of 500 at most %d\n",
                    learner.name, fewest53, most53, most500);
        EXPECT_GE(fewest53, 3) << learner.name;  // 53 draws hold three spans of 14
        EXPECT_LE(most53, 26) << learner.name;   // under half
        EXPECT_LE(most500, 500 * 3 / 7 + 40) << learner.name;
    }
}
