// The main window, shown and active, with its controls found by name.
#pragma once

#include "ui/Main.h"
#include "ui/RadioGroup.h"
#include "ui/SpinEdit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include <memory>

struct MainFrmFixture
{
    MainFrmFixture()
    {
        frm->show();
        frm->activateWindow();
    }

    // False when the window did not come up or a control is missing.
    bool ready()
    {
        return QTest::qWaitForWindowActive(frm.get()) && RadioGroup1 && RadioGroup2
               && GroupCount && RadioGroup3 && Edit1 && CheckBox1 && Button1 && Button3
               && Button4 && BitBtn1 && BitBtn2 && CheckBox2 && Label1 && Bevel1 && StatusBar1;
    }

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

    static std::unique_ptr<TMainFrm> createWindow()
    {
        // What main() sets before it creates the window.
        QCoreApplication::setApplicationName(QStringLiteral("Keyquill"));
        return std::make_unique<TMainFrm>();
    }

    std::unique_ptr<TMainFrm> frm = createWindow();
    RadioGroup *RadioGroup1 = control<RadioGroup>("RadioGroup1");
    RadioGroup *RadioGroup2 = control<RadioGroup>("RadioGroup2");
    SpinEdit *GroupCount = control<SpinEdit>("GroupCount");
    RadioGroup *RadioGroup3 = control<RadioGroup>("RadioGroup3");
    QLineEdit *Edit1 = control<QLineEdit>("Edit1");
    QCheckBox *CheckBox1 = control<QCheckBox>("CheckBox1");
    QPushButton *Button1 = control<QPushButton>("Button1");
    QPushButton *Button3 = control<QPushButton>("Button3");
    QPushButton *Button4 = control<QPushButton>("Button4");
    QPushButton *BitBtn1 = control<QPushButton>("BitBtn1");
    QPushButton *BitBtn2 = control<QPushButton>("BitBtn2");
    QCheckBox *CheckBox2 = control<QCheckBox>("CheckBox2");
    QLabel *Label1 = control<QLabel>("Label1");
    QFrame *Bevel1 = control<QFrame>("Bevel1");
    QStatusBar *StatusBar1 = control<QStatusBar>("StatusBar1");
};
