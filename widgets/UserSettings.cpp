// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/UserSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString UserSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Keyquill/Keyquill.conf");
}

std::unique_ptr<QSettings> OpenUserSettings(QString *problem)
{
    // Named outright rather than by organization and application: QSettings
    // would open the file as soon as it is made, before any look at it.
    const QString path = UserSettingsPath();
    const QFileInfo info(path);
    if ((info.exists() || info.isSymLink()) && !info.isFile()) {
        if (problem) {
            *problem = QCoreApplication::translate(
                           "ListenDialog", "Настройки не читаются и не сохраняются: %1 — не обычный файл.")
                           .arg(QDir::toNativeSeparators(path));
        }
        return nullptr;
    }
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}
