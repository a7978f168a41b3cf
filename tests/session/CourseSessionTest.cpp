// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The course's decisions without its box: the gate, the speed ladder, the
// place kept per learner, and what is said when the history fails.
#include "session/CourseSession.h"
#include "session/Texts.h"
#include "tests/session/SessionFakes.h"

#include "core/Words.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Drives a CourseSession over a FakeHistory and a FakeClock and checks the verdicts, texts and
// stored places it gives back. CourseFixture builds all three afresh for each test. The tests
// first choose a learner and a course, then set a lesson, since the run they hand in names that
// place through shown(). What was kept is read straight from the fake's containers, and a failing
// disk is played by setting its Failure text.
const keyquill::Course &latin()
{
    return *keyquill::FindCourse("latin");
}

// Only the count and the accuracy are filled in. The other fields of the score keep their
// defaults, so a test that needs them must set them itself.
keyquill::ScoreResult run(int sent, double accuracy)
{
    keyquill::ScoreResult result;
    result.Sent = sent;
    result.Accuracy = accuracy;
    return result;
}

struct CourseFixture : ::testing::Test
{
    // Shared with the session, so a test can change or read the fake while the session uses it.
    std::shared_ptr<FakeHistory> history = std::make_shared<FakeHistory>();
    std::shared_ptr<FakeClock> clock =
        std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 30), Qt::UTC));
    // Must stay below history and clock: members are initialised in the order they are declared,
    // and the session is built from both.
    CourseSession session{history, clock};
    keyquill::MorseSettings settings;

    // Reads the session's place at the moment of the call, so it has to come after Choose and
    // SetLesson. A run made this way belongs to the lesson on show, while a test of a stale run
    // builds its own RunOf.
    CourseSession::RunOf shown() const { return {session.Learner(), session.Course(), session.Lesson()}; }
};

}  // namespace

struct GateCase
{
    const char *name;
    int sent;
    double accuracy;
    // True when the answer key had been shown before this check, which rules out a pass whatever
    // the accuracy.
    bool afterKey;
    bool passed;
    int wpmAfter;  // with the speed ladder on, from 20
    // Only the start of the verdict's sentence, in UTF-8. More may follow it, such as the line
    // about the new speed.
    const char *sentence;
};

// GoogleTest finds this by the type of its argument, so it must live in the same namespace as
// GateCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const GateCase &c, std::ostream *out)
{
    *out << c.name;
}

// CourseFixture is already a ::testing::Test, so only the parameter interface is added. Deriving
// from TestWithParam would bring in a second Test base.
class GateTest : public CourseFixture, public ::testing::WithParamInterface<GateCase>
{
};

TEST_P(GateTest, VerdictPassKeptAndSpeed)
{
    const GateCase &c = GetParam();
    session.Choose(1, &latin());
    session.SetLesson(3);
    const std::optional<CourseVerdict> verdict =
        session.RunChecked(run(c.sent, c.accuracy), settings, shown(), c.afterKey, 90, true);
    // Stops the test here when there is no verdict, because the lines below dereference it.
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->Passed, c.passed);
    // The run is of the lesson on show and lesson 3 is not the last one, so here the next lesson
    // opens exactly when the run passes.
    EXPECT_EQ(verdict->NextLesson, c.passed);
    EXPECT_TRUE(verdict->Sentence.startsWith(QString::fromUtf8(c.sentence))) << verdict->Sentence.toStdString();
    // Only a pass is kept, stamped with the session's clock.
    ASSERT_EQ(history->Passes.size(), c.passed ? 1u : 0u);
    if (c.passed) {
        EXPECT_EQ(history->Passes[0], std::make_tuple(qint64(1), QStringLiteral("latin"), 3, clock->Now));
    }
    // No NextSpeed means the speed stays, so the present one is compared instead. The rows
    // therefore rely on settings starting at 20 WPM: the pass steps to 21, the 60 % run to 19, and
    // the others stay at 20.
    EXPECT_EQ(verdict->NextSpeed ? verdict->NextSpeed->Wpm : settings.Wpm, c.wpmAfter);
    if (verdict->NextSpeed) {
        EXPECT_TRUE(verdict->Sentence.contains(QStringLiteral("Скорость знаков теперь %1 WPM.").arg(c.wpmAfter)));
    }
}

