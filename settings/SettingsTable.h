// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Every setting the program keeps in the user's settings file, in one table:
// its key, whose it is, its default and what it may hold. The dialogs read
// and write the file only through CheckedSettings, which takes all of that
// from the table, so that a setting is added in one place and checked the
// same way wherever it is read. The band conditions' own fields are one
// text here (CustomConditions), checked as the renderer takes them.
#pragma once

#include "core/Morse.h"

#include <QHash>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <span>

enum class Setting {
    // The sound, each learner's own.
    Wpm,
    EffectiveWpm,
    ToneHz,
    VolumePercent,
    RiseMs,
    // What is heard through, and what is practised on.
    Conditions,
    CustomConditions,
    Material,
    // The practice dialog's size and where its sound was saved last.
    DialogSize,
    SoundFolder,
    SoundFilter,
    // The course.
    Learner,
    RunMinutes,
    GatePercent,
    Course,
    SpeedLadder,
};

// Whose a setting is, and so under which key it is kept.
enum class SettingScope {
    // Everyone's: the key as it is ("Course/GatePercent").
    Shared,
    // Each learner's own, under "Learner<id>/" ("Learner1/Course").
    Learner,
    // Each learner's own, the first learner's under the key that everyone
    // shared before there were learners ("Listen/Wpm", "Learner2/Listen/Wpm").
    LearnerSinceShared,
};

enum class SettingType {
    Number,  // a whole number from Minimum to Maximum
    Flag,    // true or false (1 or 0)
    Choice,  // one of Choices, spelt as the file spells it
    Text,    // any text, or what Normal makes of it
    Size,    // a window's size, not empty
    Id,      // a record's number in the history (a learner's), checked against it by the reader
};

struct SettingEntry {
    Setting Id;
    const char *Key;
    SettingScope Scope;
    SettingType Type;
    QVariant Default = {};
    int Minimum = 0;  // Number
    int Maximum = 0;
    QStringList Choices = {};  // Choice
    // Text: the value as the program would write it, or nothing when it
    // cannot be used; without it every text is used as it is.
    std::function<std::optional<QString>(const QString &)> Normal = {};
    // Text, Size: what the message says of a value that cannot be used,
    // including what is taken instead.
    const char *Unusable = nullptr;
};

// The table, in the order of Setting.
std::span<const SettingEntry> SettingsTable();
const SettingEntry &EntryOf(Setting setting);

// The key of setting in the file for learner (ignored by a shared setting):
// the only place a learner's key is built.
QString SettingKey(Setting setting, qint64 learner = 1);
// The group that holds all of a learner's own settings but those of the
// first learner kept under the shared keys: "Learner2".
QString LearnerGroup(qint64 learner);

// The ladder ("latin", ...) on which the learner practising now last chose
// a lesson, or nothing: with one, the window offers that learner's next run
// before any text is drawn. Reads the settings only, so that the window's
// start loads neither the history nor the practice module. Says nothing of
// a value it cannot use; the practice dialog does.
QString CurrentLearnerCourse();

// The settings one dialog reads and writes in a session, read with a check.
// A value in the file that cannot be used (not a number, out of range, no
// such choice) is said once, naming the key and the value; the session
// takes the default or the nearest value in range; and the file keeps the
// user's value: reading writes nothing, and Write stores a value only when
// it is not the one the session took for that key, that is, once the user
// has changed that setting. Each read and write opens the file anew, so
// that two dialogs, or two copies of the program, each see the other's
// changes; a path that is no regular file gives the defaults and keeps
// nothing.
class CheckedSettings
{
public:
    // The user's settings file, or another (for a test).
    explicit CheckedSettings(QString path = {});

    // Why the file is neither read nor kept (it is no regular file), for
    // the user; empty when it is usable or not there yet.
    QString FileProblem() const;

    // The value of setting for learner as the session takes it. Number:
    // one out of range is taken at the nearer end, one that is no number as
    // the default; a key that is not in the file (or no file) gives the
    // default without a word.
    int Number(Setting setting, qint64 learner = 1);
    bool Flag(Setting setting, qint64 learner = 1);
    // fallbackShown names the default in the message, as the user knows it.
    QString Choice(Setting setting, qint64 learner, const QString &fallbackShown);
    // The text, or its default when there is none; nothing when the file
    // holds one that cannot be used, which is said.
    std::optional<QString> Text(Setting setting, qint64 learner = 1);
    QSize Size(Setting setting);
    // A number the file names (Setting::Learner) when known(number); else
    // fallback, and the value is said with fallbackName: a number that is
    // not known only when sayUnknown, since a history that could not be
    // read knows none.
    qint64 Id(Setting setting, const std::function<bool(qint64)> &known, qint64 fallback, bool sayUnknown,
              const QString &fallbackName);

    // The learner's sound: speeds, tone, volume and rise, each checked, and
    // the effective speed no higher than the character speed (said when the
    // file holds one higher). The rest are the renderer's defaults.
    keyquill::MorseSettings Sound(qint64 learner);
    void WriteSound(const keyquill::MorseSettings &sound, qint64 learner);

    // The session uses value: Write of the same value writes nothing.
    void Took(Setting setting, qint64 learner, const QVariant &value);
    void Took(Setting setting, const QVariant &value) { Took(setting, 1, value); }
    // Stores value unless the session took that very value.
    void Write(Setting setting, qint64 learner, const QVariant &value);
    void Write(Setting setting, const QVariant &value) { Write(setting, 1, value); }
    // Forgets every setting of learner's own (never the first learner's).
    void RemoveLearner(qint64 learner);

    // Lines not yet shown, one for each value ignored; empty when there
    // are none. Each value is said once a session, however often it is read.
    QString TakeProblems();
    // The line that follows such lines: the file keeps them.
    static QString KeptNote();

    // The value as the message shows it: plain, cut at a readable length.
    static QString Shown(const QVariant &value);

private:
    // The stored value of key, or nothing when the file or the key is not there.
    std::optional<QVariant> stored(const QString &key) const;
    // "Настройка key = «value»: explanation.", once a session; the
    // explanation says what is taken instead.
    void report(const QString &key, const QVariant &value, const QString &explanation);
    int number(const QString &key, int fallback, int minimum, int maximum);

    QString m_path;
    QHash<QString, QVariant> m_taken;
    QSet<QString> m_said;  // key and value, each said once
    QStringList m_problems;
};
