// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CallRun.h"
#include "core/Drill.h"
#include "session/TrialClock.h"

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;
using Time = TrialClock::Time;

namespace {

// An output whose samples played when the test says, on a clock the test
// moves; and a trial clock of its own, apart from the output's.
struct FakeOutput
{
    Time OutputNow = Time{} + 100s;
    Time TrialNow = Time{} + 5000s;
    std::map<std::int64_t, Time> Played;

    TrialClock Make()
    {
        return TrialClock([this] { return TrialNow; },
                          [this](std::int64_t sample) -> std::optional<Time> {
                              const auto it = Played.find(sample);
                              return it == Played.end() ? std::nullopt : std::optional<Time>(it->second);
                          },
                          [this] { return OutputNow; });
    }
};

}  // namespace

TEST(TrialClock, ASamplePlayedIsPinnedBackToItsMomentOnTheTrialsClock)
{
    FakeOutput out;
    TrialClock clock = out.Make();
    EXPECT_FALSE(clock.Reached(480));
    // Reported 30 ms ago on the output's clock: 30 ms ago on the trial's.
    out.Played[480] = out.OutputNow - 30ms;
    ASSERT_TRUE(clock.Reached(480));
    EXPECT_EQ(*clock.Reached(480), out.TrialNow - 30ms);
    // A time ahead is the output's guess for a sample it still holds.
    out.Played[960] = out.OutputNow + 5ms;
    EXPECT_FALSE(clock.Reached(960));
    out.OutputNow += 5ms;
    EXPECT_EQ(*clock.Reached(960), out.TrialNow);
}

TEST(TrialClock, AnEventAtASampleReadsItsMomentAndOnlyThen)
{
    FakeOutput out;
    TrialClock clock = out.Make();
    const TrialClock::Source read = clock.Reader();
    std::optional<Time> seen;
    EXPECT_FALSE(clock.At(100, [&] { seen = read(); }));
    EXPECT_FALSE(seen) << "nothing runs before the sample plays";

    out.Played[100] = out.OutputNow - 200ms;
    EXPECT_TRUE(clock.At(100, [&] { seen = read(); }));
    EXPECT_EQ(seen, out.TrialNow - 200ms);
    // Unpinned after, even when the event throws.
    EXPECT_EQ(read(), out.TrialNow);
    EXPECT_THROW(clock.At(100, [] { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_EQ(read(), out.TrialNow);
}

// The drill and the callsign run time an answer from the moment the sound
// played, not from when the output got round to saying so.
TEST(TrialClock, TimesTheDrillAndTheRunFromTheSampleNotTheReport)
{
    FakeOutput out;
    TrialClock clock = out.Make();
    keyquill::Drill drill("A", [] { return 1u; }, clock.Reader(), 500ms);
    ASSERT_EQ(drill.Next(), 'A');
    out.Played[4800] = out.OutputNow - 150ms;
    ASSERT_TRUE(clock.At(4800, [&] { drill.SoundEnded(); }));
    out.TrialNow += 250ms;
    const auto answer = drill.Answer('A');
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Reaction, 400ms);

    keyquill::CallRun run({"DL1ABC"}, 20, clock.Reader());
    out.Played[1] = out.OutputNow - 1s;
    out.Played[2] = out.OutputNow - 100ms;
    ASSERT_TRUE(clock.At(1, [&] { run.SoundStarted(); }));
    ASSERT_TRUE(clock.At(2, [&] { run.SoundEnded(); }));
    out.TrialNow += 400ms;
    const keyquill::RunAnswer a = run.Answer("DL1ABC");
    EXPECT_TRUE(a.Right);
    EXPECT_EQ(a.SinceStart, 1400ms);
    EXPECT_EQ(a.Reaction, 500ms);
}
