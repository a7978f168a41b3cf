// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryStore.h"

#include "history/SchemaCheck.h"
#include "settings/UserSettings.h"
#include "widgets/Ansi.h"
#include "widgets/PracticeNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <type_traits>

namespace {

const QString kDriver = QStringLiteral("QSQLITE");

// Another copy of the program holds the file only for the few milliseconds
// of its own transaction; a writer waits this long before it gives up.
constexpr int kBusyTimeoutMs = 10000;

// Step i brings the schema from version i to version i + 1, in the
// transaction that also sets the new version. A new schema appends a step;
// a released step never changes, since files made by it are out there.
const std::vector<std::vector<const char *>> &migrations()
{
    static const std::vector<std::vector<const char *>> steps = {
        {
            "CREATE TABLE checks ("
            " id INTEGER PRIMARY KEY,"
            " checked_at TEXT NOT NULL,"       // ISO 8601 in UTC, to the millisecond
            " alphabet INTEGER NOT NULL,"      // 0 English, 1 Russian
            " set_code INTEGER,"               // NULL when the options named no set
            " set_name TEXT NOT NULL,"
            " set_chars TEXT NOT NULL,"
            " group_count INTEGER NOT NULL,"
            " wpm INTEGER NOT NULL,"
            " effective_wpm INTEGER NOT NULL,"
            " tone_hz INTEGER NOT NULL,"
            " sent INTEGER NOT NULL,"          // N
            " substituted INTEGER NOT NULL,"   // S
            " missed INTEGER NOT NULL,"        // D
            " extra INTEGER NOT NULL,"         // I
            " accuracy REAL NOT NULL)",
            "CREATE INDEX checks_by_time ON checks (checked_at)",
            "CREATE TABLE check_chars ("
            " check_id INTEGER NOT NULL REFERENCES checks (id),"
            " ch TEXT NOT NULL,"
            " sent INTEGER NOT NULL,"
            " copied_right INTEGER NOT NULL,"
            " PRIMARY KEY (check_id, ch))",
            "CREATE TABLE check_confusions ("
            " check_id INTEGER NOT NULL REFERENCES checks (id),"
            " rank INTEGER NOT NULL,"          // most frequent first, as scored
            " sent TEXT NOT NULL,"
            " copied TEXT NOT NULL,"
            " times INTEGER NOT NULL,"
            " PRIMARY KEY (check_id, rank))",
        },
        {
            // Learners keep apart on a shared computer; every check made
            // before there were learners belongs to the first one.
            "CREATE TABLE learners ("
            " id INTEGER PRIMARY KEY,"
            " name TEXT NOT NULL UNIQUE,"
            " created_at TEXT NOT NULL)",
            "INSERT INTO learners (id, name, created_at)"
            " VALUES (1, 'Ученик 1', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))",
            "ALTER TABLE checks ADD COLUMN learner_id INTEGER NOT NULL DEFAULT 1 REFERENCES learners (id)",
            "ALTER TABLE checks ADD COLUMN course TEXT",        // the ladder of a lesson's run
            "ALTER TABLE checks ADD COLUMN lesson INTEGER",     // counted from 1
            "ALTER TABLE checks ADD COLUMN listened_ms INTEGER",  // NULL before it was kept
            // What was practised ("groups", "calls", "words", ...) and through
            // which band conditions; NULL: random groups on a clean signal.
            "ALTER TABLE checks ADD COLUMN material TEXT",
            "ALTER TABLE checks ADD COLUMN conditions TEXT",
            "CREATE INDEX checks_by_learner ON checks (learner_id, checked_at)",
            // Where each learner stands on each ladder.
            "CREATE TABLE course_places ("
            " learner_id INTEGER NOT NULL REFERENCES learners (id),"
            " course TEXT NOT NULL,"
            " lesson INTEGER NOT NULL,"
            " PRIMARY KEY (learner_id, course))",
            "CREATE TABLE lesson_passes ("
            " learner_id INTEGER NOT NULL REFERENCES learners (id),"
            " course TEXT NOT NULL,"
            " lesson INTEGER NOT NULL,"
            " passed_at TEXT NOT NULL,"
            " PRIMARY KEY (learner_id, course, lesson))",
            "CREATE TABLE drill_answers ("
            " id INTEGER PRIMARY KEY,"
            " learner_id INTEGER NOT NULL REFERENCES learners (id),"
            " answered_at TEXT NOT NULL,"
            " ch TEXT NOT NULL,"
            " right INTEGER NOT NULL,"
            " reaction_ms INTEGER NOT NULL)",
        },
        {
            // Every callsign run, whole: the best list is read off them, so
            // a longer list later needs no new table.
            "CREATE TABLE call_runs ("
            " id INTEGER PRIMARY KEY,"
            " learner_id INTEGER NOT NULL REFERENCES learners (id),"
            " run_at TEXT NOT NULL,"
            " score INTEGER NOT NULL,"
            " best_wpm INTEGER NOT NULL,"       // 0 when no call was right
            " right_calls INTEGER NOT NULL,"
            " calls INTEGER NOT NULL)",          // calls answered
            "CREATE INDEX call_runs_by_learner ON call_runs (learner_id, score)",
            // The SNR test: a run of blocks heard through noise alone, at
            // the speed and tone of its time; each block's accuracy at its SNR.
            "CREATE TABLE snr_tests ("
            " id INTEGER PRIMARY KEY,"
            " learner_id INTEGER NOT NULL REFERENCES learners (id),"
            " tested_at TEXT NOT NULL,"
            " wpm INTEGER NOT NULL,"
            " effective_wpm INTEGER NOT NULL,"
            " tone_hz INTEGER NOT NULL)",
            "CREATE INDEX snr_tests_by_learner ON snr_tests (learner_id, tested_at)",
            "CREATE TABLE snr_points ("
            " test_id INTEGER NOT NULL REFERENCES snr_tests (id),"
            " snr_db REAL NOT NULL,"
            " accuracy REAL NOT NULL,"
            " PRIMARY KEY (test_id, snr_db))",
        },
        {
            // Every check of a text is kept: the first (NULL in older files,
            // which replaced a repeated check) and each one made after the
            // key was shown, counted from 2, which no figure of skill takes.
            "ALTER TABLE checks ADD COLUMN attempt INTEGER",
        },
        {
            // The time of each callsign run and SNR test, counted with the
            // checks' listening; NULL in those kept before.
            "ALTER TABLE call_runs ADD COLUMN listened_ms INTEGER",
            "ALTER TABLE snr_tests ADD COLUMN listened_ms INTEGER",
        },
    };
    return steps;
}

// Why SQLite refused, in the user's words, with its own words after them
// for whoever has to look into it.
QString reason(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    QString why;
    switch (ok ? code : -1) {
    case 3:   // SQLITE_PERM
    case 23:  // SQLITE_AUTH
        why = HistoryStore::tr("нет доступа");
        break;
    case 5:  // SQLITE_BUSY
    case 6:  // SQLITE_LOCKED
        why = HistoryStore::tr("файл занят другой копией программы");
        break;
    case 8:  // SQLITE_READONLY
        why = HistoryStore::tr("файл или его папка открыты только для чтения");
        break;
    case 10:  // SQLITE_IOERR
        why = HistoryStore::tr("ошибка ввода-вывода");
        break;
    case 11:  // SQLITE_CORRUPT
    case 26:  // SQLITE_NOTADB
        why = HistoryStore::tr("файл повреждён");
        break;
    case 13:  // SQLITE_FULL
        why = HistoryStore::tr("диск заполнен");
        break;
    case 14:  // SQLITE_CANTOPEN
        why = HistoryStore::tr("нет доступа к файлу или к его папке");
        break;
    default:
        break;
    }
    const QString sqlite = error.text().trimmed();
    if (why.isEmpty())
        return sqlite;
    return sqlite.isEmpty() ? why : why + QStringLiteral(" (") + sqlite + QLatin1Char(')');
}

bool isDamage(const QSqlError &error)
{
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 11 || code == 26;
}

HistoryError damaged(const QString &path, const QString &why)
{
    return HistoryError(HistoryStore::tr("Файл истории %1 повреждён (%2). Он оставлен как есть; "
                                         "проверки не записываются в историю, пока этот файл "
                                         "не переименован или не удалён.")
                            .arg(QDir::toNativeSeparators(path), why));
}

HistoryError notWritten(const QString &path, const QSqlError &error)
{
    return HistoryError(HistoryStore::tr("Проверка не записана в историю %1: %2.")
                            .arg(QDir::toNativeSeparators(path), reason(error)));
}

HistoryError notRemoved(const QString &path, const QSqlError &error)
{
    return HistoryError(HistoryStore::tr("Проверки не удалены из истории %1: %2.")
                            .arg(QDir::toNativeSeparators(path), reason(error)));
}

enum class Transaction { Read, Write };

// Runs work in one transaction: all it writes is kept, or, when it throws or
// the commit fails, none of it; all it reads comes from one snapshot. A
// write transaction takes the write lock at once (IMMEDIATE), so that two
// writers queue at the start instead of one failing at its first write.
// error makes the exception from a failed BEGIN or COMMIT.
template <typename Work, typename Error>
auto inTransaction(QSqlQuery &query, Transaction kind, Work work, Error error)
{
    if (!query.exec(kind == Transaction::Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")))
        throw error(query.lastError());
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            if (!query.exec(QStringLiteral("COMMIT")))
                throw error(query.lastError());
        } else {
            auto result = work();
            if (!query.exec(QStringLiteral("COMMIT")))
                throw error(query.lastError());
            return result;
        }
    } catch (...) {
        query.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

// Removes one check with its characters and confusions, inside the caller's
// transaction. False when SQLite refused; query.lastError() says why.
bool removeCheck(QSqlQuery &query, qint64 id)
{
    for (const char *table : {"check_chars", "check_confusions"}) {
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE check_id = ?").arg(QLatin1String(table)));
        query.addBindValue(id);
        if (!query.exec())
            return false;
    }
    query.prepare(QStringLiteral("DELETE FROM checks WHERE id = ?"));
    query.addBindValue(id);
    return query.exec();
}

HistoryError notRead(const QString &path, const QSqlError &error)
{
    return HistoryError(HistoryStore::tr("История %1 не читается: %2.")
                            .arg(QDir::toNativeSeparators(path), reason(error)));
}

HistoryError refused(const QString &path, const QString &why)
{
    return HistoryError(HistoryStore::tr("История %1 не подходит: %2. Она оставлена как есть; "
                                         "проверки не записываются в историю, пока этот файл "
                                         "не переименован или не удалён.")
                            .arg(QDir::toNativeSeparators(path), why));
}

// Opening a FIFO for reading waits for a writer, and a device or a folder
// is no history at all: only a regular file (or a link to one) is opened.
void checkRegularFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile())
        return;
    QString what = HistoryStore::tr("это не обычный файл");
    if (info.isDir())
        what = HistoryStore::tr("это папка");
    throw refused(path, what);
}

// Every SQLite file starts with these 16 bytes; an empty file is a database
// with nothing in it yet. Anything else is never handed to SQLite, which
// would take a file it cannot read for one to write.
void checkHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw HistoryError(HistoryStore::tr("История %1 не читается: %2.")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    const QByteArray head = file.read(16);
    if (head.isEmpty() && file.size() == 0)
        return;
    if (head != QByteArray("SQLite format 3\0", 16))
        throw damaged(path, HistoryStore::tr("это не база данных SQLite"));
}

char cp1251(const QString &text)
{
    const auto bytes = ToAnsi(text);
    return bytes && bytes->size() == 1 ? bytes->front() : '\x98';
}

QVariant nullable(const std::optional<int> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<int>());
}

