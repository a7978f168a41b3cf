// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The history on real SQLite files in temporary folders: what is written
// comes back, two copies of the program write at once, and a file that is
// damaged, too new or in a read-only folder is refused with a message and
// left byte for byte. The concurrent and read-only writers are copies of
// this test started with --write-checks.
#include "tests/history/HistoryFixture.h"

#include "history/Progress.h"
#include "history/WeakSet.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#ifndef _WIN32
#include <sched.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>

namespace {

using keyquill::Alphabet;

// Everything of a check that the history keeps, as one comparable text.
QString describe(const CheckRecord &r)
{
    // Learner, course, lesson, listened time, material and conditions are not part of this text,
    // so a test that cares about them compares them itself, as learnersKeepApart does. The time is
    // turned to UTC first, so the same moment gives the same text whatever time zone the record
    // carries, and the milliseconds stay in it: record() sets 123 of them, and a store that
    // dropped them would show up here.
    QStringList parts{r.When.toUTC().toString(Qt::ISODateWithMs),
                      QString::number(static_cast<int>(r.Alphabet)),
                      r.SetCode ? QString::number(*r.SetCode) : QStringLiteral("none"),
                      r.SetName,
                      r.Set,
                      QStringLiteral("%1 %2/%3 %4").arg(r.Groups).arg(r.Wpm).arg(r.EffectiveWpm).arg(r.ToneHz),
                      QStringLiteral("N%1 R%2 S%3 D%4 I%5 %6")
                          .arg(r.Score.Sent)
                          .arg(r.Score.Right)
                          .arg(r.Score.Substituted)
                          .arg(r.Score.Missed)
                          .arg(r.Score.Extra)
                          .arg(r.Score.Accuracy, 0, 'f', 3),
                      QStringLiteral("attempt %1").arg(r.Attempt)};
    // The characters go in as they stand in the vector, so two checks with the same tallies in
    // another order give different texts. The char is handed over as a view of one byte, which
    // needs no terminating zero. А sent 6 times and copied right 5 times becomes "А:6/5".
    for (const auto &t : r.Score.Chars)
        parts << QStringLiteral("%1:%2/%3").arg(QString::fromStdString(keyquill::Cp1251ToUtf8({&t.Char, 1}))).arg(t.Sent).arg(t.Right);
    // Confusions keep their order too, so a test that compares descriptions also checks the order
    // in which they were stored. Щ taken for Ш twice reads "Щ>Шx2".
    for (const auto &c : r.Score.Confusions)
        parts << QStringLiteral("%1>%2x%3")
                     .arg(QString::fromStdString(keyquill::Cp1251ToUtf8({&c.Sent, 1})),
                          QString::fromStdString(keyquill::Cp1251ToUtf8({&c.Copied, 1})))
                     .arg(c.Count);
    // One string per check lets QCOMPARE print both sides in full when they differ.
    return parts.join(QLatin1Char('|'));
}

// The order of the checks is kept, so comparing two of these lists checks how a read sorts its
// rows as well as what is in them.
QStringList describeAll(const std::vector<CheckRecord> &checks)
{
    QStringList all;
    for (const CheckRecord &r : checks)
        all << describe(r);
    return all;
}

// A check a writer process adds: its tag in the set's name.
CheckRecord writerRecord(const QString &tag, int i)
{
    // The number i moves only the time of the check, by i minutes. Two records with one tag are
    // therefore equal apart from When, which twoWritersAtOnce relies on when it rebuilds the
    // expected check from a tag and a time.
    CheckRecord r = record(i, Alphabet::Russian, 80.0,
                           {tally("5", 2, 2), tally("А", 5, 4), tally("Ж", 3, 2)},
                           {confusion("Ж", "Х", 1)});
    r.SetName = tag;
    return r;
}

// The writer mode: adds count checks tagged tag to the history at path,
// then reads it, and reports on standard output.
int writeChecks(const QStringList &arguments)
{
    // Argument 0 is the program and argument 1 is --write-checks, so the writer's own values start
    // at 2, in the order in which startWriter puts them. value() gives an empty string past the
    // end, so a call without a fixture simply leaves that one empty.
    const QString path = arguments.value(2);
    const QString tag = arguments.value(3);
    const int count = arguments.value(4).toInt();
    // With a history to start from, on a disk it fills up first.
    const QString fixture = arguments.value(5);
    // QFile::copy carries the permissions over with the bytes, so a fixture that is read-only
    // would give a read-only history; the rights are set so that a refusal later comes from the
    // disk and not from them. Exit codes 3 and 4 mean that the setting-up failed, and reportOf
    // shows them as "writer failed (3)" or "writer failed (4)".
    if (!fixture.isEmpty()) {
        if (!QFile::copy(fixture, path) || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
            return 3;
        QFile filler(QFileInfo(path).dir().filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly))
            return 4;
        // The blocks shrink so that the disk is filled to the last byte: 4096 at a time until one
        // does not fit, then 512, then single bytes. The flush is what finds the disk full, as
        // QFile otherwise keeps a small write in its own buffer and reports it as done. The file
        // stays on the disk after it is closed, so the space is still taken when the store opens.
        for (const qint64 block : {4096, 512, 1}) {
            while (filler.write(QByteArray(block, 'x')) == block && filler.flush()) {
            }
        }
    }
    // The store is made outside the try blocks below. The report counts on a refusal coming from
    // Add or Checks; an exception from this line would end the process with no report.
    HistoryStore store(path);
    int wrote = 0;
    QString error;
    // A failed check does not end the loop: the rest are still tried, and the report says how many
    // of count went in.
    for (int i = 0; i < count; ++i) {
        try {
            store.Add(writerRecord(tag, i));
            ++wrote;
        } catch (const HistoryError &e) {
            // The first error is kept, as the one nearest to the cause; later ones do not replace
            // it.
            if (error.isEmpty())
                error = e.Message();
        }
    }
    // The tests read this report by line number: "wrote" is first, then "error" if there was one,
    // then "checks" or "unreadable", then "note", then "same". With no error the lines after the
    // first move up by one, so a test that expects a refusal finds the checks in its third line.
    QString report = QStringLiteral("wrote %1\n").arg(wrote);
    if (!error.isEmpty())
        report += QStringLiteral("error %1\n").arg(error);
    // Reading comes after the writes on the same store, so the report also shows what a store
    // whose write was refused still gives to a reader.
    try {
        report += QStringLiteral("checks %1\n").arg(store.Checks().size());
    } catch (const HistoryError &e) {
        report += QStringLiteral("unreadable %1\n").arg(e.Message());
    }
    // The notes are asked for after Checks, since they tell of what was read. Their line breaks
    // become spaces because the tests split the report at line breaks, and a note of two lines
    // would push "same" out of its place.
    if (const QString notes = store.ReadNotes(); !notes.isEmpty())
        report += QStringLiteral("note %1\n").arg(QString(notes).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // The comparison is made here, in the writer, because the small disk is mounted in this
    // process's own mount namespace: the test that started it does not see the file, and the disk
    // goes when the process ends.
    if (!fixture.isEmpty())
        report += QStringLiteral("same %1\n").arg(readBytes(path) == readBytes(fixture) ? "yes" : "no");
    // Refused writes still end with 0, because a refusal is a result that the tests want to read.
    // Only the setting-up above ends with another code.
    std::fputs(report.toUtf8().constData(), stdout);
    return 0;
}

// A copy of this test in writer mode; readOnly makes folder read-only for
// it alone (for root, whom access rights do not stop, by a read-only bind
// mount in a mount namespace of its own). With fullFrom (root only), the
// history's folder is a small disk of its own, on which the writer puts a
// copy of fullFrom and fills the rest before it starts.
std::unique_ptr<QProcess> startWriter(const QString &path, const QString &tag, int count,
                                      const QString &readOnly = {}, const QString &fullFrom = {})
{
    // The caller owns the process and must keep it until it has the report: destroying a QProcess
    // that still runs kills it.
    auto process = std::make_unique<QProcess>();
    // The child is this same executable, so it needs no program of its own beside the test. The
    // first argument sends main() to writeChecks instead of the tests.
    process->setProgram(QCoreApplication::applicationFilePath());
    QStringList arguments{QStringLiteral("--write-checks"), path, tag, QString::number(count)};
    // The fixture is the last argument and is left out when there is none; writeChecks takes an
    // empty value as "use the history at path as it is".
    if (!fullFrom.isEmpty())
        arguments << fullFrom;
    process->setArguments(arguments);
    // Standard error stays apart from the report, so a warning printed by Qt cannot land between
    // its lines. reportOf shows it when the writer failed.
    process->setProcessChannelMode(QProcess::SeparateChannels);
#ifdef _WIN32
    // Child process modifiers exist only on Unix. On Windows the parameter has no effect, and the
    // tests that need a read-only folder skip themselves there.
    Q_UNUSED(readOnly);
#else
    if (!readOnly.isEmpty()) {
        // The modifier runs in the child between fork and exec, where little more than plain
        // system calls may be used. The folder's name is therefore encoded here, in the parent,
        // and captured by value, so that the child allocates nothing.
        process->setChildProcessModifier([folder = QFile::encodeName(readOnly)] {
            // Anyone but root is stopped by the folder's own rights, which the test took away
            // before it started the writer.
            if (::geteuid() != 0)
                return;
            const char *d = folder.constData();
            // The order matters. unshare gives the child a mount namespace of its own, and marking
            // every mount private keeps what follows from spreading back to the rest of the
            // system. The folder is then bound onto itself to become a mount point, and remounted
            // read-only in a second call, because the read-only flag is not taken by the call that
            // makes the bind. If a step fails the child ends with 97, by _exit, so that no exit
            // handlers inherited from the parent run.
            if (::unshare(CLONE_NEWNS) != 0
                || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount(d, d, nullptr, MS_BIND, nullptr) != 0
                || ::mount(nullptr, d, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                ::_exit(97);
        });
    }
    if (!fullFrom.isEmpty()) {
        // A QProcess has one modifier, so this one would replace the one above: a writer gets
        // either a read-only folder or a small disk, and no caller asks for both. The folder must
        // exist, as the disk is mounted over it.
        process->setChildProcessModifier([folder = QFile::encodeName(QFileInfo(path).path())] {
            const char *d = folder.constData();
            // The new disk starts empty and hides whatever the folder held. Its 64 KiB must have
            // room for the copied history, or the writer ends with 3. There is no test for root
            // here: without root's rights unshare fails and the child ends with 97, so the calling
            // test skips itself first.
            if (::unshare(CLONE_NEWNS) != 0
                || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount("tmpfs", d, "tmpfs", 0, "size=64k") != 0)
                ::_exit(97);
        });
    }
#endif
    // Text mode, for Windows's line ends.
    process->start(QIODevice::ReadWrite | QIODevice::Text);
    // The process is handed back while it runs, so that twoWritersAtOnce can have two of them at
    // work together. The waiting is left to reportOf, which also reports a program that did not
    // start.
    return process;
}

// The writer's report, once it has ended well.
QString reportOf(QProcess &process)
{
    // The wait is at most three minutes. A timeout, a crash and an exit code other than 0 all give
    // a text that starts with "writer failed", which no caller's check for "wrote" accepts, so the
    // reason ends up in the test's own message.
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QStringLiteral("writer failed (%1): %2").arg(process.exitCode()).arg(QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Nothing comes back when the file cannot be opened or read, which differs from 0, the number
// SQLite gives to a database on which no version was set.
std::optional<int> userVersion(const QString &path)
{
    std::optional<int> version;
    {
        // The connection and the query live in a block of their own because removeDatabase wants
        // no copy of them left: Qt warns that the connection is still in use otherwise. The name
        // "raw" is shared with rawExec, so neither may be called while the other has its
        // connection open; both remove it before they return.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("PRAGMA user_version")) && query.next())
                version = query.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return version;
}

// Adds a check while the index on its time is out of the schema, then puts
// the index back: the file then has a row its index lacks, as a file cut
// short inside a page can, which the quick check does not see.
bool loseIndexRows(const QString &path)
{
    // Each rawExec opens a connection of its own, and that is what makes this work: SQLite reads
    // the schema when a connection first needs it, so the INSERT of the second call knows no index
    // and does not fill it. The saved row still holds the index's root page, so putting it back
    // brings up the old pages with one entry too few. With 40 checks, the copy of check 1 becomes
    // 1001 and the index has 40 entries for 41 rows. The INSERT names no columns for checks, so
    // its list must follow the table's own order in full. The table saved is dropped at the end,
    // or it would be refused as foreign.
    return rawExec(path, {"CREATE TABLE saved AS SELECT * FROM sqlite_master WHERE name = 'checks_by_time'",
                          "PRAGMA writable_schema = ON",
                          "DELETE FROM sqlite_master WHERE name = 'checks_by_time'"})
           && rawExec(path, {"INSERT INTO checks SELECT id + 1000, checked_at, alphabet, set_code, set_name,"
                             " set_chars, group_count, wpm, effective_wpm, tone_hz, sent, substituted, missed,"
                             " extra, accuracy, learner_id, course, lesson, listened_ms, material, conditions, attempt"
                             " FROM checks WHERE id = 1"})
           && rawExec(path, {"PRAGMA writable_schema = ON",
                             "INSERT INTO sqlite_master SELECT * FROM saved",
                             "PRAGMA writable_schema = OFF"})
           && rawExec(path, {"DROP TABLE saved"});
}

}  // namespace

// QTest runs the private slots in the order they stand in, and one whose name ends in _data fills
// the table of rows for the test it is named after. The tests that need a file make a temporary
// folder of their own, so none depends on what another left. What the tests expect of messages is
// their Russian wording, so changing a text in the history means changing it here too.
class HistoryStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void writtenChecksComeBack()
    {
        // The default path is looked up under XDG_DATA_HOME, so the variable must point into the
        // temporary folder before DefaultPath is called, or the test would work on the history of
        // whoever runs it. The variable and the application name stay set for later tests, which
        // all give their stores a path.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
        QCoreApplication::setApplicationName(QStringLiteral("HistoryStoreTest"));
        const QString path = HistoryStore::DefaultPath();
        QCOMPARE(path, dir.filePath(QStringLiteral("Keyquill/Keyquill/history.sqlite")));
        // Asking for the default path must leave the application's own names as they were: the one
        // set above, and no organization.
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("HistoryStoreTest"));
        QCOMPARE(QCoreApplication::organizationName(), QString());

        // The checks are added out of time order: minutes 5, 1, 9 and 10. The read below expects
        // them by time, with the one of minute 1 in front.
        CheckRecord russian = record(5, Alphabet::Russian, 72.5,
                                     {tally("5", 4, 4), tally("А", 6, 5), tally("Щ", 3, 1)},
                                     {confusion("Щ", "Ш", 2), confusion("А", "Я", 1)});
        // A check without a set code must come back without one, not with 0; describe writes
        // "none" for it.
        russian.SetCode.reset();
        russian.SetName = QStringLiteral("Другие");
        CheckRecord english = record(1, Alphabet::English, 100.0, {tally("Q", 5, 5)});
        const CheckRecord first = record(9, Alphabet::Russian, 10.0, {tally("А", 50, 0)}, {confusion("А", "Б", 50)});
        // The same text checked again after its key was shown: kept beside
        // the first, and no figure of the learner's copy counts it.
        CheckRecord later = record(10, Alphabet::Russian, 90.0, {tally("А", 10, 9)}, {confusion("А", "Я", 5)});
        later.Attempt = 2;
        {
            HistoryStore store;  // the default path
            QCOMPARE(store.Path(), path);
            store.Add(russian);
            store.Add(english);
            store.Add(first);
            store.Add(later);
        }
        // The store is closed by now, so the number is read from the file as it was left on disk.
        QCOMPARE(userVersion(path), std::optional<int>(HistoryStore::SchemaVersion()));

        // Read by another store, as the next start of the program would.
        HistoryStore again(path);
        QCOMPARE(describeAll(again.Checks()), describeAll({english, russian, first, later}));
        // А was sent 6 times in one check and 50 in another, and copied right 5 and 0 times: 56/5.
        // The second attempt, with its 10/9, would make it 66/14. The characters come in order of
        // their code, the digit before the letters.
        const auto totals = again.CharTotals(Alphabet::Russian);
        QStringList sums;
        for (const auto &t : totals)
            sums << QStringLiteral("%1 %2/%3").arg(QString::fromStdString(keyquill::Cp1251ToUtf8({&t.Char, 1}))).arg(t.Sent).arg(t.Right);
        QCOMPARE(sums, (QStringList{"5 4/4", "А 56/5", "Щ 3/1"}));
        QStringList confused;
        for (const auto &c : again.ConfusionTotals(Alphabet::Russian))
            confused << QString::fromStdString(keyquill::Cp1251ToUtf8({&c.Sent, 1}) + keyquill::Cp1251ToUtf8({&c.Copied, 1}));
        // The order is by count: А for Б 50 times, Щ for Ш twice, А for Я once. If the second
        // attempt were counted, its 5 would bring А for Я to 6 and put it before Щ for Ш.
        QCOMPARE(confused, (QStringList{"АБ", "ЩШ", "АЯ"}));
    }

    // A history made before there were learners: every check it holds goes
    // to the first learner, and nothing of it is lost on the way.
    void olderHistoryGoesToTheFirstLearner()
    {
        // The test works on a copy, so that the upgrade does not change the fixture. The version
        // is checked before the store opens the copy, which would show a fixture that had itself
        // been upgraded.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        QVERIFY(QFile::copy(QStringLiteral(KEYQUILL_HISTORY_DATA "/history-schema1.sqlite"), path));
        QCOMPARE(userVersion(path), std::optional<int>(1));
        HistoryStore store(path);
        const std::vector<Learner> learners = store.Learners();
        QCOMPARE(learners.size(), std::size_t(1));
        QCOMPARE(learners.front().Name, QStringLiteral("Ученик 1"));
        const auto checks = store.Checks(learners.front().Id);
        QCOMPARE(checks.size(), std::size_t(3));
        // Asked for one learner or for everyone, the read gives the same three checks, so none was
        // left without a learner.
        QCOMPARE(describeAll(checks), describeAll(store.Checks()));
        for (const CheckRecord &check : checks) {
            QCOMPARE(check.SetName, QStringLiteral("старый"));
            QCOMPARE(check.Score.Chars.size(), std::size_t(3));
            // Columns that schema 1 did not have come back as "not known": an empty course, and no
            // listened time rather than a time of 0.
            QVERIFY(check.Course.isEmpty());
            QVERIFY(!check.ListenedMs);
        }
        // The file is at the current schema though the test did nothing but read it: no write is
        // needed for the upgrade.
        QCOMPARE(userVersion(path), std::optional<int>(HistoryStore::SchemaVersion()));
    }

    // A history of schema 4 gains the time of each callsign run and SNR
    // test: what it held reads back as it was, with no time for the runs
    // and tests kept before, and the new ones keep theirs.
    void schema4HistoryGainsActivityTimes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        QVERIFY(QFile::copy(QStringLiteral(KEYQUILL_HISTORY_DATA "/history-schema4.sqlite"), path));
        // The copy takes over the fixture's permissions, and a read-only copy could not be
        // upgraded.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(userVersion(path), std::optional<int>(4));
        const QDateTime when = QDateTime::fromString(QStringLiteral("2024-03-01T10:00:00.250Z"), Qt::ISODateWithMs);
        {
            HistoryStore store(path);
            QCOMPARE(store.Learners().size(), std::size_t(2));
            const std::vector<CheckRecord> checks = store.Checks();
            QCOMPARE(checks.size(), std::size_t(2));
            // Values that schema 4 already kept, the time of a check and the number of its
            // attempt, must pass through the upgrade unchanged.
            QCOMPARE(checks[0].ListenedMs, std::optional<int>(95000));
            QCOMPARE(checks[1].Attempt, 2);
            const std::vector<keyquill::RunRecord> mine = store.BestCallRuns(1);
            // A run's fields are score, best speed, right calls, calls, time in seconds since 1970
            // and length in milliseconds. 1709283600 is 2024-03-01 09:00 UTC, and the last 0
            // stands for a length that was not kept.
            QVERIFY(mine == (std::vector<keyquill::RunRecord>{{1500, 30, 40, 50, 1709283600, 0}}));
            const std::vector<SnrTestRecord> tests = store.SnrTests(1);
            QCOMPARE(tests.size(), std::size_t(1));
            QCOMPARE(tests[0].When, when);
            QCOMPARE(tests[0].Points.size(), std::size_t(3));
            // An SNR test says "not kept" with an empty optional, where a run says it with 0. The
            // two checks of old records differ for that reason.
            QVERIFY(!tests[0].ListenedMs);
            QCOMPARE(store.SnrTests(2).size(), std::size_t(1));
            QCOMPARE(userVersion(path), std::optional<int>(HistoryStore::SchemaVersion()));

            // The new run has 2000 points against the old one's 1500, so after reopening it stands
            // first and the old run, still with no time, second.
            store.AddCallRun(1, {2000, 32, 45, 50, 1709290000, 305000});
            SnrTestRecord timed{0, when.addDays(1), 20, 20, 600, {{10, 100}}, 420000};
            store.AddSnrTest(1, timed);
        }
        HistoryStore again(path);
        const std::vector<keyquill::RunRecord> runs = again.BestCallRuns(1);
        QCOMPARE(runs.size(), std::size_t(2));
        QCOMPARE(runs[0].TimeMs, std::int64_t(305000));
        QCOMPARE(runs[1].TimeMs, std::int64_t(0));
        const std::vector<SnrTestRecord> tests = again.SnrTests(1);
        QCOMPARE(tests.size(), std::size_t(2));
        // SNR tests come oldest first. The one just added is a day later than the one from the
        // fixture, so the old test, with no time, is at 0 and the new one at 1.
        QVERIFY(!tests[0].ListenedMs);
        QCOMPARE(tests[1].ListenedMs, std::optional<int>(420000));
    }

    // A history of schema 2 gains the callsign runs and keeps every learner,
    // check, place, pass and drill answer it had; the runs come back best
    // first, each learner's own.
    void schema2HistoryGainsCallRuns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        QVERIFY(QFile::copy(QStringLiteral(KEYQUILL_HISTORY_DATA "/history-schema2.sqlite"), path));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(userVersion(path), std::optional<int>(2));
        {
            HistoryStore store(path);
            const std::vector<Learner> learners = store.Learners();
            QCOMPARE(learners.size(), std::size_t(2));
            QCOMPARE(learners.back().Name, QStringLiteral("Оля"));
            QCOMPARE(store.Checks().size(), std::size_t(3));
            const std::vector<CheckRecord> olga = store.Checks(2);
            QCOMPARE(olga.size(), std::size_t(1));
            QCOMPARE(olga.front().Course, QStringLiteral("latin"));
            QCOMPARE(olga.front().Lesson, 3);
            QCOMPARE(olga.front().Material, QStringLiteral("words"));
            QCOMPARE(store.CourseLesson(2, QStringLiteral("latin")), 3);
            QCOMPARE(store.LessonPasses(2).size(), std::size_t(1));
            QCOMPARE(store.DrillAnswers(2).size(), std::size_t(1));
            QCOMPARE(store.DrillAnswers(2).front().ReactionMs, 420);
            // An upgraded history starts with no runs; the table is there and empty.
            QVERIFY(store.BestCallRuns(2).empty());

            // Score, best speed, right, calls, when.
            const std::vector<keyquill::RunRecord> runs = {
                {900, 24, 30, 50, 1700000000}, {1500, 30, 40, 50, 1700000100}, {900, 28, 31, 50, 1700000200},
                {1500, 30, 41, 50, 1700000050}, {0, 0, 0, 50, 1700000300}};
            // The runs go in neither best first nor oldest first, so the order read back has to
            // come from the sort.
            for (const keyquill::RunRecord &run : runs)
                store.AddCallRun(2, run);
            // Learner 1 gets a run better than all those of learner 2. If the learners were mixed,
            // it would stand at the top of the list below.
            store.AddCallRun(1, {5000, 40, 50, 50, 1700000400});
        }
        QCOMPARE(userVersion(path), std::optional<int>(HistoryStore::SchemaVersion()));
        HistoryStore again(path);
        const std::vector<keyquill::RunRecord> best = again.BestCallRuns(2, 4);
        // Equal scores are settled by the figures of the run: with 1500 points and the same speed,
        // 41 right goes before 40, and of the two with 900 points the one with speed 28 and 31
        // right goes first. Time does not decide it: the better run is the earlier one in the
        // first pair and the later one in the second. The limit of 4 cuts off the run with no
        // points.
        const std::vector<keyquill::RunRecord> expected = {{1500, 30, 41, 50, 1700000050},
                                                           {1500, 30, 40, 50, 1700000100},
                                                           {900, 28, 31, 50, 1700000200},
                                                           {900, 24, 30, 50, 1700000000}};
        QVERIFY(best == expected);
        QCOMPARE(again.BestCallRuns(1).size(), std::size_t(1));
        // Without a limit of 4 the run with no points is there too.
        QCOMPARE(again.BestCallRuns(2).size(), std::size_t(5));
    }

    // A history made before the SNR test: what it held stays as it was, and
    // the tests are kept beside it, each learner's apart, whole, in a file
    // that another store reads back.
    void snrTestsJoinAnOlderHistory()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        QVERIFY(QFile::copy(QStringLiteral(KEYQUILL_HISTORY_DATA "/history-schema2-conditions.sqlite"), path));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(userVersion(path), std::optional<int>(2));
        // Inside this test the lambda hides the describe for checks. It prints the time as it came
        // back, without turning it to UTC, so the Z in the expected lines also checks that the
        // store returns UTC times.
        const auto describe = [](const std::vector<SnrTestRecord> &tests) {
            QStringList lines;
            for (const SnrTestRecord &t : tests) {
                QString line = QStringLiteral("%1 %2/%3 %4 Hz:")
                                   .arg(t.When.toString(Qt::ISODateWithMs))
                                   .arg(t.Wpm)
                                   .arg(t.EffectiveWpm)
                                   .arg(t.ToneHz);
                for (const keyquill::SnrPoint &p : t.Points)
                    line += QStringLiteral(" %1=%2").arg(p.SnrDb).arg(p.Accuracy);
                lines << line;
            }
            return lines;
        };
        const QDateTime when = QDateTime::fromString(QStringLiteral("2026-03-03T09:00:00.125Z"), Qt::ISODateWithMs);
        {
            HistoryStore store(path);
            // What the old file held is read first, and the version checked after it, before this
            // test adds anything.
            const std::vector<CheckRecord> checks = store.Checks(2);
            QCOMPARE(checks.size(), std::size_t(1));
            QCOMPARE(checks.front().Conditions, QStringLiteral("Помехи"));
            QCOMPARE(checks.front().Score.Accuracy, 94.0);
            QCOMPARE(checks.front().ListenedMs, std::optional<int>(60000));
            QCOMPARE(store.DrillAnswers(2).size(), std::size_t(1));
            QVERIFY(store.SnrTests(2).empty());
            QCOMPARE(userVersion(path), std::optional<int>(HistoryStore::SchemaVersion()));

            // Points in any order; a block repeated at one SNR keeps its
            // later result.
            store.AddSnrTest(2, {0, when, 20, 15, 700, {{6, 80}, {10, 100}, {-1.5, 12.5}, {8, 93.3}, {6, 85}}});
            // The other learner's test, and one with no points at all, must not disturb the first.
            // The empty one is a minute earlier but added last, so it shows that the tests come
            // back by time and not by the order of adding.
            store.AddSnrTest(1, {0, when.addDays(1), 25, 25, 600, {{0, 50}}});
            store.AddSnrTest(2, {0, when.addSecs(-60), 18, 18, 650, {}});
        }
        HistoryStore again(path);
        // The points come back from the highest SNR down: 10, 8, 6, -1.5. SNR 6 was given twice,
        // with 80 and then 85, and the later 85 is what stays. The test without points keeps its
        // line, with nothing after the colon.
        QCOMPARE(describe(again.SnrTests(2)),
                 (QStringList{"2026-03-03T08:59:00.125Z 18/18 650 Hz:",
                              "2026-03-03T09:00:00.125Z 20/15 700 Hz: 10=100 8=93.3 6=85 -1.5=12.5"}));
        QCOMPARE(describe(again.SnrTests(1)), (QStringList{"2026-03-04T09:00:00.125Z 25/25 600 Hz: 0=50"}));
        // A learner with no SNR tests reads as an empty list, not as an error.
        QVERIFY(again.SnrTests(3).empty());
    }

    // Each learner has a history, a place on each ladder and drill answers of
    // their own; the figures for everyone still add them all up.
    void learnersKeepApart()
    {
        // The first learner is there without being added: a new history comes with one.
        QTemporaryDir dir;
        HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
        const qint64 first = store.Learners().front().Id;
        const qint64 second = store.AddLearner(QStringLiteral("  Оля  Петрова "));
        QCOMPARE(store.Learners().back().Name, QStringLiteral("Оля Петрова"));
        // The first name differs from the one taken only in the case of Cyrillic letters, which
        // SQLite's built-in NOCASE does not fold, as it knows ASCII letters only. The second is a
        // space and leaves nothing once trimmed. QFAIL leaves the test by returning, so the catch
        // below does not take it for a refusal.
        for (const QString &taken : {QStringLiteral("оля петрова"), QStringLiteral(" ")}) {
            try {
                store.AddLearner(taken);
                QFAIL("a taken or empty name was added");
            } catch (const HistoryError &e) {
                QVERIFY2(e.Message().contains(taken.trimmed().isEmpty() ? "имя" : "уже есть"),
                         qPrintable(e.Message()));
            }
        }
        QCOMPARE(store.Learners().size(), std::size_t(2));

        // Both checks send А ten times, with 9 and 5 copied right, so the figures of one learner,
        // of the other and of both together are different numbers.
        CheckRecord mine = record(1, Alphabet::Russian, 90.0, {tally("А", 10, 9)});
        mine.LearnerId = first;
        CheckRecord hers = record(2, Alphabet::Russian, 50.0, {tally("А", 10, 5)});
        hers.LearnerId = second;
        hers.Course = QStringLiteral("russian");
        hers.Lesson = 3;
        hers.ListenedMs = 120000;
        hers.Material = QStringLiteral("calls");
        hers.Conditions = QStringLiteral("Помехи");
        store.Add(mine);
        store.Add(hers);
        QCOMPARE(describeAll(store.Checks(first)), describeAll({mine}));
        QCOMPARE(describeAll(store.Checks(second)), describeAll({hers}));
        const CheckRecord back = store.Checks(second).front();
        QCOMPARE(back.Course, QStringLiteral("russian"));
        QCOMPARE(back.Lesson, 3);
        QCOMPARE(back.ListenedMs, std::optional<int>(120000));
        QCOMPARE(back.Material, QStringLiteral("calls"));
        QCOMPARE(back.Conditions, QStringLiteral("Помехи"));
        QVERIFY(store.Checks(first).front().Material.isEmpty());
        // 5 is the second learner's own figure. The line after it leaves the learner out and gets
        // 9 + 5 = 14.
        QCOMPARE(store.CharTotals(Alphabet::Russian, {}, second).front().Right, 5);
        QCOMPARE(store.CharTotals(Alphabet::Russian).front().Right, 14);

        // Her check says lesson 3, yet her place on the ladder is still 1: the place is moved by
        // SetCourseLesson and not by adding a check. 1 is also the answer for a learner with no
        // place kept.
        QCOMPARE(store.CourseLesson(second, QStringLiteral("russian")), 1);
        // The second call replaces the first, so there is one place for each learner and course.
        // The first learner's place in the same course does not move with it.
        store.SetCourseLesson(second, QStringLiteral("russian"), 4);
        store.SetCourseLesson(second, QStringLiteral("russian"), 5);
        QCOMPARE(store.CourseLesson(second, QStringLiteral("russian")), 5);
        QCOMPARE(store.CourseLesson(first, QStringLiteral("russian")), 1);
        const QDateTime day = QDateTime(QDate(2026, 12, 1), QTime(18, 0), Qt::UTC);
        store.AddLessonPass(second, QStringLiteral("russian"), 4, day);
        store.AddLessonPass(second, QStringLiteral("russian"), 4, day.addDays(1));  // the first pass stays
        // Passing lesson 4 twice leaves one pass, with the time of the first.
        QCOMPARE(store.LessonPasses(second).size(), std::size_t(1));
        QCOMPARE(store.LessonPasses(second).front().When, day);
        QVERIFY(store.LessonPasses(first).empty());

        store.AddDrillAnswer(second, {day, ansi("Щ"), false, 900});
        store.AddDrillAnswer(second, {day.addSecs(2), ansi("Щ"), true, 420});
        const auto answers = store.DrillAnswers(second);
        QCOMPARE(answers.size(), std::size_t(2));
        // Щ is kept as its one Windows-1251 byte and must survive the way through the database,
        // not just a Latin letter.
        QCOMPARE(answers.back().Char, ansi("Щ"));
        QVERIFY(answers.back().Right);
        QCOMPARE(answers.back().ReactionMs, 420);
        QVERIFY(store.DrillAnswers(first).empty());
    }

    // A name is one line of at most 40 characters, kept without control
    // or format characters; the same rules hold for a new name and for a
    // renamed learner, who may change only the case of their own name.
    void learnerNamesAreCleanedAndLimited_data()
    {
        // Where kept is empty the name must be refused, and why then holds a part of the message.
        // A row has one or the other.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kept");  // empty: refused
        QTest::addColumn<QString>("why");
        QTest::newRow("spaces simplified") << "  Оля  Петрова " << "Оля Петрова" << "";
        QTest::newRow("line breaks and tabs") << "Ann\n\tB\r\nC" << "Ann B C" << "";
        // The literal is split after \x01 because a hex escape takes every hex digit that follows,
        // and the A of Ann is one. Control and format characters count as spaces here: the two
        // between Ann and B become one space, and those at the ends disappear.
        QTest::newRow("controls and direction marks") << QString::fromUtf8("\x01" "Ann\u202e\u200bB\x7f") << "Ann B"
                                                      << "";
        QTest::newRow("forty characters") << QString(40, QLatin1Char('x')) << QString(40, QLatin1Char('x')) << "";
        // 43 characters go in and 40 are left once the line breaks and the space at the ends are
        // gone, so the limit has to be measured on the cleaned name.
        QTest::newRow("forty once cleaned") << QStringLiteral("\n") + QString(40, QLatin1Char('y')) + QStringLiteral("\n ")
                                            << QString(40, QLatin1Char('y')) << "";
        // The shortest name that is too long, beside the row above with exactly 40.
        QTest::newRow("forty-one characters") << QString(41, QLatin1Char('z')) << "" << "длиннее 40 знаков";
        QTest::newRow("a pasted page") << QString(100000, QLatin1Char('w')) << "" << "длиннее 40 знаков";
        QTest::newRow("only controls") << "\n\t\x02" << "" << "должно быть имя";
        // Refused both as a new name and as a new name for the other learner, since it belongs to
        // a third one.
        QTest::newRow("another's name in other case") << "ОЛЯ" << "" << "«Оля» уже есть";
    }

    void learnerNamesAreCleanedAndLimited()
    {
        QFETCH(QString, name);
        QFETCH(QString, kept);
        QFETCH(QString, why);
        QTemporaryDir dir;
        HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
        const qint64 olga = store.AddLearner(QStringLiteral("Оля"));
        const qint64 other = store.AddLearner(QStringLiteral("Другой"));
        // The names are read from the store on each call, so the comparisons below see what was
        // kept and not what was passed in.
        const auto names = [&] {
            QStringList all;
            for (const Learner &l : store.Learners())
                all << l.Name;
            return all;
        };
        const QStringList before = names();
        // The name is tried as a new learner first and as a rename second. The added learner is
        // removed again, so the rename starts from the same three names; the rename is not undone,
        // which is why it comes last.
        for (const bool rename : {false, true}) {
            try {
                if (rename) {
                    store.RenameLearner(other, name);
                    QCOMPARE(names(), (QStringList{"Ученик 1", "Оля", kept}));
                } else {
                    const qint64 id = store.AddLearner(name);
                    QCOMPARE(names(), before + QStringList{kept});
                    // A new learner gets a higher id than those before, so it also comes last in
                    // the list compared above.
                    QVERIFY(id > other);
                    store.RemoveLearner(id);
                }
                // Getting here means that the name was taken. For a row that expects a refusal the
                // test fails here, if it has not already at the comparison of names.
                QVERIFY2(!kept.isEmpty(), rename ? "renamed" : "added");
            } catch (const HistoryError &e) {
                QVERIFY2(kept.isEmpty(), qPrintable(e.Message()));
                QVERIFY2(e.Message().contains(why), qPrintable(e.Message()));
                // A refused name leaves the list exactly as it was, with no half-added learner.
                QCOMPARE(names(), before);
            }
        }
        // Only the case of one's own name.
        store.RenameLearner(olga, QStringLiteral("оЛя"));
        QCOMPARE(names().value(1), QStringLiteral("оЛя"));
    }

    // A learner goes with every record of theirs and nothing of anyone
    // else's; the first learner stays, so that there is always one, and a
    // learner who is not there is said.
    void learnerRemovedWithTheirRecords()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        HistoryStore store(path);
        // Three learners, so that the one removed stands between two who stay, and a removal that
        // took too much would show on either side.
        const qint64 ann = store.AddLearner(QStringLiteral("Ann"));
        const qint64 bob = store.AddLearner(QStringLiteral("Bob"));
        const QDateTime day = QDateTime(QDate(2026, 12, 1), QTime(18, 0), Qt::UTC);
        for (const qint64 learner : {qint64(1), ann, bob}) {
            // Ann has two records of each kind and the others one, so a count that forgot to ask
            // whose records they are would give 4 and not 2.
            const int n = learner == ann ? 2 : 1;
            for (int i = 0; i < n; ++i) {
                CheckRecord r = record(int(learner) * 10 + i, Alphabet::Russian, 80.0, {tally("А", 10, 8)},
                                       {confusion("А", "Б", 2)});
                r.LearnerId = learner;
                store.Add(r);
                store.AddDrillAnswer(learner, {day.addSecs(i), ansi("Щ"), true, 400});
                store.AddCallRun(learner, {10, 20, 1, 2, day.toSecsSinceEpoch() + i});
                store.AddSnrTest(learner, {0, day.addSecs(i), 20, 15, 700, {{6, 80}, {0, 40}}});
                // Each pass is for another lesson, as a second pass of the same lesson would not
                // be kept and Ann would end up with one.
                store.AddLessonPass(learner, QStringLiteral("latin"), i + 1, day);
            }
            store.SetCourseLesson(learner, QStringLiteral("latin"), 3);
        }
        // The count is taken while the records are still there, to show that the zeros after the
        // removal mean something.
        const LearnerRecords counted = store.CountLearnerRecords(ann);
        QCOMPARE((QList<int>{counted.Checks, counted.LessonPasses, counted.DrillAnswers, counted.CallRuns,
                             counted.SnrTests}),
                 (QList<int>{2, 2, 2, 2, 2}));

        // Learner 1 is refused for being the first, and 99 because there is no such learner. The
        // messages differ, so the test can tell the two reasons apart.
        for (const qint64 refused : {qint64(1), qint64(99)}) {
            try {
                store.RemoveLearner(refused);
                QFAIL("removed");
            } catch (const HistoryError &e) {
                QVERIFY2(e.Message().contains(refused == 1 ? "Первого ученика удалить нельзя" : "нет"),
                         qPrintable(e.Message()));
            }
        }
        store.RemoveLearner(ann);
        QCOMPARE(store.Learners().size(), std::size_t(2));
        // Counting the records of a learner who is gone gives zeros, not an error.
        const LearnerRecords none = store.CountLearnerRecords(ann);
        QCOMPARE((QList<int>{none.Checks, none.LessonPasses, none.DrillAnswers, none.CallRuns, none.SnrTests}),
                 (QList<int>{0, 0, 0, 0, 0}));
        // With the place removed the answer falls back to lesson 1; before the removal it was 3.
        QCOMPARE(store.CourseLesson(ann, QStringLiteral("latin")), 1);
        // The others keep everything: two checks' characters and confusions
        // in the totals of all.
        QCOMPARE(store.Checks().size(), std::size_t(2));
        QCOMPARE(store.CharTotals(Alphabet::Russian).front().Sent, 20);
        // Two checks are left with 2 confusions each, which makes 4. Were Ann's two still counted,
        // the sum would be 8, and the characters sent 40 instead of 20.
        QCOMPARE(store.ConfusionTotals(Alphabet::Russian).front().Count, 4);
        QCOMPARE(store.SnrTests(bob).front().Points.size(), std::size_t(2));
        QCOMPARE(store.CourseLesson(bob, QStringLiteral("latin")), 3);
        // Nothing of the learner is left anywhere in the file.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("removed"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            // Characters, confusions and points carry no learner, just the id of their check or
            // test. A row left behind would belong to nothing and would not show in the counts
            // above, so the queries look for rows whose parent is gone.
            for (const char *sql : {"SELECT COUNT(*) FROM check_chars WHERE check_id NOT IN (SELECT id FROM checks)",
                                    "SELECT COUNT(*) FROM check_confusions WHERE check_id NOT IN (SELECT id FROM checks)",
                                    "SELECT COUNT(*) FROM snr_points WHERE test_id NOT IN (SELECT id FROM snr_tests)",
                                    "SELECT COUNT(*) FROM course_places WHERE learner_id NOT IN (SELECT id FROM learners)"}) {
                QSqlQuery query(db);
                QVERIFY(query.exec(QString::fromLatin1(sql)) && query.next());
                QVERIFY2(query.value(0).toInt() == 0, sql);
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("removed"));
    }

