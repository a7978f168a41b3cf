// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Radiogram.h"

#include <algorithm>

namespace keyquill {

// Only the header goes through WrittenIn; the groups are appended as stored, so they must already
// be in the alphabet's bytes. Number 3 with two groups gives "NR 3 GR 2 = ABCDE FGHIJ =" in
// English.
std::string Radiogram::Text(Alphabet alphabet) const {
    std::string text = WrittenIn(alphabet, "NR " + std::to_string(Number) + " GR " +
                                               std::to_string(Groups.size()) + " =");
    for (const std::string& group : Groups) text += " " + group;
    return text + " =";
}

MaterialText DrawRadiograms(int count, Alphabet alphabet, RadiogramKind kind, const SeedSource& seedSource,
                            int groupsEach) {
    MaterialText text;
    text.Material = Material::Radiogram;
    text.Alphabet = alphabet;
    text.Source = "random radiograms";
    // The same sets as the groups of the window's letters and digits.
    const std::string letters = *LookupSet(alphabet == Alphabet::Russian ? 20 : 10, "");
    // Codes 10, 20 and 11 are in LookupSet's table, so the unchecked dereferences always find a
    // value.
    const std::string digits = *LookupSet(11, "");
    // One generator serves the whole text, so each radiogram continues the draws of the one
    // before.
    RandomSource random(seedSource());
    // A zero or negative count leaves Items empty, while groupsEach is raised to at least 1.
    const int n = std::clamp(count, 0, kMaxGroups);
    const int size = std::clamp(groupsEach, 1, kMaxRadiogramGroups);
    for (int number = 1; number <= n; ++number) {
        Radiogram radiogram;
        radiogram.Number = number;
        // Alternating goes by the number's parity: 1 and 3 are letters, 2 and 4 digits.
        radiogram.Digits = kind == RadiogramKind::Digits || (kind == RadiogramKind::Alternating && number % 2 == 0);
        const std::string& set = radiogram.Digits ? digits : letters;
        for (int g = 0; g < size; ++g) {
            std::string group;
            for (int k = 0; k < kGroupSize; ++k)
                group += set[random.Draw(static_cast<std::uint32_t>(set.size()))];
            radiogram.Groups.push_back(std::move(group));
        }
        text.Items.push_back(radiogram.Text(alphabet));
    }
    return text;
}

}  // namespace keyquill