// A read that failed on the file itself: a damaged file is said to be so.
HistoryError unreadable(const QString &path, const QSqlError &error)
{
    return isDamage(error) ? damaged(path, reason(error)) : notRead(path, error);
}

}  // namespace

// The whole file read through, on a connection of its own (so that it may
// run on a thread of its own), opened read-only: the check never writes.
// The full check, not the quick one: a file cut short inside a page
// passes the quick check with an index that has lost rows.
HistoryStore::WholeCheck HistoryStore::checkWhole(const QString &path, const QString &connection)
{
    WholeCheck result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_READONLY").arg(kBusyTimeoutMs));
        if (!db.open()) {
            result.Error = db.lastError();
        } else {
            QSqlQuery check(db);
            if (!check.exec(QStringLiteral("PRAGMA integrity_check"))) {
                result.Error = check.lastError();
            } else {
                QStringList problems;
                while (check.next())
                    problems << check.value(0).toString();
                if (problems != QStringList{QStringLiteral("ok")})
                    result.Damage = problems.value(0, tr("проверка не дала ответа"));
            }
            check.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (result.Error.isValid() && isDamage(result.Error))
        result.Damage = reason(result.Error);
    return result;
}

void HistoryStore::verdict(const WholeCheck &check)
{
    if (!check.Damage.isEmpty()) {
        close();
        m_damage = check.Damage;
        throw damaged(m_path, m_damage);
    }
    if (check.Error.isValid()) {
        // Not a verdict (the file could not be read at that moment): asked
        // again at the next open.
        close();
        throw notRead(m_path, check.Error);
    }
}

HistoryStore::HistoryStore(QString path) : m_path(std::move(path))
{
    static std::atomic<unsigned> serial{0};
    m_connection = QStringLiteral("keyquill-history-%1").arg(serial.fetch_add(1));
}

HistoryStore::~HistoryStore()
{
    close();
}

QString HistoryStore::DefaultPath()
{
    return UserDataFolder() + QStringLiteral("/history.sqlite");
}

int HistoryStore::SchemaVersion()
{
    return static_cast<int>(migrations().size());
}

void HistoryStore::close()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_open = false;
}

