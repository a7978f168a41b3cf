// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SpinEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

static bool isNumberChar(QChar c)
{
    return c.isDigit() || c == u'+' || c == u'-';
}

SpinEdit::SpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    // Set before the connection below, so the first text announces no change.
    setValue(0);
    // A screen reader follows the value, whether typed or stepped.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        QAccessibleValueChangeEvent event(this, value());
        QAccessible::updateAccessibility(&event);
    });
}

void SpinEdit::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // A maximum below the minimum is raised to it, since std::clamp() needs ordered bounds. The
    // text already in the field is left alone.
    m_maximum = std::max(minimum, maximum);
}

void SpinEdit::setMaxLength(int length)
{
    lineEdit()->setMaxLength(length);
}

int SpinEdit::value() const
{
    bool ok = false;
    // toInt() also fails on a lone sign and on a number too large for an int.
    const int number = text().toInt(&ok);
    return ok ? number : 0;
}

void SpinEdit::setValue(int value)
{
    // No clamping here: a value outside the range stands until a step or the loss of focus.
    lineEdit()->setText(QString::number(value));
}

void SpinEdit::stepBy(int steps)
{
    // With a range of 0 to 99, a step down from a typed 150 gives 149, then 99.
    setValue(std::clamp(value() + steps, m_minimum, m_maximum));
    selectAll();
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (value() < m_maximum)
        enabled |= StepUpEnabled;
    if (value() > m_minimum)
        enabled |= StepDownEnabled;
    return enabled;
}

QValidator::State SpinEdit::validate(QString &input, int &) const
{
    // Only the characters are judged: an empty field passes, and so does "1-2", which value()
    // reads as 0.
    return std::all_of(input.cbegin(), input.cend(), isNumberChar) ? QValidator::Acceptable
                                                                    : QValidator::Invalid;
}

void SpinEdit::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // Arrow keys carry no text and Backspace a control character, so both reach the base class.
    if (!text.isEmpty() && text.front().isPrint() && !isNumberChar(text.front())) {
        QApplication::beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractSpinBox::focusOutEvent(event);
    bool ok = false;
    const int number = text().toInt(&ok);
    // Text that is no number stays as typed.
    if (ok && (number < m_minimum || number > m_maximum))
        setValue(std::clamp(number, m_minimum, m_maximum));
}
