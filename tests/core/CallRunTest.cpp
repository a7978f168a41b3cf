// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/CallRun.h"
#include "core/Callsigns.h"
#include "core/Cp1251.h"
#include "core/Morse.h"

using namespace keyquill;
using namespace std::chrono_literals;

namespace {

std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8).value(); }

// A clock that moves only when the test says so.
struct FakeClock {
    RunTime now{};
    RunClock Clock() {
        return [this] { return now; };
    }
};

}  // namespace

TEST(CallRunRules, SpeedStepsWithinTheRenderersRange) {
    struct Case {
        int wpm;
        bool right;
        int next;
    };
    const Case cases[] = {
        {20, true, 22}, {20, false, 18}, {59, true, kMaxWpm}, {kMaxWpm, true, kMaxWpm},
        {6, false, kMinWpm}, {kMinWpm, false, kMinWpm}, {kMinWpm, true, kMinWpm + kRunWpmStep},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextRunWpm(c.wpm, c.right), c.next) << c.wpm << (c.right ? " right" : " wrong");
}

TEST(CallRunRules, PointsAreSpeedTimesLengthHalvedForAReplay) {
    struct Case {
        int wpm;
        std::string_view call;
        bool right, replayed;
        int points;
    };
    const Case cases[] = {
        {30, "K1ABC", true, false, 150},
        {30, "K1ABC", true, true, 75},
        {25, "K1ABC", true, true, 62},  // half of 125, rounded down
        {20, "DL1ABC/P", true, false, 160},  // the slash and P are sent: they count
        {40, "K1ABC", false, false, 0},
        {40, "K1ABC", false, true, 0},
        {5, "R1A", true, false, 15},
    };
    for (const Case& c : cases) EXPECT_EQ(CallPoints(c.wpm, c.call, c.right, c.replayed), c.points) << c.call;
}

TEST(CallRunRules, TheSameCallByCodeCaseAndSpaces) {
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"DL1ABC/P", "DL1ABC/P", true},
        {"  dl1abc/p \r\n", "DL1ABC/P", true},
        {Cp("ДЛ1АБЦ/П"), "DL1ABC/P", true},  // the Cyrillic letters of the same codes
        {Cp("ул3хуз"), Cp("УЛ3ХУЗ"), true},
        {"DL1ABC", "DL1ABC/P", false},
        {"DL1ABCP", "DL1ABC/P", false},
        {"DL1ABD/P", "DL1ABC/P", false},
        {"DL1 ABC/P", "DL1ABC/P", false},
        {"", "DL1ABC/P", false},
    };
    for (const auto& [typed, call, same] : cases) EXPECT_EQ(IsSameCall(typed, call), same) << Cp1251ToUtf8(typed);
}

TEST(CallRun, ScoresStepsAndTimesEachCall) {
    FakeClock clock;
    CallRun run({"K1ABC", "UA3XYZ", "DL1ABC/P", "G4AA"}, 30, clock.Clock());
    EXPECT_EQ(run.Count(), 4);

    // 1: right at 30 WPM, Enter 400 ms after the sound ended.
    EXPECT_EQ(run.Number(), 1);
    EXPECT_EQ(run.Current(), "K1ABC");
    run.SoundStarted();
    clock.now += 2s;
    run.SoundEnded();
    clock.now += 400ms;
    RunAnswer a = run.Answer("k1abc");
    EXPECT_TRUE(a.Right);
    EXPECT_EQ(a.Wpm, 30);
    EXPECT_EQ(a.Points, 150);
    EXPECT_EQ(a.SinceStart, 2400ms);
    EXPECT_EQ(a.Reaction, 400ms);

    // 2: replayed, then right at 32 WPM for half of 32 x 6.
    EXPECT_EQ(run.Wpm(), 32);
    EXPECT_FALSE(run.Replayed());
    run.SoundEnded();
    clock.now += 1s;
    EXPECT_TRUE(run.Replay());
    EXPECT_FALSE(run.Replay());  // once per call
    run.SoundStarted();
    clock.now += 1s;
    run.SoundEnded();
    clock.now += 250ms;
    a = run.Answer(Cp("уа3ьыз"));
    EXPECT_TRUE(a.Right);
    EXPECT_TRUE(a.Replayed);
    EXPECT_EQ(a.Points, 96);
    EXPECT_EQ(a.SinceStart, 1250ms);  // from the last sound, the replay
    EXPECT_EQ(a.Reaction, 250ms);

    // 3: wrong at 34 WPM, before the sound ended: no points, no reaction.
    EXPECT_EQ(run.Wpm(), 34);
    run.SoundStarted();
    clock.now += 300ms;
    a = run.Answer(" DL1ABC ");
    EXPECT_EQ(a.SinceStart, 300ms);
    EXPECT_FALSE(a.Right);
    EXPECT_EQ(a.Typed, "DL1ABC");
    EXPECT_EQ(a.Points, 0);
    EXPECT_EQ(a.Reaction, RunDuration::zero());

    // 4: right again at 32, with no sound reported: no times.
    EXPECT_EQ(run.Wpm(), 32);
    a = run.Answer("G4AA");
    EXPECT_EQ(a.Points, 128);
    EXPECT_EQ(a.SinceStart, RunDuration::zero());
    EXPECT_TRUE(run.Finished());
    EXPECT_EQ(run.Number(), 5);
    EXPECT_FALSE(run.Replay());
    EXPECT_THROW((void)run.Current(), std::logic_error);
    EXPECT_THROW(run.Answer("G4AA"), std::logic_error);

    const RunResult result = run.Result();
    EXPECT_EQ(result.Score, 150 + 96 + 128);
    EXPECT_EQ(run.Score(), result.Score);
    EXPECT_EQ(result.BestWpm, 32);  // the wrong call at 34 does not count
    EXPECT_EQ(result.Right, 3);
    EXPECT_EQ(result.Calls, 4);
    ASSERT_EQ(result.Answers.size(), 4u);
    EXPECT_EQ(result.Answers[2].Number, 3);
    ASSERT_EQ(result.Missed.size(), 1u);
    EXPECT_EQ(result.Missed[0].Call, "DL1ABC/P");
    EXPECT_EQ(result.Missed[0].Typed, "DL1ABC");
    // From the first sound to the last answer, the pause before each call in it.
    EXPECT_EQ(result.Time, 4950ms);
    EXPECT_EQ(RecordOf(result, 1700000000).TimeMs, 4950);

    EXPECT_THROW(CallRun({}, 20), std::invalid_argument);
    EXPECT_EQ(CallRun({"K1A"}, 100).Wpm(), kMaxWpm);
}

