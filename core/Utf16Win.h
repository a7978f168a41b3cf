// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 and the UTF-16 that Windows speaks, in one place for the program,
// its modules and its tests. Windows only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keyquill {

// Nothing when the bytes are not UTF-8 (or too many for Windows to count).
std::optional<std::wstring> WideFromUtf8(std::string_view utf8);

// Nothing for a lone surrogate, which no UTF-8 can hold.
std::optional<std::string> Utf8FromWide(std::wstring_view wide);

}  // namespace keyquill
