// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the history tests share: characters written in UTF-8, checks with
// known numbers, and files read back byte for byte.
#pragma once

#include "history/HistoryStore.h"

#include "core/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <initializer_list>

#include <vector>

// The one Windows-1251 byte of a character written in UTF-8.
inline char ansi(const char *utf8)
{
    return keyquill::Utf8ToCp1251(utf8).value().at(0);
}

inline keyquill::CharTally tally(const char *utf8, int sent, int right)
{
    return {ansi(utf8), sent, right};
}

inline keyquill::Confusion confusion(const char *sent, const char *copied, int count)
{
    return {ansi(sent), ansi(copied), count};
}

// A check at minute minutes of a fixed day, its counts made up to fit.
inline CheckRecord record(int minutes, keyquill::Alphabet alphabet, double accuracy,
                          std::vector<keyquill::CharTally> chars = {},
                          std::vector<keyquill::Confusion> confusions = {})
{
    CheckRecord r;
    r.When = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC).addSecs(minutes * 60).addMSecs(123);
    r.Alphabet = alphabet;
    r.SetCode = alphabet == keyquill::Alphabet::English ? 10 : 20;
    r.SetName = QStringLiteral("Буквы");
    r.Set = QStringLiteral("АБВГ");
    r.Groups = 2;
    r.Wpm = 20;
    r.EffectiveWpm = 12;
    r.ToneHz = 650;
    r.Score.Sent = 10;
    r.Score.Substituted = 1;
    r.Score.Missed = 2;
    r.Score.Extra = 0;
    r.Score.Right = 7;
    r.Score.Accuracy = accuracy;
    r.Score.Chars = std::move(chars);
    r.Score.Confusions = std::move(confusions);
    return r;
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry of a folder, hidden ones too: a journal left behind shows.
inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Runs statements on the file behind the history's back, as another
// program (or a damaged disk) could.
inline bool rawExec(const QString &path, const QStringList &statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            ok = ok && query.exec(statement);
            if (!ok)
                qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return ok;
}

inline bool rawExec(const QString &path, std::initializer_list<const char *> statements)
{
    QStringList all;
    for (const char *statement : statements)
        all << QString::fromUtf8(statement);
    return rawExec(path, all);
}

inline bool setUserVersion(const QString &path, int version)
{
    const QByteArray pragma = "PRAGMA user_version = " + QByteArray::number(version);
    return rawExec(path, {pragma.constData()});
}
