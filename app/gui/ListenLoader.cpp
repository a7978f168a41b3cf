// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/ListenLoader.h"

#include "practice/api/ListenApi.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

// Resolved once; the module is never unloaded, since its dialogs and their
// code must outlive any one call.
ListenDialogFactory gFactory = nullptr;

// Walks the folders in order and throws at the first module file that exists but cannot be used.
// gFactory is set only on full success, so a failed call leaves it null and the next call searches
// again.
ListenDialogFactory loadFactory()
{
    if (gFactory)
        return gFactory;
    const QString fileName = QStringLiteral(KEYQUILL_LISTEN_MODULE_FILE);
    const QStringList folders = ListenModuleFolders();
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        // Only a missing file moves the search on: a broken module in the program folder is
        // reported, even if the second folder holds a good one.
        if (!QFileInfo::exists(path))
            continue;
        // QLibrary's destructor does not unload the library, so the factory's address stays valid
        // after this local object is gone.
        QLibrary library(path);
        if (!library.load()) {
            throw ListenModuleError(
                QCoreApplication::translate("ListenLoader", "Прослушивание недоступно: %1")
                    .arg(library.errorString())
                    .toStdString());
        }
        auto factory = reinterpret_cast<ListenDialogFactory>(
            library.resolve(KEYQUILL_LISTEN_FACTORY_SYMBOL));
        if (!factory) {
            throw ListenModuleError(
                QCoreApplication::translate("ListenLoader",
                                            "Прослушивание недоступно: %1 — модуль другой версии Keyquill")
                    .arg(path)
                    .toStdString());
        }
        gFactory = factory;
        return gFactory;
    }
    throw ListenModuleError(QCoreApplication::translate(
                                "ListenLoader", "Прослушивание недоступно: модуль %1 не найден в %2")
                                .arg(fileName, folders.join(QStringLiteral(", ")))
                                .toStdString());
}

}  // namespace

QStringList ListenModuleFolders()
{
    QStringList folders;
    // Comparing cleaned paths keeps a folder from being searched twice: with "." as the installed
    // folder, "/opt/app/." becomes "/opt/app", which is already listed.
    const auto add = [&](const QString &folder) {
        const QString clean = QDir::cleanPath(folder);
        if (!clean.isEmpty() && !folders.contains(clean))
            folders << clean;
    };
    // Qt knows this path only once the application object exists.
    const QString programFolder = QCoreApplication::applicationDirPath();
    add(programFolder);
    add(programFolder + QLatin1Char('/') + QStringLiteral(KEYQUILL_LISTEN_MODULE_INSTALLED_DIR));
    return folders;
}

bool ListenModuleLoaded()
{
    return gFactory != nullptr;
}

std::unique_ptr<QDialog> CreateListenDialog(QWidget *parent, const keyquill::PracticeText &text,
                                            PracticeHost *host)
{
    // A QObject parent deletes its children, so a dialog with a parent must be destroyed or
    // released from this pointer before that parent goes.
    return std::unique_ptr<QDialog>(loadFactory()(parent, text, host));
}
