// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the settings table; run by hand, never as a test.
//   keyquill_settings_bench   the reads of a practice dialog's opening, each
//                             of which opens the file anew, and the write of
//                             one changed setting, on a file of two learners;
//                             beside them, the same values read through one
//                             open
#include <benchmark/benchmark.h>

#include "settings/SettingsTable.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// What a user's file holds after some weeks: two learners' sound and
// course, the dialog's size and the last sound saved.
const char kFile[] = "[Course]\nGatePercent=85\nLearner=2\nRunMinutes=5\n\n"
                     "[Learner1]\nCourse=latin\nSpeedLadder=true\n\n"
                     "[Learner2]\nCourse=russian\nListen\\Conditions=custom\n"
                     "Listen\\CustomConditions=snr=-3 qrn=13 qrm=1 fist=bug jitter=10\nListen\\EffectiveWpm=15\n"
                     "Listen\\Material=words\nListen\\ToneHz=650\nListen\\Wpm=25\nSpeedLadder=false\n\n"
                     "[Listen]\nConditions=contest\nEffectiveWpm=18\nMaterial=groups\nRiseMs=4\n"
                     "Size=@Size(700 900)\nSoundFilter=Звуковой файл MP3 (*.mp3)\nSoundFolder=/home/user/Music\n"
                     "ToneHz=700\nVolumePercent=60\nWpm=22\n";

QString settingsFile(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("Keyquill.conf"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(kFile);
    return path;
}

// Everything the dialog and its course box read when they open: fourteen
// opens of the file.
void BM_DialogOpening(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = settingsFile(dir);
    for (auto _ : state) {
        CheckedSettings settings(path);
        benchmark::DoNotOptimize(settings.Number(Setting::RunMinutes));
        benchmark::DoNotOptimize(settings.Number(Setting::GatePercent));
        benchmark::DoNotOptimize(settings.Id(Setting::Learner, [](qint64) { return true; }, 1, true, {}));
        benchmark::DoNotOptimize(settings.Choice(Setting::Course, 2, {}));
        benchmark::DoNotOptimize(settings.Flag(Setting::SpeedLadder, 2));
        benchmark::DoNotOptimize(settings.Size(Setting::DialogSize));
        benchmark::DoNotOptimize(settings.FileProblem());
        benchmark::DoNotOptimize(settings.Sound(2));
        benchmark::DoNotOptimize(settings.Text(Setting::CustomConditions, 2));
        benchmark::DoNotOptimize(settings.Choice(Setting::Conditions, 2, {}));
        benchmark::DoNotOptimize(settings.Choice(Setting::Material, 2, {}));
    }
}
BENCHMARK(BM_DialogOpening)->Unit(benchmark::kMicrosecond);

// The same values read through one open of the file, as the dialog read
// them before each read opened it anew: what those opens cost.
void BM_OneOpenForAll(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = settingsFile(dir);
    const char *keys[] = {"Course/RunMinutes", "Course/GatePercent", "Course/Learner", "Learner2/Course",
                          "Learner2/SpeedLadder", "Listen/Size", "Learner2/Listen/Wpm",
                          "Learner2/Listen/EffectiveWpm", "Learner2/Listen/ToneHz",
                          "Learner2/Listen/VolumePercent", "Learner2/Listen/RiseMs",
                          "Learner2/Listen/CustomConditions", "Learner2/Listen/Conditions",
                          "Learner2/Listen/Material"};
    for (auto _ : state) {
        const QSettings file(path, QSettings::IniFormat);
        for (const char *key : keys)
            benchmark::DoNotOptimize(file.value(QLatin1String(key)));
    }
}
BENCHMARK(BM_OneOpenForAll)->Unit(benchmark::kMicrosecond);

// A spin box turned: the dialog writes its settings, of which one differs.
void BM_OneChangeWritten(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = settingsFile(dir);
    CheckedSettings settings(path);
    keyquill::MorseSettings sound = settings.Sound(2);
    for (auto _ : state) {
        sound.ToneHz = sound.ToneHz == 650 ? 660 : 650;
        settings.WriteSound(sound, 2);
    }
}
BENCHMARK(BM_OneChangeWritten)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
