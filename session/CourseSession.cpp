// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/CourseSession.h"

#include "session/Texts.h"

#include "core/Generator.h"
#include "core/Words.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Holds a learner's place on a ladder of lessons, draws texts to practise from it and judges the
// runs once they are checked. Choose sets the learner, the course and the lesson together; titles,
// learned characters and drawn texts follow from the course and lesson, and come out empty while
// no course is chosen. RunChecked judges by the RunOf it is given, since the lesson shown may have
// changed after the run was drawn. The course's name is the key under which the history files
// places and passes. A HistoryError is caught here and returned as its message.
QString ladderName(const keyquill::Course &course)
{
    return QString::fromLatin1(course.Name.data(), static_cast<qsizetype>(course.Name.size()));
}

}  // namespace

CourseSession::CourseSession(std::shared_ptr<CourseHistory> history, std::shared_ptr<const Clock> clock)
    : m_history(std::move(history)), m_clock(clock ? std::move(clock) : Clock::System())
{
}

std::vector<::Learner> CourseSession::Learners(QString *problem, bool *read)
{
    std::vector<::Learner> learners;
    problem->clear();
    if (read)
        *read = false;
    if (m_history) {
        try {
            // An older history that could not be upgraded is read as it
            // is: that is said at once, not at the first check.
            m_history->ClearReadNotes();
            learners = m_history->Learners();
            // True from here on even if ReadNotes then has something to report: read tells of the
            // list alone.
            if (read)
                *read = true;
            *problem = m_history->ReadNotes();
        } catch (const HistoryError &error) {
            *problem = error.Message();
        }
    }
    // Reached after a failed read and an empty list alike. Id 1 is the learner m_learner starts
    // with and the one RemoveLearner refuses.
    if (learners.empty())
        learners.push_back({1, SessionTexts::tr("Ученик 1")});
    return learners;
}

QString CourseSession::Choose(qint64 learner, const keyquill::Course *course)
{
    m_learner = learner;
    m_course = course;
    // Set before the read, so that a failure or a missing history leaves lesson 1 and not the
    // place of whoever was chosen before.
    m_lesson = 1;
    QString problem;
    if (m_course && m_history) {
        try {
            // The kept number may not fit this ladder: with 40 lessons, 45 becomes 40 and 0
            // becomes 1. The ladder needs at least one lesson, since clamp requires its lower
            // bound not to exceed the upper.
            m_lesson = std::clamp(m_history->CourseLesson(m_learner, ladderName(*m_course)), 1,
                                  m_course->LessonCount());
        } catch (const HistoryError &error) {
            problem = error.Message();
        }
    }
    return problem;
}

QString CourseSession::SetLesson(int lesson)
{
    // Taken as given, without the clamping Choose does, and it stays the current lesson even when
    // the history fails to keep it.
    m_lesson = lesson;
    return keepPlace();
}

QString CourseSession::keepPlace()
{
    if (!m_course || !m_history)
        return {};
    try {
        m_history->SetCourseLesson(m_learner, ladderName(*m_course), m_lesson);
    } catch (const HistoryError &error) {
        return error.Message();
    }
    return {};
}

std::optional<qint64> CourseSession::AddLearner(const QString &name, QString *problem)
{
    problem->clear();
    if (!m_history)
        return std::nullopt;
    try {
        return m_history->AddLearner(name);
    } catch (const HistoryError &error) {
        *problem = error.Message();
    }
    return std::nullopt;
}

QString CourseSession::RenameLearner(qint64 learner, const QString &name)
{
    if (!m_history)
        return {};
    try {
        m_history->RenameLearner(learner, name);
    } catch (const HistoryError &error) {
        return error.Message();
    }
    return {};
}