    // Today and this week are the learner's own days; the slowest drill
    // characters go by the median of their right answers only.
    void progressFigures()
    {
        // The time is local, as days are counted from local midnight. The week is today and the
        // six days before it: from December 9 to 15.
        const QDateTime now(QDate(2026, 12, 15), QTime(12, 0));  // local time
        // Each check is made at half past the given hour by local time and then stored in UTC, as
        // the program keeps it. A check at 00:30 can fall on the day before in UTC and must still
        // count as today.
        const auto check = [&](int daysAgo, int hour, std::optional<int> listened, int right) {
            CheckRecord r = record(0, Alphabet::English, 50.0);
            r.When = QDateTime(now.date().addDays(-daysAgo), QTime(hour, 30)).toUTC();
            r.ListenedMs = listened;
            r.Score.Right = right;
            r.Wpm = 10 + daysAgo;  // a learner who got slower, to tell the order from the input's
            return r;
        };
        const std::vector<CheckRecord> checks = {
            check(0, 0, 60000, 10),   // just after local midnight: today
            check(0, 11, 30000, 5),
            check(6, 9, 1000, 1),     // the week's first day
            check(7, 23, 500000, 2),  // a day too early for the week
            check(1, 10, std::nullopt, 3),  // from before the time was kept
        };
        const QDateTime day1 = QDateTime(now.date().addDays(-2), QTime(20, 0)).toUTC();
        // Two passes fall on the evening of December 13, ten minutes apart, and one on December
        // 14, so counting by day gives two entries: 2 and 1.
        const std::vector<LessonPass> passes = {{QStringLiteral("latin"), 1, day1},
                                                {QStringLiteral("latin"), 2, day1.addSecs(600)},
                                                {QStringLiteral("russian"), 1, day1.addDays(1)}};
        const std::vector<DrillAnswerRecord> answers = {
            {day1, 'K', true, 400}, {day1, 'K', true, 600},   // median 500
            {day1, 'M', true, 900}, {day1, 'M', false, 5000}, // a miss does not count
            {day1, 'E', true, 200},
        };
        const ProgressFigures f = ComputeProgress(checks, passes, answers, {{QStringLiteral("latin"), 3}}, now);
        // Today is 60000 + 30000 ms. The week adds the 1000 ms from six days ago; the 500000 ms
        // from seven days ago stay out, and the check with no time adds nothing.
        QCOMPARE(f.TodayMs, qint64(90000));
        QCOMPARE(f.WeekMs, qint64(91000));
        // 10 + 5 + 1 + 2 + 3: characters are counted over the whole history, not over the week,
        // and a check without a listened time counts here too.
        QCOMPARE(f.CharsCopied, 21);
        QCOMPARE(f.Checks, 5);
        QCOMPARE(f.Lessons.at(QStringLiteral("latin")), 3);
        QCOMPARE(f.Passes.size(), std::size_t(2));
        QCOMPARE(f.Passes.front(), std::make_pair(now.date().addDays(-2), 2));
        QCOMPARE(f.Passes.back(), std::make_pair(now.date().addDays(-1), 1));
        // The speed chart runs in time order whatever order the checks come in.
        QCOMPARE(f.Speeds.size(), checks.size());
        // The speed is 10 plus the number of days ago, so the oldest check, from seven days ago,
        // has 17 and those of today have 10. The input starts with today, so a chart in the
        // input's order would begin with 10.
        QCOMPARE(f.Speeds.front().second, 17);
        QCOMPARE(f.Speeds.back().second, 10);
        QVERIFY(std::is_sorted(f.Speeds.begin(), f.Speeds.end(),
                               [](const auto &a, const auto &b) { return a.first < b.first; }));
        QCOMPARE(f.Slowest.size(), std::size_t(3));
        // Slowest first: M with 900, K with (400 + 600) / 2 = 500, then E with 200. The miss of
        // 5000 ms on M would bring its median to 2950 if it counted.
        QCOMPARE(f.Slowest[0].Char, 'M');
        QCOMPARE(f.Slowest[0].MedianMs, 900);
        QCOMPARE(f.Slowest[1].Char, 'K');
        QCOMPARE(f.Slowest[1].MedianMs, 500);
        QCOMPARE(f.Slowest[1].Answers, 2);

        // Two answers near the end of int: their median is taken in 64 bits.
        const ProgressFigures slow =
            ComputeProgress({}, {}, {{day1, 'Z', true, 2000000000}, {day1, 'Z', true, 2100000000}}, {}, now);
        // The sum is 4100000000, past the 2147483647 that an int holds, while the median itself
        // still fits in one.
        QCOMPARE(slow.Slowest.front().MedianMs, 2050000000);

        // Callsign runs (best first) and SNR tests (oldest first) count
        // too; the latest test that has points gives the threshold.
        const std::vector<keyquill::RunRecord> runs = {{1500, 30, 41, 50, 1700000100}, {900, 24, 30, 50, 1700000000}};
        const std::vector<SnrTestRecord> tests = {{1, day1, 20, 15, 700, {{10, 100}, {8, 80}}},
                                                  {2, day1.addDays(1), 20, 15, 700, {{10, 100}, {8, 95}, {6, 75}}},
                                                  {3, day1.addDays(2), 20, 15, 700, {}}};
        const ProgressFigures all = ComputeProgress({}, {}, {}, {}, now, runs, tests);
        // Both runs are counted, and the one with 1500 points is the best.
        QCOMPARE(all.CallRuns, 2);
        QVERIFY(all.BestRun == runs.front());
        QCOMPARE(all.SnrTests, 3);
        // The third test is the latest but has no points, so the threshold and its date come from
        // the second.
        QVERIFY(all.LatestSnr == keyquill::FindSnrThreshold(tests[1].Points));
        QCOMPARE(all.LatestSnrWhen, tests[1].When);
        // With no runs there is no best run, rather than one with zeros.
        QVERIFY(!ComputeProgress({}, {}, {}, {}, now).BestRun);

        // Their time counts with the checks', by the local day each was
        // made on; those kept before it was add nothing.
        const auto at = [&](int daysAgo, int hour) { return QDateTime(now.date().addDays(-daysAgo), QTime(hour, 5)); };
        // The times sit five minutes past the hour, so the run at hour 0 is just after local
        // midnight and belongs to today. The one from seven days ago is outside the week, and the
        // last has a length of 0, meaning that none was kept.
        const std::vector<keyquill::RunRecord> timedRuns = {{100, 20, 5, 50, at(0, 0).toSecsSinceEpoch(), 300000},
                                                            {90, 20, 4, 50, at(3, 8).toSecsSinceEpoch(), 200000},
                                                            {80, 20, 3, 50, at(7, 23).toSecsSinceEpoch(), 700000},
                                                            {70, 20, 3, 50, at(0, 9).toSecsSinceEpoch(), 0}};
        // The second test is at five past midnight on the first day of the week, close to its
        // edge, and counts for the week. The third has no time and adds nothing.
        const std::vector<SnrTestRecord> timedTests = {{1, at(0, 11).toUTC(), 20, 20, 600, {}, 420000},
                                                       {2, at(6, 0).toUTC(), 20, 20, 600, {}, 60000},
                                                       {3, at(0, 10).toUTC(), 20, 20, 600, {}, std::nullopt}};
        const ProgressFigures timed = ComputeProgress(checks, {}, {}, {}, now, timedRuns, timedTests);
        QCOMPARE(timed.TodayMs, qint64(90000 + 300000 + 420000));
        // The week comes to 91000 + 300000 + 200000 + 420000 + 60000 = 1071000 ms; the 700000 ms
        // run from seven days ago is not in it.
        QCOMPARE(timed.WeekMs, qint64(91000 + 300000 + 200000 + 420000 + 60000));
        // The time of the runs as a whole has no limit of days: 300000 + 200000 + 700000.
        QCOMPARE(timed.CallRunMs, qint64(1200000));
        QCOMPARE(timed.SnrTestMs, qint64(480000));
    }

