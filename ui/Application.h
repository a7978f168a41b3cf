// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the program sets on the application before it builds its window.
#pragma once

// The name (it titles the window and the error box), the design font, so
// that no widget is ever laid out in Qt's default font first, the program
// icon, Qt's own Russian texts, Enter pressing the focused button in every
// window and mnemonics that answer in either keyboard layout. Call it once
// the QApplication exists.
void PrepareApplication();

// Installs Qt's Russian translations, so that the standard dialogs (the file
// dialog above all) speak the program's language. Returns false when they
// are not installed on this machine; the dialogs then stay in English.
bool InstallQtTranslations();
