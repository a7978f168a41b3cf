// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for the program's start: a Qt window of ten widgets, with
// the same toolkit, platform and style as the program and nothing of its
// own. KEYQUILL_QUIT_AFTER_PAINT=1 ends it right after its first paint, as
// it does the program.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "ui/QuitAfterFirstPaint.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal Qt window"));
    window.setFixedSize(369, 329);

    auto *group = new QGroupBox(QStringLiteral("Options"), &window);
    group->setGeometry(6, 2, 147, 69);
    (new QRadioButton(QStringLiteral("First"), group))->setGeometry(8, 18, 120, 17);
    (new QRadioButton(QStringLiteral("Second"), group))->setGeometry(8, 40, 120, 17);
    (new QLabel(QStringLiteral("Count"), &window))->setGeometry(4, 172, 65, 13);
    auto *count = new QSpinBox(&window);
    count->setGeometry(72, 168, 81, 21);
    count->setValue(50);
    (new QLineEdit(&window))->setGeometry(170, 242, 187, 21);
    (new QCheckBox(QStringLiteral("Choose"), &window))->setGeometry(172, 18, 97, 17);
    (new QPushButton(QStringLiteral("Generate"), &window))->setGeometry(6, 192, 147, 25);
    (new QPushButton(QStringLiteral("Save"), &window))->setGeometry(6, 246, 147, 25);
    (new QPushButton(QStringLiteral("Exit"), &window))->setGeometry(288, 282, 75, 25);

    if (qEnvironmentVariableIntValue("KEYQUILL_QUIT_AFTER_PAINT") == 1)
        window.installEventFilter(new QuitAfterFirstPaint(&window));
    window.show();
    return app.exec();
}
