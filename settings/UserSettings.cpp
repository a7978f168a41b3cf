// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/UserSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// On Windows the folders are the shell's, unless XDG_CONFIG_HOME or
// XDG_DATA_HOME names others, as cross-platform programs such as git also
// allow there: a second copy of the program, or a test, keeps its own.
// Elsewhere Qt reads them itself.
QString NamedFolder([[maybe_unused]] const char *variable)
{
#ifdef Q_OS_WIN
    const QString named = qEnvironmentVariable(variable);
    if (!named.isEmpty() && QDir::isAbsolutePath(named))
        return QDir::fromNativeSeparators(named);
#endif
    return {};
}

}  // namespace

QString UserSettingsPath()
{
    QString folder = NamedFolder("XDG_CONFIG_HOME");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return folder + QStringLiteral("/Keyquill/Keyquill.conf");
}

QString UserDataFolder()
{
    const QString keyquill = QStringLiteral("Keyquill");
    if (const QString named = NamedFolder("XDG_DATA_HOME"); !named.isEmpty())
        return named + QLatin1Char('/') + keyquill + QLatin1Char('/') + keyquill;
    // Named for the program as its settings are, also in a process that
    // calls itself something else; the names are put back at once.
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    if (organization != keyquill)
        QCoreApplication::setOrganizationName(keyquill);
    if (application != keyquill)
        QCoreApplication::setApplicationName(keyquill);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (organization != keyquill)
        QCoreApplication::setOrganizationName(organization);
    if (application != keyquill)
        QCoreApplication::setApplicationName(application);
    return folder;
}

std::unique_ptr<QSettings> OpenUserSettings(QString *problem, const QString &named)
{
    // Named outright rather than by organization and application: QSettings
    // would open the file as soon as it is made, before any look at it.
    const QString path = named.isEmpty() ? UserSettingsPath() : named;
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
