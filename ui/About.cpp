// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/About.h"

#include "ui/Pictures.h"
#include "ui/Place.h"

#include "keyquill/Version.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

// Builds a fixed-size dialog in one pass: a sunken panel holds the icon and texts, and the OK
// button sits below it on the dialog itself. Every widget has a Qt parent, which deletes it, so no
// destructor is needed.
TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(tr("О программе"));
    setFixedSize(298, 213);
    // Set before the labels exist: they inherit it, and adjustSize() below measures their text
    // with it.
    setFont(DesignFont());

    Panel1 = place(new QFrame(this), "Panel1", 8, 8, 281, 161);
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    ProgramIcon = place(new QLabel(Panel1), "ProgramIcon", 8, 8, 65, 57);
    // The leading :: is needed because the member ProgramIcon hides the function of the same name.
    ProgramIcon->setPixmap(::ProgramIcon());
    ProgramIcon->setScaledContents(true);

    ProductName = place(new QLabel(tr("Программа Tikolo"), Panel1), "ProductName", 88, 16, 108, 13);
    Version = place(new QLabel(tr("Version %1").arg(QStringLiteral(KEYQUILL_VERSION)), Panel1),
                    "Version", 88, 40, 62, 13);
    Author = place(new QLabel(tr("Автор: QQ0QQ"), Panel1), "Author", 8, 80, 205, 13);
    // Labels sized for the old font would cut a wider one short.
    for (QLabel *label : {ProductName, Version, Author})
        label->adjustSize();

    // Left out of adjustSize(): this text wraps inside its fixed box instead of growing sideways.
    Comments = place(new QLabel(tr("Comments: Програма для генерации тренировочных CW текстов"),
                                Panel1),
                     "Comments", 2, 116, 277, 43);
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignCenter);

    // Centred by its numbers: 111 + 75 = 186, leaving 112 of the 298 on the right.
    OKButton = place(new QPushButton(tr("OK"), this), "OKButton", 111, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}
