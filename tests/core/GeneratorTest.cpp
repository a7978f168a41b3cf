// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <time.h>

#include "core/Cp1251.h"
#include "core/Generator.h"
#include "tests/core/Choices.h"

using namespace keyquill;

namespace {

// Checks the seeded random source and the text generator built on it: exact output for known
// seeds, which characters come out, what happens without a set, and how the group count is held in
// range. A generator takes a function that supplies its seed, so a test hands in a constant or a
// counting lambda in place of the clock. Generate then fills the drawn entries, five to a group,
// which the tests read one by one or join into one string. The last test checks the clock seed
// itself against a second reading of the system clock.
SeedSource Fixed(std::uint32_t seed) {
    return [seed] { return seed; };
}

std::string Joined(const TextGenerator& g) {
    std::string s;
    for (const auto& e : g.DrawnChars()) s += e;
    return s;
}

SetChoice Custom(const std::string& cp1251) { return Choose(0, 0, true, kCustomLesson, cp1251); }

}  // namespace

TEST(RandomSource, StepsTheSeedAndScalesByTheRange) {
    RandomSource r(0);
    EXPECT_EQ(r.Draw(27), 0u);  // seed 1: 27 / 2^32 rounds down
    EXPECT_EQ(r.Seed(), 1u);
    r.Reseed(0xFFFFFFFFu);
    r.Draw(10);
    // The product is taken in 64 bits and cut to 32, so the step wraps modulo 2^32: here the seed
    // becomes 4160191484.
    EXPECT_EQ(r.Seed(), static_cast<std::uint32_t>(0xFFFFFFFFull * 134775813ull + 1));
    EXPECT_EQ(r.Draw(0), 0u);
}

TEST(Generator, KnownDrawsFromSeedZero) {
    struct Case {
        SetChoice choice;
        std::string first10;
        std::uint64_t draws;
    };
    // More draws than characters: an index of 0 picks nothing and is drawn again. With range 27
    // the seeds 1 and 134775814 both scale to 0, then 3698175007 gives 23, the letter W, so ten
    // letters take 12 draws.
    const Case cases[] = {
        {Choose(0, 0, false, -1, ""), "WEGRHDJKBL", 12},
        {Choose(0, 1, false, -1, ""), "8126203348", 14},
        {Choose(1, 1, false, -1, ""), "8126203348", 14},  // Russian digits are the same set
    };
    for (const auto& c : cases) {
        TextGenerator g(Fixed(0));
        g.Generate(2, c.choice);
        EXPECT_EQ(g.DrawnCount(), 10);
        EXPECT_EQ(Joined(g), c.first10);
        EXPECT_EQ(g.LastDrawCount(), c.draws);
    }
}

TEST(Generator, ReseedsOncePerDrawSoTheSameMillisecondGivesTheSameText) {
    int reseeds = 0;
    TextGenerator g([&] { ++reseeds; return 4242u; });
    g.Generate(50, Choose(1, 2, false, -1, ""));
    const std::string first = Joined(g);
    g.Generate(50, Choose(1, 2, false, -1, ""));
    EXPECT_EQ(Joined(g), first);
    EXPECT_EQ(reseeds, 2);

    TextGenerator other(Fixed(4243));
    other.Generate(50, Choose(1, 2, false, -1, ""));
    EXPECT_NE(Joined(other), first);
}

TEST(Generator, EveryEntryIsOneCharacterOfTheSetAndAllOfItAppears) {
    // The number beside each choice is the set code it should resolve to, given to LookupSet on
    // its own so that a wrong resolution in Generate shows up as a foreign character.
    const std::pair<SetChoice, int> choices[] = {
        {Choose(1, 0, false, -1, ""), 20},
        {Choose(0, 2, false, -1, ""), 12},
        {Choose(1, 0, true, 2, ""), 42},
        {Custom(Utf8ToCp1251("абв1?").value()), 37},
    };
    for (const auto& [choice, code] : choices) {
        const std::string set = LookupSet(code, choice.CustomText).value();
        TextGenerator g(Fixed(12345));
        g.Generate(255, choice);
        ASSERT_EQ(g.DrawnCount(), 1275);
        ASSERT_EQ(g.DrawnChars().size(), 1275u);
        std::set<char> seen;
        for (const auto& e : g.DrawnChars()) {
            ASSERT_EQ(e.size(), 1u);
            ASSERT_NE(set.find(e[0]), std::string::npos) << code;
            seen.insert(e[0]);
        }
        // The set of seen characters drops repeats, so the sizes agree only if the looked-up set
        // has no duplicates either.
        EXPECT_EQ(seen.size(), set.size()) << code;  // the first and last characters too
    }
}

TEST(Generator, OneCharacterSetFillsEveryEntry) {
    TextGenerator g(Fixed(99));
    g.Generate(3, Custom("q"));
    // The lower-case q comes out as a capital, in 3 * 5 = 15 entries.
    EXPECT_EQ(Joined(g), std::string(15, 'Q'));
}

TEST(Generator, NoSetLeavesSizedEmptyEntriesWithoutDrawing) {
    // Counted across both choices, while each choice gets a fresh generator.
    int reseeds = 0;
    const SetChoice noSet[] = {
        Choose(0, 0, true, -1, ""),  // lesson mode, nothing selected
        Custom(""),            // an empty custom set must not loop
    };
    for (const auto& choice : noSet) {
        TextGenerator g([&] { ++reseeds; return 0u; });
        g.Generate(7, choice);
        EXPECT_EQ(g.DrawnCount(), 35);
        ASSERT_EQ(g.DrawnChars().size(), 35u);
        for (const auto& e : g.DrawnChars()) EXPECT_TRUE(e.empty());
        EXPECT_EQ(g.LastDrawCount(), 0u);
    }
    EXPECT_EQ(reseeds, 1);  // only the empty custom set gets as far as a draw
}

TEST(Generator, EachGenerateReplacesTheWholeTextAndClampsTheCount) {
    // One generator serves all four calls, so entries left over from a longer text would show in
    // the counts. The limits are 0 and 255 groups: 300 gives 255 * 5 = 1275 entries, -4 gives
    // none.
    TextGenerator g(Fixed(1));
    g.Generate(50, {});
    EXPECT_EQ(g.DrawnCount(), 250);
    g.Generate(0, {});
    EXPECT_EQ(g.DrawnCount(), 0);
    EXPECT_TRUE(g.DrawnChars().empty());
    g.Generate(300, {});
    EXPECT_EQ(g.DrawnCount(), 1275);
    g.Generate(-4, {});
    EXPECT_EQ(g.DrawnCount(), 0);
}

namespace {

// The time of day read another way: the system's real-time clock, by hand.
std::int64_t MillisecondsOfDayFromTimespec() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // Unix time counts every day as 86400 seconds, so the remainder is the UTC second of the day.
    // Nanoseconds are cut, not rounded, to milliseconds, which keeps the result at or below
    // 86399999.
    return (static_cast<std::int64_t>(ts.tv_sec) % 86400) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace

TEST(Generator, ClockSeedIsTheTimeOfDayInMilliseconds) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::int64_t before = MillisecondsOfDayFromTimespec();
        const std::int64_t seed = UtcMillisecondsOfDay();
        const std::int64_t after = MillisecondsOfDayFromTimespec();
        if (after < before) continue;  // midnight passed in between: read again
        // Both bounds are inclusive because all three readings can fall in the same millisecond.
        EXPECT_GE(seed, before);
        EXPECT_LE(seed, after);
        return;
    }
    FAIL() << "the clock passed midnight three times in a row";
}
