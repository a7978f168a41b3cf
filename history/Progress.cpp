// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/Progress.h"

#include <algorithm>
#include <limits>

// Turns a learner's practice history into the figures shown as progress. ComputeProgress does the
// arithmetic on rows already read. The ReadProgress taking a moment fetches the rows and prefers
// sums made by the store, using ComputeProgress for the remaining figures, or for all of them when
// no sums come back. The ReadProgress taking a clock wraps that one and collects the read notes.
// Both paths must count days and rank characters alike, so a change to one has to be matched in
// the other.
ProgressFigures ComputeProgress(const std::vector<CheckRecord> &checks, const std::vector<LessonPass> &passes,
                                const std::vector<DrillAnswerRecord> &answers,
                                const std::map<QString, int> &places, const QDateTime &now,
                                const std::vector<keyquill::RunRecord> &runs,
                                const std::vector<SnrTestRecord> &snrTests)
{
    ProgressFigures figures;
    // Days as the learner lives them, not in UTC.
    const QDate today = now.toLocalTime().date();
    // Seven local days counting today: on 10 March the week starts on 4 March.
    const QDate weekStart = today.addDays(-6);
    const auto listened = [&](const QDateTime &when, qint64 ms) {
        const QDate day = when.toLocalTime().date();
        if (day == today)
            figures.TodayMs += ms;
        // The upper bound keeps out rows dated after today, as a clock set back can leave.
        if (day >= weekStart && day <= today)
            figures.WeekMs += ms;
    };
    // A check without a listening time still counts in Checks, CharsCopied and Speeds; it only
    // adds no time.
    for (const CheckRecord &check : checks) {
        ++figures.Checks;
        figures.CharsCopied += check.Score.Right;
        listened(check.When, check.ListenedMs.value_or(0));
        figures.Speeds.emplace_back(check.When, check.Wpm);
    }
    for (const keyquill::RunRecord &run : runs) {
        listened(QDateTime::fromSecsSinceEpoch(run.When, Qt::UTC), run.TimeMs);
        figures.CallRunMs += run.TimeMs;
    }
    for (const SnrTestRecord &test : snrTests) {
        listened(test.When, test.ListenedMs.value_or(0));
        figures.SnrTestMs += test.ListenedMs.value_or(0);
    }
    // The stable sort keeps checks of the same moment in the order they were given.
    std::stable_sort(figures.Speeds.begin(), figures.Speeds.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    figures.Lessons = places;

    std::map<QDate, int> byDay;
    for (const LessonPass &pass : passes)
        ++byDay[pass.When.toLocalTime().date()];
    // The map is ordered by date, so the copy comes out oldest first; days without a pass have no
    // entry.
    figures.Passes.assign(byDay.begin(), byDay.end());

    // Keyed by unsigned char, so that bytes from 128 up sort after ASCII whether or not char is
    // signed. This order settles ties in the ranking below.
    std::map<unsigned char, std::vector<int>> reactions;
    for (const DrillAnswerRecord &answer : answers) {
        if (answer.Right)
            reactions[static_cast<unsigned char>(answer.Char)].push_back(answer.ReactionMs);
    }
    for (auto &[c, times] : reactions) {
        std::sort(times.begin(), times.end());
        // With 300, 400, 500 and 900 ms n is 4, and the median is (400 + 500) / 2 = 450. n is
        // never 0, since a key exists only once a time was pushed.
        const std::size_t n = times.size();
        // In 64 bits: two long answers add up past an int.
        const int median = n % 2 ? times[n / 2]
                                 : static_cast<int>((static_cast<qint64>(times[n / 2 - 1]) + times[n / 2]) / 2);
        figures.Slowest.push_back({static_cast<char>(c), median, static_cast<int>(n)});
    }
    std::stable_sort(figures.Slowest.begin(), figures.Slowest.end(),
                     [](const auto &a, const auto &b) { return a.MedianMs > b.MedianMs; });
    if (figures.Slowest.size() > ProgressFigures::kSlowest)
        figures.Slowest.resize(ProgressFigures::kSlowest);

    figures.CallRuns = static_cast<int>(runs.size());
    if (!runs.empty())
        figures.BestRun = runs.front();
    figures.SnrTests = static_cast<int>(snrTests.size());
    // The tests come oldest first, so walking backwards finds the newest one that yields a
    // threshold; with none, LatestSnr stays empty.
    for (auto test = snrTests.rbegin(); test != snrTests.rend(); ++test) {
        if (const auto threshold = keyquill::FindSnrThreshold(test->Points)) {
            figures.LatestSnr = threshold;
            figures.LatestSnrWhen = test->When;
            break;
        }
    }
    return figures;
}

ProgressFigures ReadProgress(HistoryStore &history, qint64 learner, const Clock &clock, QString *notes)
{
    // Cleared first, so that the notes handed back concern this read alone. If the read throws,
    // the caller's notes stay untouched.
    history.ClearReadNotes();
    ProgressFigures figures = ReadProgress(history, learner, clock.CurrentDateTimeUtc());
    *notes = history.ReadNotes();
    return figures;
}

ProgressFigures ReadProgress(HistoryStore &history, qint64 learner, const QDateTime &now, std::size_t mostSpeeds)
{
    const std::map<QString, int> places = history.CoursePlaces(learner);
    const std::vector<LessonPass> passes = history.LessonPasses(learner);
    // No limit on the number, because CallRuns and CallRunMs cover every run and not just the
    // best.
    const std::vector<keyquill::RunRecord> runs = history.BestCallRuns(learner, std::numeric_limits<std::size_t>::max());
    const std::vector<SnrTestRecord> tests = history.SnrTests(learner);
    // The local days' bounds as moments: a check is of today when it was
    // made from this midnight to the next, wherever the clocks were moved.
    const QDate today = now.toLocalTime().date();
    const auto midnight = [](const QDate &day) { return QDateTime(day, QTime(0, 0)).toUTC(); };
    const std::optional<ProgressSums> sums =
        history.SumProgress(learner, midnight(today), midnight(today.addDays(-6)), midnight(today.addDays(1)),
                            mostSpeeds);
    if (!sums)
        return ComputeProgress(history.Checks(learner), passes, history.DrillAnswers(learner), places, now, runs, tests);

    // Checks and answers are passed empty, so their figures start at zero and are filled in from
    // the sums below.
    ProgressFigures figures = ComputeProgress({}, passes, {}, places, now, runs, tests);
    figures.Checks = sums->Checks;
    figures.CharsCopied = sums->CharsCopied;
    // Added, not assigned: TodayMs and WeekMs already hold the time of the runs and SNR tests.
    figures.TodayMs += sums->TodayMs;
    figures.WeekMs += sums->WeekMs;
    figures.Speeds = sums->Speeds;
    for (const ProgressSums::DrillMedian &c : sums->Drill)
        figures.Slowest.push_back({c.Char, c.MedianMs, c.Answers});
    // Slowest first; of two as slow, the one first in byte order, as
    // ComputeProgress ranks them.
    std::stable_sort(figures.Slowest.begin(), figures.Slowest.end(),
                     [](const auto &a, const auto &b) { return a.MedianMs > b.MedianMs; });
    if (figures.Slowest.size() > ProgressFigures::kSlowest)
        figures.Slowest.resize(ProgressFigures::kSlowest);
    return figures;
}