    // A hand-edited file: a row whose values no check, answer, test or run
    // could have is left out of every read and every sum, with a note that
    // says what was left out, and the file stays as it is.
    void outOfRangeRowsAreSkipped_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("note");
        // A check of learner 1 with a character row of its own, the given
        // columns set to values.
        const auto check = [](std::initializer_list<std::pair<const char *, const char *>> values) {
            // The base row is one that the history accepts, so a test row is refused for the
            // values it changes and for nothing else. Columns not named here are left to the
            // table's defaults.
            std::map<QString, QString> row = {
                {"checked_at", "'2024-03-01T10:00:00.000Z'"}, {"alphabet", "1"}, {"set_code", "20"},
                {"set_name", "'Буквы'"}, {"set_chars", "'АБ'"}, {"group_count", "2"}, {"wpm", "20"},
                {"effective_wpm", "12"}, {"tone_hz", "650"}, {"sent", "10"}, {"substituted", "1"},
                {"missed", "2"}, {"extra", "0"}, {"accuracy", "70.0"}, {"learner_id", "1"}, {"listened_ms", "1000"}};
            for (const auto &[column, value] : values)
                row[QString::fromLatin1(column)] = QString::fromUtf8(value);
            // Names and values are taken from the map in one pass, so they stay paired whatever
            // order the map has.
            QStringList columns, literals;
            for (const auto &[column, value] : row) {
                columns << column;
                literals << value;
            }
            // last_insert_rowid() ties the character row to the check inserted just before, so the
            // two statements must run in this order on one connection, as rawExec does. The row
            // itself is in range: its 5 of А must vanish from the totals because its check is left
            // out, and the note still speaks of one check only.
            return QStringList{QStringLiteral("INSERT INTO checks (%1) VALUES (%2)").arg(columns.join(','), literals.join(',')),
                               QStringLiteral("INSERT INTO check_chars VALUES (last_insert_rowid(), 'А', 5, 5)")};
        };
        const QString checks = QStringLiteral("1 проверка");
        // Subtracting the second value from the first passes the range of an int, so these counts
        // have to be judged before they are reckoned with.
        QTest::newRow("sent and substituted at the ends of int")
            << check({{"sent", "2147483647"}, {"substituted", "-2147483648"}}) << checks;
        // Each count is below the 10 sent, but 6 + 6 = 12 is not, so the values have to be checked
        // together.
        QTest::newRow("counts past what was sent") << check({{"substituted", "6"}, {"missed", "6"}}) << checks;
        QTest::newRow("accuracy 1e308") << check({{"accuracy", "1e308"}}) << checks;
        // SQLite reads a number too large for a double as infinity, so this row stores minus
        // infinity.
        QTest::newRow("accuracy infinite") << check({{"accuracy", "-9e999"}}) << checks;
        // A text that is no number stays text even in an INTEGER column, as SQLite does not hold a
        // column to its type.
        QTest::newRow("a speed that is text") << check({{"wpm", "'быстро'"}}) << checks;
        // A whole number past 64 bits is kept by SQLite as a floating-point one, so the column
        // holds a value of another type than expected.
        QTest::newRow("a speed past 64 bits") << check({{"effective_wpm", "99999999999999999999"}}) << checks;
        QTest::newRow("an alphabet of 7") << check({{"alphabet", "7"}}) << checks;
        QTest::newRow("a time that is no time") << check({{"checked_at", "'вчера'"}}) << checks;
        QTest::newRow("listened -5 ms") << check({{"listened_ms", "-5"}}) << checks;
        QTest::newRow("a character sent -1 times")
            << QStringList{"INSERT INTO check_chars VALUES (1, 'Ж', -1, 0)"} << QStringLiteral("1 строка знаков проверки");
        // 4294967296 is 2^32 and would become 0 if it were cut to 32 bits before the check. Two
        // rows here also test the plural in the note.
        QTest::newRow("more copied right than sent")
            << QStringList{"INSERT INTO check_chars VALUES (1, 'Ж', 1, 2)", "INSERT INTO check_chars VALUES (1, 'З', 4294967296, 1)"}
            << QStringLiteral("2 строки знаков проверок");
        QTest::newRow("a confusion -3 times")
            << QStringList{"INSERT INTO check_confusions VALUES (1, 5, 'А', 'Я', -3)"}
            << QStringLiteral("1 строка путаницы знаков");
        // 2147483647 is the largest int, so the value can be read without loss and must still be
        // refused as a reaction time. Adding two of them for a median in 32 bits would overflow.
        QTest::newRow("two drill answers of 2147483647 ms")
            << QStringList{"INSERT INTO drill_answers (learner_id, answered_at, ch, right, reaction_ms)"
                           " VALUES (1, '2026-12-01T18:00:01.000Z', 'K', 1, 2147483647)",
                           "INSERT INTO drill_answers (learner_id, answered_at, ch, right, reaction_ms)"
                           " VALUES (1, '2026-12-01T18:00:02.000Z', 'K', 1, 2147483647)"}
            << QStringLiteral("2 ответа тренировки знаков");
        QTest::newRow("a drill answer of -1 ms")
            << QStringList{"INSERT INTO drill_answers (learner_id, answered_at, ch, right, reaction_ms)"
                           " VALUES (1, '2026-12-01T18:00:01.000Z', 'K', 1, -1)"}
            << QStringLiteral("1 ответ тренировки знаков");
        // Three of the rows have a wrong SNR and the last a wrong accuracy. The test they belong
        // to stays, with its own two points.
        QTest::newRow("SNR points of ±1e308 and infinity")
            << QStringList{"INSERT INTO snr_points VALUES (1, 1e308, 50)", "INSERT INTO snr_points VALUES (1, -1e308, 50)",
                           "INSERT INTO snr_points VALUES (1, 9e999, 50)", "INSERT INTO snr_points VALUES (1, 2, -9e999)"}
            << QStringLiteral("4 точки теста SNR");
        // The point of the refused test is in range and goes with it; the note counts the test and
        // does not mention the point.
        QTest::newRow("an SNR test at 1e9 WPM, with its points")
            << QStringList{"INSERT INTO snr_tests (id, learner_id, tested_at, wpm, effective_wpm, tone_hz)"
                           " VALUES (2, 1, '2026-03-03T10:00:00.000Z', 1000000000, 20, 700)",
                           "INSERT INTO snr_points VALUES (2, 0, 50)"}
            << QStringLiteral("1 тест SNR");
        QTest::newRow("an SNR test heard for minus a minute, and one for a text")
            << QStringList{"INSERT INTO snr_tests VALUES (2, 1, '2026-03-03T10:00:00.000Z', 20, 20, 700, -60000)",
                           "INSERT INTO snr_tests VALUES (3, 1, '2026-03-03T10:00:00.000Z', 20, 20, 700, 'long')"}
            << QStringLiteral("2 теста SNR");
        // 2^40 cut to 32 bits is 0, which for a run means "time not kept", so a careless read
        // would accept it without a word.
        QTest::newRow("a callsign run of 2^40 ms")
            << QStringList{"INSERT INTO call_runs (learner_id, run_at, score, best_wpm, right_calls, calls, listened_ms)"
                           " VALUES (1, '2026-03-03T10:00:00.000Z', 900, 30, 40, 50, 1099511627776)"}
            << QStringLiteral("1 прогон позывных");
        // 9000000000000000000 still fits in SQLite's 64-bit integer, so the database keeps it
        // exactly and the range has to be checked on reading.
        QTest::newRow("a callsign run of 9e18 points")
            << QStringList{"INSERT INTO call_runs (learner_id, run_at, score, best_wpm, right_calls, calls)"
                           " VALUES (1, '2026-03-03T10:00:00.000Z', 9000000000000000000, 30, 40, 50)"}
            << QStringLiteral("1 прогон позывных");
        QTest::newRow("a lesson passed before the first")
            << QStringList{"INSERT INTO lesson_passes VALUES (1, 'latin', -1, '2026-12-01T18:00:00.000Z')"}
            << QStringLiteral("1 сданный урок");
        // The place is left out, so the course russian reads as lesson 1, the same as in the
        // history without this row.
        QTest::newRow("a place at lesson 2^40")
            << QStringList{"INSERT INTO course_places VALUES (1, 'russian', 1099511627776)"}
            << QStringLiteral("1 место в курсе");
    }

    void outOfRangeRowsAreSkipped()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, note);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        const QDateTime day = QDateTime(QDate(2026, 12, 1), QTime(18, 0), Qt::UTC);
        {
            // One good record of each kind goes in first, so that a read which dropped too much
            // would show as well as one which kept too much.
            HistoryStore store(path);
            store.Add(record(0, Alphabet::Russian, 90.0, {tally("А", 10, 9)}, {confusion("А", "Б", 1)}));
            store.AddDrillAnswer(1, {day, 'K', true, 420});
            store.AddSnrTest(1, {0, day, 20, 15, 700, {{10, 100}, {6, 80}}});
            store.AddCallRun(1, {900, 24, 30, 50, 1700000000});
            store.AddLessonPass(1, QStringLiteral("latin"), 1, day);
            store.SetCourseLesson(1, QStringLiteral("latin"), 2);
        }
        // Everything the dialogs read, as text.
        const auto everything = [](HistoryStore &store) {
            // Each kind of read adds its lines, so two histories can be compared in one go, and a
            // difference names the kind of record it is in.
            QStringList all = describeAll(store.Checks(1));
            for (const auto &t : store.CharTotals(Alphabet::Russian, {}, 1))
                all << QStringLiteral("total %1 %2/%3").arg(int(static_cast<unsigned char>(t.Char))).arg(t.Sent).arg(t.Right);
            for (const auto &c : store.ConfusionTotals(Alphabet::Russian, {}, 1))
                all << QStringLiteral("confused %1").arg(c.Count);
            for (const auto &a : store.DrillAnswers(1))
                all << QStringLiteral("answer %1 %2").arg(QLatin1Char(a.Char)).arg(a.ReactionMs);
            for (const auto &t : store.SnrTests(1)) {
                all << QStringLiteral("snr %1").arg(t.Wpm);
                for (const auto &p : t.Points)
                    all << QStringLiteral("point %1 %2").arg(p.SnrDb).arg(p.Accuracy);
            }
            for (const auto &r : store.BestCallRuns(1))
                all << QStringLiteral("run %1").arg(r.Score);
            for (const auto &p : store.LessonPasses(1))
                all << QStringLiteral("pass %1").arg(p.Lesson);
            all << QStringLiteral("places %1 %2")
                       .arg(store.CourseLesson(1, QStringLiteral("latin")))
                       .arg(store.CourseLesson(1, QStringLiteral("russian")));
            return all;
        };
        HistoryStore clean(path);
        const QStringList expected = everything(clean);
        // One line each for the check, the total, the confusion, the answer, the run, the pass and
        // the places, and three for the SNR test with its two points: 10. The number guards
        // against comparing two lists that are both empty.
        QCOMPARE(expected.size(), 10);
        QCOMPARE(clean.ReadNotes(), QString());

        QVERIFY(rawExec(path, statements));
        // The bytes are taken after the edit, since it is the edited file that reading must leave
        // alone.
        const QByteArray bytes = readBytes(path);
        HistoryStore store(path);
        QCOMPARE(everything(store), expected);
        // The note has to stand between ": " and ". ", so it must be the whole list of what was
        // left out: "11 проверка" or a second kind of row after it would not match.
        const QString notes = store.ReadNotes();
        QVERIFY2(notes.contains(QStringLiteral("Не показано, ")) && notes.contains(": " + note + ". "), qPrintable(notes));
        // Said once, for what was read since.
        store.ClearReadNotes();
        QCOMPARE(store.ReadNotes(), QString());
        // Leaving a row out does not mean deleting it: after all the reads the file is the same
        // byte for byte.
        QVERIFY(readBytes(path) == bytes);
    }

    // Sums of rows each in range can still pass an int: they are taken in
    // 64 bits and scaled down with their share kept, so that the weak
    // characters are picked from them without an overflow.
    // «Прогресс…» sums the checks and the drill answers in SQLite: every
    // figure and every note comes out as ComputeProgress makes them of the
    // full reads, for each learner of histories of many shapes, hand-edited
    // ones too.
    void progressSumsMatchTheFullRead_data()
    {
        // The number of checks is also the seed of the random values, so a row gives the same
        // speeds, answers and gaps on each run.
        QTest::addColumn<int>("checks");
        QTest::addColumn<QStringList>("edits");
        QTest::newRow("empty") << 0 << QStringList{};
        QTest::newRow("one check") << 1 << QStringList{};
        QTest::newRow("ten days of practice") << 300 << QStringList{};
        // The time and the number sent are filled in by each row; the time is given with its
        // quotes, so that any text can stand there.
        const char *insert = "INSERT INTO checks (checked_at, alphabet, set_name, set_chars, group_count, wpm,"
                             " effective_wpm, tone_hz, sent, substituted, missed, extra, accuracy, listened_ms) VALUES"
                             " (%1, 1, 'Буквы', 'АБ', 2, 20, 12, 650, %2, 1, 0, 0, 50, 1000)";
        QTest::newRow("rows out of range")
            << 40
            << QStringList{QString::fromUtf8(insert).arg(QStringLiteral("'2024-03-01T10:00:00.000Z'"), QStringLiteral("-4")),
                           QString::fromUtf8(insert).arg(QStringLiteral("'вчера'"), QStringLiteral("4")),
                           QStringLiteral("INSERT INTO drill_answers (learner_id, answered_at, ch, right, reaction_ms)"
                                          " VALUES (1, '2026-12-01T18:00:01.000Z', 'M', 1, 2147483647)")};
        // The word "form" in a row's name has a meaning: the test does not ask SumProgress for a
        // result where the name contains it. Here the time has a space in place of the T and
        // neither milliseconds nor Z. Renaming such a row changes what is tested.
        QTest::newRow("a time in another form")
            << 40 << QStringList{QString::fromUtf8(insert).arg(QStringLiteral("'2024-03-01 10:00:00'"), QStringLiteral("4"))};
        // SQLite takes it for March 2; Qt reads no time in it.
        QTest::newRow("February 31 in the program's form")
            << 40 << QStringList{QString::fromUtf8(insert).arg(QStringLiteral("'2024-02-31T10:00:00.000Z'"), QStringLiteral("4"))};
        // The time has no milliseconds, so it is a valid time in a form the program does not
        // write. The name has "form" in it for the same reason as the rows above.
        QTest::newRow("a drill answer's time in another form")
            << 40
            << QStringList{QStringLiteral("INSERT INTO drill_answers (learner_id, answered_at, ch, right, reaction_ms)"
                                          " VALUES (1, '2026-12-01T18:00:01Z', 'M', 1, 500)")};
    }

    void progressSumsMatchTheFullRead()
    {
        QFETCH(int, checks);
        QFETCH(QStringList, edits);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        // The moment is taken once and given to both ways of reckoning, so today and the week have
        // the same edges even if the test runs over midnight.
        const QDateTime now = QDateTime::currentDateTime();
        qint64 second = 0;
        {
            HistoryStore store(path);
            second = store.AddLearner(QStringLiteral("Оля"));
            QRandomGenerator random(static_cast<quint32>(checks));
            for (int i = 0; i < checks; ++i) {
                // Over ten days up to now, on both sides of each midnight.
                CheckRecord r = record(0, Alphabet::Russian, 70.0);
                // 10 * 86400 seconds is ten days, so some checks fall outside the week and some on
                // either side of its edge.
                r.When = now.addSecs(-static_cast<qint64>(random.bounded(10 * 86400))).toUTC();
                // The remainders 4, 5 and 7 have no common factor, so the learner, the missing
                // times and the second attempts do not fall on the same checks each time. The
                // second learner gets one check in four.
                r.LearnerId = i % 4 == 3 ? second : 1;
                r.Wpm = 10 + static_cast<int>(random.bounded(30));
                r.Score.Sent = 20;
                r.Score.Missed = static_cast<int>(random.bounded(5));
                if (i % 5 != 1)
                    r.ListenedMs = static_cast<int>(random.bounded(200000));
                r.Attempt = i % 7 == 6 ? 2 : 1;
                store.Add(r);
                // Reactions run from 100 to 690 ms in steps of 10, so equal values and equal
                // medians do come up and the order among them is tested too. About one answer in
                // three is a miss.
                store.AddDrillAnswer(r.LearnerId, {r.When, "EKMTS"[random.bounded(5)], random.bounded(3) != 0,
                                                   100 + 10 * static_cast<int>(random.bounded(60))});
            }
        }
        QVERIFY(rawExec(path, edits));

        for (const qint64 learner : {qint64(1), second}) {
            // A new store for each learner begins without notes from the other one's reads.
            HistoryStore store(path);
            // This is the long way: whole lists read from the store and reckoned with in memory.
            // The largest possible limit asks for all the runs, so that none is missing from the
            // sums.
            const ProgressFigures full = ComputeProgress(
                store.Checks(learner), store.LessonPasses(learner), store.DrillAnswers(learner),
                store.CoursePlaces(learner), now, store.BestCallRuns(learner, std::numeric_limits<std::size_t>::max()),
                store.SnrTests(learner));
            const QString fullNotes = store.ReadNotes();
            // Without this the notes of the full read would still be there, and the comparison
            // after the summed read would not show what that read found by itself.
            store.ClearReadNotes();
            const ProgressFigures summed = ReadProgress(store, learner, now);
            // Rows that the sums leave out must be told of in the same words as those left out of
            // a full read.
            QCOMPARE(store.ReadNotes(), fullNotes);
            // Summed, not read whole, where every time is in the program's form.
            if (!QByteArray(QTest::currentDataTag()).contains("form"))
                QVERIFY(store.SumProgress(learner, now, now, now, 10).has_value());
            QCOMPARE(summed.Checks, full.Checks);
            QCOMPARE(summed.CharsCopied, full.CharsCopied);
            QCOMPARE(summed.TodayMs, full.TodayMs);
            QCOMPARE(summed.WeekMs, full.WeekMs);
            QVERIFY(summed.Speeds == full.Speeds);
            // The lengths are compared first, so the loop below cannot run past the end of the
            // summed list.
            QCOMPARE(summed.Slowest.size(), full.Slowest.size());
            for (std::size_t i = 0; i < full.Slowest.size(); ++i) {
                QCOMPARE(summed.Slowest[i].Char, full.Slowest[i].Char);
                QCOMPARE(summed.Slowest[i].MedianMs, full.Slowest[i].MedianMs);
                QCOMPARE(summed.Slowest[i].Answers, full.Slowest[i].Answers);
            }
        }
    }

    // «История…» reads its checks without their characters: the same
    // checks and the same notes as the whole read, for every learner and
    // for all, hand-edited rows included.
    void checkRowsMatchTheWholeRead_data()
    {
        // The checks are numbered from 1 in the order of adding, so checks 4 and 8 are the second
        // learner's and the rest the first's. The edits pick their checks by that.
        QTest::addColumn<QStringList>("edits");
        QTest::newRow("as written") << QStringList{};
        QTest::newRow("a character row out of range")
            << QStringList{"UPDATE check_chars SET copied_right = sent + 1 WHERE check_id = 1 AND ch = 'А'"};
        // Check 4 belongs to the second learner, so the first learner's read must have no note of
        // it, while the read for everyone must.
        QTest::newRow("another learner's character row out of range")
            << QStringList{"UPDATE check_chars SET sent = -1 WHERE check_id = 4"};
        QTest::newRow("a confusion out of range") << QStringList{"UPDATE check_confusions SET times = -3 WHERE check_id = 2"};
        // The check is out of range and so are its characters: both ways of reading have to agree
        // on whether the rows of a check already left out are mentioned.
        QTest::newRow("a check out of range, with its rows")
            << QStringList{"UPDATE checks SET wpm = -1 WHERE id = 5", "UPDATE check_chars SET sent = -1 WHERE check_id = 5"};
        // SQLite takes it for March 2; Qt reads no time in it.
        QTest::newRow("a check in range with no time, with its rows")
            << QStringList{"UPDATE checks SET checked_at = '2024-02-31T10:00:00.000Z' WHERE id = 6",
                           "UPDATE check_chars SET sent = -1 WHERE check_id = 6"};
    }

    void checkRowsMatchTheWholeRead()
    {
        QFETCH(QStringList, edits);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        {
            HistoryStore store(path);
            const qint64 second = store.AddLearner(QStringLiteral("Оля"));
            for (int i = 0; i < 8; ++i) {
                // These checks have three characters and one confusion each, so there are child
                // rows for the edits to spoil.
                CheckRecord r = writerRecord(QStringLiteral("t"), i);
                r.LearnerId = i % 4 == 3 ? second : 1;
                store.Add(r);
            }
        }
        QVERIFY(rawExec(path, edits));
        // The same comparison is made for everyone and for each learner, on a store opened anew.
        for (const qint64 learner : {kAllLearners, qint64(1), qint64(2)}) {
            HistoryStore store(path);
            std::vector<CheckRecord> whole = store.Checks(learner);
            const QString wholeNotes = store.ReadNotes();
            store.ClearReadNotes();
            const std::vector<CheckRecord> rows = store.CheckRows(learner);
            // The quicker read returns no characters, yet it has to tell of the bad rows among
            // them as the whole read does.
            QCOMPARE(store.ReadNotes(), wholeNotes);
            // Characters and confusions are taken out of the whole read because describe prints
            // them, and the quicker read leaves them empty.
            for (CheckRecord &r : whole) {
                r.Score.Chars.clear();
                r.Score.Confusions.clear();
            }
            QCOMPARE(describeAll(rows), describeAll(whole));
        }
    }

    // Past the chart's room, the speeds drawn are the means of equal
    // stretches of time: as many as there is room for, in time order,
    // within the checks' times and speeds.
    void manySpeedsAreDrawnAsMeans()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        HistoryStore store(path);
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-100);
        // 120 checks twelve hours apart cover 119 * 12 hours, or 59.5 days, all of them in the
        // past. The first half has speed 10 and the second 30.
        for (int i = 0; i < 120; ++i) {
            CheckRecord r = record(0, Alphabet::English, 80.0);
            r.When = start.addSecs(i * 3600LL * 12);
            r.Wpm = i < 60 ? 10 : 30;
            store.Add(r);
        }
        // With room for 120 points each check keeps its own, so nothing is averaged at the limit
        // itself.
        const ProgressFigures all = ReadProgress(store, 1, QDateTime::currentDateTime(), 120);
        QCOMPARE(all.Speeds.size(), std::size_t(120));
        const ProgressFigures drawn = ReadProgress(store, 1, QDateTime::currentDateTime(), 10);
        // The room on the chart limits the points drawn and not the number of checks counted.
        QCOMPARE(drawn.Checks, 120);
        QCOMPARE(drawn.Speeds.size(), std::size_t(10));
        QVERIFY(std::is_sorted(drawn.Speeds.begin(), drawn.Speeds.end(),
                               [](const auto &a, const auto &b) { return a.first < b.first; }));
        QVERIFY(drawn.Speeds.front().first >= start && drawn.Speeds.back().first <= start.addDays(60));
        // Ten stretches of about six days hold some twelve checks each. The first lies wholly in
        // the half with speed 10 and the last in the half with 30, so their means are exactly
        // these numbers.
        QCOMPARE(drawn.Speeds.front().second, 10);
        QCOMPARE(drawn.Speeds.back().second, 30);
    }

    void hugeSumsKeepTheirShare()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        // The temporary store is closed at the end of this statement, before the rows are put in
        // past it.
        HistoryStore(path).Add(record(0, Alphabet::Russian, 90.0, {tally("Б", 10, 10)}));
        // 3000 checks of a million А each, half of them right.
        QVERIFY(rawExec(path, {"WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 3001)"
                               " INSERT INTO checks SELECT i, checked_at, alphabet, set_code, set_name, set_chars,"
                               " group_count, wpm, effective_wpm, tone_hz, sent, substituted, missed, extra, accuracy,"
                               " learner_id, course, lesson, listened_ms, material, conditions, attempt FROM checks, n WHERE id = 1",
                               "INSERT INTO check_chars SELECT id, 'А', 1000000, 500000 FROM checks WHERE id > 1"}));
        HistoryStore store(path);
        const auto totals = store.CharTotals(Alphabet::Russian);
        QCOMPARE(totals.size(), std::size_t(2));
        // 3000 checks of 1000000 make 3000000000 sent, which an int cannot hold, and 1500000000
        // right. They come back as 67108864 and 33554432: smaller, but still one half.
        QCOMPARE(totals.front().Sent, 1 << 26);
        QCOMPARE(totals.front().Right, 1 << 25);
        // Б is not scaled along with А: its sum fits, so its 10 stays 10.
        QCOMPARE(totals.back().Sent, 10);
        const WeakSet weak = PickWeakCharacters(totals, Alphabet::Russian);
        // Only А is picked, as Б was copied right ten times out of ten.
        QCOMPARE(weak.Characters, QStringLiteral("ААА"));
        // Each row is in range, and a large sum is no reason for a note.
        QCOMPARE(store.ReadNotes(), QString());
    }

    // The whole-file check runs beside the reads: a file whose index lost
    // rows is read at open without waiting for it, but the first write
    // waits for its verdict and is refused, every read after it says why,
    // and the file is left byte for byte.
    void damageFoundBesideTheReadsStopsTheFirstWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        {
            // The store is closed before the file is damaged, so the damage is there when the next
            // one opens it.
            HistoryStore store(path);
            for (int i = 0; i < 40; ++i)
                store.Add(writerRecord(QStringLiteral("old"), i));
        }
        QVERIFY(loseIndexRows(path));
        const QByteArray bytes = readBytes(path);

        HistoryStore store(path);
        QCOMPARE(store.Learners().size(), std::size_t(1));
        QString onWrite;
        try {
            // The answer goes into a table that the damaged index has nothing to do with: the
            // verdict is on the whole file, and it stops a write anywhere in it.
            store.AddDrillAnswer(1, {QDateTime::currentDateTimeUtc(), 'K', true, 400});
        } catch (const HistoryError &error) {
            onWrite = error.Message();
        }
        // "row " begins the line that SQLite's integrity check gives for a row missing from an
        // index, so the message names the damage itself.
        QVERIFY2(onWrite.contains(QStringLiteral("повреждён (row ")), qPrintable(onWrite));
        // Two reads and one write, each after the verdict. They must all give the message of the
        // first refusal word for word, Learners too, though it was answered before the verdict was
        // in.
        for (const std::function<void()> &use : std::vector<std::function<void()>>{
                 [&] { store.Learners(); }, [&] { store.Checks(); }, [&] { store.Add(record(0, Alphabet::English, 50.0)); }}) {
            QString again;
            try {
                use();
            } catch (const HistoryError &error) {
                again = error.Message();
            }
            QCOMPARE(again, onWrite);
        }
        QVERIFY(readBytes(path) == bytes);

        // A sound file is written as before, once its verdict is in.
        QVERIFY(QFile::remove(path));
        HistoryStore sound(path);
        sound.Add(record(0, Alphabet::English, 50.0));
        QCOMPARE(HistoryStore(path).Checks().size(), std::size_t(1));
    }

    // An empty file is a valid empty database to SQLite, with no tables and version 0, so it is
    // taken as a new history. Version 0 with tables in it is another matter, and is refused in
    // refusedFileStaysAsItIs.
    void emptyFileBecomesHistory()
    {
        // SQLite leaves an empty file when a first start dies before writing.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        QVERIFY(writeBytes(path, {}));
        HistoryStore store(path);
        store.Add(record(0, Alphabet::English, 50.0));
        QCOMPARE(store.Checks().size(), std::size_t(1));
        QCOMPARE(userVersion(path), std::optional<int>(HistoryStore::SchemaVersion()));
    }

    void twoWritersAtOnce()
    {
        QTemporaryDir dir;
        // The folder data does not exist yet, so the two programs also race to create it.
        const QString path = dir.filePath(QStringLiteral("data/history.sqlite"));
        constexpr int kEach = 25;
        // Two programs started together: both find no file, both create it.
        auto first = startWriter(path, QStringLiteral("first"), kEach);
        // The second is started before the first is waited for; otherwise they would run one after
        // the other and the test would prove nothing.
        auto second = startWriter(path, QStringLiteral("second"), kEach);
        for (QProcess *writer : {first.get(), second.get()}) {
            // Each writer must have written all of its 25: a check lost because the other had the
            // file locked would lower the number.
            const QString report = reportOf(*writer);
            QVERIFY2(report.startsWith(QStringLiteral("wrote %1\n").arg(kEach)), qPrintable(report));
        }

        // And two stores of one process, one check each in turn.
        HistoryStore one(path), other(path);
        // The stores take turns, so each one writes to a file that the other has changed since its
        // own last write.
        for (int i = 0; i < 3; ++i) {
            one.Add(writerRecord(QStringLiteral("one"), i));
            other.Add(writerRecord(QStringLiteral("other"), i));
        }

        QMap<QString, int> perWriter;
        const auto checks = HistoryStore(path).Checks();
        for (const CheckRecord &r : checks) {
            // The set's name is the writer's tag, so this counts the checks of each writer.
            ++perWriter[r.SetName];
            CheckRecord expected = writerRecord(r.SetName, 0);
            expected.When = r.When;
            QCOMPARE(describe(r), describe(expected));  // children whole, none mixed up
        }
        // 25 + 25 + 3 + 3 = 56 checks, under four names and no others.
        QCOMPARE(perWriter, (QMap<QString, int>{{"first", kEach}, {"second", kEach}, {"one", 3}, {"other", 3}}));
    }

    void refusedFileStaysAsItIs_data()
    {
        // The kind says how the file is made: a word for a way of damaging it, or a number to be
        // set as its schema version.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("statements");
        const auto row = [](const char *name, const char *kind, const QString &message,
                            const char *folder = "data", const QStringList &statements = {}) {
            QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromUtf8(folder) << message << statements;
        };
        // A file of another program, or ours changed by one: "edit" runs the
        // statements on a file of this schema with checks in it, "edit1" on
        // a history of schema 1, "made" on no file at all.
        const auto foreign = [&](const char *name, const char *kind, const QString &message,
                                 const QStringList &statements) { row(name, kind, message, "data", statements); };
        const QString unknown = QStringLiteral("не подходит: ");
        row("random bytes", "random", "повреждён (это не база данных SQLite)");
        row("a text file", "text", "повреждён (это не база данных SQLite)");
        row("SQLite header, random bytes after", "header", "повреждён");
        // The third page is overwritten in the bytes of a real history, so the header is still
        // right and the damage lies deeper in.
        row("a page overwritten", "page", "повреждён");
        // Passes SQLite's quick check; only the full one finds it.
        row("rows missing from an index", "index", "повреждён (row ");
        row("made by a newer program", "99",
            QStringLiteral("записана более новой версией Keyquill (схема 99, эта версия знает схему %1)")
                .arg(HistoryStore::SchemaVersion()));
        // A path can hold %1 and %2, and QString::arg would fill them in if the path were put into
        // the message before the other values. The expected text is joined with + for the same
        // reason.
        row("a newer one in a folder with %1 and %2", "99",
            QDir::toNativeSeparators("data%2x %1/history.sqlite") + " записана более новой версией Keyquill (схема 99,",
            "data%2x %1");
        row("schema version -1", "-1", unknown + "неизвестная схема -1");
        // The lowest int shows that the number is read and printed with its sign and in full.
        row("the lowest schema version", "-2147483648", unknown + "неизвестная схема -2147483648");
        row("tables without a schema version", "0", unknown + "в ней есть таблицы, но нет номера схемы");
        row("a table missing", "drop",
            unknown + QStringLiteral("в схеме %1 нет таблицы check_confusions").arg(HistoryStore::SchemaVersion()));
        row("the SNR test's table missing", "drop-snr",
            unknown + QStringLiteral("в схеме %1 нет таблицы snr_points").arg(HistoryStore::SchemaVersion()));
        // The number of the current schema is part of several messages, so it is taken from the
        // program and the rows stay right when the schema grows.
        const QString current = QString::number(HistoryStore::SchemaVersion());
        foreign("a trigger that deletes earlier checks", "edit",
                unknown + "в ней есть триггер forget, которого эта программа не делает",
                {"CREATE TRIGGER forget AFTER INSERT ON checks BEGIN DELETE FROM checks WHERE id < NEW.id; END"});
        foreign("a view", "edit", unknown + "в ней есть представление recent, которого эта программа не делает",
                {"CREATE VIEW recent AS SELECT * FROM checks"});
        foreign("an index of another program", "edit",
                unknown + "в ней есть индекс checks_by_wpm, которого эта программа не делает",
                {"CREATE INDEX checks_by_wpm ON checks (wpm)"});
        foreign("an index of ours dropped", "edit", unknown + "в схеме " + current + " нет индекса checks_by_learner",
                {"DROP INDEX checks_by_learner"});
        // The name is one the program knows, so comparing names is not enough: the index has to be
        // on the right columns too.
        foreign("an index of ours on other columns", "edit",
                unknown + "индекс checks_by_time описан не так, как его делает эта программа",
                {"DROP INDEX checks_by_time", "CREATE INDEX checks_by_time ON checks (wpm)"});
        foreign("a table of another program", "edit",
                unknown + "в ней есть таблица notes, которой эта программа не делает",
                {"CREATE TABLE notes (said TEXT)"});
        foreign("a column added", "edit",
                unknown + "в таблице checks есть столбец note, которого эта программа не пишет",
                {"ALTER TABLE checks ADD COLUMN note TEXT"});
        foreign("a column dropped", "edit", unknown + "в таблице snr_tests нет столбца tone_hz",
                {"ALTER TABLE snr_tests DROP COLUMN tone_hz"});
        // The same columns with the same types and key, in another order, so neither a list of
        // names nor their number would show the difference.
        foreign("the columns in another order", "edit",
                unknown + "в таблице snr_points столбцы стоят не в том порядке, в каком их пишет эта программа",
                {"DROP TABLE snr_points",
                 "CREATE TABLE snr_points (snr_db REAL NOT NULL, test_id INTEGER NOT NULL REFERENCES snr_tests (id),"
                 " accuracy REAL NOT NULL, PRIMARY KEY (test_id, snr_db))"});
        // Everything but the type of reaction_ms is as the program has it, so the message can be
        // expected to name that one column.
        foreign("a column of another type", "edit",
                unknown + "столбец reaction_ms таблицы drill_answers описан не так, как его пишет эта программа",
                {"DROP TABLE drill_answers",
                 "CREATE TABLE drill_answers ( id INTEGER PRIMARY KEY, learner_id INTEGER NOT NULL REFERENCES"
                 " learners (id), answered_at TEXT NOT NULL, ch TEXT NOT NULL, right INTEGER NOT NULL,"
                 " reaction_ms TEXT NOT NULL)"});
        // The columns are all right here and the difference is in the key. With ON CONFLICT
        // REPLACE a second pass of a lesson would replace the first, while the history keeps the
        // first.
        foreign("a constraint of another program", "edit",
                unknown + "таблица lesson_passes описана не так, как её пишет эта программа",
                {"DROP TABLE lesson_passes",
                 "CREATE TABLE lesson_passes ( learner_id INTEGER NOT NULL REFERENCES learners (id),"
                 " course TEXT NOT NULL, lesson INTEGER NOT NULL, passed_at TEXT NOT NULL,"
                 " PRIMARY KEY (learner_id, course, lesson) ON CONFLICT REPLACE)"});
        // Migrated, it would gain tables and a new number, and every check
        // after it fail.
        foreign("schema 1 with checks of other columns", "made", unknown + "в таблице checks нет столбца alphabet",
                {"CREATE TABLE checks (id INTEGER PRIMARY KEY, checked_at TEXT NOT NULL, score REAL NOT NULL)",
                 "CREATE INDEX checks_by_time ON checks (checked_at)",
                 "CREATE TABLE check_chars ( check_id INTEGER NOT NULL REFERENCES checks (id), ch TEXT NOT NULL,"
                 " sent INTEGER NOT NULL, copied_right INTEGER NOT NULL, PRIMARY KEY (check_id, ch))",
                 "CREATE TABLE check_confusions ( check_id INTEGER NOT NULL REFERENCES checks (id),"
                 " rank INTEGER NOT NULL, sent TEXT NOT NULL, copied TEXT NOT NULL, times INTEGER NOT NULL,"
                 " PRIMARY KEY (check_id, rank))",
                 "INSERT INTO checks VALUES (1, '2024-03-01T09:00:00.000Z', 88.5)", "PRAGMA user_version = 1"});
        // The trigger is put into the older schema, so it has to be found before the upgrade: the
        // file must still be as it was afterwards.
        foreign("schema 1 with a trigger", "edit1", unknown + "в ней есть триггер wipe, которого эта программа не делает",
                {"CREATE TRIGGER wipe AFTER INSERT ON check_chars BEGIN DELETE FROM checks; END"});
        // There is no table at all and the version is 0, as in an empty file, but the view shows
        // that the file belongs to something else.
        foreign("no schema number, a view only", "made",
                unknown + "в ней есть представление v, которого эта программа не делает", {"CREATE VIEW v AS SELECT 1"});
    }

    void refusedFileStaysAsItIs()
    {
        QFETCH(QString, kind);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        QFETCH(QStringList, statements);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(folder));
        const QString path = dir.filePath(folder + QStringLiteral("/history.sqlite"));
        // Random bytes are the starting point; the kinds that need something else replace them in
        // the steps below.
        QByteArray bytes(64 * 1024, '\0');
        for (char &b : bytes)
            b = static_cast<char>(QRandomGenerator::global()->bounded(256));
        if (kind == QLatin1String("text"))
            bytes = "Дата,Точность\n2024-03-01,90\n";
        // The length 16 is given so that the zero byte that ends SQLite's header text is copied
        // with it. The rest of the file stays random.
        if (kind == QLatin1String("header"))
            bytes.replace(0, 16, QByteArray("SQLite format 3\0", 16));
        bool number = false;
        // A kind that is a whole number, with or without a minus, is the version to set; for the
        // words number stays false.
        const int version = kind.toInt(&number);
        // These kinds start from a history written by the program itself. The store is closed
        // before the file is changed, so nothing of it is still to be written.
        if (number || kind == QLatin1String("page") || kind == QLatin1String("index")
            || kind.startsWith(QLatin1String("drop")) || kind == QLatin1String("edit")) {
            {
                HistoryStore store(path);
                for (int i = 0; i < 40; ++i)
                    store.Add(writerRecord(QStringLiteral("old"), i));
            }
            if (number)
                QVERIFY(setUserVersion(path, version));
            if (kind == QLatin1String("index"))
                QVERIFY(loseIndexRows(path));
            if (kind == QLatin1String("drop"))
                QVERIFY(rawExec(path, {"DROP TABLE check_confusions"}));
            if (kind == QLatin1String("drop-snr"))
                QVERIFY(rawExec(path, {"DROP TABLE snr_points"}));
            // The bytes are read after the change, since this is the file that must be left alone.
            bytes = readBytes(path);
            // More than 16384 bytes means that the third page of 4096, at 8192 to 12287, lies
            // inside the file and is overwritten, not added at its end.
            QVERIFY(bytes.size() > 4 * 4096);
            if (kind == QLatin1String("page"))
                bytes.replace(2 * 4096, 4096, QByteArray(4096, '\x55'));
        }
        if (!statements.isEmpty()) {
            // "edit1" starts from the fixture of schema 1, "edit" from the history made above, and
            // "made" from nothing: there the first statement creates the file.
            if (kind == QLatin1String("edit1")) {
                QVERIFY(QFile::copy(QStringLiteral(KEYQUILL_HISTORY_DATA "/history-schema1.sqlite"), path));
                QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
            }
            QVERIFY(rawExec(path, statements));
            bytes = readBytes(path);
        }
        // Every kind is written out from bytes here, so the comparison at the end is with exactly
        // what the store was given.
        QVERIFY(writeBytes(path, bytes));
        // The folder is listed before the store opens the file, so a journal or a copy left by the
        // refusal would show as a new entry.
        const QStringList before = entries(QFileInfo(path).path());

        HistoryStore store(path);
        // An accepted use gives a text that is no error message, so the comparison fails with
        // "<accepted>" in view.
        const auto refusal = [&](const std::function<void()> &use) {
            try {
                use();
            } catch (const HistoryError &error) {
                return error.Message();
            }
            return QStringLiteral("<accepted>");
        };
        // The write is tried first, so a store that would have changed the file had its chance
        // before the bytes are compared.
        const QString onWrite = refusal([&] { store.Add(record(0, Alphabet::English, 50.0)); });
        QVERIFY2(onWrite.contains(message) && onWrite.contains(QDir::toNativeSeparators(path)), qPrintable(onWrite));
        // The read has to give the same message as the write, so the user is told one reason
        // whatever they do first.
        QCOMPARE(refusal([&] { store.Checks(); }), onWrite);

        QVERIFY(readBytes(path) == bytes);
        QCOMPARE(entries(QFileInfo(path).path()), before);
    }

    // Opening a FIFO for reading would wait for a writer for ever; a folder
    // or a device is no history either. Each is refused without a wait.
    void oddFileIsRefusedWithoutWaiting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("a folder") << "folder" << "не подходит: это папка";
