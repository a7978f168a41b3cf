// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The help call. The program asks for its help the way it did on Windows,
// by help file name and context; the help itself is a page bundled with the
// program for each help file it knows, shown in a simple help window.
#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

inline constexpr unsigned HELP_CONTEXT = 1;

// Shows the help of file (named without a folder) in a help window owned by
// window; a second call brings the same window forward. A help file without
// a bundled page is reported in a message box, as a help system would.
// Returns whether the help was shown.
bool WinHelp(QWidget *window, const QString &file, unsigned command, quintptr data);