std::optional<LearnerRecords> CourseSession::CountLearnerRecords(qint64 learner, QString *problem)
{
    problem->clear();
    // Learner 1 cannot be removed, so their records are not counted. Nothing returned with an
    // empty problem is therefore no failure of the history.
    if (!m_history || learner == 1)
        return std::nullopt;
    try {
        return m_history->CountLearnerRecords(learner);
    } catch (const HistoryError &error) {
        *problem = error.Message();
    }
    return std::nullopt;
}

bool CourseSession::RemoveLearner(qint64 learner, QString *problem)
{
    problem->clear();
    if (!m_history || learner == 1)
        return false;
    try {
        m_history->RemoveLearner(learner);
    } catch (const HistoryError &error) {
        *problem = error.Message();
        return false;
    }
    return true;
}

QString CourseSession::LessonTitle() const
{
    return m_course ? SessionTexts::LessonTitle(*m_course, m_lesson) : QString();
}

QString CourseSession::WordsTitle() const
{
    return m_course ? SessionTexts::WordsTitle(*m_course, m_lesson) : QString();
}

QString CourseSession::LessonInfo(int gatePercent) const
{
    return m_course ? SessionTexts::LessonInfo(*m_course, m_lesson, gatePercent) : QString();
}

std::string CourseSession::LearnedChars() const
{
    return m_course ? m_course->Lesson(m_lesson).Chars : std::string();
}

bool CourseSession::HasWordsPart() const
{
    return m_course && keyquill::LessonHasWords(*m_course, m_lesson);
}

keyquill::PracticeText CourseSession::timed(keyquill::PracticeText text, const keyquill::MorseSettings &settings,
                                            int minutes)
{
    // The callers draw kMaxGroups groups and leave the length to this cut, which takes seconds: 2
    // minutes go in as 120.0.
    keyquill::TimedRun run = keyquill::CutToLength(std::move(text), settings, minutes * 60.0);
    // Cleared at every cut, or the note of an earlier capped run would stay beside a run of full
    // length.
    m_runNote.clear();
    if (run.Capped) {
        // Divided as doubles so that the fraction survives until the rounding: 84000 samples at
        // 8000 a second are 10.5 seconds, told as 11.
        const long long seconds = std::llround(static_cast<double>(run.Samples) / settings.SampleRate);
        m_runNote = SessionTexts::RunCapped(seconds, minutes);
    }
    // A member of a local is not moved by a plain return, so without the move the text would be
    // copied.
    return std::move(run.Text);
}

keyquill::PracticeText CourseSession::DrawRun(const keyquill::MorseSettings &settings, int minutes)
{
    if (!m_course)
        return {};
    return timed(keyquill::DrawLessonText(*m_course, m_lesson, keyquill::kMaxGroups), settings, minutes);
}

keyquill::PracticeText CourseSession::DrawWords(const keyquill::MorseSettings &settings, int minutes)
{
    // False without a course too, which is what lets the lines below use m_course unchecked.
    if (!HasWordsPart())
        return {};
    const keyquill::MaterialText words = keyquill::DrawWords(keyquill::kMaxGroups, m_course->Alphabet,
                                                             keyquill::LessonWordFilter(*m_course, m_lesson));
    // Scored word by word: every word is a group of the key.
    keyquill::PracticeText text;
    text.Groups = words.KeyWords();
    text.Choice.Alphabet = m_course->Alphabet;
    return timed(std::move(text), settings, minutes);
}

keyquill::PracticeText CourseSession::DrawWeak(const std::string &weak, const keyquill::MorseSettings &settings) const
{
    if (!m_course)
        return {};
    const std::string learned = LearnedChars();
    // Keeps the order and the repeats of weak: KMKQ with only K and M learned gives KMK, where K
    // stands twice.
    std::string chosen;
    for (const char c : weak) {
        // Repeats stay: the weaker a character, the more often it is drawn.
        if (learned.find(c) != std::string::npos)
            chosen += c;
    }
    // An empty weak string ends here as well.
    if (chosen.empty())
        chosen = learned;
    keyquill::SetChoice choice;
    choice.Alphabet = m_course->Alphabet;
    choice.LessonMode = true;
    // Points the draw at CustomText in place of a lesson of the ladder.
    choice.Lesson = keyquill::kCustomLesson;
    choice.CustomText = chosen;
    // Cut directly and not through timed, so this const method leaves m_runNote as the last run
    // set it. The 120 is in seconds.
    return keyquill::CutToLength(keyquill::DrawPracticeText(keyquill::kMaxGroups, choice), settings, 120).Text;
}

