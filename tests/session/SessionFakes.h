// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A history in memory that can be told to fail, and a clock that is set.
#pragma once

#include "session/Clock.h"
#include "session/HistoryPorts.h"

#include <QTimeZone>

#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

// Gives the session tests a clock that moves only when told and a history kept in public
// containers. FakeHistory implements the five history ports at once, so one object can serve any
// of the sessions. Its methods that store or query records call fail() before touching anything,
// so a call that throws leaves the data as it was. Tests seed and inspect the containers directly,
// and sessions see such changes at the next call.
class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime now) : Now(std::move(now)) {}
    QDateTime CurrentDateTimeUtc() const override { return Now; }
    // Handed out exactly as set, with no conversion, so it should be given in UTC.
    QDateTime Now;
};

class FakeHistory : public RoundHistory,
                    public CourseHistory,
                    public DrillHistory,
                    public CallRunHistory,
                    public SnrTestHistory
{
public:
    // Every call throws HistoryError with this message while it is set.
    QString Failure;
    // Returned by ReadNotes even while Failure is set.
    QString Notes;

    std::vector<CheckRecord> Checks;
    // The first learner is there from the start. AddLearner reads the last entry, so this list
    // must not be empty when it is called.
    std::vector<::Learner> People = {{1, QStringLiteral("Ученик 1")}};
    std::map<std::pair<qint64, QString>, int> Places;
    std::vector<std::tuple<qint64, QString, int, QDateTime>> Passes;
    std::vector<std::pair<qint64, DrillAnswerRecord>> Answers;
    std::vector<std::pair<qint64, keyquill::RunRecord>> Runs;
    std::vector<std::pair<qint64, SnrTestRecord>> Tests;

    // The id is the new count, so the first check gets 1. The stored copy keeps the Id it came
    // with.
    qint64 Add(const CheckRecord &record) override
    {
        fail();
        Checks.push_back(record);
        return static_cast<qint64>(Checks.size());
    }
    std::vector<::Learner> Learners() override
    {
        fail();
        return People;
    }
    // Leaves Notes alone, so a note set by a test survives a clear made before reading.
    void ClearReadNotes() override {}
    QString ReadNotes() const override { return Notes; }
    // The new id is one above the last entry's. After the last learner is removed the same id is
    // given out again.
    qint64 AddLearner(const QString &name) override
    {
        fail();
        People.push_back({People.back().Id + 1, name});
        return People.back().Id;
    }
    // An unknown id changes nothing and raises no error.
    void RenameLearner(qint64 learner, const QString &name) override
    {
        fail();
        for (::Learner &l : People) {
            if (l.Id == learner)
                l.Name = name;
        }
    }
    // Gives empty counts for everyone, whatever the containers hold.
    LearnerRecords CountLearnerRecords(qint64) override
    {
        fail();
        return {};
    }
    // Takes away only the person. Places, passes, answers, runs and tests under that id stay.
    void RemoveLearner(qint64 learner) override
    {
        fail();
        std::erase_if(People, [&](const ::Learner &l) { return l.Id == learner; });
    }
    // A pair without an entry is at lesson 1, and looking it up does not create one.
    int CourseLesson(qint64 learner, const QString &course) override
    {
        fail();
        const auto it = Places.find({learner, course});
        return it == Places.end() ? 1 : it->second;
    }
    void SetCourseLesson(qint64 learner, const QString &course, int lesson) override
    {
        fail();
        Places[{learner, course}] = lesson;
    }
    // Appends without looking for an earlier pass, so passing a lesson twice leaves two entries.
    void AddLessonPass(qint64 learner, const QString &course, int lesson, const QDateTime &when) override
    {
        fail();
        Passes.emplace_back(learner, course, lesson, when);
    }

    void AddDrillAnswer(qint64 learner, const DrillAnswerRecord &answer) override
    {
        fail();
        Answers.emplace_back(learner, answer);
    }
    std::vector<DrillAnswerRecord> DrillAnswers(qint64 learner) override
    {
        fail();
        std::vector<DrillAnswerRecord> answers;
        for (const auto &[who, answer] : Answers) {
            if (who == learner)
                answers.push_back(answer);
        }
        return answers;
    }

    // Feeds the learner's runs one by one through the core's own WithRun, so the ranking follows
    // the same rule as outside the tests. A learner without runs gets an empty list.
    std::vector<keyquill::RunRecord> BestCallRuns(qint64 learner, std::size_t count) override
    {
        fail();
        keyquill::BestRuns best;
        for (const auto &[who, run] : Runs) {
            if (who == learner)
                best = keyquill::WithRun(best.Runs, run, count);
        }
        return best.Runs;
    }
    void AddCallRun(qint64 learner, const keyquill::RunRecord &run) override
    {
        fail();
        Runs.emplace_back(learner, run);
    }
    qint64 AddSnrTest(qint64 learner, const SnrTestRecord &test) override
    {
        fail();
        Tests.emplace_back(learner, test);
        // Unlike Add, this writes the id into the stored copy. It counts the tests of all learners
        // together.
        Tests.back().second.Id = static_cast<qint64>(Tests.size());
        return Tests.back().second.Id;
    }
    std::vector<SnrTestRecord> SnrTests(qint64 learner) override
    {
        fail();
        std::vector<SnrTestRecord> tests;
        for (const auto &[who, test] : Tests) {
            if (who == learner)
                tests.push_back(test);
        }
        return tests;
    }

private:
    // Called first in a method, so the exception comes before any change. An empty Failure means
    // the history works.
    void fail() const
    {
        if (!Failure.isEmpty())
            throw HistoryError(Failure);
    }
};
