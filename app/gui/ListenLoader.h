// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the listening dialog from the window. The dialog, Qt Multimedia and
// the sound-file writer live in a module that is loaded at the first call,
// so that the window's start never pays for them.
#pragma once

#include <QStringList>

#include <memory>
#include <stdexcept>

class QDialog;
class QWidget;

class PracticeHost;

namespace keyquill {
struct PracticeText;
}

// The module cannot be found or loaded; the window goes on without it.
class ListenModuleError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The listening dialog for text, owned by parent, not shown yet; host, when
// given, draws the next texts. Loads the module when it is not loaded yet;
// throws ListenModuleError.
std::unique_ptr<QDialog> CreateListenDialog(QWidget *parent, const keyquill::PracticeText &text,
                                            PracticeHost *host = nullptr);

// The folders where the module is looked for, in order: the program's own
// folder, and the installed module folder relative to it (the build tree has
// the same layout).
QStringList ListenModuleFolders();

// Whether the module is in the process.
bool ListenModuleLoaded();
