// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/ListenLoader.h"
#include "app/gui/XDisplay.h"

#include "ui/Application.h"
#include "ui/Main.h"
#include "ui/QuitAfterFirstPaint.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    // Reads argv before QApplication, which removes the options it recognises, -platform and
    // -display among them.
    if (const auto problem = XDisplayProblem(argc, argv)) {
        std::fprintf(stderr, "keyquill: %s\n", problem->c_str());
        return 1;
    }

    QApplication app(argc, argv);
    PrepareApplication();

    // Declared after app, so the window is destroyed before it, as Qt widgets require.
    TMainFrm MainFrm;
    MainFrm.SetPracticeOpener(CreateListenDialog);
    // An unset or non-numeric variable reads as 0 and installs nothing.
    if (qEnvironmentVariableIntValue("KEYQUILL_QUIT_AFTER_PAINT") == 1)
        MainFrm.installEventFilter(new QuitAfterFirstPaint(&MainFrm));
    MainFrm.show();
    return app.exec();
}