void HistoryStore::Open()
{
    if (!m_damage.isEmpty())
        throw damaged(m_path, m_damage);
    if (m_open) {
        // A verdict that came meanwhile is taken; none is waited for.
        if (m_wholeCheck.valid() && m_wholeCheck.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            verdict(m_wholeCheck.get());
        return;
    }
    if (!QSqlDatabase::isDriverAvailable(kDriver)) {
        throw HistoryError(tr("История недоступна: в Qt нет драйвера SQLite "
                              "(пакет libqt6sql6-sqlite)."));
    }
    const QFileInfo file(m_path);
    if (file.exists() || file.isSymLink()) {
        checkRegularFile(m_path);
        checkHeader(m_path);
    } else if (!QDir().mkpath(file.absolutePath())) {
        throw HistoryError(tr("Папка истории %1 не создаётся.")
                               .arg(QDir::toNativeSeparators(file.absolutePath())));
    }

    QSqlError openError;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, m_connection);
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open())
            openError = db.lastError();
    }
    if (openError.isValid()) {
        close();
        throw HistoryError(tr("Файл истории %1 не открывается: %2.")
                               .arg(QDir::toNativeSeparators(m_path), reason(openError)));
    }

    try {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        const auto version = [&] {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
                throw unreadable(m_path, query.lastError());
            return query.value(0).toInt();
        };
        const auto tables = [&] {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"
                                           " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")))
                throw unreadable(m_path, query.lastError());
            QStringList names;
            while (query.next())
                names << query.value(0).toString();
            return names;
        };
        // Only a schema this program has written is read or written: a
        // version it does not know, tables without a version, or a file
        // whose tables, columns, indexes, triggers or views are not those
        // its version has.
        const auto verify = [&](int found) {
            if (found > SchemaVersion()) {
                throw HistoryError(tr("История %1 записана более новой версией Keyquill (схема %2, "
                                      "эта версия знает схему %3). Она оставлена как есть.")
                                       .arg(QDir::toNativeSeparators(m_path), QString::number(found),
                                            QString::number(SchemaVersion())));
            }
            if (found < 0)
                throw refused(m_path, tr("неизвестная схема %1").arg(found));
            if (found == 0 && !tables().isEmpty())
                throw refused(m_path, tr("в ней есть таблицы, но нет номера схемы"));
            const auto difference = SchemaDifference(db, found, migrations(),
                                                     [&](const QSqlError &error) { return notRead(m_path, error); });
            if (difference)
                throw refused(m_path, *difference);
        };
        // The version and the schema from one snapshot: a second copy that
        // makes the schema at this moment commits both at once, and two
        // separate reads could fall either side of it and see tables
        // without a version.
        QSqlQuery query(db);
        m_version = inTransaction(query, Transaction::Read, [&] {
            const int v = version();
            verify(v);
            return v;
        }, [&](const QSqlError &error) { return unreadable(m_path, error); });
        m_notUpgraded.clear();
        // The upgrade writes: the file is checked whole before it, here.
        // Otherwise the check runs beside the reads, and the first write
        // waits for its verdict.
        if (m_version < SchemaVersion())
            verdict(checkWhole(m_path, m_connection + QStringLiteral("-check")));
        else
            m_wholeCheck = std::async(std::launch::async, checkWhole, m_path, m_connection + QStringLiteral("-check"));
        // An empty file has nothing to show as it is.
        if (m_version < SchemaVersion() && !upgrade() && m_version == 0) {
            throw HistoryError(tr("Файл истории %1 пуст, и историю в нём не удалось создать: %2.")
                                   .arg(QDir::toNativeSeparators(m_path), m_notUpgraded));
        }
    } catch (...) {
        close();
        throw;
    }
    m_open = true;
}

namespace {

// The upgrade's own failure: SQLite refused to write, and the file can
// still be read as it is.
struct UpgradeFailed
{
    QSqlError Error;
};

}  // namespace

bool HistoryStore::upgrade()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    const auto version = [&] {
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
            throw UpgradeFailed{query.lastError()};
        return query.value(0).toInt();
    };
    try {
        // A second copy starting at the same moment waits for the write
        // lock, then finds the schema made and adds nothing. The schema is
        // verified again under the lock: nothing is written to a file that
        // another program changed meanwhile.
        inTransaction(query, Transaction::Write, [&] {
            const int now = version();
            const auto difference = now > SchemaVersion() || now < 0
                                        ? std::optional<QString>(tr("неизвестная схема %1").arg(now))
                                        : SchemaDifference(db, now, migrations(), [&](const QSqlError &error) {
                                              return notRead(m_path, error);
                                          });
            if (difference)
                throw refused(m_path, *difference);
            if (now == SchemaVersion())
                return;  // made meanwhile by another copy
            for (int step = now; step < SchemaVersion(); ++step) {
                for (const char *statement : migrations()[static_cast<std::size_t>(step)]) {
                    if (!query.exec(QString::fromUtf8(statement)))
                        throw UpgradeFailed{query.lastError()};
                }
            }
            if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion())))
                throw UpgradeFailed{query.lastError()};
        }, [&](const QSqlError &error) { return UpgradeFailed{error}; });
    } catch (const UpgradeFailed &failure) {
        m_notUpgraded = reason(failure.Error);
        return false;
    }
    m_version = SchemaVersion();
    m_notUpgraded.clear();
    return true;
}

void HistoryStore::requireCurrentSchema()
{
    Open();
    if (m_wholeCheck.valid())
        verdict(m_wholeCheck.get());
    if (m_version == SchemaVersion() || upgrade())
        return;
    throw HistoryError(tr("Ничего не записано в историю %1: она в схеме %2, а обновить её до схемы %3 "
                          "не удалось — %4.")
                           .arg(QDir::toNativeSeparators(m_path), QString::number(m_version),
                                QString::number(SchemaVersion()), m_notUpgraded));
}

QString HistoryStore::checksTable() const
{
    // Schema 1 had no learners: its checks are the first learner's, as the
    // upgrade makes them.
    // Before schema 4 every check kept was a first attempt.
    return m_version >= 4   ? QStringLiteral("checks")
           : m_version >= 2 ? QStringLiteral("(SELECT *, NULL AS attempt FROM checks)")
                            : QStringLiteral("(SELECT *, 1 AS learner_id, NULL AS course, NULL AS lesson,"
                                             " NULL AS listened_ms, NULL AS material, NULL AS conditions,"
                                             " NULL AS attempt FROM checks)");
}

