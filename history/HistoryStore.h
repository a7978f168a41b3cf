// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The history of checked copies: one SQLite file in the user's data folder,
// shared by every copy of the program that runs at the same time.
#pragma once

#include "core/CallRun.h"
#include "core/Res.h"
#include "core/Scoring.h"
#include "core/SnrTest.h"
#include "session/HistoryPorts.h"
#include "session/HistoryRecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlError>
#include <QString>

#include <array>
#include <future>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

// What «Прогресс…» shows of a learner's checks and drill answers, summed
// by SQLite over the rows that Checks and DrillAnswers would return.
struct ProgressSums
{
    int Checks = 0;
    qint64 CharsCopied = 0;
    qint64 TodayMs = 0;  // listened from todayFrom to tomorrow
    qint64 WeekMs = 0;   // listened from weekFrom to tomorrow
    // Each check's character speed, oldest first; with more checks than
    // mostSpeeds, the mean time and speed of the checks in each of
    // mostSpeeds equal stretches of time that holds any.
    std::vector<std::pair<QDateTime, int>> Speeds;
    struct DrillMedian
    {
        char Char = 0;     // Windows-1251
        int MedianMs = 0;  // of the right answers
        int Answers = 0;
    };
    std::vector<DrillMedian> Drill;  // in byte order
};

