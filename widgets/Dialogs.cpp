// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/Dialogs.h"

#include "core/IoError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSize>
#include <QWidget>

// Builds modal message boxes for questions and errors, and fits window sizes to the screen. Both
// questions work alike: exec() blocks until the box is answered, then the clicked button is
// compared with the one that agrees, so every other way out counts as a refusal. They differ in
// what Enter does, since replacing defaults to agreement and removal to keeping.
bool confirmReplace(QWidget *parent, const QString &fileName)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    QObject::tr("Файл %1 уже существует!\nЗаменить?")
                        .arg(QFileInfo(fileName).fileName()),
                    QMessageBox::NoButton, parent);
    // A file name is the user's text, never markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton *yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    // Escape or closing the box counts as Cancel; the caller can't tell that from No, as both
    // return false.
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == yes;
}

void showError(QWidget *parent, const std::exception &error)
{
    const QString message = QString::fromStdString(keyquill::ErrorBoxText(error.what()));
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                    QMessageBox::Ok, parent);
    // The message may quote a file name or a value from a file.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QSize FittedToScreen(const QWidget *window, const QSize &size)
{
    QSize fitted = size;
    // A window without a screen skips this limit and keeps the requested size.
    if (const QScreen *screen = window->screen())
        fitted = fitted.boundedTo(screen->availableGeometry().size());
    // Applied last, so the layout's minimum wins over the screen: 1000x700 on a free area of
    // 800x600 with a minimum of 900x500 gives 900x600.
    return fitted.expandedTo(window->minimumSizeHint());
}

bool confirmRemoval(QWidget *parent, const QString &title, const QString &question)
{
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton *remove = box.addButton(QCoreApplication::translate("Dialogs", "Удалить"), QMessageBox::DestructiveRole);
    QPushButton *keep = box.addButton(QCoreApplication::translate("Dialogs", "Не удалять"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == remove;
}
