// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Radiograms as the receiving tests of Russian radiosport send them: numbered
// messages of five-character groups, each all letters or all digits.
//
// The form: "NR 1 GR 50 = ", the groups, " =". NR is the radiogram's number
// in the text, from 1; GR the count of its groups; the equals sign (the
// break, -...-) sets the groups apart from the header and ends the
// radiogram, so that a header's digits never run into a digit group. The
// Russian form writes НР and ГР, the same codes. In a text of several,
// letter and digit radiograms take turns, letters first, unless the text
// asks for one kind only.
#pragma once

#include <string>
#include <vector>

#include "core/Generator.h"
#include "core/Material.h"
#include "core/Res.h"

namespace keyquill {

enum class RadiogramKind { Letters, Digits, Alternating };

// Fifty groups a radiogram, the length of the tests' radiograms.
inline constexpr int kRadiogramGroups = 50;
inline constexpr int kMaxRadiogramGroups = 255;

struct Radiogram {
    int Number = 1;
    bool Digits = false;
    std::vector<std::string> Groups;  // five characters each, Windows-1251

    // The header, the groups and the closing break, single spaces between.
    std::string Text(Alphabet alphabet) const;
};

// count radiograms (clamped to 0..255) of groupsEach groups (clamped to
// 1..255): letters of the alphabet's set (A-Z, or the 31 Russian capitals),
// or digits, each character with equal chance. Seeded once from seedSource.
MaterialText DrawRadiograms(int count, Alphabet alphabet, RadiogramKind kind,
                            const SeedSource& seedSource = UtcMillisecondsOfDay,
                            int groupsEach = kRadiogramGroups);

}  // namespace keyquill
