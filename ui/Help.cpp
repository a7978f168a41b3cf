// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Help.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>

static QString helpPage(const QString &file)
{
    return QStringLiteral(":/help/%1.html").arg(QFileInfo(file).completeBaseName());
}

bool WinHelp(QWidget *window, const QString &file, unsigned command, quintptr data)
{
    // One page per help file, so the context number selects nothing more.
    Q_UNUSED(data);
    if (command != HELP_CONTEXT)
        return false;

    const QString page = helpPage(file);
    if (!QFile::exists(page)) {
        QMessageBox::warning(window, QObject::tr("Справка"),
                             QObject::tr("Не удаётся найти файл справки %1.").arg(file));
        return false;
    }

    auto *viewer = window->findChild<QTextBrowser *>(QStringLiteral("HelpWindow"),
                                                    Qt::FindDirectChildrenOnly);
    if (!viewer) {
        viewer = new QTextBrowser(window);
        viewer->setObjectName(QStringLiteral("HelpWindow"));
        viewer->setWindowFlag(Qt::Window);
        viewer->setWindowTitle(QObject::tr("Справка: %1").arg(file));
        // The application's font is the window's small design font; pages
        // of running text read better in the desktop's own.
        viewer->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        viewer->setOpenExternalLinks(true);
        viewer->setAccessibleName(QObject::tr("Справка"));
        viewer->resize(520, 460);
        // A window of its own closes by Escape like every dialog.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), viewer);
        escape->setContext(Qt::WindowShortcut);
        QObject::connect(escape, &QShortcut::activated, viewer, &QWidget::close);
    }
    viewer->setSource(QUrl(QStringLiteral("qrc") + page));
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return true;
}