// The SQLite file, as the practice sessions see it through their ports.
class HistoryStore : public RoundHistory,
                     public CourseHistory,
                     public DrillHistory,
                     public CallRunHistory,
                     public SnrTestHistory
{
    Q_DECLARE_TR_FUNCTIONS(HistoryStore)

public:
    // The file is opened at the first use, not here.
    explicit HistoryStore(QString path = DefaultPath());
    ~HistoryStore() override;

    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // history.sqlite in the application data folder of Keyquill (on Linux
    // ~/.local/share/Keyquill/Keyquill), whatever name the running
    // application has given itself.
    static QString DefaultPath();

    // The schema this program writes, in PRAGMA user_version.
    static int SchemaVersion();

    QString Path() const { return m_path; }

    // Opens the file when it is not open yet: verified before anything is
    // written to it, created when it does not exist, brought up to the
    // current schema. A file that is damaged, not a database, or made by a
    // newer program is left byte for byte as it is. Throws HistoryError.
    void Open();

    // Writes a check, its characters and confusions in one transaction and
    // returns its id. Nothing already stored is replaced: every attempt at a
    // text stays. Throws HistoryError; then nothing of it is written.
    qint64 Add(const CheckRecord &record) override;

    // Every check of learner (of all, with kAllLearners), oldest first.
    // Throws HistoryError.
    std::vector<CheckRecord> Checks(qint64 learner = kAllLearners);
    // The same checks without their characters and confusions (what a
    // table or a chart of checks shows), with the same read notes.
    std::vector<CheckRecord> CheckRows(qint64 learner = kAllLearners);

    // How often each character was sent and copied right, summed over the
    // first checks of texts (not those made after the key was shown) of one alphabet made at since or later (all, when since is
    // null), in byte order. Throws HistoryError.
    std::vector<keyquill::CharTally> CharTotals(keyquill::Alphabet alphabet, const QDateTime &since = {},
                                                qint64 learner = kAllLearners);

    // Every confusion of one alphabet's checks since then, summed, most
    // frequent first. Throws HistoryError.
    std::vector<keyquill::Confusion> ConfusionTotals(keyquill::Alphabet alphabet, const QDateTime &since = {},
                                                     qint64 learner = kAllLearners);

    // Removes these checks, whole, in one transaction. Throws HistoryError;
    // then nothing is removed.
    void Remove(const std::vector<qint64> &ids);

    // The learners, first added first; there is always one. Throws HistoryError.
    std::vector<Learner> Learners() override;
    // Adds a learner and returns the id. A name that is empty or taken is
    // refused with a HistoryError that says so.
    qint64 AddLearner(const QString &name) override;

    // The longest name a learner may have, in characters: a name is read
    // in one line of a dialog.
    static constexpr int kMaxLearnerName = 40;
    // name without control and format characters, its spaces simplified:
    // the name as AddLearner and RenameLearner keep it.
    static QString CleanLearnerName(const QString &name);
    // Gives learner another name, on the rules of AddLearner; a longer name
    // than kMaxLearnerName is refused too. Throws HistoryError.
    void RenameLearner(qint64 learner, const QString &name) override;
    // What RemoveLearner would remove with learner. Throws HistoryError.
    LearnerRecords CountLearnerRecords(qint64 learner) override;
    // Removes learner with every record of theirs, in one transaction. The
    // first learner is never removed, so that there is always one, and the
    // checks of before there were learners stay somebody's. Throws
    // HistoryError; then nothing is removed.
    void RemoveLearner(qint64 learner) override;

    // The lesson learner is at on course (a ladder's name); 1 when the
    // learner never chose one. Throws HistoryError.
    int CourseLesson(qint64 learner, const QString &course) override;
    void SetCourseLesson(qint64 learner, const QString &course, int lesson) override;
    // The ladders learner has started, each with the lesson the learner is
    // at. Throws HistoryError.
    std::map<QString, int> CoursePlaces(qint64 learner);
    // The gate was passed; the first pass of a lesson is the one kept.
    void AddLessonPass(qint64 learner, const QString &course, int lesson, const QDateTime &when) override;
    std::vector<LessonPass> LessonPasses(qint64 learner);

    void AddDrillAnswer(qint64 learner, const DrillAnswerRecord &answer) override;
    // Oldest first.
    std::vector<DrillAnswerRecord> DrillAnswers(qint64 learner) override;

    // A callsign run, kept whole; its When is seconds since 1970 UTC, its
    // TimeMs read back as 0 for runs kept before it was.
    void AddCallRun(qint64 learner, const keyquill::RunRecord &run) override;
    // The learner's count best runs, best first as keyquill::WithRun ranks
    // them. Throws HistoryError.
    std::vector<keyquill::RunRecord> BestCallRuns(qint64 learner, std::size_t count = keyquill::kBestRuns) override;

    // Writes a test with its points in one transaction; a second point at
    // one SNR takes the place of the first. Throws HistoryError; then
    // nothing of it is written.
    qint64 AddSnrTest(qint64 learner, const SnrTestRecord &test) override;
    // learner's tests, oldest first. Throws HistoryError.
    std::vector<SnrTestRecord> SnrTests(qint64 learner) override;

    // learner's checks and drill answers summed by SQLite, the times of
    // day compared as the instants they are. Nothing, and no read note,
    // when some row's time is kept in another form than this program
    // writes (a hand-edited file): only the full reads take those as they
    // always have. Throws HistoryError.
    std::optional<ProgressSums> SumProgress(qint64 learner, const QDateTime &todayFrom, const QDateTime &weekFrom,
                                            const QDateTime &tomorrow, std::size_t mostSpeeds);

    // Rows holding what no program could have written there (a hand-edited
    // or foreign file: negative counts, times of days, infinite SNRs) are
    // left out of what the reads return and left in the file as they are.
    // ReadNotes says, in Russian, what the reads since ClearReadNotes left
    // out, and why the file is shown as it is when it could not be brought
    // up to this schema; empty when there is nothing to say. Where the
    // figures are shown, this is shown with them.
    void ClearReadNotes() override;
    QString ReadNotes() const override;

private:
    void close();
    std::vector<CheckRecord> readChecks(qint64 learner, bool whole);
    // name cleaned, or a HistoryError when it is empty, too long, or another
    // learner's than except's.
    QString checkedLearnerName(const QString &name, qint64 except);

    QString m_path;
    QString m_connection;  // unique for every store: Qt SQL names its connections
    bool m_open = false;

    // An older file that cannot be written (read-only, a full disk) is read
    // as it is, at its own schema: reading needs no upgrade.
    bool upgrade();  // false, with m_notUpgraded set, when SQLite refused
    void requireCurrentSchema();  // before every write: the upgrade again, or a HistoryError
    QString checksTable() const;  // the checks as the current schema has them

    // The whole file read through by SQLite's full check. Reads go on
    // meanwhile; the first write waits for the verdict, so that a damaged
    // file is never written to, and a later read takes a verdict that
    // came: from then on the file is refused as damaged.
    struct WholeCheck
    {
        QString Damage;   // the first problem found; empty for a sound file
        QSqlError Error;  // the check could not be made
    };
    static WholeCheck checkWhole(const QString &path, const QString &connection);
    void verdict(const WholeCheck &check);  // throws for a damaged or unreadable file
    std::future<WholeCheck> m_wholeCheck;   // running since the open, until its verdict is taken
    QString m_damage;                       // what the check found; the file is refused for good
    int m_version = 0;            // the file's schema once open
    QString m_notUpgraded;        // why it is still at m_version, in the user's words

    enum class Skipped { Checks, CharRows, Confusions, LessonPasses, Places, DrillAnswers, CallRuns, SnrTests,
                         SnrPoints, Count };
    void skipped(Skipped kind, int rows = 1);
    std::array<int, static_cast<std::size_t>(Skipped::Count)> m_skipped{};
};
