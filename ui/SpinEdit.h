// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A whole-number field with spin buttons.
#pragma once

#include <QAbstractSpinBox>

// Unlike QSpinBox, the field takes any number the user types within its
// length, even one outside the range, and pulls it to the nearer bound only
// when the focus leaves. Keys other than digits, "+", "-" and control keys
// are refused with a beep.
class SpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
    // What assistive technology reads as the spin box's value and range.
    Q_PROPERTY(int value READ value WRITE setValue USER true)
    Q_PROPERTY(int minimum READ minimum)
    Q_PROPERTY(int maximum READ maximum)

public:
    explicit SpinEdit(QWidget *parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setMaxLength(int length);

    // Text that is not a whole number, an empty field too, reads as 0.
    int value() const;
    void setValue(int value);

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString &input, int &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int m_minimum = 0;
    int m_maximum = 99;
};
