// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window, shown and active, with its controls found by name, and
// a test case that gives every test function a fresh one.
#pragma once

#include "ui/Application.h"
#include "ui/Main.h"
#include "ui/RadioGroup.h"
#include "ui/SpinEdit.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include <cstdint>
#include <memory>

struct MainFrmFixture
{
    // Every text the window draws starts from seed 0, so that its bytes
    // are known: two groups of English letters are "WEGRH DJKBL ".
    static std::uint32_t pinnedSeed() { return 0; }

    // Sets up the application as main() does, then builds and shows the window.
    void open()
    {
        PrepareApplication();
        frm = std::make_unique<TMainFrm>(nullptr, pinnedSeed);
        frm->show();
        frm->activateWindow();
        RadioGroup1 = control<RadioGroup>("RadioGroup1");
        RadioGroup2 = control<RadioGroup>("RadioGroup2");
        GroupCount = control<SpinEdit>("GroupCount");
        RadioGroup3 = control<RadioGroup>("RadioGroup3");
        Edit1 = control<QLineEdit>("Edit1");
        CheckBox1 = control<QCheckBox>("CheckBox1");
        Button1 = control<QPushButton>("Button1");
        Button3 = control<QPushButton>("Button3");
        Button2 = control<QPushButton>("Button2");
        Button4 = control<QPushButton>("Button4");
        BitBtn1 = control<QPushButton>("BitBtn1");
        BitBtn2 = control<QPushButton>("BitBtn2");
        CheckBox2 = control<QCheckBox>("CheckBox2");
        Label1 = control<QLabel>("Label1");
        Bevel1 = control<QFrame>("Bevel1");
        StatusBar1 = control<QStatusBar>("StatusBar1");
    }

    // False when the window did not come up or a control is missing.
    bool ready()
    {
        return frm && QTest::qWaitForWindowActive(frm.get()) && RadioGroup1 && RadioGroup2
               && GroupCount && RadioGroup3 && Edit1 && CheckBox1 && Button1 && Button3
               && Button2 && Button4 && BitBtn1 && BitBtn2 && CheckBox2 && Label1 && Bevel1 && StatusBar1;
    }

    void close() { frm.reset(); }

    template <typename T>
    T *control(const char *name) const
    {
        return frm->findChild<T *>(QLatin1String(name));
    }

    // Clicks where the button's caption is, as a user would.
    static void click(QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    std::unique_ptr<TMainFrm> frm;
    RadioGroup *RadioGroup1 = nullptr;
    RadioGroup *RadioGroup2 = nullptr;
    SpinEdit *GroupCount = nullptr;
    RadioGroup *RadioGroup3 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QLabel *Label1 = nullptr;
    QFrame *Bevel1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
};

// Each test function (and each row of its data) gets a fresh window in f,
// closed again after it.
class MainFrmTestCase : public QObject
{
    Q_OBJECT

protected:
    MainFrmFixture f;

private slots:
    void init()
    {
        f.open();
        QVERIFY2(f.ready(), "the window comes up, active, with every control");
    }

    void cleanup() { f.close(); }
};
