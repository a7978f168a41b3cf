// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the window's commands, timed through the real window on the
// offscreen platform: Generate (Button1) with the largest text, and the
// write step of Save. Run by hand; it prints figures and never fails on time.
#include "ui/Main.h"
#include "ui/RadioGroup.h"
#include "ui/SpinEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

static void report(const char *what, int runs, const std::function<void()> &run)
{
    std::vector<double> times;
    times.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        run();
        times.push_back(static_cast<double>(clock.nsecsElapsed()));
    }
    std::sort(times.begin(), times.end());
    std::printf("%-40s median %8.1f us   p95 %8.1f us   max %8.1f us   (%d runs)\n", what,
                times[times.size() / 2] / 1000.0, times[times.size() * 95 / 100] / 1000.0,
                times.back() / 1000.0, runs);
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Keyquill"));

    QElapsedTimer clock;
    clock.start();
    TMainFrm frm;
    frm.show();
    std::printf("%-40s %8.1f ms\n", "window created and shown", static_cast<double>(clock.nsecsElapsed()) / 1e6);

    // Russian letters and digits, 255 groups: the largest set and text.
    frm.findChild<RadioGroup *>(QStringLiteral("RadioGroup1"))->setItemIndex(1);
    frm.findChild<RadioGroup *>(QStringLiteral("RadioGroup2"))->setItemIndex(2);
    frm.findChild<SpinEdit *>(QStringLiteral("GroupCount"))->setValue(255);
    auto *generate = frm.findChild<QPushButton *>(QStringLiteral("Button1"));

    report("Generate, 255 groups (Button1)", 2000, [&] { generate->click(); });

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lesson.txt"));
    report("Save's write, 255 groups, replacing", 300, [&] { frm.WriteTextFile(path); });
    return 0;
}