qint64 HistoryStore::Add(const CheckRecord &record)
{
    requireCurrentSchema();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    return inTransaction(query, Transaction::Write, [&] {
        const auto run = [&](QSqlQuery &q) {
            if (!q.exec())
                throw notWritten(m_path, q.lastError());
        };
        const keyquill::ScoreResult &score = record.Score;
        query.prepare(QStringLiteral(
            "INSERT INTO checks (checked_at, alphabet, set_code, set_name, set_chars, group_count,"
            " wpm, effective_wpm, tone_hz, sent, substituted, missed, extra, accuracy,"
            " learner_id, course, lesson, listened_ms, material, conditions, attempt)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariant &value :
             {QVariant(record.When.toUTC().toString(Qt::ISODateWithMs)),
              QVariant(static_cast<int>(record.Alphabet)), nullable(record.SetCode),
              QVariant(record.SetName), QVariant(record.Set), QVariant(record.Groups),
              QVariant(record.Wpm), QVariant(record.EffectiveWpm), QVariant(record.ToneHz),
              QVariant(score.Sent), QVariant(score.Substituted), QVariant(score.Missed),
              QVariant(score.Extra), QVariant(score.Accuracy), QVariant(record.LearnerId),
              record.Course.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(record.Course),
              record.Course.isEmpty() ? QVariant(QMetaType::fromType<int>()) : QVariant(record.Lesson),
              nullable(record.ListenedMs),
              record.Material.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(record.Material),
              record.Conditions.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(record.Conditions),
              QVariant(std::max(1, record.Attempt))})
            query.addBindValue(value);
        run(query);
        const qint64 id = query.lastInsertId().toLongLong();

        query.prepare(QStringLiteral(
            "INSERT INTO check_chars (check_id, ch, sent, copied_right) VALUES (?, ?, ?, ?)"));
        for (const keyquill::CharTally &tally : score.Chars) {
            query.addBindValue(id);
            query.addBindValue(FromAnsi(tally.Char));
            query.addBindValue(tally.Sent);
            query.addBindValue(tally.Right);
            run(query);
        }
        query.prepare(QStringLiteral("INSERT INTO check_confusions (check_id, rank, sent, copied, times)"
                                     " VALUES (?, ?, ?, ?, ?)"));
        int rank = 0;
        for (const keyquill::Confusion &confusion : score.Confusions) {
            query.addBindValue(id);
            query.addBindValue(rank++);
            query.addBindValue(FromAnsi(confusion.Sent));
            query.addBindValue(FromAnsi(confusion.Copied));
            query.addBindValue(confusion.Count);
            run(query);
        }
        return id;
    }, [&](const QSqlError &error) { return notWritten(m_path, error); });
}

namespace {

// The most that any row this program writes can hold: far above what a
// learner reaches, far below what overflows a sum of a lifetime's rows.
constexpr qint64 kMostChars = 1000000;         // characters of one check, or of one character in it
constexpr qint64 kMostWpm = 1000;
constexpr qint64 kMostToneHz = 20000;
constexpr qint64 kMostLesson = 10000;
constexpr qint64 kMostReactionMs = 3600000;    // an hour: a learner who went away
constexpr qint64 kMostRunScore = 1000000000;
constexpr double kMostSnrDb = 100;

// column holds an integer from least to most: SQLite keeps whatever a
// column is given, text and reals too.
QString intIn(const char *column, qint64 least, qint64 most)
{
    return QStringLiteral("(typeof(%1) = 'integer' AND %1 BETWEEN %2 AND %3)")
        .arg(QLatin1String(column)).arg(least).arg(most);
}

QString realIn(const char *column, double least, double most)
{
    // Infinities are reals outside any range; NaN is kept as NULL.
    return QStringLiteral("(typeof(%1) IN ('integer', 'real') AND %1 BETWEEN %2 AND %3)")
        .arg(QLatin1String(column)).arg(least).arg(most);
}

QString nullOr(const QString &condition, const char *column)
{
    return QStringLiteral("(%1 IS NULL OR %2)").arg(QLatin1String(column), condition);
}

// A check's row (as k) that this program could have written: every figure
// it is shown or summed by in its range, and its counts adding up.
QString checkInRange()
{
    static const QString condition = QStringList{
        QStringLiteral("julianday(k.checked_at) IS NOT NULL"),
        intIn("k.alphabet", 0, 1),
        nullOr(intIn("k.set_code", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()), "k.set_code"),
        intIn("k.group_count", 0, kMostChars),
        intIn("k.wpm", 0, kMostWpm),
        intIn("k.effective_wpm", 0, kMostWpm),
        intIn("k.tone_hz", 0, kMostToneHz),
        intIn("k.sent", 0, kMostChars),
        intIn("k.substituted", 0, kMostChars),
        intIn("k.missed", 0, kMostChars),
        intIn("k.extra", 0, kMostChars),
        QStringLiteral("k.substituted + k.missed <= k.sent"),
        realIn("k.accuracy", 0, 100),
        intIn("k.learner_id", 1, std::numeric_limits<qint64>::max()),
        nullOr(intIn("k.lesson", 0, kMostLesson), "k.lesson"),
        nullOr(intIn("k.listened_ms", 0, std::numeric_limits<int>::max()), "k.listened_ms"),
    }.join(QStringLiteral(" AND "));
    return condition;
}

// A character's row of a check (as c).
QString charInRange()
{
    return intIn("c.sent", 0, kMostChars) + QStringLiteral(" AND ") + intIn("c.copied_right", 0, kMostChars)
           + QStringLiteral(" AND c.copied_right <= c.sent");
}

QString confusionInRange()
{
    return intIn("f.times", 1, kMostChars);
}

// A time as it was written, or nothing.
std::optional<QDateTime> timeOf(const QVariant &value)
{
    const QDateTime when = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return when.isValid() ? std::optional<QDateTime>(when) : std::nullopt;
}

// A sum read back in 64 bits, made to fit: a count of sent characters past
// 2^26 (67 million of one character, more than a lifetime of practice)
// takes its right ones down with it, so that the share stays and the weak
// characters' comparisons, which multiply one character's count by the
// sum of all, stay within 64 bits.
std::pair<int, int> fitTally(qint64 sent, qint64 right)
{
    constexpr qint64 most = qint64(1) << 26;
    if (sent <= most)
        return {static_cast<int>(sent), static_cast<int>(right)};
    return {static_cast<int>(most), static_cast<int>(static_cast<double>(right) / static_cast<double>(sent) * most)};
}

}  // namespace

std::vector<CheckRecord> HistoryStore::Checks(qint64 learner)
{
    return readChecks(learner, true);
}

std::vector<CheckRecord> HistoryStore::CheckRows(qint64 learner)
{
    return readChecks(learner, false);
}

std::vector<CheckRecord> HistoryStore::readChecks(qint64 learner, bool whole)
{
    Open();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    // One read transaction, so that a check another copy writes meanwhile
    // comes whole or not at all.
    if (!query.exec(QStringLiteral("BEGIN")))
        throw notRead(m_path, query.lastError());
    std::vector<CheckRecord> checks;
    int skippedChecks = 0, skippedChars = 0, skippedConfusions = 0;
    bool timeless = false;
    try {
        const auto run = [&](const QString &sql) {
            if (!query.exec(sql))
                throw notRead(m_path, query.lastError());
        };
        run(QStringLiteral("SELECT id, checked_at, alphabet, set_code, set_name, set_chars,"
                           " group_count, wpm, effective_wpm, tone_hz, sent, substituted, missed,"
                           " extra, accuracy, learner_id, course, lesson, listened_ms, material, conditions,"
                           " %2, attempt FROM %3 k"
                           " WHERE %1 ORDER BY checked_at, id")
                .arg(learner == kAllLearners ? QStringLiteral("1")
                                             : QStringLiteral("learner_id = %1").arg(learner),
                     checkInRange(), checksTable()));
        std::map<qint64, std::size_t> byId;
        while (query.next()) {
            const std::optional<QDateTime> when = timeOf(query.value(1));
            if (!query.value(21).toBool() || !when) {
                timeless = timeless || query.value(21).toBool();
                ++skippedChecks;
                continue;
            }
            CheckRecord r;
            r.Id = query.value(0).toLongLong();
            r.When = *when;
            r.Alphabet = static_cast<keyquill::Alphabet>(query.value(2).toInt());
            if (!query.value(3).isNull())
                r.SetCode = query.value(3).toInt();
            r.SetName = query.value(4).toString();
            r.Set = query.value(5).toString();
            r.Groups = query.value(6).toInt();
            r.Wpm = query.value(7).toInt();
            r.EffectiveWpm = query.value(8).toInt();
            r.ToneHz = query.value(9).toInt();
            r.Score.Sent = query.value(10).toInt();
            r.Score.Substituted = query.value(11).toInt();
            r.Score.Missed = query.value(12).toInt();
            r.Score.Extra = query.value(13).toInt();
            r.Score.Right = r.Score.Sent - r.Score.Substituted - r.Score.Missed;
            r.Score.Accuracy = query.value(14).toDouble();
            r.LearnerId = query.value(15).toLongLong();
            r.Course = query.value(16).toString();
            r.Lesson = query.value(17).toInt();
            if (!query.value(18).isNull())
                r.ListenedMs = query.value(18).toInt();
            r.Material = query.value(19).toString();
            r.Conditions = query.value(20).toString();
            r.Attempt = std::max(1, query.value(22).toInt());
            byId[r.Id] = checks.size();
            checks.push_back(std::move(r));
        }

        // A check kept in range with a time that is none is not read, nor
        // are its rows counted: only the whole read tells those apart.
        if (!whole && !timeless) {
            // The rows out of range of the checks read, counted as the
            // whole read counts them, for the same notes.
            const QString read = QStringLiteral("(SELECT k.id FROM %1 k WHERE %2 AND %3)")
                                     .arg(checksTable(),
                                          learner == kAllLearners ? QStringLiteral("1")
                                                                  : QStringLiteral("k.learner_id = %1").arg(learner),
                                          checkInRange());
            run(QStringLiteral("SELECT (SELECT COUNT(*) FROM check_chars c JOIN %1 k ON k.id = c.check_id"
                               " WHERE NOT COALESCE(%2, 0)),"
                               " (SELECT COUNT(*) FROM check_confusions f JOIN %1 k ON k.id = f.check_id"
                               " WHERE NOT COALESCE(%3, 0))")
                    .arg(read, charInRange(), confusionInRange()));
            if (query.next()) {
                skippedChars = query.value(0).toInt();
                skippedConfusions = query.value(1).toInt();
            }
        } else {
            run(QStringLiteral("SELECT c.check_id, c.ch, c.sent, c.copied_right, %1 FROM check_chars c").arg(charInRange()));
            while (query.next()) {
                const auto at = byId.find(query.value(0).toLongLong());
                if (at == byId.end())
                    continue;
                if (!query.value(4).toBool()) {
                    ++skippedChars;
                    continue;
                }
                checks[at->second].Score.Chars.push_back(
                    {cp1251(query.value(1).toString()), query.value(2).toInt(), query.value(3).toInt()});
            }
            run(QStringLiteral("SELECT f.check_id, f.sent, f.copied, f.times, %1 FROM check_confusions f"
                               " ORDER BY f.check_id, f.rank").arg(confusionInRange()));
            while (query.next()) {
                const auto at = byId.find(query.value(0).toLongLong());
                if (at == byId.end())
                    continue;
                if (!query.value(4).toBool()) {
                    ++skippedConfusions;
                    continue;
                }
                checks[at->second].Score.Confusions.push_back({cp1251(query.value(1).toString()),
                                                               cp1251(query.value(2).toString()),
                                                               query.value(3).toInt()});
            }
        }
        run(QStringLiteral("COMMIT"));
    } catch (...) {
        query.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    skipped(Skipped::Checks, skippedChecks);
    skipped(Skipped::CharRows, skippedChars);
    skipped(Skipped::Confusions, skippedConfusions);
    for (CheckRecord &r : checks) {
        if (!whole) {
            r.Score.Chars.clear();
            r.Score.Confusions.clear();
        }
        std::sort(r.Score.Chars.begin(), r.Score.Chars.end(), [](const auto &a, const auto &b) {
            return static_cast<unsigned char>(a.Char) < static_cast<unsigned char>(b.Char);
        });
    }
    return checks;
}

namespace {

// Times are kept as ISO 8601 text in UTC, which sorts as the times do.
QString isoSince(const QDateTime &since)
{
    // An empty text, not a null one: NULL would compare as no time at all.
    return since.isValid() ? since.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("");
}

enum class Access { Read, Write };

// One statement with its values bound in order, run on the store's file;
// a failure is thrown in the user's words.
QSqlQuery runStatement(const QString &connection, const QString &path, const QString &sql,
                       std::initializer_list<QVariant> values, Access access)
{
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw access == Access::Read ? notRead(path, query.lastError()) : notWritten(path, query.lastError());
    return query;
}

}  // namespace

std::vector<keyquill::CharTally> HistoryStore::CharTotals(keyquill::Alphabet alphabet, const QDateTime &since,
                                                         qint64 learner)
{
    Open();
    QSqlQuery query = runStatement(m_connection, m_path,
                                   QStringLiteral("SELECT c.ch, SUM(c.sent), SUM(c.copied_right)"
                                                  " FROM check_chars c JOIN %1 k ON k.id = c.check_id"
                                                  " WHERE k.alphabet = ? AND k.checked_at >= ?"
                                                  " AND COALESCE(k.attempt, 1) = 1"
                                                  " AND (? = 0 OR k.learner_id = ?) AND %2 AND %3 GROUP BY c.ch")
                                       .arg(checksTable(), checkInRange(), charInRange()),
                                   {static_cast<int>(alphabet), isoSince(since), learner, learner}, Access::Read);
    std::vector<keyquill::CharTally> totals;
    while (query.next()) {
        // Each row is in range, so that SQLite's 64-bit sums cannot overflow.
        const auto [sent, right] = fitTally(query.value(1).toLongLong(), query.value(2).toLongLong());
        totals.push_back({cp1251(query.value(0).toString()), sent, right});
    }
    std::sort(totals.begin(), totals.end(), [](const auto &a, const auto &b) {
        return static_cast<unsigned char>(a.Char) < static_cast<unsigned char>(b.Char);
    });
    return totals;
}

std::vector<keyquill::Confusion> HistoryStore::ConfusionTotals(keyquill::Alphabet alphabet, const QDateTime &since,
                                                               qint64 learner)
{
    Open();
    QSqlQuery query = runStatement(m_connection, m_path,
                                   QStringLiteral("SELECT f.sent, f.copied, SUM(f.times) AS n"
                                                  " FROM check_confusions f JOIN %1 k ON k.id = f.check_id"
                                                  " WHERE k.alphabet = ? AND k.checked_at >= ?"
                                                  " AND COALESCE(k.attempt, 1) = 1"
                                                  " AND (? = 0 OR k.learner_id = ?) AND %2 AND %3"
                                                  " GROUP BY f.sent, f.copied ORDER BY n DESC, f.sent, f.copied")
                                       .arg(checksTable(), checkInRange(), confusionInRange()),
                                   {static_cast<int>(alphabet), isoSince(since), learner, learner}, Access::Read);
    std::vector<keyquill::Confusion> totals;
    while (query.next()) {
        totals.push_back({cp1251(query.value(0).toString()), cp1251(query.value(1).toString()),
                          static_cast<int>(std::min<qint64>(query.value(2).toLongLong(),
                                                            std::numeric_limits<int>::max()))});
    }
    return totals;
}

void HistoryStore::Remove(const std::vector<qint64> &ids)
{
    requireCurrentSchema();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    inTransaction(query, Transaction::Write, [&] {
        for (const qint64 id : ids) {
            if (!removeCheck(query, id))
                throw notRemoved(m_path, query.lastError());
        }
    }, [&](const QSqlError &error) { return notRemoved(m_path, error); });
}

std::vector<Learner> HistoryStore::Learners()
{
    Open();
    if (m_version < 2)
        return {{1, QStringLiteral("Ученик 1")}};  // as the upgrade names the first
    QSqlQuery query = runStatement(m_connection, m_path, QStringLiteral("SELECT id, name FROM learners ORDER BY id"),
                                   {}, Access::Read);
    std::vector<Learner> learners;
    while (query.next())
        learners.push_back({query.value(0).toLongLong(), query.value(1).toString()});
    return learners;
}

qint64 HistoryStore::AddLearner(const QString &name)
{
    const QString trimmed = checkedLearnerName(name, 0);
    return runStatement(m_connection, m_path, QStringLiteral("INSERT INTO learners (name, created_at) VALUES (?, ?)"),
                        {trimmed, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}, Access::Write)
        .lastInsertId()
        .toLongLong();
}

int HistoryStore::CourseLesson(qint64 learner, const QString &course)
{
    Open();
    if (m_version < 2)
        return 1;
    QSqlQuery query = runStatement(
        m_connection, m_path,
        QStringLiteral("SELECT lesson, %1 FROM course_places WHERE learner_id = ? AND course = ?")
            .arg(intIn("lesson", 1, kMostLesson)),
        {learner, course}, Access::Read);
    if (!query.next())
        return 1;
    if (!query.value(1).toBool()) {
        skipped(Skipped::Places);
        return 1;
    }
    return query.value(0).toInt();
}

std::map<QString, int> HistoryStore::CoursePlaces(qint64 learner)
{
    Open();
    if (m_version < 2)
        return {};
    QSqlQuery query = runStatement(
        m_connection, m_path,
        QStringLiteral("SELECT course, lesson, %1 FROM course_places WHERE learner_id = ?")
            .arg(intIn("lesson", 1, kMostLesson)),
        {learner}, Access::Read);
    std::map<QString, int> places;
    int out = 0;
    while (query.next()) {
        if (query.value(2).toBool())
            places[query.value(0).toString()] = query.value(1).toInt();
        else
            ++out;
    }
    skipped(Skipped::Places, out);
    return places;
}

void HistoryStore::SetCourseLesson(qint64 learner, const QString &course, int lesson)
{
    requireCurrentSchema();
    runStatement(m_connection, m_path,
                 QStringLiteral("INSERT INTO course_places (learner_id, course, lesson) VALUES (?, ?, ?)"
                                " ON CONFLICT (learner_id, course) DO UPDATE SET lesson = excluded.lesson"),
                 {learner, course, lesson}, Access::Write);
}

void HistoryStore::AddLessonPass(qint64 learner, const QString &course, int lesson, const QDateTime &when)
{
    requireCurrentSchema();
    runStatement(m_connection, m_path,
                 QStringLiteral("INSERT OR IGNORE INTO lesson_passes (learner_id, course, lesson, passed_at)"
                                " VALUES (?, ?, ?, ?)"),
                 {learner, course, lesson, when.toUTC().toString(Qt::ISODateWithMs)}, Access::Write);
}

std::vector<LessonPass> HistoryStore::LessonPasses(qint64 learner)
{
    Open();
    if (m_version < 2)
        return {};
    QSqlQuery query = runStatement(m_connection, m_path,
                                   QStringLiteral("SELECT course, lesson, passed_at, %1 FROM lesson_passes"
                                                  " WHERE learner_id = ? ORDER BY passed_at, course, lesson")
                                       .arg(intIn("lesson", 1, kMostLesson)),
                                   {learner}, Access::Read);
    std::vector<LessonPass> passes;
    int out = 0;
    while (query.next()) {
        const std::optional<QDateTime> when = timeOf(query.value(2));
        if (!query.value(3).toBool() || !when) {
            ++out;
            continue;
        }
        passes.push_back({query.value(0).toString(), query.value(1).toInt(), *when});
    }
    skipped(Skipped::LessonPasses, out);
    return passes;
}

void HistoryStore::AddDrillAnswer(qint64 learner, const DrillAnswerRecord &answer)
{
    requireCurrentSchema();
    runStatement(m_connection, m_path,
                 QStringLiteral("INSERT INTO drill_answers (learner_id, answered_at, ch, right, reaction_ms)"
                                " VALUES (?, ?, ?, ?, ?)"),
                 {learner, answer.When.toUTC().toString(Qt::ISODateWithMs), FromAnsi(answer.Char),
                  answer.Right ? 1 : 0, answer.ReactionMs},
                 Access::Write);
}

std::vector<DrillAnswerRecord> HistoryStore::DrillAnswers(qint64 learner)
{
    Open();
    if (m_version < 2)
        return {};
    QSqlQuery query = runStatement(m_connection, m_path,
                                   QStringLiteral("SELECT answered_at, ch, right, reaction_ms, %1 AND %2"
                                                  " FROM drill_answers WHERE learner_id = ? ORDER BY answered_at, id")
                                       .arg(intIn("right", 0, 1), intIn("reaction_ms", 0, kMostReactionMs)),
                                   {learner}, Access::Read);
    std::vector<DrillAnswerRecord> answers;
    int out = 0;
    while (query.next()) {
        const std::optional<QDateTime> when = timeOf(query.value(0));
        if (!query.value(4).toBool() || !when) {
            ++out;
            continue;
        }
        answers.push_back({*when, cp1251(query.value(1).toString()), query.value(2).toInt() != 0,
                           query.value(3).toInt()});
    }
    skipped(Skipped::DrillAnswers, out);
    return answers;
}

void HistoryStore::AddCallRun(qint64 learner, const keyquill::RunRecord &run)
{
    requireCurrentSchema();
    runStatement(m_connection, m_path,
                 QStringLiteral("INSERT INTO call_runs (learner_id, run_at, score, best_wpm, right_calls, calls,"
                                " listened_ms) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {learner, QDateTime::fromSecsSinceEpoch(run.When, Qt::UTC).toString(Qt::ISODateWithMs),
                  run.Score, run.BestWpm, run.Right, run.Calls,
                  qint64(std::clamp<std::int64_t>(run.TimeMs, 0, std::numeric_limits<int>::max()))},
                 Access::Write);
}

std::vector<keyquill::RunRecord> HistoryStore::BestCallRuns(qint64 learner, std::size_t count)
{
    Open();
    if (m_version < 3)
        return {};
    const char *listened = m_version >= 5 ? "listened_ms" : "NULL";
    // Ranked as keyquill::WithRun ranks them, the older of two equal runs
    // first; a run out of range would top the list, so it is passed over
    // here, not cut off by a LIMIT.
    QSqlQuery query = runStatement(
        m_connection, m_path,
        QStringLiteral("SELECT score, best_wpm, right_calls, calls, run_at, %1 AND %2 AND %3 AND %4"
                       " AND right_calls <= calls AND %5, %6 FROM call_runs WHERE learner_id = ?"
                       " ORDER BY score DESC, best_wpm DESC, run_at, id")
            .arg(intIn("score", 0, kMostRunScore), intIn("best_wpm", 0, kMostWpm), intIn("right_calls", 0, kMostChars),
                 intIn("calls", 0, kMostChars), nullOr(intIn(listened, 0, std::numeric_limits<int>::max()), listened),
                 QString::fromLatin1(listened)),
        {learner}, Access::Read);
    std::vector<keyquill::RunRecord> runs;
    int out = 0;
    while (query.next()) {
        const std::optional<QDateTime> when = timeOf(query.value(4));
        if (!query.value(5).toBool() || !when) {
            ++out;
            continue;
        }
        if (runs.size() < count) {
            runs.push_back({query.value(0).toInt(), query.value(1).toInt(), query.value(2).toInt(),
                            query.value(3).toInt(), when->toSecsSinceEpoch(), query.value(6).toLongLong()});
        }
    }
    skipped(Skipped::CallRuns, out);
    return runs;
}

qint64 HistoryStore::AddSnrTest(qint64 learner, const SnrTestRecord &test)
{
    requireCurrentSchema();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    return inTransaction(query, Transaction::Write, [&] {
        query.prepare(QStringLiteral("INSERT INTO snr_tests (learner_id, tested_at, wpm, effective_wpm, tone_hz,"
                                     " listened_ms) VALUES (?, ?, ?, ?, ?, ?)"));
        const QVariant listened = test.ListenedMs ? QVariant(std::max(*test.ListenedMs, 0)) : QVariant();
        for (const QVariant &value : {QVariant(learner), QVariant(test.When.toUTC().toString(Qt::ISODateWithMs)),
                                      QVariant(test.Wpm), QVariant(test.EffectiveWpm), QVariant(test.ToneHz),
                                      listened})
            query.addBindValue(value);
        if (!query.exec())
            throw notWritten(m_path, query.lastError());
        const qint64 id = query.lastInsertId().toLongLong();
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO snr_points (test_id, snr_db, accuracy) VALUES (?, ?, ?)"));
        for (const keyquill::SnrPoint &point : test.Points) {
            query.addBindValue(id);
            query.addBindValue(point.SnrDb);
            query.addBindValue(point.Accuracy);
            if (!query.exec())
                throw notWritten(m_path, query.lastError());
        }
        return id;
    }, [&](const QSqlError &error) { return notWritten(m_path, error); });
}

std::vector<SnrTestRecord> HistoryStore::SnrTests(qint64 learner)
{
    Open();
    if (m_version < 3)
        return {};
    const char *listened = m_version >= 5 ? "t.listened_ms" : "NULL";
    // One statement, so that a test another copy writes meanwhile comes
    // whole or not at all.
    QSqlQuery query = runStatement(m_connection, m_path,
                                   QStringLiteral("SELECT t.id, t.tested_at, t.wpm, t.effective_wpm, t.tone_hz,"
                                                  " p.snr_db, p.accuracy, %1 AND %2 AND %3 AND %6, %4 AND %5, %7"
                                                  " FROM snr_tests t LEFT JOIN snr_points p ON p.test_id = t.id"
                                                  " WHERE t.learner_id = ?"
                                                  " ORDER BY t.tested_at, t.id, p.snr_db DESC")
                                       .arg(intIn("t.wpm", 0, kMostWpm), intIn("t.effective_wpm", 0, kMostWpm),
                                            intIn("t.tone_hz", 0, kMostToneHz),
                                            realIn("p.snr_db", -kMostSnrDb, kMostSnrDb),
                                            realIn("p.accuracy", 0, 100),
                                            nullOr(intIn(listened, 0, std::numeric_limits<int>::max()), listened),
                                            QString::fromLatin1(listened)),
                                   {learner}, Access::Read);
    std::vector<SnrTestRecord> tests;
    qint64 outTest = 0;  // the test being passed over with its points
    int outTests = 0, outPoints = 0;
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        if (outTest == id && id != 0)
            continue;
        if (tests.empty() || tests.back().Id != id) {
            const std::optional<QDateTime> when = timeOf(query.value(1));
            if (!query.value(7).toBool() || !when) {
                outTest = id;
                ++outTests;
                continue;
            }
            SnrTestRecord t;
            t.Id = id;
            t.When = *when;
            t.Wpm = query.value(2).toInt();
            t.EffectiveWpm = query.value(3).toInt();
            t.ToneHz = query.value(4).toInt();
            if (!query.value(9).isNull())
                t.ListenedMs = query.value(9).toInt();
            tests.push_back(std::move(t));
        }
        if (query.value(5).isNull() && query.value(6).isNull())
            continue;  // a test without points
        if (!query.value(8).toBool())
            ++outPoints;
        else
            tests.back().Points.push_back({query.value(5).toDouble(), query.value(6).toDouble()});
    }
    skipped(Skipped::SnrTests, outTests);
    skipped(Skipped::SnrPoints, outPoints);
    return tests;
}

namespace {

// A time in the one form this program writes ("2024-03-01T09:00:00.250Z",
// UTC), which sorts as the times do and which Qt reads back: a real date
// and time of day from the year 1 on.
QString ownTime(const char *column)
{
    return QStringLiteral("(%1 GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]"
                          ".[0-9][0-9][0-9]Z' AND %1 >= '0001' AND strftime('%Y-%m-%dT%H:%M:%S', %1) = substr(%1, 1, 19))")
        .arg(QLatin1String(column));
}

// A Julian day as SQLite counts it, as a moment in UTC.
QDateTime fromJulianDay(double day)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround((day - 2440587.5) * 86400000.0), Qt::UTC);
}

}  // namespace

