// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A round without its widgets: what a copy is scored against, what a check
// keeps and under whose name, and the texts of the materials.
#include "session/DrillLog.h"
#include "session/HeardGroups.h"
#include "session/Round.h"
#include "tests/session/SessionFakes.h"

#include "core/Cp1251.h"
#include "core/Words.h"

#include <gtest/gtest.h>

namespace {

keyquill::PracticeText text(std::vector<std::string> groups)
{
    keyquill::PracticeText t;
    t.Groups = std::move(groups);
    t.Set = "ABC";
    t.Choice.Alphabet = keyquill::Alphabet::English;
    return t;
}

struct RoundFixture : ::testing::Test
{
    std::shared_ptr<FakeHistory> history = std::make_shared<FakeHistory>();
    std::shared_ptr<FakeClock> clock =
        std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 30), Qt::UTC));
    Round round{history, clock};
    keyquill::ScoreResult result;

    RoundFixture()
    {
        round.Reset(text({"ABCAB", "CABCA", "BCABC"}));
        result.Sent = 15;
        result.Right = 15;
        result.Accuracy = 100;
    }
};

keyquill::MorseSettings at(int wpm)
{
    keyquill::MorseSettings settings;
    settings.Wpm = wpm;
    settings.EffectiveWpm = wpm;
    return settings;
}

}  // namespace

TEST_F(RoundFixture, KeyIsWhatWasHeard)
{
    // All of it, with the sign-off heard after it.
    Round::Key key = round.KeyHeard(std::nullopt);
    EXPECT_EQ(key.Groups.size(), 3u);
    EXPECT_FALSE(key.Frame.After.empty());
    // Stopped after two groups: the sign-off was never heard.
    round.SetHeardGroups(2);
    key = round.KeyHeard(std::nullopt);
    EXPECT_EQ(key.Groups, (std::vector<std::string>{"ABCAB", "CABCA"}));
    EXPECT_TRUE(key.Frame.After.empty());
    // Still playing: the groups heard so far, whatever an earlier stop said.
    EXPECT_EQ(round.KeyHeard(1).Groups.size(), 1u);
    EXPECT_EQ(round.KeyHeard(-1).Groups.size(), 3u);
    // A new text is heard from nothing.
    round.Reset(text({"AAAAA"}));
    EXPECT_EQ(round.KeyHeard(std::nullopt).Groups.size(), 1u);
}

TEST_F(RoundFixture, CheckKeepsWhatTheTextWasPlayedWith)
{
    CheckContext shown;
    shown.Learner = 2;
    shown.Material = QStringLiteral("calls");
    round.SetContext(shown);
    CheckContext played;
    played.Learner = 3;
    played.Course = QStringLiteral("latin");
    played.Lesson = 4;
    played.Conditions = QStringLiteral("qrm");
    round.SetPlayed(played, at(18));
    // Played again later, at another speed by another learner: the first play counts.
    round.SetPlayed(shown, at(30));
    round.SetListenedMs(4200);
    EXPECT_EQ(round.PlayedLearner(), 3);

    const Round::Outcome outcome = round.Checked(result, 3, true, false, at(25), QStringLiteral("Буквы"));
    EXPECT_FALSE(outcome.AfterKey);
    EXPECT_TRUE(outcome.NotKept.isEmpty());
    ASSERT_EQ(history->Checks.size(), 1u);
    const CheckRecord &r = history->Checks[0];
    EXPECT_EQ(r.When, clock->Now);
    EXPECT_EQ(r.LearnerId, 3);
    EXPECT_EQ(r.Wpm, 18);
    EXPECT_EQ(r.Course, QStringLiteral("latin"));
    EXPECT_EQ(r.Lesson, 4);
    EXPECT_EQ(r.Conditions, QStringLiteral("qrm"));
    EXPECT_TRUE(r.Material.isEmpty());
    EXPECT_EQ(r.SetName, QStringLiteral("Буквы"));
    EXPECT_EQ(r.Set, QStringLiteral("ABC"));
    EXPECT_EQ(r.Groups, 3);
    EXPECT_EQ(r.ListenedMs, 4200);
    EXPECT_EQ(r.Attempt, 1);
    EXPECT_EQ(outcome.Record->Id, 1);
}

