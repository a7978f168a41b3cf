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

public:
    explicit SpinEdit(QWidget *parent = nullptr);

    void setRange(int minimum, int maximum);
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