#ifndef _WIN32
        QTest::newRow("a FIFO") << "fifo" << "не подходит: это не обычный файл";
        QTest::newRow("a link to a device") << "device" << "не подходит: это не обычный файл";
#endif
    }

    void oddFileIsRefusedWithoutWaiting()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
#ifndef _WIN32
        const QByteArray native = QFile::encodeName(path);
        // No one ever opens the other end of the FIFO, so a plain open for reading would hang the
        // test here.
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
#endif
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        // /dev/zero has no end, so reading it whole would not finish. The link shows that it is
        // the target that is judged and not the link.
        if (kind == QLatin1String("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        // The listing takes in system entries, which is how a FIFO shows up in it at all; the odd
        // file must still be there afterwards.
        const QStringList before = entries(dir.path());

        HistoryStore store(path);
        QString onWrite;
        try {
            store.Add(record(0, Alphabet::English, 50.0));
        } catch (const HistoryError &error) {
            onWrite = error.Message();
        }
        QVERIFY2(onWrite.contains(message) && onWrite.contains(QDir::toNativeSeparators(path)), qPrintable(onWrite));
        // Reading is refused as well, and by the history's own kind of error.
        QVERIFY_THROWS_EXCEPTION(HistoryError, store.Checks());
        QCOMPARE(entries(dir.path()), before);
    }

    // A history of schema 1 that cannot be upgraded, on a read-only folder
    // or a full disk, is shown as it is: its checks, its one learner, and
    // a message that says what happened; a write says it was not made and
    // why, and the file stays as it was.
    void olderHistoryThatCannotBeUpgradedIsShown_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("why");
#ifndef _WIN32
        // Root is stopped by a read-only mount, anyone else by the folder's
        // rights, which SQLite meets when it makes its journal.
        QTest::newRow("a read-only folder")
            << false << (::geteuid() == 0 ? "файл или его папка открыты только для чтения" : "нет доступа к файлу");
        QTest::newRow("a full disk") << true << "диск заполнен";
#endif
    }

    void olderHistoryThatCannotBeUpgradedIsShown()
    {
#ifdef _WIN32
        QSKIP("needs a folder made read-only by its rights, or a disk mounted for the test");
#else
        QFETCH(bool, fullDisk);
        QFETCH(QString, why);
        // Mounting a disk needs root. The row for the read-only folder runs for anyone.
        if (fullDisk && ::geteuid() != 0)
            QSKIP("a small disk of its own needs root");
        const QString fixture = QStringLiteral(KEYQUILL_HISTORY_DATA "/history-schema1.sqlite");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        const QString path = folder + QStringLiteral("/history.sqlite");
        QVERIFY(QDir().mkpath(folder));
        std::unique_ptr<QProcess> writer;
        QString report;
        if (fullDisk) {
            // The writer copies the fixture itself, because its disk does not exist until it
            // starts and cannot be seen from here.
            writer = startWriter(path, QStringLiteral("late"), 1, {}, fixture);
            report = reportOf(*writer);
        } else {
            QVERIFY(QFile::copy(fixture, path));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
            const QStringList before = entries(folder);
            // The old rights are kept to be put back. Without the right to write, a folder's files
            // cannot be deleted, and the temporary folder could not be cleaned up.
            const auto writable = QFile::permissions(folder);
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            // The folder is named here for root's sake, whom the rights just set do not stop.
            writer = startWriter(path, QStringLiteral("late"), 1, folder);
            report = reportOf(*writer);
            // The rights come back right after the report is in and before any check, as a failed
            // check leaves the test at once.
            QFile::setPermissions(folder, writable);
            QVERIFY(readBytes(path) == readBytes(fixture));
            QCOMPARE(entries(folder), before);
        }
        const QString file = QDir::toNativeSeparators(path);
        const QString version = QString::number(HistoryStore::SchemaVersion());
        const QStringList lines = report.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("wrote 0"));
        // The message has to name the file, the schema it has, the one it was to reach and the
        // reason, in this order.
        QVERIFY2(lines.value(1).startsWith("error Ничего не записано в историю " + file
                                           + ": она в схеме 1, а обновить её до схемы " + version + " не удалось — " + why),
                 qPrintable(report));
        // The three checks of the old history are still shown, though neither the upgrade nor the
        // write came about.
        QCOMPARE(lines.value(2), QStringLiteral("checks 3"));
        // The note tells a reader, who tried to write nothing, why the history was not upgraded,
        // with the same reason as the error.
        QVERIFY2(lines.value(3).startsWith("note История " + file + " в схеме 1 не обновлена до схемы " + version + ": "
                                           + why),
                 qPrintable(report));
        QVERIFY2(lines.value(3).contains(QStringLiteral("Она показана как есть")), qPrintable(report));
        // The general words for a check that was not written must not turn up here: the message is
        // the one about the upgrade.
        QVERIFY2(!report.contains(QStringLiteral("Проверка не записана")), qPrintable(report));
        if (fullDisk)
            QCOMPARE(lines.value(4), QStringLiteral("same yes"));