std::optional<CourseVerdict> CourseSession::RunChecked(const keyquill::ScoreResult &result,
                                                       const keyquill::MorseSettings &settings, const RunOf &run,
                                                       bool afterKey, int gatePercent, bool speedLadder)
{
    if (!run.Course || run.Lesson < 1)
        return std::nullopt;
    CourseVerdict verdict;
    // A copy made after the key was seen fails here however accurate it is, so no pass is stored
    // and no next lesson offered for it.
    verdict.Passed = !afterKey && keyquill::PassesGate(result.Sent, result.Accuracy, gatePercent);
    const bool last = run.Lesson >= run.Course->LessonCount();
    // The box still shows the lesson the run was of: only then is the next
    // one the next lesson.
    const bool shownLesson = run.Course == m_course && run.Learner == m_learner && run.Lesson == m_lesson;
    if (afterKey) {
        verdict.Sentence = SessionTexts::AfterKey(result);
    } else if (verdict.Passed) {
        if (m_history) {
            try {
                m_history->AddLessonPass(run.Learner, ladderName(*run.Course), run.Lesson,
                                         m_clock->CurrentDateTimeUtc());
            } catch (const HistoryError &error) {
                // The pass stands although it was not stored: Passed and NextLesson are not taken
                // back, and only Problem tells of it.
                verdict.Problem = error.Message();
            }
        }
        verdict.Sentence = SessionTexts::Passed(result, run.Lesson, last);
    } else if (result.Sent < keyquill::kGateMinChars) {
        // Length is judged before accuracy, so a run that is both too short and inaccurate is told
        // only that it was too short.
        verdict.Sentence = SessionTexts::TooShort(result);
    } else {
        verdict.Sentence = SessionTexts::TooInaccurate(result, gatePercent);
    }
    // The speed ladder steps the speed of the learner who ran, from the
    // speed the run was heard at; a copy after the key says nothing of it.
    if (speedLadder && !afterKey && run.Learner == m_learner) {
        const keyquill::MorseSettings stepped =
            keyquill::NextSpeed(settings, result.Sent, result.Accuracy, gatePercent);
        // An unchanged speed is no step: the sentence says nothing of it and NextSpeed stays
        // empty, so the caller can test it for a change.
        if (stepped.Wpm != settings.Wpm) {
            verdict.Sentence += QLatin1Char(' ') + SessionTexts::NextSpeed(stepped.Wpm);
            verdict.NextSpeed = stepped;
        }
    }
    // Does not depend on a pass: the words are offered after a failed run too. HasWordsPart looks
    // at m_lesson, which is the run's lesson only while shownLesson holds, hence the test before
    // it.
    verdict.WordsPart = shownLesson && HasWordsPart();
    if (verdict.WordsPart)
        verdict.Sentence += QLatin1Char(' ') + SessionTexts::WordsNext();
    // If lesson 5 is passed while lesson 6 is already shown, the pass is kept but this stays
    // false, since stepping on would lead to 7.
    verdict.NextLesson = verdict.Passed && !last && shownLesson;
    return verdict;
}

std::optional<QString> CourseSession::WordsChecked(const keyquill::ScoreResult &result, const RunOf &run) const
{
    if (!run.Course)
        return std::nullopt;
    // The lesson comes from the run and not from m_lesson, and nothing is written to the history.
    return SessionTexts::WordsChecked(result, run.Lesson);
}
