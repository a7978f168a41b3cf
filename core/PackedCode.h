// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A character's Morse code packed in a byte for the renderers' inner loops:
// a leading 1, then one bit an element, 1 for a dash. Seven elements at
// most, which every code of the tables keeps to.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

namespace keyquill::packed {

inline std::uint8_t Pack(std::string_view code) {
    unsigned v = 1;
    for (char ch : code) v = (v << 1) | (ch == '-' ? 1u : 0u);
    return static_cast<std::uint8_t>(v);
}

inline int CodeLength(std::uint8_t packed) { return std::bit_width(packed) - 1; }

// Whether element i (from 0) is a dash.
inline bool IsDash(std::uint8_t packed, int i) {
    return ((packed >> (CodeLength(packed) - 1 - i)) & 1u) != 0;
}

}  // namespace keyquill::packed