#endif
    }

    void readOnlyFolderLosesNothing_data()
    {
        QTest::addColumn<bool>("historyThere");
        QTest::addColumn<QString>("writeMessage");
        QTest::addColumn<QString>("readReport");
        // With a history in place the write fails but the old check is still read. With none, the
        // file cannot be made, and the read is refused as the write is.
        QTest::newRow("history there") << true << "error Проверка не записана в историю " << "checks 1";
        QTest::newRow("no history yet") << false << "error Файл истории " << "unreadable Файл истории ";
    }

    void readOnlyFolderLosesNothing()
    {
#ifdef _WIN32
        QSKIP("a folder cannot be made unwritable by its attributes on Windows");
#endif
        QFETCH(bool, historyThere);
        QFETCH(QString, writeMessage);
        QFETCH(QString, readReport);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        const QString path = folder + QStringLiteral("/history.sqlite");
        QVERIFY(QDir().mkpath(folder));
        // The temporary store is closed at once, so no journal of its own is in the folder when it
        // is listed.
        if (historyThere)
            HistoryStore(path).Add(record(0, Alphabet::English, 50.0));
        // For a missing file readBytes gives "<missing>", so the comparison at the end also shows
        // that no file was made where there was none.
        const QByteArray bytes = readBytes(path);
        const QStringList before = entries(folder);

        // The rights are kept to be restored after the writer ends, and group and others lose the
        // right to write along with the owner.
        const auto writable = QFile::permissions(folder);
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        auto writer = startWriter(path, QStringLiteral("late"), 1, folder);
        const QString report = reportOf(*writer);
        // Restored before the checks, so that a failed one does not leave a folder that cannot be
        // cleaned up.
        QFile::setPermissions(folder, writable);

        const QStringList lines = report.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("wrote 0"));
        // The expected beginning ends where the path starts, so the message must name this very
        // file.
        QVERIFY2(lines.value(1).startsWith(writeMessage + QDir::toNativeSeparators(path)), qPrintable(report));
        QVERIFY2(lines.value(2).startsWith(readReport), qPrintable(report));
        QVERIFY(readBytes(path) == bytes);
        // Nothing was added and nothing is gone: neither a journal nor an empty history file is
        // left in the folder.
        QCOMPARE(entries(folder), before);
    }
};

int main(int argc, char *argv[])
{
    // The application object comes first for both ways of running: the SQLite driver is loaded as
    // a plugin, and startWriter asks it for the path of this program.
    QCoreApplication app(argc, argv);
    // The writer's option is looked for before QTest sees the arguments, as QTest would reject an
    // option it does not know. The values are taken from app.arguments(), which has them decoded,
    // so a path with letters outside ASCII arrives whole.
    if (argc > 1 && qstrcmp(argv[1], "--write-checks") == 0)
        return writeChecks(app.arguments());
    HistoryStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HistoryStoreTest.moc"
