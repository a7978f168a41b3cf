// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for saving a sound from the practice dialog; run by hand from a
// release build (offscreen is enough), never as a test.
//   keyquill_save_sound_bench [FORMAT]      FORMAT: mp3 (default), wav, ogg, flac
// Saves an hour of sound through the dialog's own Save, as a user would,
// and prints how long the write took and the longest time the window's
// thread went without running its event loop meanwhile (a 5 ms timer's
// largest gap): what a user would see as a frozen window.
#include "practice/ListenDialog.h"

#include "core/PracticeText.h"
#include "ui/Application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrepareApplication();
    const QString format = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("mp3");
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    const QString path = folder.filePath(QStringLiteral("hour.") + format);

    // 255 groups at 5 WPM with Farnsworth spacing at 4 WPM: just over an hour.
    keyquill::PracticeText text;
    text.Groups.assign(255, "PARIS");
    ListenDialog dialog(text);
    dialog.findChild<QSpinBox *>(QStringLiteral("EffectiveWpm"))->setValue(4);
    dialog.findChild<QSpinBox *>(QStringLiteral("Wpm"))->setValue(5);
    dialog.show();
    const keyquill::MorseSettings settings = dialog.Settings();
    const double minutes = double(keyquill::MorseRenderer(text.FileBytes(), settings).TotalSamples())
                           / settings.SampleRate / 60.0;

    QElapsedTimer clock;
    double longestGap = 0;
    qint64 last = -1;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 t = clock.nsecsElapsed();
        if (last >= 0)
            longestGap = std::max(longestGap, double(t - last) / 1e6);
        last = t;
    });
    // Answers the file dialog once it is up; counting starts from there.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!files)
            return;
        answer.stop();
        for (const QString &filter : files->nameFilters()) {
            if (filter.contains(QStringLiteral("*.") + format))
                files->selectNameFilter(filter);
        }
        files->selectFile(path);
        clock.start();
        last = -1;
        beat.start(5);
        static_cast<QDialog *>(files)->accept();
    });
    answer.start(10);
    dialog.findChild<QPushButton *>(QStringLiteral("SaveSound"))->click();
    const double total = double(clock.nsecsElapsed()) / 1e9;
    beat.stop();

    std::printf("save %.0f min of sound as .%s through the dialog: %.1f s, %.1f MB\n", minutes,
                format.toLatin1().constData(), total, double(QFileInfo(path).size()) / 1e6);
    std::printf("longest time the window's thread did not run its event loop: %.0f ms (goal: 50)\n",
                longestGap);
    return 0;
}