std::optional<ProgressSums> HistoryStore::SumProgress(qint64 learner, const QDateTime &todayFrom,
                                                      const QDateTime &weekFrom, const QDateTime &tomorrow,
                                                      std::size_t mostSpeeds)
{
    Open();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    const auto run = [&](const QString &sql, const std::vector<QVariant> &values) {
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            throw notRead(m_path, query.lastError());
    };
    // Each check once, flagged as Checks reads it: in range, and with its
    // time in this program's form.
    const QString checks = QStringLiteral("(SELECT k.id, k.checked_at, k.wpm, k.listened_ms,"
                                          " k.sent - k.substituted - k.missed AS copied,"
                                          " COALESCE(%1, 0) AS fit, COALESCE(%2, 0) AS own FROM %3 k"
                                          " WHERE k.learner_id = ?)")
                               .arg(checkInRange(), ownTime("k.checked_at"), checksTable());
    const bool drill = m_version >= 2;
    const QString answers = QStringLiteral("(SELECT ch, reaction_ms, right, COALESCE(%1 AND %2, 0) AS fit,"
                                           " COALESCE(%3 AND length(ch) = 1, 0) AS own"
                                           " FROM drill_answers WHERE learner_id = ?)")
                                .arg(intIn("right", 0, 1), intIn("reaction_ms", 0, kMostReactionMs),
                                     ownTime("answered_at"));
    ProgressSums sums;
    int outChecks = 0, outAnswers = 0;
    // One snapshot for every figure.
    const bool summed = inTransaction(query, Transaction::Read, [&] {
        const QString from = isoSince(todayFrom), week = isoSince(weekFrom), to = isoSince(tomorrow);
        run(QStringLiteral("SELECT SUM(fit AND own), SUM(fit AND NOT own), SUM(NOT fit),"
                           " SUM(CASE WHEN fit AND own THEN copied ELSE 0 END),"
                           " SUM(CASE WHEN fit AND own AND checked_at >= ? AND checked_at < ?"
                           " THEN COALESCE(listened_ms, 0) ELSE 0 END),"
                           " SUM(CASE WHEN fit AND own AND checked_at >= ? AND checked_at < ?"
                           " THEN COALESCE(listened_ms, 0) ELSE 0 END),"
                           " MIN(CASE WHEN fit AND own THEN julianday(checked_at) END),"
                           " MAX(CASE WHEN fit AND own THEN julianday(checked_at) END) FROM %1")
                .arg(checks),
            {from, to, week, to, learner});
        if (!query.next() || query.value(1).toLongLong() > 0)
            return false;
        sums.Checks = query.value(0).toInt();
        outChecks = query.value(2).toInt();
        sums.CharsCopied = query.value(3).toLongLong();
        sums.TodayMs = query.value(4).toLongLong();
        sums.WeekMs = query.value(5).toLongLong();
        const double first = query.value(6).toDouble(), last = query.value(7).toDouble();
        if (static_cast<std::size_t>(sums.Checks) <= mostSpeeds) {
            run(QStringLiteral("SELECT checked_at, wpm FROM %1 WHERE fit AND own ORDER BY checked_at, id").arg(checks),
                {learner});
            while (query.next()) {
                const std::optional<QDateTime> when = timeOf(query.value(0));
                if (!when)
                    return false;
                sums.Speeds.emplace_back(*when, query.value(1).toInt());
            }
        } else if (sums.Checks > 0) {
            // A chart this wide cannot tell more points apart.
            const double scale = static_cast<double>(mostSpeeds) / std::max(last - first, 1e-9) * (1 - 1e-9);
            run(QStringLiteral("SELECT AVG(julianday(checked_at)), AVG(wpm) FROM %1 WHERE fit AND own"
                               " GROUP BY CAST((julianday(checked_at) - ?) * ? AS INTEGER) ORDER BY 1")
                    .arg(checks),
                {learner, first, scale});
            while (query.next())
                sums.Speeds.emplace_back(fromJulianDay(query.value(0).toDouble()),
                                         static_cast<int>(std::lround(query.value(1).toDouble())));
        }
        if (!drill)
            return true;
        run(QStringLiteral("SELECT SUM(fit AND NOT own), SUM(NOT fit) FROM %1").arg(answers), {learner});
        if (!query.next() || query.value(0).toLongLong() > 0)
            return false;
        outAnswers = query.value(1).toInt();
        // The median of each character's right answers: the middle one, or
        // the mean of the middle two, as whole milliseconds.
        run(QStringLiteral("WITH r AS (SELECT ch, reaction_ms AS ms,"
                           " ROW_NUMBER() OVER (PARTITION BY ch ORDER BY reaction_ms) AS i,"
                           " COUNT(*) OVER (PARTITION BY ch) AS n FROM %1 WHERE fit AND own AND right = 1)"
                           " SELECT ch, n, SUM(ms) / COUNT(*) FROM r WHERE i IN ((n + 1) / 2, n / 2 + 1)"
                           " GROUP BY ch")
                .arg(answers),
            {learner});
        while (query.next()) {
            const char c = cp1251(query.value(0).toString());
            if (c == '\x98')
                return false;  // no character of the code page: the full read takes it as it always has
            sums.Drill.push_back({c, query.value(2).toInt(), query.value(1).toInt()});
        }
        return true;
    }, [&](const QSqlError &error) { return notRead(m_path, error); });
    if (!summed)
        return std::nullopt;
    std::sort(sums.Drill.begin(), sums.Drill.end(), [](const auto &a, const auto &b) {
        return static_cast<unsigned char>(a.Char) < static_cast<unsigned char>(b.Char);
    });
    skipped(Skipped::Checks, outChecks);
    skipped(Skipped::DrillAnswers, outAnswers);
    return sums;
}

