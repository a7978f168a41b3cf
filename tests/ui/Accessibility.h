// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader learns of a window: Qt's accessibility interface is
// what its AT-SPI bridge hands on, so a control without a name there is one
// a blind operator cannot tell from the others.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QGroupBox>
#include <QStringList>
#include <QWidget>

// The object names of the controls in window that take the focus (or hold
// choices, as a group box does) and have no accessible name.
inline QStringList unnamedControls(QWidget *window)
{
    QStringList unnamed;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || w->isHidden())
            continue;
        const bool control = w->focusPolicy() != Qt::NoFocus || qobject_cast<QGroupBox *>(w);
        // Parts of a composite control (a spin box's line edit, a scroll
        // area's viewport) are named through the control itself.
        if (!control || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << w->objectName();
    }
    return unnamed;
}
