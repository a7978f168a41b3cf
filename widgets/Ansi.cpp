// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/Ansi.h"

#include "core/Cp1251.h"

#include <QFile>

QString FromAnsi(std::string_view cp1251)
{
    // The core's converter yields UTF-8, which is what fromStdString() expects.
    return QString::fromStdString(keyquill::Cp1251ToUtf8(cp1251));
}

QString FromAnsi(char cp1251)
{
    // The explicit length of 1 matters: a lone char has no terminator after it.
    return cp1251 == 0 ? QString() : FromAnsi(std::string_view(&cp1251, 1));
}

std::optional<std::string> ToAnsi(const QString &text)
{
    return keyquill::Utf8ToCp1251(text.toStdString());
}

std::string CorePath(const QString &fileName)
{
#ifdef Q_OS_WIN
    return fileName.toUtf8().toStdString();
#else
    // encodeName() returns the bytes that Qt itself would use to open the file.
    return QFile::encodeName(fileName).toStdString();
#endif
}
