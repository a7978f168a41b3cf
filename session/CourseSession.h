// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The course without its box: who practises, which ladder and lesson, what
// a checked run makes of the gate and the speed, and what of it the history
// keeps. Every outcome is returned, with the history's failure said in it,
// so that the box only shows and asks.
#pragma once

#include "core/Course.h"
#include "core/Morse.h"
#include "core/PracticeText.h"
#include "core/Scoring.h"
#include "session/Clock.h"
#include "session/HistoryPorts.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the course makes of a checked run.
struct CourseVerdict
{
    bool Passed = false;
    // The learner may go on to the next lesson from the box: passed, not the
    // last lesson, and the box still shows the lesson the run was of.
    bool NextLesson = false;
    // The lesson has a second part, words, to go on to.
    bool WordsPart = false;
    // The speed ladder stepped: the settings of the next run.
    std::optional<keyquill::MorseSettings> NextSpeed;
    QString Sentence;
    // Why the pass could not be kept; empty when it was, or was none.
    QString Problem;
};

class CourseSession
{
public:
    // Without a history there is one learner, lesson 1 of every ladder, and
    // nothing is kept.
    explicit CourseSession(std::shared_ptr<CourseHistory> history,
                           std::shared_ptr<const Clock> clock = Clock::System());

    bool HasHistory() const { return m_history != nullptr; }

    qint64 Learner() const { return m_learner; }
    const keyquill::Course *Course() const { return m_course; }
    int Lesson() const { return m_lesson; }

    // The learners, first added first, never none; problem says what the
    // history could not give or left out; read, whether the history gave
    // its list.
    std::vector<::Learner> Learners(QString *problem, bool *read = nullptr);

    // Another learner practises; their place is read by Choose.
    void SetLearner(qint64 learner) { m_learner = learner; }
    // Another learner or ladder: the lesson is the learner's place on it.
    // Returns why the place could not be read (lesson 1 then).
    QString Choose(qint64 learner, const keyquill::Course *course);
    // Another lesson of the ladder, kept as the learner's place. Returns
    // why it could not be kept.
    QString SetLesson(int lesson);
    // Only shown: the place kept stays as it is.
    void ShowLesson(int lesson) { m_lesson = lesson; }

    // Returns the new learner's id, or nothing with problem set.
    std::optional<qint64> AddLearner(const QString &name, QString *problem);
    QString RenameLearner(qint64 learner, const QString &name);
    std::optional<LearnerRecords> CountLearnerRecords(qint64 learner, QString *problem);
    // The first learner stays, so that there is always one: false for them.
    bool RemoveLearner(qint64 learner, QString *problem);

    QString LessonTitle() const;
    QString WordsTitle() const;
    QString LessonInfo(int gatePercent) const;
    std::string LearnedChars() const;
    bool HasWordsPart() const;

    // A run of the lesson, or its words, as long as minutes at these sound
    // settings; RunNote says why one came out shorter.
    keyquill::PracticeText DrawRun(const keyquill::MorseSettings &settings, int minutes);
    keyquill::PracticeText DrawWords(const keyquill::MorseSettings &settings, int minutes);
    QString RunNote() const { return m_runNote; }
    // A text of the weak characters (Windows-1251) among those learned up
    // to the lesson, or of all learned when none of them is weak, two
    // minutes long at these settings.
    keyquill::PracticeText DrawWeak(const std::string &weak, const keyquill::MorseSettings &settings) const;

    // Whose run of which lesson a check is of.
    struct RunOf
    {
        qint64 Learner = 1;
        const keyquill::Course *Course = nullptr;
        int Lesson = 0;
    };
    // A run was checked: a pass is kept with the clock's time; with the
    // speed ladder on, the learner who ran gets the next speed. A check
    // made after the key was shown passes nothing and steps no speed.
    // Nothing when the run was no lesson's.
    std::optional<CourseVerdict> RunChecked(const keyquill::ScoreResult &result,
                                            const keyquill::MorseSettings &settings, const RunOf &run,
                                            bool afterKey, int gatePercent, bool speedLadder);
    // The second part was checked: it opens no lesson.
    std::optional<QString> WordsChecked(const keyquill::ScoreResult &result, const RunOf &run) const;

private:
    keyquill::PracticeText timed(keyquill::PracticeText text, const keyquill::MorseSettings &settings, int minutes);
    QString keepPlace();

    std::shared_ptr<CourseHistory> m_history;
    std::shared_ptr<const Clock> m_clock;
    qint64 m_learner = 1;
    const keyquill::Course *m_course = nullptr;
    int m_lesson = 1;
    QString m_runNote;
};
