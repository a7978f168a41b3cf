// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// What a practice text is made of. Learners start on random groups and go
// on to what operators really copy: callsigns, words, whole contacts and
// radiograms. Every kind is written to the same one-line Windows-1251
// practice file and scored the same way, word by word.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/PracticeText.h"
#include "core/Res.h"

namespace keyquill {

// The values are the kinds' places in a window's list of them.
enum class Material : int { Groups = 0, Calls = 1, Words = 2, Qso = 3, Radiogram = 4 };

inline constexpr std::array<Material, 5> kMaterials = {Material::Groups, Material::Calls, Material::Words,
                                                       Material::Qso, Material::Radiogram};

// The name the command line takes and a history stores: "groups", "calls",
// "words", "qso", "radiogram". Scripts use these names: they never change.
std::string_view MaterialName(Material material);
std::optional<Material> MaterialNamed(std::string_view name);

// A drawn text of any kind. Where PracticeText has groups of five, this has
// items: a group, a call, a word, or a whole contact or radiogram whose words
// are separated by single spaces. Windows-1251 throughout.
struct MaterialText {
    keyquill::Material Material = Material::Groups;
    keyquill::Alphabet Alphabet = Alphabet::English;
    std::vector<std::string> Items;
    bool Prefix = false;
    // Where the items came from, in English, for a window or a message to
    // show: "MASTER.SCP (/usr/share/hamradio-files/MASTER.SCP)", "the
    // built-in callsign generator", "SCOWL word list".
    std::string Source;

    // The practice file: the optional prefix, each item followed by a
    // space, then the sign-off, as PracticeText writes it.
    std::string FileBytes() const { return PracticeFileBytes(Items, Prefix); }

    // The words a copy is scored against, in order: the items split at
    // their spaces.
    std::vector<std::string> KeyWords() const;

    MaterialText WithPrefix(bool prefix) const;
};

// Random groups as items, with the same bytes in the file.
MaterialText FromPracticeText(const PracticeText& text);

// A Latin text written with the Cyrillic letters that have the same Morse
// codes (Q as Щ, C as Ц, W as В, V as Ж, X as Ь, Y as Ы), as Russian
// operators write what they hear; digits, signs and Cyrillic letters stay.
// The result sounds exactly like the text given.
std::string CyrillicByCode(std::string_view text);

// The text as the alphabet writes it: as given for English, CyrillicByCode
// for Russian.
std::string WrittenIn(Alphabet alphabet, std::string_view latin);

}  // namespace keyquill
