// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The settings table and its checked reading, on real files in a temporary
// folder, without a display: what a value the program cannot use turns
// into, what is said of it, whose key a setting has, and that reading
// writes nothing.
#include "settings/SettingsTable.h"

#include "core/Course.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

// Readable failures.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
void PrintTo(const QVariant &value, std::ostream *out)
{
    *out << value.typeName() << ' ' << CheckedSettings::Shown(value).toStdString();
}

namespace {

class SettingsFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The file as a user would edit it, byte for byte. Each is a new file:
    // Qt keeps what it read of a file, and a file rewritten within the same
    // millisecond at the same length would look unchanged to it.
    void write(const QByteArray &ini)
    {
        path = dir.filePath(QStringLiteral("Keyquill%1.conf").arg(++m_written));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(ini), ini.size());
    }
    QByteArray bytes() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QVariant value(const QString &key) const { return QSettings(path, QSettings::IniFormat).value(key); }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Keyquill.conf"));

private:
    int m_written = 0;
};

// Whatever the setting's type, what the session takes, as the reader of
// that type gives it (an unusable text as an invalid value).
QVariant read(CheckedSettings &settings, Setting setting, qint64 learner)
{
    switch (EntryOf(setting).Type) {
    case SettingType::Number:
        return settings.Number(setting, learner);
    case SettingType::Flag:
        return settings.Flag(setting, learner);
    case SettingType::Choice:
        return settings.Choice(setting, learner, QStringLiteral("обычное"));
    case SettingType::Text:
        if (const std::optional<QString> text = settings.Text(setting, learner))
            return *text;
        return {};
    case SettingType::Size:
        return settings.Size(setting);
    case SettingType::Id:
        return settings.Id(setting, [](qint64 id) { return id <= 2; }, 1, true, QStringLiteral("Ученик 1"));
    }
    return {};
}

}  // namespace

// Each entry fits its own type: a default in its range or among its
// choices, a text default that its own check takes, and no two settings
// under one key for any learner.
TEST(SettingsTable, EveryDefaultIsUsableAndEveryKeyIsOne)
{
    std::set<QString> keys;
    for (std::size_t i = 0; i < SettingsTable().size(); ++i) {
        const SettingEntry &entry = SettingsTable()[i];
        SCOPED_TRACE(entry.Key);
        EXPECT_EQ(static_cast<std::size_t>(entry.Id), i);
        switch (entry.Type) {
        case SettingType::Number:
            EXPECT_LT(entry.Minimum, entry.Maximum);
            EXPECT_GE(entry.Default.toInt(), entry.Minimum);
            EXPECT_LE(entry.Default.toInt(), entry.Maximum);
            break;
        case SettingType::Choice:
            EXPECT_TRUE(entry.Choices.contains(entry.Default.toString()));
            EXPECT_EQ(QStringList(entry.Choices).removeDuplicates(), 0);
            break;
        case SettingType::Text:
            if (entry.Normal) {
                EXPECT_TRUE(entry.Normal(entry.Default.toString()));
            }
            break;
        case SettingType::Size:
            EXPECT_FALSE(entry.Default.toSize().isEmpty());
            break;
        case SettingType::Flag:
        case SettingType::Id:
            break;
        }
        for (const qint64 learner : {1, 2, 12})
            EXPECT_TRUE(keys.insert(SettingKey(entry.Id, learner)).second || entry.Scope == SettingScope::Shared)
                << SettingKey(entry.Id, learner).toStdString();
    }
}

