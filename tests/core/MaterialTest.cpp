// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "core/Cp1251.h"
#include "core/Generator.h"
#include "core/Material.h"
#include "core/MaterialDraw.h"
#include "core/Qso.h"
#include "core/Morse.h"
#include "tests/core/Choices.h"

using namespace keyquill;

namespace {

// Checks the kinds of practice material: their fixed names, the bytes a text is written as, the
// change from Latin to Cyrillic letters by Morse code, and the common draw function against each
// kind's own. Expected Cyrillic is written here as UTF-8 and turned into Windows-1251 by this
// helper, since the code under test works on single bytes. Draws are made repeatable by passing a
// seed function that returns a constant.
std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8).value(); }

}  // namespace

// Scripts and the history name the kinds by these words.
TEST(Material, NamesAreFixedAndReadBack) {
    const std::pair<Material, std::string_view> names[] = {
        {Material::Groups, "groups"}, {Material::Calls, "calls"},         {Material::Words, "words"},
        {Material::Qso, "qso"},       {Material::Radiogram, "radiogram"},
    };
    // A kind added to kMaterials without a row here fails at this count.
    ASSERT_EQ(std::size(names), kMaterials.size());
    for (const auto& [material, name] : names) {
        EXPECT_EQ(MaterialName(material), name);
        EXPECT_EQ(MaterialNamed(name), material);
    }
    // Reading back is exact: case matters, and a part of a name or an empty one gives no kind.
    EXPECT_EQ(MaterialNamed("Groups"), std::nullopt);
    EXPECT_EQ(MaterialNamed("call"), std::nullopt);
    EXPECT_EQ(MaterialNamed(""), std::nullopt);
}

TEST(Material, ItemsOfAnyLengthKeepThePracticeFileLayout) {
    MaterialText text;
    // Items may hold spaces. In the file they are simply joined by spaces, while KeyWords splits
    // them, so these three items give six words.
    text.Items = {"DL1ABC/P", "A", "CQ DE UA3XYZ K"};
    EXPECT_EQ(text.FileBytes(), "DL1ABC/P A CQ DE UA3XYZ K .SOFT BY QQ0QQ TU");
    EXPECT_EQ(text.WithPrefix(true).FileBytes(), " VVV   VVV  DL1ABC/P A CQ DE UA3XYZ K .SOFT BY QQ0QQ TU");
    EXPECT_EQ(text.KeyWords(), (std::vector<std::string>{"DL1ABC/P", "A", "CQ", "DE", "UA3XYZ", "K"}));
    EXPECT_EQ(MaterialText{}.FileBytes(), ".SOFT BY QQ0QQ TU");

    // Groups as items: the very bytes the practice text writes.
    PracticeText groups = DrawPracticeText(20, Choose(1, 2, false, -1), [] { return 77u; });
    // Set before the conversion, so the equal bytes below also show that FromPracticeText carries
    // the prefix over.
    groups.Prefix = true;
    const MaterialText same = FromPracticeText(groups);
    EXPECT_EQ(same.FileBytes(), groups.FileBytes());
    EXPECT_EQ(same.KeyWords(), groups.Groups);
    EXPECT_EQ(same.Alphabet, Alphabet::Russian);
}

TEST(Material, CyrillicByCodeSoundsTheSame) {
    for (char latin = 'A'; latin <= 'Z'; ++latin) {
        const std::string cyrillic = CyrillicByCode(std::string(1, latin));
        ASSERT_EQ(cyrillic.size(), 1u);
        // Where char is signed, a Cyrillic byte such as 0xD9 would be -39 and fail the comparison
        // with 0xC0.
        const auto byte = static_cast<unsigned char>(cyrillic[0]);
        EXPECT_GE(byte, 0xC0) << latin;
        EXPECT_NE(byte, 0xDA) << latin;  // Ъ is not in the Russian set
        EXPECT_EQ(MorseCode(byte), MorseCode(static_cast<unsigned char>(latin))) << latin;
    }
    // Letters are paired by code, not by sound or look: Q becomes Щ, X becomes Ь and Y becomes Ы.
    // Digits, spaces and signs stay as they are, and so does text already in Cyrillic.
    EXPECT_EQ(CyrillicByCode("QTH RST 5NN CQ DE UA3XYZ/P ?="), Cp("ЩТХ РСТ 5НН ЦЩ ДЕ УА3ЬЫЗ/П ?="));
    EXPECT_EQ(CyrillicByCode(Cp("ДОБРЫЙ ДЕНЬ")), Cp("ДОБРЫЙ ДЕНЬ"));
    EXPECT_EQ(WrittenIn(Alphabet::English, "QTH"), "QTH");
    EXPECT_EQ(WrittenIn(Alphabet::Russian, "QTH"), Cp("ЩТХ"));
}

// The command line and the practice dialog draw through DrawMaterial: a seed
// gives what each kind's own draw gives, so seeded texts stay as they were.
TEST(Material, DrawMaterialIsEachKindsOwnDraw) {
    // Returns the same value at each call, so the draws for the expected texts cannot shift the
    // ones compared with them.
    const SeedSource seed = [] { return 12345u; };
    MaterialRequest request;
    request.Items = 7;
    request.Choice.Alphabet = Alphabet::Russian;
    request.Words.MinLength = 3;
    request.Words.MaxLength = 4;
    request.Radiogram = RadiogramKind::Digits;
    // Built from the same request fields that DrawMaterial reads later, so an option it failed to
    // pass on, such as the word lengths 3 to 4, can show as different items. Only the kind changes
    // inside the loop.
    const std::pair<Material, MaterialText> expected[] = {
        {Material::Groups, FromPracticeText(DrawPracticeText(7, request.Choice, seed))},
        {Material::Calls, DrawCalls(7, Alphabet::Russian, nullptr, seed)},
        {Material::Words, DrawWords(7, Alphabet::Russian, request.Words, seed)},
        {Material::Qso, DrawQsos(7, Alphabet::Russian, seed)},
        {Material::Radiogram, DrawRadiograms(7, Alphabet::Russian, RadiogramKind::Digits, seed)},
    };
    for (const auto& [material, text] : expected) {
        request.Material = material;
        const MaterialText drawn = DrawMaterial(request, seed);
        EXPECT_EQ(drawn.Material, material);
        EXPECT_EQ(drawn.Items, text.Items) << MaterialName(material);
        // Without this, two empty draws would count as equal.
        EXPECT_FALSE(drawn.Items.empty()) << MaterialName(material);
    }
}
