// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the learner typed, as every activity takes it: in Windows-1251, the
// core's text. A character the code page lacks cannot be anything that was
// sent, so it is a wrong character, kept in its place as the one byte the
// code page leaves unassigned (shown back as «�»): never dropped, which
// would make a wrong copy look shorter or right, and never refused, which
// would lose the learner's answer.
#pragma once

#include <QString>

#include <string>

namespace typed {

inline constexpr char kLacking = '\x98';

std::string ToCodePage(const QString &text);
// Whether text holds a character the code page lacks.
bool HasLacking(const QString &text);

}  // namespace typed
