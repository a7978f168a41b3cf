// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Where the user's settings and data are: ~/.config/Keyquill/Keyquill.conf on
// Linux, where QSettings has always kept them, and ~/.local/share/Keyquill.
#pragma once

#include <QHash>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// The file's path, under $XDG_CONFIG_HOME (or ~/.config; on Windows the
// local application-data folder unless XDG_CONFIG_HOME is set).
QString UserSettingsPath();

// The program's own data folder (the history's): Keyquill/Keyquill under
// $XDG_DATA_HOME (or ~/.local/share; on Windows the roaming application-data
// folder unless XDG_DATA_HOME is set).
QString UserDataFolder();

// The settings, or nothing when the path is there but is no regular file (a
// FIFO, a device, a folder): reading a FIFO would wait for a writer for
// ever. problem then says why, for the user.
std::unique_ptr<QSettings> OpenUserSettings(QString *problem = nullptr);

// The ladder ("latin", ...) on which the learner practising now last chose
// a lesson, or nothing: with one, the window offers that learner's next run
// before any text is drawn. Reads the settings only, so that the window's
// start loads neither the history nor the practice module.
QString CurrentLearnerCourse();

// The settings one dialog reads and writes in a session, read with a check.
// A value in the file that cannot be used (not a number, out of range, no
// such choice) is said once, naming the key and the value; the session
// takes the default or the nearest value in range; and the file keeps the
// user's value: reading writes nothing, and Write stores a value only when
// it is not the one the session took for that key, that is, once the user
// has changed that setting.
class CheckedSettings
{
public:
    // A whole number from minimum to maximum: one out of range is taken at
    // the nearer end, one that is no number as fallback. A key that is not
    // in the file (or no file) gives fallback without a word.
    int Int(const QSettings *file, const QString &key, int fallback, int minimum, int maximum);
    // true or false (1 or 0).
    bool Bool(const QSettings *file, const QString &key, bool fallback);
    // One of choices, spelt as the file spells it; fallbackShown names the
    // fallback in the message.
    QString Choice(const QSettings *file, const QString &key, const QStringList &choices, const QString &fallback,
                   const QString &fallbackShown);

    // A value the caller checked itself and cannot use: "Настройка key =
    // «value»: explanation." The explanation says what is taken instead.
    void Report(const QString &key, const QVariant &value, const QString &explanation);
    // The session uses value for key: Write of the same value writes nothing.
    void Took(const QString &key, const QVariant &value) { m_taken.insert(key, value); }
    // Stores value under key unless the session took that very value.
    void Write(QSettings *file, const QString &key, const QVariant &value);

    // Lines not yet shown, one for each value ignored; empty when there
    // are none. Each value is said once a session, however often it is read.
    QString TakeProblems();
    // The line that follows such lines: the file keeps them.
    static QString KeptNote();

    // The value as the message shows it: plain, cut at a readable length.
    static QString Shown(const QVariant &value);

private:
    QHash<QString, QVariant> m_taken;
    QSet<QString> m_said;  // key and value, each said once
    QStringList m_problems;
};