TEST_F(RoundFixture, NeverPlayedIsCheckedWithWhatIsShown)
{
    CheckContext shown;
    shown.Learner = 2;
    shown.SetName = QStringLiteral("Урок 3");
    round.SetContext(shown);
    round.Checked(result, 3, true, false, at(25), QStringLiteral("Буквы"));
    ASSERT_EQ(history->Checks.size(), 1u);
    EXPECT_EQ(history->Checks[0].LearnerId, 2);
    EXPECT_EQ(history->Checks[0].Wpm, 25);
    EXPECT_EQ(history->Checks[0].SetName, QStringLiteral("Урок 3"));
    EXPECT_EQ(round.PlayedLearner(), 2);
}

TEST_F(RoundFixture, AttemptsAfterTheKeyAreKeptApart)
{
    // While the text plays the key is not shown: a second check is still a first.
    EXPECT_FALSE(round.Checked(result, 1, true, true, at(20), {}).AfterKey);
    EXPECT_FALSE(round.Checked(result, 3, true, false, at(20), {}).AfterKey);
    const Round::Outcome second = round.Checked(result, 3, true, false, at(20), {});
    const Round::Outcome third = round.Checked(result, 3, true, false, at(20), {});
    EXPECT_TRUE(second.AfterKey);
    std::vector<int> attempts;
    for (const CheckRecord &r : history->Checks)
        attempts.push_back(r.Attempt);
    EXPECT_EQ(attempts, (std::vector<int>{1, 1, 2, 3}));
    // A new text starts at the first attempt again.
    round.Reset(text({"AAAAA"}));
    EXPECT_FALSE(round.Checked(result, 1, true, false, at(20), {}).AfterKey);
    EXPECT_EQ(history->Checks.back().Attempt, 1);
}

TEST_F(RoundFixture, ChecksThatSayNothingOrFailAreToldWhy)
{
    Round::Outcome outcome = round.Checked(result, 0, true, false, at(20), {});
    EXPECT_FALSE(outcome.Record);
    EXPECT_TRUE(outcome.NotKept.contains(QStringLiteral("не прослушано ни одной группы")));
    outcome = round.Checked(result, 3, false, false, at(20), {});
    EXPECT_FALSE(outcome.Record);
    EXPECT_TRUE(outcome.NotKept.contains(QStringLiteral("ничего не принято")));
    EXPECT_TRUE(history->Checks.empty());

    history->Failure = QStringLiteral("База занята");
    outcome = round.Checked(result, 3, true, false, at(20), {});
    EXPECT_EQ(outcome.NotKept, QStringLiteral("База занята"));
    ASSERT_TRUE(outcome.Record);
    EXPECT_EQ(outcome.Record->Id, 0);
}

TEST(RoundText, MaterialsAreDrawnAsTheCommandLineDrawsThem)
{
    RoundRequest request;
    request.Material = keyquill::Material::Calls;
    request.Alphabet = keyquill::Alphabet::Russian;
    keyquill::PracticeText drawn = DrawRoundText(request);
    EXPECT_EQ(drawn.Groups.size(), std::size_t(kRoundMaterialItems));
    EXPECT_EQ(drawn.Choice.Alphabet, keyquill::Alphabet::Russian);

    // A contact is one item, scored word by word.
    request.Material = keyquill::Material::Qso;
    drawn = DrawRoundText(request);
    EXPECT_GT(drawn.Groups.size(), 5u);
    for (const std::string &word : drawn.Groups)
        EXPECT_EQ(word.find(' '), std::string::npos);

    // Inside the course, words are of the letters learned.
    const keyquill::Course &latin = *keyquill::FindCourse("latin");
    int lesson = 1;
    while (!keyquill::LessonHasWords(latin, lesson))
        ++lesson;
    request.Material = keyquill::Material::Words;
    request.Alphabet = latin.Alphabet;
    request.Course = &latin;
    request.Lesson = lesson;
    drawn = DrawRoundText(request);
    const std::string learned = latin.Lesson(lesson).Chars;
    ASSERT_EQ(drawn.Groups.size(), std::size_t(kRoundMaterialItems));
    for (const std::string &word : drawn.Groups) {
        for (char c : word) {
            const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_NE(learned.find(upper), std::string::npos) << word << " in lesson " << lesson;
        }
    }
}