void HistoryStore::skipped(Skipped kind, int rows)
{
    m_skipped[static_cast<std::size_t>(kind)] += rows;
}

void HistoryStore::ClearReadNotes()
{
    m_skipped.fill(0);
}

QString HistoryStore::ReadNotes() const
{
    QStringList notes;
    if (m_open && m_version < SchemaVersion()) {
        notes << tr("История %1 в схеме %2 не обновлена до схемы %3: %4. Она показана как есть; "
                    "новое в неё не записывается, пока её нельзя обновить.")
                     .arg(QDir::toNativeSeparators(m_path), QString::number(m_version),
                          QString::number(SchemaVersion()), m_notUpgraded);
    }
    struct Noun
    {
        const char *One, *Few, *Many;
    };
    static const std::array<Noun, static_cast<std::size_t>(Skipped::Count)> nouns = {{
        {"проверка", "проверки", "проверок"},
        {"строка знаков проверки", "строки знаков проверок", "строк знаков проверок"},
        {"строка путаницы знаков", "строки путаницы знаков", "строк путаницы знаков"},
        {"сданный урок", "сданных урока", "сданных уроков"},
        {"место в курсе", "места в курсах", "мест в курсах"},
        {"ответ тренировки знаков", "ответа тренировки знаков", "ответов тренировки знаков"},
        {"прогон позывных", "прогона позывных", "прогонов позывных"},
        {"тест SNR", "теста SNR", "тестов SNR"},
        {"точка теста SNR", "точки теста SNR", "точек теста SNR"},
    }};
    QStringList what;
    for (std::size_t kind = 0; kind < m_skipped.size(); ++kind) {
        if (m_skipped[kind] > 0)
            what << RussianCount(m_skipped[kind], nouns[kind].One, nouns[kind].Few, nouns[kind].Many);
    }
    if (!what.isEmpty()) {
        notes << tr("Не показано, потому что таких значений эта программа не пишет (файл правили вручную "
                    "или его писала другая программа): %1. В файле они остались как есть.")
                     .arg(what.join(QStringLiteral(", ")));
    }
    return notes.join(QLatin1Char('\n'));
}

