// The history of checked copies: one SQLite file in the user's data folder,
// shared by every copy of the program that runs at the same time.
#pragma once

#include "core/Res.h"
#include "core/Scoring.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

// A failure of the history, with a message for the user in Russian (UTF-8).
class HistoryError : public std::runtime_error
{
public:
    explicit HistoryError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

// One check of a copy as the history keeps it.
struct CheckRecord
{
    qint64 Id = 0;                    // given by the history; 0 before it is stored
    QDateTime When;                   // kept to the millisecond, in UTC
    keyquill::Alphabet Alphabet = keyquill::Alphabet::English;
    std::optional<int> SetCode;       // nothing when the options named no set
    QString SetName;                  // "Буквы", "Урок 3", "Другие", ...
    QString Set;                      // the characters drawn from
    int Groups = 0;
    int Wpm = 0;
    int EffectiveWpm = 0;
    int ToneHz = 0;
    // N, S, D, I, the accuracy, the per-character tallies and the confusions;
    // the marks of each group are not kept.
    keyquill::ScoreResult Score;
};

class HistoryStore
{
    Q_DECLARE_TR_FUNCTIONS(HistoryStore)

public:
    // The file is opened at the first use, not here.
    explicit HistoryStore(QString path = DefaultPath());
    ~HistoryStore();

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
    // returns its id. With replacing, the check of that id is removed in the
    // same transaction, so that a check repeated after an edit stays one
    // check. Throws HistoryError; then nothing of it is written.
    qint64 Add(const CheckRecord &record, qint64 replacing = 0);

    // Every check, oldest first. Throws HistoryError.
    std::vector<CheckRecord> Checks();

    // How often each character was sent and copied right, summed over the
    // checks of one alphabet made at since or later (all, when since is
    // null), in byte order. Throws HistoryError.
    std::vector<keyquill::CharTally> CharTotals(keyquill::Alphabet alphabet, const QDateTime &since = {});

    // Every confusion of one alphabet's checks since then, summed, most
    // frequent first. Throws HistoryError.
    std::vector<keyquill::Confusion> ConfusionTotals(keyquill::Alphabet alphabet, const QDateTime &since = {});

    // Removes these checks, whole, in one transaction. Throws HistoryError;
    // then nothing is removed.
    void Remove(const std::vector<qint64> &ids);

private:
    void close();

    QString m_path;
    QString m_connection;  // unique for every store: Qt SQL names its connections
    bool m_open = false;
};
