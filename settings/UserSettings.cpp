// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/UserSettings.h"

#include "core/Course.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSize>
#include <QStandardPaths>

#include <algorithm>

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

QString CurrentLearnerCourse()
{
    const std::unique_ptr<QSettings> settings = OpenUserSettings();
    if (!settings)
        return {};
    bool ok = false;
    const qlonglong learner = settings->value(QStringLiteral("Course/Learner"), 1).toLongLong(&ok);
    const QString course =
        settings->value(QStringLiteral("Learner%1/Course").arg(ok ? learner : 1)).toString();
    return keyquill::FindCourse(course.toStdString()) ? course : QString();
}

namespace {

QString said(const char *text)
{
    return QCoreApplication::translate("ListenDialog", text);
}

}  // namespace

QString CheckedSettings::Shown(const QVariant &value)
{
    QString text;
    if (value.typeId() == QMetaType::QStringList)
        text = value.toStringList().join(QStringLiteral(", "));
    else if (value.typeId() == QMetaType::QSize)
        text = QStringLiteral("@Size(%1 %2)").arg(value.toSize().width()).arg(value.toSize().height());
    else
        text = value.toString();
    // One line, and short enough for a message: a pasted page or a line
    // break would take the dialog's whole height.
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QChar(0xFFFD);
    }
    constexpr qsizetype kShownLength = 60;
    if (text.size() > kShownLength)
        text = text.left(kShownLength) + QChar(0x2026);
    return text;
}

void CheckedSettings::Report(const QString &key, const QVariant &value, const QString &explanation)
{
    const QString shown = Shown(value);
    if (m_said.contains(key + QLatin1Char('=') + shown))
        return;
    m_said.insert(key + QLatin1Char('=') + shown);
    m_problems << said("Настройка %1 = «%2»: %3.").arg(key, shown, explanation);
}

int CheckedSettings::Int(const QSettings *file, const QString &key, int fallback, int minimum, int maximum)
{
    int taken = fallback;
    if (file && file->contains(key)) {
        const QVariant value = file->value(key);
        bool ok = false;
        const qlonglong number = value.toString().trimmed().toLongLong(&ok);
        if (!ok) {
            Report(key, value, said("не число; пока взято %1").arg(fallback));
        } else if (number < minimum || number > maximum) {
            taken = static_cast<int>(std::clamp<qlonglong>(number, minimum, maximum));
            Report(key, value, said("вне пределов %1–%2; пока взято %3").arg(minimum).arg(maximum).arg(taken));
        } else {
            taken = static_cast<int>(number);
        }
    }
    Took(key, taken);
    return taken;
}

bool CheckedSettings::Bool(const QSettings *file, const QString &key, bool fallback)
{
    bool taken = fallback;
    if (file && file->contains(key)) {
        const QVariant value = file->value(key);
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) {
            taken = true;
        } else if (text == QLatin1String("false") || text == QLatin1String("0")) {
            taken = false;
        } else {
            Report(key, value,
                   said("не true и не false; пока взято %1")
                       .arg(fallback ? QStringLiteral("true") : QStringLiteral("false")));
        }
    }
    Took(key, taken);
    return taken;
}

QString CheckedSettings::Choice(const QSettings *file, const QString &key, const QStringList &choices,
                                const QString &fallback, const QString &fallbackShown)
{
    QString taken = fallback;
    if (file && file->contains(key)) {
        const QVariant value = file->value(key);
        if (value.typeId() == QMetaType::QString && choices.contains(value.toString()))
            taken = value.toString();
        else
            Report(key, value, said("такого значения нет; пока взято: %1").arg(fallbackShown));
    }
    Took(key, taken);
    return taken;
}

void CheckedSettings::Write(QSettings *file, const QString &key, const QVariant &value)
{
    if (!file)
        return;
    const auto taken = m_taken.constFind(key);
    if (taken != m_taken.constEnd() && *taken == value)
        return;
    file->setValue(key, value);
    m_taken.insert(key, value);
}

QString CheckedSettings::TakeProblems()
{
    const QString problems = m_problems.join(QLatin1Char('\n'));
    m_problems.clear();
    return problems;
}

QString CheckedSettings::KeptNote()
{
    return said("В файле настроек эти значения остаются, пока вы не измените настройку.");
}
