// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where the interface turns Windows-1251, the core's text,
// into Qt's strings and back.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

// Windows-1251 bytes as a QString.
QString FromAnsi(std::string_view cp1251);
// One Windows-1251 character as a QString; an empty string for byte 0.
QString FromAnsi(char cp1251);
// The Windows-1251 bytes of text, or nothing when it holds a character the
// code page lacks.
std::optional<std::string> ToAnsi(const QString &text);

// A file name as the core's file calls take it: the local encoding of the
// file system on Linux, UTF-8 on Windows, where the core opens files
// through the wide calls. (Qt's encodeName gives the ANSI code page there,
// which cannot hold a Cyrillic name on a Western system.)
std::string CorePath(const QString &fileName);
