// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1251 is the program's single-byte text: every set, the custom
// text and the file contents. These helpers are the only bridge to UTF-8,
// used where text meets a terminal or a widget toolkit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keyquill {

// Each byte becomes its UTF-8 form; the one unassigned byte (0x98) becomes
// U+FFFD so that nothing is silently dropped.
std::string Cp1251ToUtf8(std::string_view cp1251);

// Converts one Unicode code point; nothing when Windows-1251 has no byte for it.
std::optional<unsigned char> CodePointToCp1251(char32_t cp);

// Converts a whole UTF-8 text; nothing when it is malformed or holds a
// character that Windows-1251 cannot represent.
std::optional<std::string> Utf8ToCp1251(std::string_view utf8);

// UTF-8 to code points and back; nothing when the UTF-8 is malformed.
std::optional<std::u32string> DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u32string_view codePoints);

// Upper case by the code page's own rule as the program uses it: Latin a-z
// and Cyrillic а-я become capitals, every other byte stays as it is.
std::string UpperCaseAnsi(std::string_view cp1251);

}  // namespace keyquill
