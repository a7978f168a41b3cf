// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A learner's progress in figures: time practised, characters copied, where
// they stand on each ladder, lessons passed by day, the speed of each
// check and the drill's slowest characters. Computed from what the history keeps, so that it needs no
// table of its own.
#pragma once

#include "history/HistoryStore.h"
#include "session/Clock.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

struct ProgressFigures
{
    // Listened today (local day), and in the last seven local days with
    // today: checked texts, callsign runs and SNR tests together.
    qint64 TodayMs = 0;
    qint64 WeekMs = 0;
    qint64 CharsCopied = 0;  // copied right, over every check
    int Checks = 0;
    std::map<QString, int> Lessons;              // ladder name -> lesson reached
    std::vector<std::pair<QDate, int>> Passes;   // lessons passed per day, oldest first
    std::vector<std::pair<QDateTime, int>> Speeds;  // each check's character speed, WPM, oldest first
    struct SlowChar {
        char Char = 0;     // Windows-1251
        int MedianMs = 0;  // of the right answers
        int Answers = 0;
    };
    std::vector<SlowChar> Slowest;  // slowest first, at most kSlowest
    static constexpr std::size_t kSlowest = 5;

    int CallRuns = 0;
    qint64 CallRunMs = 0;  // every run's time, all told
    std::optional<keyquill::RunRecord> BestRun;  // as keyquill::WithRun ranks them
    int SnrTests = 0;
    qint64 SnrTestMs = 0;
    std::optional<keyquill::SnrThreshold> LatestSnr;  // of the latest test with points
    QDateTime LatestSnrWhen;
};

// now is the moment "today" and "this week" are counted from; places are
// the ladders' current lessons as the history keeps them; runs are the
// learner's callsign runs, best first, and snrTests the SNR tests, oldest
// first.
ProgressFigures ComputeProgress(const std::vector<CheckRecord> &checks, const std::vector<LessonPass> &passes,
                                const std::vector<DrillAnswerRecord> &answers,
                                const std::map<QString, int> &places, const QDateTime &now,
                                const std::vector<keyquill::RunRecord> &runs = {},
                                const std::vector<SnrTestRecord> &snrTests = {});

// The figures of learner as ComputeProgress makes them of every row of
// theirs, with the checks and the drill answers summed by SQLite instead of
// read, so that the cost does not grow with years of practice; the speeds
// drawn are each check's up to mostSpeeds checks, and past that the means
// of mostSpeeds stretches of time (a chart has no more room). A hand-edited
// file whose times are in another form is read whole. Throws HistoryError.
inline constexpr std::size_t kMostSpeedPoints = 500;
ProgressFigures ReadProgress(HistoryStore &history, qint64 learner, const QDateTime &now,
                             std::size_t mostSpeeds = kMostSpeedPoints);
// The same at the clock's now, with notes saying what the reads left out of
// a damaged or older file (empty when nothing).
ProgressFigures ReadProgress(HistoryStore &history, qint64 learner, const Clock &clock, QString *notes);