// The run's time is its own clock's, whatever the output reported of each
// sound: from the first call's start to the last answer, a call left
// waiting while the learner is away counted up to its limit.
TEST(CallRun, TimeIsTheRunsClockWithEachCallCapped) {
    FakeClock clock;
    clock.now += 1h;  // the dialog was open a while before the start
    CallRun run({"K1ABC", "W1AW", "G4AA", "R1A"}, 20, clock.Clock());
    run.SoundStarted();
    clock.now += 3s;
    run.Answer("K1ABC");
    clock.now += 10min;  // away at the second call
    run.Answer("W1AW");
    clock.now += 1s;
    run.SoundStarted();  // a later call's sound moves nothing
    clock.now += 1s;
    run.Answer("G4AA");
    EXPECT_EQ(run.Result().Time, 3s + kRunCallMostTime + 2s);
    clock.now += 1500ms;
    run.Answer("R1A");
    EXPECT_EQ(run.Result().Time, 3s + kRunCallMostTime + 3500ms);

    // A run whose output never reported a sound is timed from its first answer.
    CallRun silent({"K1ABC", "W1AW"}, 20, clock.Clock());
    silent.Answer("K1ABC");
    clock.now += 4s;
    silent.Answer("W1AW");
    EXPECT_EQ(silent.Result().Time, 4s);
}

TEST(CallRun, FiftyCallsRiseToWhereTheLearnerFails) {
    // A learner who copies everything up to 36 WPM and nothing above: the
    // speed climbs there and then swings around it.
    RandomSource random(3);
    std::vector<std::string> calls;
    for (int i = 0; i < kRunCalls; ++i) calls.push_back(MakeAnyCall(random).Call);
    CallRun run(calls, 20);
    int highest = 0;
    while (!run.Finished()) {
        highest = std::max(highest, run.Wpm());
        run.Answer(run.Wpm() <= 36 ? run.Current() : "?");
    }
    const RunResult result = run.Result();
    EXPECT_EQ(result.Calls, kRunCalls);
    EXPECT_EQ(result.BestWpm, 36);
    EXPECT_EQ(highest, 38);
    // Nine right from 20 to 36 WPM, then wrong and right by turns for the other 41.
    EXPECT_EQ(result.Right, 9 + 20);
}

TEST(BestRuns, HigherScoreFirstTiesKeepTheOlderRunAndTheListIsCut) {
    const RunRecord a{5000, 40, 45, 50, 100};
    const RunRecord b{4000, 36, 44, 50, 200};
    const RunRecord c{4000, 38, 40, 50, 300};

    BestRuns best = WithRun({}, b);
    EXPECT_EQ(best.Place, 1);
    best = WithRun(best.Runs, a);
    EXPECT_EQ(best.Place, 1);
    best = WithRun(best.Runs, c);  // same score as b, a higher best speed
    EXPECT_EQ(best.Place, 2);
    EXPECT_EQ(best.Runs, (std::vector<RunRecord>{a, c, b}));

    const RunRecord again{4000, 36, 44, 50, 400};  // ties b: after it
    best = WithRun(best.Runs, again, 4);
    EXPECT_EQ(best.Place, 4);
    EXPECT_EQ(best.Runs, (std::vector<RunRecord>{a, c, b, again}));

    const RunRecord low{100, 10, 2, 50, 500};
    best = WithRun(best.Runs, low, 4);
    EXPECT_EQ(best.Place, 0);
    EXPECT_EQ(best.Runs.size(), 4u);
    EXPECT_EQ(best.Runs.back(), again);

    RunResult result;
    result.Score = 7;
    result.BestWpm = 22;
    result.Right = 1;
    result.Calls = 50;
    EXPECT_EQ(RecordOf(result, 99), (RunRecord{7, 22, 1, 50, 99}));
}
