// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The drill, the callsign run and the SNR test as sessions: what they score and keep,
// on set clocks, with a history that can fail.
#include "session/CallRunSession.h"
#include "session/DrillSession.h"
#include "session/SnrTestSession.h"
#include "SessionFakes.h"

#include <gtest/gtest.h>

#include <map>


using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

namespace {

// Runs the three timed sessions without sound or waiting: each test owns the time points, moves
// them by hand, and answers the question of when a sample was played through a lambda. Sessions
// are built from those lambdas and a FakeHistory, given sounds and answers, then finished, and the
// kept record is compared with the times set. The steady time measures reactions and durations,
// while this separate date only stamps records.
const QDateTime kNoon(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

// The sessions made here hold lambdas that capture this object, so it must outlive them and must
// not be moved or copied in their place.
struct RunFixture
{
    std::shared_ptr<FakeHistory> History = std::make_shared<FakeHistory>();
    std::shared_ptr<FakeClock> Date = std::make_shared<FakeClock>(kNoon);
    Time Now = Time{} + 1000s;

    // Any sample asked about is said to have been played 50 ms ago, so the output never holds a
    // run up. The history is a parameter so that a test can pass none; the learner is 7.
    CallRunSession Make(std::vector<std::string> calls, std::shared_ptr<CallRunHistory> history)
    {
        return CallRunSession(std::move(calls), 20, [this] { return Now; },
                              [this](std::int64_t) -> std::optional<Time> { return Now - 50ms; }, std::move(history),
                              7, Date, [this] { return Now; });
    }
};

}  // namespace

TEST(CallRunSession, TakesTypedAnswersAsEveryActivityDoes)
{
    // Blanks alone are no answer at all, which is different from a wrong one.
    EXPECT_FALSE(CallRunSession::TakeAnswer(QStringLiteral("   ")));
    // Only the blanks around it are removed; the letter case is left as typed.
    EXPECT_EQ(CallRunSession::TakeAnswer(QStringLiteral("  dl1abc ")), "dl1abc");
    EXPECT_EQ(CallRunSession::TakeAnswer(QStringLiteral("?")), "?");
    // Not the question mark of a call not made out: a wrong call as typed.
    EXPECT_EQ(CallRunSession::TakeAnswer(QStringLiteral("DLß")), "DL\x98");
}

TEST(CallRunSession, AFinishedRunIsKeptWithTheClocksDateAndItsPlaceAmongTheBest)
{
    RunFixture f;
    f.History->Notes = QStringLiteral("пропущено 1 повреждённая запись");
    // A run of learner 7 with 500 points, which the new run has to be ranked against.
    f.History->Runs.push_back({7, {500, 30, 2, 2, 1, 0}});
    f.History->Runs.push_back({8, {9999, 40, 2, 2, 1, 0}});  // another learner's
    CallRunSession session = f.Make({"K1ABC", "W1AW"}, f.History);
    // The second call is answered W1AX instead of W1AW, so exactly one of the two is right.
    for (const char *typed : {"K1ABC", "W1AX"}) {
        ASSERT_TRUE(session.Time().At(1, [&] { session.Run().SoundStarted(); }));
        f.Now += 300ms;
        session.Run().Answer(*CallRunSession::TakeAnswer(QString::fromLatin1(typed)));
    }
    ASSERT_TRUE(session.Run().Finished());
    // Safe to look at in full only after the run is over, which the line above makes sure of.
    const CallRunSession::Ending ending = session.Finish();
    EXPECT_TRUE(ending.NotKept.isEmpty());
    EXPECT_EQ(ending.Result.Right, 1);
    ASSERT_TRUE(ending.Best);
    // Second place, behind the 500 points. If the other learner's 9999 counted, it would be third.
    EXPECT_EQ(ending.Best->Place, 2);
    ASSERT_EQ(ending.Best->Runs.size(), 2u);
    EXPECT_EQ(ending.Notes, f.History->Notes);
    // The two seeded runs and the new one.
    ASSERT_EQ(f.History->Runs.size(), 3u);
    EXPECT_EQ(f.History->Runs.back().first, 7);
    // Stamped from the date clock, in whole seconds, not from the steady time that was moved
    // during the run.
    EXPECT_EQ(f.History->Runs.back().second.When, kNoon.toSecsSinceEpoch());
    EXPECT_EQ(f.History->Runs.back().second.Score, ending.Result.Score);
    // Kept once, however often the end is reached.
    session.Finish();
    EXPECT_EQ(f.History->Runs.size(), 3u);
}

// A call keyed into a band that plays already: its samples count from
// where the band took it, and nothing is timed before that is known.
TEST(CallRunSession, ACallKeyedIntoTheBandIsTimedFromWhereTheBandTookIt)
{
    Time now = Time{} + 1000s;
    std::map<std::int64_t, Time> played;
    CallRunSession session({"K1ABC", "W1AW"}, 20, [&] { return now; },
                           [&](std::int64_t sample) -> std::optional<Time> {
                               // A sample missing from the map has not been played yet, as far as
                               // the output knows.
                               const auto it = played.find(sample);
                               return it == played.end() ? std::nullopt : std::optional<Time>(it->second);
                           },
                           nullptr, 1, nullptr, [&] { return now; });
    // The sound starts at sample 100 and ends at sample 900, counted within the call itself.
    session.Sounding(100, 900);
    // From here the call waits for the band's reply to request 5, and no sample is looked up until
    // it comes.
    session.AwaitKey(5);
    played[100] = played[900] = now - 1s;  // the call's own samples: not where it went
    // The band takes the call at 10000, so its start is at 10000 + 100 and its end at 10000 + 900.
    played[10100] = now - 600ms;
    played[10900] = now - 200ms;
    // Samples 100 and 900 are marked as played, but the place in the band is still unknown, so
    // they must not start the call.
    EXPECT_FALSE(session.CheckSound().Started);
    EXPECT_FALSE(session.Keyed(4, 10000)) << "another call's request";
    ASSERT_TRUE(session.Keyed(5, 10000));
    const CallRunSession::Heard heard = session.CheckSound();
    // Both points already lie in the past, so a single check reports the start and the end
    // together.
    EXPECT_TRUE(heard.Started && heard.Ended);
    EXPECT_FALSE(session.StartPending());
    now += 300ms;
    const keyquill::RunAnswer a = session.Run().Answer("K1ABC");
    // The start was 600 ms ago and 300 ms have passed since, which makes 900. The end was 200 ms
    // ago, which makes a reaction of 500.
    EXPECT_EQ(a.SinceStart, 900ms);
    EXPECT_EQ(a.Reaction, 500ms);

    // A sound that failed: the call counts from then, and a late word of
    // the output changes nothing.
    session.Sounding(100, 900);
    session.SoundNow();
    now += 250ms;
    // Had this late report been believed, the reaction would come out as 0 instead of 250 ms.
    played[100] = played[900] = now;
    const CallRunSession::Heard late = session.CheckSound();
    EXPECT_FALSE(late.Started || late.Ended);
    EXPECT_EQ(session.Run().Answer("W1AW").Reaction, 250ms);
}

TEST(CallRunSession, AHistoryThatFailsOrIsMissingKeepsNothingAndSaysSo)
{
    RunFixture f;
    f.History->Failure = QStringLiteral("диск полон");
    CallRunSession failing = f.Make({"K1ABC"}, f.History);
    failing.Run().Answer("K1ABC");
    const CallRunSession::Ending ending = failing.Finish();
    // The history's exception does not leave Finish. Its message is returned, and the score is
    // still given below.
    EXPECT_EQ(ending.NotKept, QStringLiteral("диск полон"));
    EXPECT_FALSE(ending.Best);
    EXPECT_EQ(ending.Result.Right, 1);

    CallRunSession alone = f.Make({"K1ABC"}, nullptr);
    alone.Run().Answer("K1ABC");
    const CallRunSession::Ending quiet = alone.Finish();
    // Having no history is not a failure, so there is no message, only no ranking.
    EXPECT_TRUE(quiet.NotKept.isEmpty());
    EXPECT_FALSE(quiet.Best);
    // Both sessions got the same call and the same answer at the same time, so their scores must
    // match.
    EXPECT_EQ(quiet.Result.Score, failing.Run().Score());
}

namespace {

struct SnrFixture
{
    std::shared_ptr<FakeHistory> History = std::make_shared<FakeHistory>();
    std::shared_ptr<FakeClock> Date = std::make_shared<FakeClock>(kNoon);
    Time Now = Time{} + 1000s;
    // The two speeds differ on purpose of the check: if they were swapped on the way into the
    // record, the test would show it.
    keyquill::MorseSettings Sound = [] {
        keyquill::MorseSettings s;
        s.Wpm = 25;
        s.EffectiveWpm = 15;
        s.ToneHz = 650;
        return s;
    }();

