// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The boundary between the window and the listening module. The module is
// built with the program from the same sources, so C++ types may cross it;
// the symbol's name carries a version all the same, so that a module left
// over from an older build is refused instead of called wrongly.
#pragma once

#include <functional>
#include <memory>

class QDialog;
class QString;
class QWidget;

namespace keyquill {
struct PracticeText;
}

// What the practice dialog asks of the window that opened it, so that a
// whole round happens in the dialog. The module never links the window:
// the window hands itself over as this.
class PracticeHost
{
public:
    // A new text drawn from the window's options as they are now, just as
    // its Generate draws one, and kept by the window as its drawn text.
    // Throws what Generate throws.
    virtual keyquill::PracticeText DrawNext() = 0;
    // Lesson mode, "Другие" and these characters as the custom set, as a
    // user would choose them in the window.
    virtual void UseCustomSet(const QString &characters) = 0;

protected:
    ~PracticeHost() = default;
};

// Makes the listening dialog for text, owned by parent; host may be null
// (no next text then). The caller shows it.
using ListenDialogFactory = QDialog *(*)(QWidget *parent, const keyquill::PracticeText &text,
                                         PracticeHost *host);

#define KEYQUILL_LISTEN_FACTORY_SYMBOL "keyquill_listen_dialog_v2"

// How a window gets its practice dialog: the program that loads the module
// hands the window one of these, so that the window never knows how (or
// whether) the module is loaded. Throws std::runtime_error with a message
// for the user when the dialog cannot be had.
using PracticeOpener = std::function<std::unique_ptr<QDialog>(
    QWidget *parent, const keyquill::PracticeText &text, PracticeHost *host)>;