// Each row moves one thing away from a pass. 30 characters are under the minimum of 50 even at 100
// %. 85 % misses the 90 % gate but leaves the speed alone, while 60 % also takes one WPM off.
// After the key a perfect run neither passes nor changes the speed.
INSTANTIATE_TEST_SUITE_P(
    Runs, GateTest,
    ::testing::Values(GateCase{"pass", 100, 95.0, false, true, 21, "Урок 3 сдан: 95,0 % из 100 знаков."},
                      GateCase{"short", 30, 100.0, false, false, 20, "Для перехода нужен прогон не меньше 50"},
                      GateCase{"below the gate", 100, 85.0, false, false, 20, "Для перехода нужна точность не ниже 90 %"},
                      GateCase{"well below", 100, 60.0, false, false, 19, "Для перехода нужна точность не ниже 90 %"},
                      GateCase{"after the key", 100, 100.0, true, false, 20,
                               "Проверка после показа ключа не засчитывается"}),
    [](const ::testing::TestParamInfo<GateCase> &param) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "below the
        // gate" becomes "below_the_gate". The names must also differ from row to row.
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(CourseFixture, RunOfAnotherLessonOrLearnerOpensNothingHere)
{
    session.Choose(1, &latin());
    session.SetLesson(3);
    // A run of lesson 2, checked while the session already stands at lesson 3.
    const CourseSession::RunOf earlier{1, &latin(), 2};
    std::optional<CourseVerdict> verdict = session.RunChecked(run(100, 100), settings, earlier, false, 90, true);
    ASSERT_TRUE(verdict);
    // The pass is the run's lesson's, but the box shows another: no "next".
    EXPECT_TRUE(verdict->Passed);
    EXPECT_FALSE(verdict->NextLesson);
    // Kept under lesson 2, which the run names, not under lesson 3. at() throws if no pass was
    // stored, where an index would be undefined behaviour.
    EXPECT_EQ(std::get<2>(history->Passes.at(0)), 2);
    // The speed step depends on the learner, who is the same here, and not on the lesson.
    EXPECT_TRUE(verdict->NextSpeed);

    // Another learner's run steps nobody's speed from this box.
    const CourseSession::RunOf other{7, &latin(), 3};
    // Same course and lesson as on show, so only the learner, 7 instead of 1, holds back the next
    // lesson and the speed.
    verdict = session.RunChecked(run(100, 100), settings, other, false, 90, true);
    EXPECT_FALSE(verdict->NextSpeed);
    EXPECT_FALSE(verdict->NextLesson);

    // A text that was no lesson's run has no verdict at all.
    EXPECT_FALSE(session.RunChecked(run(100, 100), settings, {1, nullptr, 0}, false, 90, true));
}

TEST_F(CourseFixture, LastLessonAndWordsPart)
{
    const int last = latin().LessonCount();
    session.Choose(1, &latin());
    session.SetLesson(last);
    const std::optional<CourseVerdict> verdict =
        session.RunChecked(run(100, 100), settings, shown(), false, 90, false);
    EXPECT_TRUE(verdict->Passed);
    EXPECT_FALSE(verdict->NextLesson);
    // The last argument turned the speed ladder off, so even a perfect run leaves the speed as it
    // is.
    EXPECT_FALSE(verdict->NextSpeed);
    EXPECT_TRUE(verdict->Sentence.startsWith(QStringLiteral("Последний урок сдан")));
    // The words part is offered only for a lesson that has words, so the two checks below would
    // mean nothing without this.
    ASSERT_TRUE(keyquill::LessonHasWords(latin(), last));
    EXPECT_TRUE(verdict->WordsPart);
    EXPECT_TRUE(verdict->Sentence.endsWith(QStringLiteral("Дальше — часть 2: слова из знаков урока.")));

    session.SetLesson(1);
    // Ten characters are too few for a pass, and without a pass the words part is not offered.
    EXPECT_FALSE(session.RunChecked(run(10, 100), settings, shown(), false, 90, false)->WordsPart);
    // The words part has no gate: 50 % is simply reported with its count.
    EXPECT_EQ(*session.WordsChecked(run(60, 50), shown()),
              QStringLiteral("Часть 2 (слова) урока 1: точность 50,0 % из 60 знаков."));
}

TEST_F(CourseFixture, PlaceIsEachLearnersOwn)
{
    session.Choose(1, &latin());
    // Nothing is stored for this learner yet, and the history answers 1 for an unknown place.
    EXPECT_EQ(session.Lesson(), 1);
    // An empty string means the place was kept; otherwise it would carry the reason.
    EXPECT_EQ(session.SetLesson(5), QString());
    session.Choose(2, &latin());
    EXPECT_EQ(session.Lesson(), 1);
    session.SetLesson(2);
    session.Choose(1, &latin());
    EXPECT_EQ(session.Lesson(), 5);
    EXPECT_EQ(session.LessonTitle(), QStringLiteral("Урок 5 из 40 (латиница, порядок Коха)"));
    // A place beyond the ladder (an edited file) is read as its last lesson.
    history->Places[{1, QStringLiteral("latin")}] = 99;
    session.Choose(1, &latin());
    EXPECT_EQ(session.Lesson(), 40);
    // Without a ladder nothing is read or kept.
    session.Choose(1, nullptr);
    EXPECT_EQ(session.SetLesson(3), QString());
    // One entry for each of the two learners. The SetLesson(3) without a course added none.
    EXPECT_EQ(history->Places.size(), 2u);
}

TEST_F(CourseFixture, FailingHistorySaysWhyAndLosesNothingShown)
{
    session.Choose(1, &latin());
    session.SetLesson(4);
    // Set only now, so that lesson 4 is already stored when the failures begin.
    history->Failure = QStringLiteral("Диск полон");
    // The failed write is reported, yet the session moves to lesson 5 all the same.
    EXPECT_EQ(session.SetLesson(5), QStringLiteral("Диск полон"));
    EXPECT_EQ(session.Lesson(), 5);
    EXPECT_EQ(session.Choose(1, &latin()), QStringLiteral("Диск полон"));
    // The place could not be read, so the session falls back to lesson 1, neither the stored 4 nor
    // the 5 it was showing.
    EXPECT_EQ(session.Lesson(), 1);

    // The pass is told, and so is what kept it from the history.
    const std::optional<CourseVerdict> verdict =
        session.RunChecked(run(100, 100), settings, shown(), false, 90, false);
    EXPECT_TRUE(verdict->Passed);
    EXPECT_EQ(verdict->Problem, QStringLiteral("Диск полон"));

    QString problem;
    // Starts as true so that the false below can only have come from the call. The Learners test
    // starts it as false for the same reason.
    bool read = true;
    const std::vector<Learner> learners = session.Learners(&problem, &read);
    EXPECT_FALSE(read);
    EXPECT_EQ(problem, QStringLiteral("Диск полон"));
    // Even when the list cannot be read, the session offers the one learner with id 1, so there is
    // still somebody to work as.
    ASSERT_EQ(learners.size(), 1u);
    EXPECT_EQ(learners[0].Id, 1);
    EXPECT_FALSE(session.AddLearner(QStringLiteral("Оля"), &problem));
    EXPECT_EQ(problem, QStringLiteral("Диск полон"));
}

TEST_F(CourseFixture, Learners)
{
    QString problem;
    const std::optional<qint64> olga = session.AddLearner(QStringLiteral("Оля"), &problem);
    ASSERT_TRUE(olga);
    EXPECT_EQ(session.RenameLearner(*olga, QStringLiteral("Ольга")), QString());
    history->Notes = QStringLiteral("Пропущено 2 строки");
    bool read = false;
    const std::vector<Learner> learners = session.Learners(&problem, &read);
    EXPECT_TRUE(read);
    // Notes on a read that succeeded come back through the same string as a failure. Only the read
    // flag tells the two apart.
    EXPECT_EQ(problem, history->Notes);
    ASSERT_EQ(learners.size(), 2u);
    EXPECT_EQ(learners[1].Name, QStringLiteral("Ольга"));
    // The first learner always stays.
    EXPECT_FALSE(session.RemoveLearner(1, &problem));
    // The history is not failing here, so the refusal for learner 1 is the session's own.
    EXPECT_FALSE(session.CountLearnerRecords(1, &problem));
    EXPECT_TRUE(session.RemoveLearner(*olga, &problem));
    EXPECT_EQ(history->People.size(), 1u);

    // Without a history there is the one learner and nothing to keep.
    CourseSession alone(nullptr, clock);
    EXPECT_FALSE(alone.HasHistory());
    EXPECT_EQ(alone.Learners(&problem).size(), 1u);
    EXPECT_FALSE(alone.AddLearner(QStringLiteral("Оля"), &problem));
    // A missing history refuses without a message, unlike one that fails.
    EXPECT_TRUE(problem.isEmpty());
}

TEST(SessionTexts, NoLadderIsNamedByItsKey)
{
    EXPECT_EQ(SessionTexts::CoursePlace("latin", 2), QStringLiteral("Латиница, порядок Коха — урок 2 из 40"));
    // The first 26 characters are exactly the course's title, so the lesson count after it is left
    // open.
    EXPECT_EQ(SessionTexts::CoursePlace("russian-groups", 3).left(26), QStringLiteral("Кириллица по группам урока"));
    const QString unknown = SessionTexts::CoursePlace("klingon", 4);
    EXPECT_FALSE(unknown.contains(QStringLiteral("klingon"))) << unknown.toStdString();
    // With no ladder to ask there is no total, so the text ends at the lesson number instead of
    // "из 40".
    EXPECT_TRUE(unknown.endsWith(QStringLiteral("— урок 4")));
    for (const keyquill::Course &course : keyquill::Courses()) {
        const QString title = SessionTexts::CourseTitle(course.Name);
        // The name is passed with its length, so it need not end in a null character.
        EXPECT_FALSE(title.contains(QString::fromLatin1(course.Name.data(), course.Name.size())))
            << title.toStdString();
    }
}

TEST_F(CourseFixture, WeakTextIsOfTheWeakCharactersLearned)
{
    session.Choose(1, &latin());
    session.SetLesson(3);
    const std::string learned = session.LearnedChars();
    // One character will be the weak one, and the last part needs at least one more to tell a full
    // text from a weak one.
    ASSERT_GE(learned.size(), 2u);
    const char weak = learned[0];
    // Characters not learned yet are left out.
    const std::string asked = std::string(3, weak) + "!";
    keyquill::PracticeText text = session.DrawWeak(asked, settings);
    // With no groups the loop below would pass without checking anything.
    ASSERT_FALSE(text.Groups.empty());
    for (const std::string &group : text.Groups)
        EXPECT_EQ(group, std::string(group.size(), weak));
    // Two minutes at the speed given, not the most groups a text holds.
    EXPECT_LT(text.Groups.size(), std::size_t(keyquill::kMaxGroups));

    // None of them learned: every character learned.
    text = session.DrawWeak("!", settings);
    std::string seen;
    for (const std::string &group : text.Groups)
        seen += group;
    for (const char c : seen)
        EXPECT_NE(learned.find(c), std::string::npos);
    // More than one learned character must turn up, which a text drawn from a single one could not
    // give.
    EXPECT_GT(std::count_if(learned.begin(), learned.end(), [&](char c) { return seen.find(c) != std::string::npos; }),
              1);

    // A fresh session on which no course was chosen has no learned characters, so its text is
    // empty.
    EXPECT_TRUE(CourseSession(history, clock).DrawWeak("K", settings).Groups.empty());
}