// One way to a learner's key: the sound and the material of the first
// learner under the keys everyone had before there were learners, the
// course's choices under Learner<id> for everyone, the shared ones as they
// are.
TEST(SettingsTable, KeysByScope)
{
    const struct
    {
        Setting setting;
        qint64 learner;
        const char *key;
    } cases[] = {
        {Setting::Wpm, 1, "Listen/Wpm"},
        {Setting::Wpm, 2, "Learner2/Listen/Wpm"},
        {Setting::CustomConditions, 14, "Learner14/Listen/CustomConditions"},
        {Setting::Material, 1, "Listen/Material"},
        {Setting::Course, 1, "Learner1/Course"},
        {Setting::SpeedLadder, 3, "Learner3/SpeedLadder"},
        {Setting::GatePercent, 3, "Course/GatePercent"},
        {Setting::Learner, 3, "Course/Learner"},
        {Setting::DialogSize, 2, "Listen/Size"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SettingKey(c.setting, c.learner), QLatin1String(c.key)) << c.key;
}

// A value the program cannot use is said once with its key and value, and
// the session takes the default or the nearest value in range; a good one
// is taken as it is, without a word.
TEST_F(SettingsFile, ValuesAreCheckedAgainstTheTable)
{
    const struct
    {
        QByteArray ini;
        Setting setting;
        qint64 learner;
        QVariant taken;
        const char *said;  // empty: nothing is said
    } cases[] = {
        {"[Listen]\nWpm=abc\n", Setting::Wpm, 1, 20, "Настройка Listen/Wpm = «abc»: не число; пока взято 20."},
        {"[Listen]\nWpm=33\n", Setting::Wpm, 1, 33, ""},
        {"[Listen]\nToneHz=99999999999999\n", Setting::ToneHz, 1, 1500,
         "Настройка Listen/ToneHz = «99999999999999»: вне пределов 300–1500; пока взято 1500."},
        {"[Listen]\nRiseMs=\n", Setting::RiseMs, 1, 5, "Настройка Listen/RiseMs = «»: не число; пока взято 5."},
        {"[Learner2]\nListen\\VolumePercent=0\n", Setting::VolumePercent, 2, 1,
         "Настройка Learner2/Listen/VolumePercent = «0»: вне пределов 1–100; пока взято 1."},
        {"[Course]\nRunMinutes=99999\n", Setting::RunMinutes, 1, 30,
         "Настройка Course/RunMinutes = «99999»: вне пределов 1–30; пока взято 30."},
        {"[Course]\nGatePercent= 85 \n", Setting::GatePercent, 1, 85, ""},
        {"[Learner1]\nSpeedLadder=maybe\n", Setting::SpeedLadder, 1, false,
         "Настройка Learner1/SpeedLadder = «maybe»: не true и не false; пока взято false."},
        {"[Learner1]\nSpeedLadder=1\n", Setting::SpeedLadder, 1, true, ""},
        {"[Learner3]\nCourse=bogus\n", Setting::Course, 3, QString(),
         "Настройка Learner3/Course = «bogus»: такого значения нет; пока взято: обычное."},
        {"[Learner3]\nCourse=latin\n", Setting::Course, 3, QStringLiteral("latin"), ""},
        {"[Listen]\nConditions=stormy\n", Setting::Conditions, 1, QStringLiteral("clean"),
         "Настройка Listen/Conditions = «stormy»: такого значения нет; пока взято: обычное."},
        {"[Listen]\nMaterial=poems\n", Setting::Material, 1, QStringLiteral("groups"),
         "Настройка Listen/Material = «poems»: такого значения нет; пока взято: обычное."},
        {"[Listen]\nMaterial=radiogram\n", Setting::Material, 1, QStringLiteral("radiogram"), ""},
        {"[Listen]\nCustomConditions=snr=1 qrn=oops\n", Setting::CustomConditions, 1, QVariant(),
         "Настройка Listen/CustomConditions = «snr=1 qrn=oops»: свои условия приёма не читаются; пока взят "
         "чистый сигнал."},
        // Read as it parses, but out of the renderer's range.
        {"[Listen]\nCustomConditions=snr=99\n", Setting::CustomConditions, 1, QVariant(),
         "Настройка Listen/CustomConditions = «snr=99»: свои условия приёма не читаются; пока взят чистый "
         "сигнал."},
        {"[Listen]\nCustomConditions=snr=-3 qrn=13\n", Setting::CustomConditions, 1,
         QStringLiteral("snr=-3 qrn=13"), ""},
        {"[Listen]\nSize=huge\n", Setting::DialogSize, 1, QSize(660, 860),
         "Настройка Listen/Size = «huge»: не размер окна; пока взят обычный."},
        {"[Listen]\nSize=@Size(700 500)\n", Setting::DialogSize, 1, QSize(700, 500), ""},
        {"[Course]\nLearner=7\n", Setting::Learner, 1, qint64(1),
         "Настройка Course/Learner = «7»: такого ученика нет; пока выбран «Ученик 1»."},
        {"[Course]\nLearner=2\n", Setting::Learner, 1, qint64(2), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        write(c.ini);
        CheckedSettings settings(path);
        EXPECT_EQ(read(settings, c.setting, c.learner), c.taken);
        EXPECT_EQ(settings.TakeProblems(), QString::fromUtf8(c.said));
        // Said once a session, however often it is read.
        read(settings, c.setting, c.learner);
        EXPECT_EQ(settings.TakeProblems(), QString());
        EXPECT_EQ(bytes(), c.ini);
    }
}

// The effective speed never exceeds the character speed: one above it in
// the file is pulled down and said; with none, the default is lowered
// quietly to a slower character speed.
TEST_F(SettingsFile, SoundKeepsTheEffectiveSpeedAtMostTheCharacterSpeed)
{
    write("[Listen]\nWpm=15\nEffectiveWpm=30\nToneHz=700\n");
    CheckedSettings settings(path);
    const keyquill::MorseSettings sound = settings.Sound(1);
    EXPECT_EQ(sound.Wpm, 15);
    EXPECT_EQ(sound.EffectiveWpm, 15);
    EXPECT_EQ(sound.ToneHz, 700);
    EXPECT_EQ(settings.TakeProblems(),
              QStringLiteral("Настройка Listen/EffectiveWpm = «30»: выше скорости знаков; пока взято 15."));

    write("[Learner2]\nListen\\Wpm=10\n");
    CheckedSettings other(path);
    const keyquill::MorseSettings slow = other.Sound(2);
    EXPECT_EQ(slow.Wpm, 10);
    EXPECT_EQ(slow.EffectiveWpm, 10);
    EXPECT_EQ(other.TakeProblems(), QString());
}

// Reading writes nothing and a value is written only when it differs from
// what the session took: a hand-edited value stays until the user sets
// another, and without a file none is made by reading.
TEST_F(SettingsFile, OnlyAChangeIsWritten)
{
    {
        CheckedSettings settings(path);
        settings.WriteSound(settings.Sound(1), 1);
        settings.Write(Setting::GatePercent, settings.Number(Setting::GatePercent));
        EXPECT_FALSE(QFileInfo::exists(path));
    }

    const QByteArray ini = "[Course]\nGatePercent=abc\n\n[Listen]\nToneHz=700\nWpm=abc\n";
    write(ini);
    CheckedSettings settings(path);
    keyquill::MorseSettings sound = settings.Sound(1);
    settings.Number(Setting::GatePercent);
    settings.WriteSound(sound, 1);
    settings.Write(Setting::GatePercent, keyquill::kDefaultGatePercent);
    EXPECT_EQ(bytes(), ini);

    sound.ToneHz = 710;
    settings.WriteSound(sound, 1);
    EXPECT_EQ(value(QStringLiteral("Listen/ToneHz")).toInt(), 710);
    EXPECT_EQ(value(QStringLiteral("Listen/Wpm")).toString(), QStringLiteral("abc"));
    EXPECT_EQ(value(QStringLiteral("Course/GatePercent")).toString(), QStringLiteral("abc"));
    EXPECT_FALSE(QSettings(path, QSettings::IniFormat).contains(QStringLiteral("Listen/EffectiveWpm")));

    sound.Wpm = 25;
    settings.WriteSound(sound, 1);
    EXPECT_EQ(value(QStringLiteral("Listen/Wpm")).toInt(), 25);

    // Own conditions are kept as the program writes them: read back in that
    // form, they are not written again.
    write("[Listen]\nCustomConditions=qrn=13 snr=-3\n");
    CheckedSettings again(path);
    ASSERT_TRUE(again.Text(Setting::CustomConditions));
    again.Write(Setting::CustomConditions, 1, QStringLiteral("snr=-3 qrn=13"));
    EXPECT_EQ(bytes(), QByteArray("[Listen]\nCustomConditions=qrn=13 snr=-3\n"));
}

// Each learner reads their own values, never another's, and removing a
// learner takes theirs alone; the first learner cannot be removed.
TEST_F(SettingsFile, LearnersKeepTheirOwn)
{
    write("[Learner2]\nListen\\Wpm=33\nCourse=latin\n\n[Learner3]\nListen\\Wpm=40\n\n"
          "[Learner1]\nCourse=russian\n\n[Listen]\nWpm=30\n");
    CheckedSettings settings(path);
    EXPECT_EQ(settings.Number(Setting::Wpm, 1), 30);
    EXPECT_EQ(settings.Number(Setting::Wpm, 2), 33);
    EXPECT_EQ(settings.Number(Setting::Wpm, 4), 20);
    EXPECT_EQ(settings.Choice(Setting::Course, 2, {}), QStringLiteral("latin"));
    EXPECT_EQ(settings.Choice(Setting::Course, 4, {}), QString());
    EXPECT_EQ(settings.TakeProblems(), QString());

    settings.Write(Setting::Wpm, 2, 34);
    EXPECT_EQ(value(QStringLiteral("Learner2/Listen/Wpm")).toInt(), 34);
    EXPECT_EQ(value(QStringLiteral("Listen/Wpm")).toInt(), 30);

    settings.RemoveLearner(2);
    settings.RemoveLearner(1);
    const QSettings after(path, QSettings::IniFormat);
    EXPECT_EQ(after.childGroups(), QStringList({QStringLiteral("Learner1"), QStringLiteral("Learner3"),
                                                QStringLiteral("Listen")}));
    EXPECT_EQ(after.value(QStringLiteral("Listen/Wpm")).toInt(), 30);
    // A learner added later under the same number starts afresh: a value
    // the removed one had is written for them.
    settings.Write(Setting::Wpm, 2, 34);
    EXPECT_EQ(value(QStringLiteral("Learner2/Listen/Wpm")).toInt(), 34);
}

// A path that is no regular file is neither read nor written: the session
// has the defaults, says why, and the path stays what it was.
TEST_F(SettingsFile, NoRegularFileGivesTheDefaultsAndKeepsNothing)
{
    for (const bool fifo : {false, true}) {
#ifdef _WIN32
        if (fifo)
            continue;
#else
        if (fifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
#endif
            ASSERT_TRUE(QDir().mkdir(path));
        CheckedSettings settings(path);
        EXPECT_TRUE(settings.FileProblem().contains(QStringLiteral("не обычный файл")));
        EXPECT_TRUE(settings.FileProblem().contains(QDir::toNativeSeparators(path)));
        EXPECT_EQ(settings.Number(Setting::Wpm), 20);
        EXPECT_EQ(settings.Choice(Setting::Material, 1, {}), QStringLiteral("groups"));
        settings.Write(Setting::Wpm, 1, 31);
        settings.Write(Setting::SoundFolder, QStringLiteral("/tmp"));
        settings.RemoveLearner(2);
        const QFileInfo after(path);
        EXPECT_TRUE(after.exists() && !after.isFile() && after.isDir() == !fifo);
        EXPECT_TRUE(QFile::remove(path) || QDir(path).removeRecursively());
    }
}

// The window's start reads the learner and their course alone, quietly.
TEST_F(SettingsFile, CurrentLearnerCourse)
{
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    int n = 0;
    const struct
    {
        const char *ini;
        const char *course;
    } cases[] = {
        {"", ""},
        {"[Learner1]\nCourse=latin\n", "latin"},
        {"[Course]\nLearner=2\n[Learner1]\nCourse=latin\n[Learner2]\nCourse=russian\n", "russian"},
        {"[Course]\nLearner=abc\n[Learner1]\nCourse=latin\n", "latin"},
        {"[Learner1]\nCourse=bogus\n", ""},
    };
    for (const auto &c : cases) {
        const QString config = dir.filePath(QString::number(++n));
        ASSERT_TRUE(QDir(config).mkpath(QStringLiteral("Keyquill")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        QFile file(config + QStringLiteral("/Keyquill/Keyquill.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.ini);
        file.close();
        EXPECT_EQ(CurrentLearnerCourse(), QLatin1String(c.course)) << c.ini;
    }
    if (home.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", home);
}