TEST(DrillLog, AnswersAreTheLearnersOwnAndStampedWithTheClock)
{
    auto history = std::make_shared<FakeHistory>();
    auto clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 30), Qt::UTC));
    const DrillLog olga(history, 2, clock);
    EXPECT_EQ(olga.Keep({true, 'K', std::chrono::milliseconds(420)}), QString());
    clock->Now = clock->Now.addSecs(5);
    EXPECT_EQ(olga.Keep({false, 'M', std::chrono::milliseconds(0)}), QString());
    ASSERT_EQ(history->Answers.size(), 2u);
    EXPECT_EQ(history->Answers[0].second.When, QDateTime(QDate(2026, 3, 1), QTime(10, 30), Qt::UTC));
    EXPECT_EQ(history->Answers[1].second.When, clock->Now);

    QString problem;
    const std::vector<keyquill::DrillAnswer> earlier = olga.Earlier(&problem);
    EXPECT_TRUE(problem.isEmpty());
    ASSERT_EQ(earlier.size(), 2u);
    EXPECT_TRUE(earlier[0].Right);
    EXPECT_EQ(earlier[0].Sent, 'K');
    EXPECT_EQ(earlier[0].Reaction, std::chrono::milliseconds(420));
    EXPECT_TRUE(DrillLog(history, 1, clock).Earlier(&problem).empty());

    history->Failure = QStringLiteral("Файл истории повреждён");
    EXPECT_EQ(olga.Keep({true, 'K', {}}), history->Failure);
    EXPECT_TRUE(olga.Earlier(&problem).empty());
    EXPECT_EQ(problem, history->Failure);
}

// Three groups ending at samples 100, 200 and 300 of the sound.
TEST(HeardGroups, StopsCountWholeGroupsAndTheMostOfAnyPlay)
{
    HeardGroups heard;
    EXPECT_EQ(heard.Stopped(3), -2);  // never played: nothing to say
    heard.Start({100, 200, 300});
    heard.Reached(250);
    EXPECT_EQ(heard.Now(150), 2);  // the furthest point reached counts
    EXPECT_EQ(heard.Now(310), 3);
    EXPECT_EQ(heard.Stopped(3), 2);
    EXPECT_EQ(heard.Stopped(3), -2);  // one stop a play

    // A shorter second play does not take back what the first heard.
    heard.Start({100, 200, 300});
    heard.Reached(120);
    EXPECT_EQ(heard.Now(0), 2);
    EXPECT_EQ(heard.Stopped(3), 2);

    // Played to the end: everything, said as -1.
    heard.Start({100, 200, 300});
    heard.EndedWhole();
    EXPECT_EQ(heard.Stopped(3), -1);

    heard.Reset();
    EXPECT_EQ(heard.Now(1000), 0);
    EXPECT_EQ(heard.HeardSamples(), 0);
}

TEST_F(RoundFixture, CopyIsScoredAgainstWhatWasHeard)
{
    round.SetHeardGroups(2);
    // Typed in either case, a Cyrillic look-alike for its Latin letter.
    Round::Copy copy = round.TakeCopy(QStringLiteral("abcab  cabcа"), std::nullopt);
    EXPECT_TRUE(copy.Telling);
    EXPECT_EQ(copy.Groups(), 2);
    EXPECT_EQ(copy.Work(), 10.0 * static_cast<double>(copy.Typed.size()));
    const keyquill::ScoreResult score = copy.Score();
    EXPECT_EQ(score.Sent, 10);
    EXPECT_EQ(score.Right, 10);

    EXPECT_FALSE(round.TakeCopy(QStringLiteral("  \n"), std::nullopt).Telling);
    EXPECT_FALSE(round.TakeCopy(QStringLiteral("ABCAB"), 0).Telling);
}
