// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// What a practice session needs of the history, as small interfaces that the
// SQLite store implements and a test fakes. Every call may throw
// HistoryError, whose message is for the learner.
#pragma once

#include "core/CallRun.h"
#include "session/HistoryRecords.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <vector>

// What a round keeps: the check of a copy.
class RoundHistory
{
public:
    virtual ~RoundHistory() = default;
    // Returns the id the check is kept under.
    virtual qint64 Add(const CheckRecord &record) = 0;
};

// What the course reads and keeps: who practises and where they are.
class CourseHistory
{
public:
    virtual ~CourseHistory() = default;
    virtual std::vector<Learner> Learners() = 0;
    // What the reads since ClearReadNotes left out of a damaged or older
    // file, for the learner; empty when nothing.
    virtual void ClearReadNotes() = 0;
    virtual QString ReadNotes() const = 0;
    virtual qint64 AddLearner(const QString &name) = 0;
    virtual void RenameLearner(qint64 learner, const QString &name) = 0;
    virtual LearnerRecords CountLearnerRecords(qint64 learner) = 0;
    virtual void RemoveLearner(qint64 learner) = 0;
    // 1 when the learner never chose a lesson of the ladder.
    virtual int CourseLesson(qint64 learner, const QString &course) = 0;
    virtual void SetCourseLesson(qint64 learner, const QString &course, int lesson) = 0;
    virtual void AddLessonPass(qint64 learner, const QString &course, int lesson, const QDateTime &when) = 0;
};

// What the character drill keeps: every answer, with its reaction time.
class DrillHistory
{
public:
    virtual ~DrillHistory() = default;
    virtual void AddDrillAnswer(qint64 learner, const DrillAnswerRecord &answer) = 0;
    // Oldest first.
    virtual std::vector<DrillAnswerRecord> DrillAnswers(qint64 learner) = 0;
};

// What the callsign run reads and keeps: the learner's best runs.
class CallRunHistory
{
public:
    virtual ~CallRunHistory() = default;
    // As CourseHistory's: what the reads since ClearReadNotes left out.
    virtual void ClearReadNotes() = 0;
    virtual QString ReadNotes() const = 0;
    // The best first, at most count.
    virtual std::vector<keyquill::RunRecord> BestCallRuns(qint64 learner, std::size_t count) = 0;
    virtual void AddCallRun(qint64 learner, const keyquill::RunRecord &run) = 0;
};

// What the SNR test reads and keeps: the learner's tests.
class SnrTestHistory
{
public:
    virtual ~SnrTestHistory() = default;
    virtual void ClearReadNotes() = 0;
    virtual QString ReadNotes() const = 0;
    // Returns the id the test is kept under.
    virtual qint64 AddSnrTest(qint64 learner, const SnrTestRecord &test) = 0;
    // Oldest first.
    virtual std::vector<SnrTestRecord> SnrTests(qint64 learner) = 0;
};
