// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Material.h"

#include "core/Morse.h"

namespace keyquill {

std::string_view MaterialName(Material material) {
    switch (material) {
    case Material::Groups: return "groups";
    case Material::Calls: return "calls";
    case Material::Words: return "words";
    case Material::Qso: return "qso";
    case Material::Radiogram: return "radiogram";
    }
    return "groups";
}

std::optional<Material> MaterialNamed(std::string_view name) {
    for (Material material : kMaterials)
        if (MaterialName(material) == name) return material;
    return std::nullopt;
}

std::vector<std::string> MaterialText::KeyWords() const {
    std::vector<std::string> words;
    for (const std::string& item : Items)
        for (std::string_view word : TextWords(item)) words.emplace_back(word);
    return words;
}

MaterialText MaterialText::WithPrefix(bool prefix) const {
    MaterialText copy = *this;
    copy.Prefix = prefix;
    return copy;
}

MaterialText FromPracticeText(const PracticeText& text) {
    MaterialText out;
    out.Material = Material::Groups;
    out.Alphabet = text.Choice.Alphabet;
    out.Items = text.Groups;
    out.Prefix = text.Prefix;
    out.Source = "random groups";
    return out;
}

namespace {

// Latin capital -> the Cyrillic capital with its code, found through the
// code table itself so that the two can never disagree. Ъ shares Ь's code in
// some tables but is not in the practice texts' Russian set.
std::array<unsigned char, 256> BuildCyrillicByCode() {
    std::array<unsigned char, 256> table{};
    for (unsigned char latin = 'A'; latin <= 'Z'; ++latin) {
        for (unsigned b = 0xC0; b <= 0xDF; ++b) {
            const auto cyrillic = static_cast<unsigned char>(b);
            if (cyrillic == 0xDA) continue;
            if (MorseCode(cyrillic) == MorseCode(latin)) {
                table[latin] = cyrillic;
                break;
            }
        }
    }
    return table;
}

}  // namespace

std::string CyrillicByCode(std::string_view text) {
    static const std::array<unsigned char, 256> table = BuildCyrillicByCode();
    std::string out(text);
    for (char& c : out) {
        const unsigned char mapped = table[static_cast<unsigned char>(c)];
        if (mapped != 0) c = static_cast<char>(mapped);
    }
    return out;
}

std::string WrittenIn(Alphabet alphabet, std::string_view latin) {
    return alphabet == Alphabet::Russian ? CyrillicByCode(latin) : std::string(latin);
}

}  // namespace keyquill
