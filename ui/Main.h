// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the options of a training text and the commands.
#pragma once

#include "core/Generator.h"
#include "core/PracticeText.h"
#include "core/Res.h"

#include "practice/api/ListenApi.h"

#include <QWidget>


class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class RadioGroup;
class SaveFileDialog;
class SpinEdit;

class TMainFrm : public QWidget, private PracticeHost
{
    Q_OBJECT

public:
    // seedSource seeds every draw; the clock, unless a test pins the text.
    explicit TMainFrm(QWidget *parent = nullptr,
                      keyquill::SeedSource seedSource = keyquill::UtcMillisecondsOfDay);

    // The option values as the controls hold them now.
    keyquill::SetChoice Choice() const;
    // Writes the drawn text to fileName, with the prefix as CheckBox2 says
    // now; throws keyquill::IoError.
    void WriteTextFile(const QString &fileName);

    // The text drawn by the last Generate (empty before the first), with the
    // prefix as CheckBox2 says now: exactly what Save writes.
    keyquill::PracticeText Drawn() const;
    int DrawnCount() const { return static_cast<int>(m_drawn.Groups.size()) * keyquill::kGroupSize; }

    // What «Прослушать…» opens the practice dialog with; without one it
    // says that listening is not available.
    void SetPracticeOpener(PracticeOpener opener) { m_openPractice = std::move(opener); }

    // The rule of the custom set field for one character: kept as it is,
    // or replaced by a null character to discard it.
    static void Edit1KeyPress(QChar &key);

public slots:
    void FormCreate();
    void CheckBox1Click();
    void RadioGroup1Click();
    void RadioGroup3Click();
    void StatusBar1Hint(const QString &hint);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void BitBtn1Click();
    void BitBtn2Click();

    // Lesson mode, "Другие" and characters as the custom set, each through
    // the handler a user's click runs; Generate then draws from them.
    void TrainCustomSet(const QString &characters);

protected:
    bool event(QEvent *event) override;

private:
    keyquill::PracticeText DrawNext() override;
    void UseCustomSet(const QString &characters) override { TrainCustomSet(characters); }

    // Runs a command; an error that leaves it goes to the application's
    // error box, and the program goes on.
    void runCommand(void (TMainFrm::*command)());

    RadioGroup *RadioGroup1;
    RadioGroup *RadioGroup2;
    SpinEdit *GroupCount;
    RadioGroup *RadioGroup3;
    QLineEdit *Edit1;
    QCheckBox *CheckBox1;
    QPushButton *Button1;
    QPushButton *Button3;
    QPushButton *Button2;
    QPushButton *Button4;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QCheckBox *CheckBox2;
    QLabel *Label1;
    QFrame *Bevel1;
    QStatusBar *StatusBar1;
    SaveFileDialog *SaveDialog;

    keyquill::SeedSource m_seedSource;
    keyquill::PracticeText m_drawn;
    PracticeOpener m_openPractice;
};
