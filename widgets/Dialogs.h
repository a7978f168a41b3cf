// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The message boxes that every save of the program shares: the question
// before a file is replaced and the error box.
#pragma once

#include <exception>

class QString;
class QWidget;

// Asks whether the existing fileName may be replaced; true only for "Yes".
bool confirmReplace(QWidget *parent, const QString &fileName);

// The application's error box with the error's message.
void showError(QWidget *parent, const std::exception &error);

// Asks before something is removed for good, «Не удалять» the default and
// Escape's answer; true only for «Удалить». The question is plain text.
bool confirmRemoval(QWidget *parent, const QString &title, const QString &question);

class QSize;

// size for window as the screen it opens on can show it: no larger than the
// screen's free area, no smaller than what the window's layout needs.
QSize FittedToScreen(const QWidget *window, const QSize &size);