// Learners renamed and removed.

QString HistoryStore::CleanLearnerName(const QString &name)
{
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        // A line break, a tab or a direction mark pasted with a name would
        // break the one line it is shown in, or turn it around.
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            clean += QLatin1Char(' ');
        else
            clean += c;
    }
    return clean.simplified();
}

QString HistoryStore::checkedLearnerName(const QString &name, qint64 except)
{
    // Only for a write, which needs the current schema anyway.
    requireCurrentSchema();
    const QString clean = CleanLearnerName(name);
    if (clean.isEmpty())
        throw HistoryError(tr("У ученика должно быть имя."));
    if (clean.size() > kMaxLearnerName)
        throw HistoryError(tr("Имя ученика длиннее %1 знаков.").arg(kMaxLearnerName));
    for (const Learner &learner : Learners()) {
        // Two learners told apart only by case would be one learner to a user.
        if (learner.Id != except && learner.Name.compare(clean, Qt::CaseInsensitive) == 0)
            throw HistoryError(tr("Ученик «%1» уже есть.").arg(learner.Name));
    }
    return clean;
}

void HistoryStore::RenameLearner(qint64 learner, const QString &name)
{
    const QString clean = checkedLearnerName(name, learner);
    const QSqlQuery query = runStatement(m_connection, m_path,
                                         QStringLiteral("UPDATE learners SET name = ? WHERE id = ?"),
                                         {clean, learner}, Access::Write);
    if (query.numRowsAffected() != 1)
        throw HistoryError(tr("Ученика с номером %1 в истории нет.").arg(learner));
}

