// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/TypedText.h"

#include "core/Cp1251.h"

#include <QList>

namespace typed {

std::string ToCodePage(const QString &text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    // By code point: a character outside the first plane is one wrong
    // character, not two; a lone surrogate is one too.
    const QList<uint> codePoints = text.toUcs4();
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        const char32_t cp = codePoints[i];
        // A byte order mark pasted in front is no character of the copy.
        if (i == 0 && cp == 0xFEFF)
            continue;
        const std::optional<unsigned char> byte = keyquill::CodePointToCp1251(cp);
        // 0x98 itself is no character: it can only stand for one lacking.
        out += byte && *byte != static_cast<unsigned char>(kLacking) ? static_cast<char>(*byte) : kLacking;
    }
    return out;
}

bool HasLacking(const QString &text)
{
    return ToCodePage(text).find(kLacking) != std::string::npos;
}

}  // namespace typed
