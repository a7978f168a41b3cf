// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The one exported symbol of the listening module.
#include "practice/api/ListenApi.h"
#include "practice/ListenDialog.h"

extern "C" Q_DECL_EXPORT QDialog *keyquill_listen_dialog_v2(QWidget *parent,
                                                           const keyquill::PracticeText &text,
                                                           PracticeHost *host)
{
    return new ListenDialog(text, parent, host);
}

// The factory must keep the type the window calls it with.
[[maybe_unused]] static constexpr ListenDialogFactory kFactoryType = &keyquill_listen_dialog_v2;
