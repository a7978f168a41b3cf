// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Option values written as the window's item indexes, to keep tables short.
#pragma once

#include <string>

#include "core/Res.h"

inline keyquill::SetChoice Choose(int alphabet, int charSet, bool lessonMode, int lesson,
                                  std::string custom = "") {
    return {static_cast<keyquill::Alphabet>(alphabet), static_cast<keyquill::CharSet>(charSet),
            lessonMode, lesson, std::move(custom)};
}