    // Each call gives a new session for learner 3 over the same history, so one test can run
    // several after another.
    SnrTestSession Make() { return SnrTestSession(History, 3, Sound, [this] { return Now; }, Date); }
};

}  // namespace

TEST(SnrTestSession, ScoresEachBlockAtItsSnrAndKeepsTheTestWithTheTimeListened)
{
    SnrFixture f;
    SnrTestSession test = f.Make();
    // There is no block before Start, hence no SNR.
    EXPECT_FALSE(test.BlockSnr());
    EXPECT_FALSE(test.Check({"ABC"}, QStringLiteral("ABC"))) << "nothing counts before the start";
    test.Start();
    ASSERT_EQ(test.BlockSnr(), test.Steps().front());
    f.Now += 20s;
    // A character the code page lacks is a wrong one, not a refusal.
    const auto first = test.Check({"ABC", "DEF", "GHI"}, QStringLiteral("ABC DßF GHI"));
    ASSERT_TRUE(first);
    // Only the ß differs from what was sent, so it counts as one substitution and the letters
    // around it stay in place.
    EXPECT_EQ(first->Substituted, 1);
    // Blocks count from 0, and a check moves on to the next one by itself.
    EXPECT_EQ(test.Block(), 1u);
    EXPECT_EQ(test.BlockSnr(), test.Steps()[1]);
    // A block left for longer than a block may take counts only so long.
    f.Now += 10min;
    ASSERT_TRUE(test.Check({"ABC"}, QStringLiteral("ABC")));
    EXPECT_TRUE(test.Finish().isEmpty());
    EXPECT_FALSE(test.Running());
    // A finished test takes no more blocks, just as one that has not started.
    EXPECT_FALSE(test.Check({"ABC"}, QStringLiteral("ABC")));

    ASSERT_EQ(f.History->Tests.size(), 1u);
    const auto &[learner, kept] = f.History->Tests.front();
    EXPECT_EQ(learner, 3);
    EXPECT_EQ(kept.When, kNoon);
    EXPECT_EQ(kept.Wpm, 25);
    EXPECT_EQ(kept.EffectiveWpm, 15);
    EXPECT_EQ(kept.ToneHz, 650);
    // One point for each block checked, not for each step the test has.
    ASSERT_EQ(kept.Points.size(), 2u);
    EXPECT_EQ(kept.Points[0].SnrDb, test.Steps()[0]);
    EXPECT_EQ(kept.Points[1].Accuracy, 100.0);
    EXPECT_LT(kept.Points[0].Accuracy, 100.0);
    const auto most = std::chrono::duration_cast<std::chrono::milliseconds>(keyquill::kSnrTestBlockMostTime);
    // The first block counts its full 20 s. The second was left for 10 minutes and adds only the
    // most a block may take.
    EXPECT_EQ(kept.ListenedMs, 20000 + most.count());
}

TEST(SnrTestSession, EarlierTestsLeaveThisOneOutAndAFailureIsSaid)
{
    SnrFixture f;
    SnrTestRecord old;
    old.When = kNoon.addDays(-1);
    old.Points = {{10, 100}};
    // Seeded through the port, which also gives each record its id.
    f.History->AddSnrTest(3, old);
    f.History->AddSnrTest(4, old);  // another learner's
    f.History->Notes = QStringLiteral("пропущена запись");

    SnrTestSession test = f.Make();
    QString problem;
    EXPECT_EQ(test.Earlier(&problem).size(), 1u);
    EXPECT_EQ(problem, f.History->Notes);
    test.Start();
    test.Check({"ABC"}, QStringLiteral("ABC"));
    ASSERT_TRUE(test.Finish().isEmpty());
    const std::vector<SnrTestRecord> earlier = test.Earlier(&problem);
    // The history now holds two tests of learner 3, but the one this session has just kept is left
    // out.
    ASSERT_EQ(earlier.size(), 1u);
    EXPECT_EQ(earlier.front().When, old.When);

    // Nothing checked: nothing kept, nothing to say.
    SnrTestSession empty = f.Make();
    empty.Start();
    EXPECT_TRUE(empty.Finish().isEmpty());
    // Two seeded tests and the finished one; the empty session added nothing.
    EXPECT_EQ(f.History->Tests.size(), 3u);

    f.History->Failure = QStringLiteral("файл занят");
    SnrTestSession failing = f.Make();
    failing.Start();
    failing.Check({"ABC"}, QStringLiteral("ABC"));
    EXPECT_EQ(failing.Finish(), QStringLiteral("файл занят"));
    // The failed read gives an empty list, and the reason comes back in the string.
    EXPECT_TRUE(failing.Earlier(&problem).empty());
    EXPECT_EQ(problem, QStringLiteral("файл занят"));
}

TEST(DrillSession, AKeyIsTimedFromTheEndOfTheSoundAsPlayedAndTakenAsTyped)
{
    // The two clocks start far apart, at 500 s and 9 s. Mixing them would make a reaction wrong by
    // minutes, so the 80 ms below shows that the end and the key were both read on the output's
    // clock.
    Time trialNow = Time{} + 500s;
    Time outputNow = Time{} + 9s;
    // Empty for as long as the output cannot say when the sample was played.
    std::optional<Time> endPlayed;
    std::int64_t askedFor = -1;
    keyquill::MorseSettings sound;
    DrillSession drill(
        "eet", sound, [] { return 1u; }, [&] { return trialNow; },
        [&](std::int64_t sample) {
            askedFor = sample;
            return endPlayed;
        },
        500ms, [&] { return outputNow; });
    // Capitals, once each.
    ASSERT_EQ(drill.Drill().Figures().size(), 2u);

    const char c = drill.Next();
    EXPECT_TRUE(drill.EndPending());
    drill.CheckSoundEnd();
    EXPECT_TRUE(drill.EndPending()) << "not played yet";
    const keyquill::MorseRenderer renderer(std::string_view(&c, 1), sound, keyquill::MorseSigns::Extended);
    // The sample asked about is where the last element of the same character, rendered with the
    // same settings, goes silent.
    EXPECT_EQ(askedFor, renderer.Elements().back().Off);
    // The end played 80 ms before the key; the output says so only with it.
    endPlayed = outputNow - 80ms;
    // No CheckSoundEnd comes in between, so Answer itself has to ask the output once more. The
    // lower-case letter must match the capital that was sent.
    const auto right = drill.Answer(QString(QChar::fromLatin1(c)).toLower());
    ASSERT_TRUE(right);
    EXPECT_TRUE(right->Right);
    EXPECT_EQ(right->Reaction, 80ms);
    EXPECT_FALSE(drill.EndPending());
    EXPECT_FALSE(drill.Answer(QStringLiteral("E"))) << "no character waits";

    // A key the code page lacks: wrong, not passed over.
    drill.Next();
    // A key outside the code page becomes this mark, which matches none of the characters asked.
    EXPECT_EQ(DrillSession::KeyOf(QStringLiteral("ü")), '\x98');
    const auto wrong = drill.Answer(QStringLiteral("ü"));
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(wrong->Right);

    // A sound that failed: the time counts from then.
    endPlayed.reset();
    // The output knows no end for this sound, so without SoundEndedNow the trial would stay
    // pending.
    drill.Next();
    drill.SoundEndedNow();
    EXPECT_FALSE(drill.EndPending());
    trialNow += 300ms;
    // Counted on the trial's own clock, as the output has nothing to say. T may be right or wrong
    // here, and only the time is checked.
    EXPECT_EQ(drill.Answer(QStringLiteral("T"))->Reaction, 300ms);

    // A set with nothing to ask is refused when the session is built, not at the first Next.
    EXPECT_THROW(DrillSession("\x98\x98", sound, [] { return 1u; }, [&] { return trialNow; }, {}),
                 std::invalid_argument);
}