LearnerRecords HistoryStore::CountLearnerRecords(qint64 learner)
{
    // Asked before a removal: an older schema lacks some of the tables.
    requireCurrentSchema();
    QSqlQuery query = runStatement(
        m_connection, m_path,
        QStringLiteral("SELECT (SELECT COUNT(*) FROM checks WHERE learner_id = ?),"
                       " (SELECT COUNT(*) FROM lesson_passes WHERE learner_id = ?),"
                       " (SELECT COUNT(*) FROM drill_answers WHERE learner_id = ?),"
                       " (SELECT COUNT(*) FROM call_runs WHERE learner_id = ?),"
                       " (SELECT COUNT(*) FROM snr_tests WHERE learner_id = ?)"),
        {learner, learner, learner, learner, learner}, Access::Read);
    LearnerRecords records;
    if (query.next()) {
        records = {query.value(0).toInt(), query.value(1).toInt(), query.value(2).toInt(), query.value(3).toInt(),
                   query.value(4).toInt()};
    }
    return records;
}

void HistoryStore::RemoveLearner(qint64 learner)
{
    if (learner == 1)
        throw HistoryError(tr("Первого ученика удалить нельзя; его можно переименовать."));
    requireCurrentSchema();
    const auto failed = [&](const QSqlError &error) {
        return HistoryError(tr("Ученик не удалён из истории %1: %2.")
                                .arg(QDir::toNativeSeparators(m_path), reason(error)));
    };
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    inTransaction(query, Transaction::Write, [&] {
        // Every table that names a learner, the rows that hang on theirs
        // first. A table added to the schema later that names a learner
        // belongs here too.
        for (const char *statement : {
                 "DELETE FROM check_chars WHERE check_id IN (SELECT id FROM checks WHERE learner_id = ?)",
                 "DELETE FROM check_confusions WHERE check_id IN (SELECT id FROM checks WHERE learner_id = ?)",
                 "DELETE FROM checks WHERE learner_id = ?",
                 "DELETE FROM course_places WHERE learner_id = ?",
                 "DELETE FROM lesson_passes WHERE learner_id = ?",
                 "DELETE FROM drill_answers WHERE learner_id = ?",
                 "DELETE FROM call_runs WHERE learner_id = ?",
                 "DELETE FROM snr_points WHERE test_id IN (SELECT id FROM snr_tests WHERE learner_id = ?)",
                 "DELETE FROM snr_tests WHERE learner_id = ?",
                 "DELETE FROM learners WHERE id = ?",
             }) {
            query.prepare(QString::fromLatin1(statement));
            query.addBindValue(learner);
            if (!query.exec())
                throw failed(query.lastError());
        }
        if (query.numRowsAffected() != 1)
            throw HistoryError(tr("Ученика с номером %1 в истории нет.").arg(learner));
    }, failed);
}
