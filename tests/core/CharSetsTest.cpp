// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "core/Cp1251.h"
#include "core/Res.h"
#include "tests/core/Choices.h"

using namespace keyquill;

namespace {

// Follows a character set from the option values to its bytes: Choose packs the options,
// GetSetCode turns them into a code or none, and LookupSet turns the code into a CP1251 string.
// Further tests cover which characters a custom set may hold and the CP1251 conversions that the
// other tests lean on. Cp converts UTF-8 literals so that results compare byte by byte, and throws
// if a literal has no CP1251 form.
std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8).value(); }

// One row of option values with the code they must give; lesson -1 means nothing is selected, and
// an empty code means no set.
struct CodeCase {
    int alphabet, charSet;
    bool lessonMode;
    int lesson;
    std::optional<int> code;
};

}  // namespace

TEST(SetSelection, OptionValuesGiveOneCode) {
    // Outside lesson mode the code is 10 or 20 by alphabet plus the set index, except that digits
    // are 11 for both alphabets. In lesson mode it is 30 or 40 plus the lesson, so alphabet 1 with
    // lesson 3 gives 43.
    const CodeCase cases[] = {
        {0, 0, false, -1, 10}, {0, 1, false, -1, 11}, {0, 2, false, -1, 12},
        {1, 0, false, -1, 20}, {1, 1, false, -1, 11}, {1, 2, false, -1, 22},
        // The lesson list is ignored outside lesson mode.
        {0, 0, false, 3, 10},  {1, 2, false, 7, 22},
        {0, 0, true, 0, 30},   {0, 0, true, 3, 33},   {0, 2, true, 6, 36},  {0, 1, true, 7, 37},
        {1, 0, true, 0, 40},   {1, 0, true, 3, 43},   {1, 1, true, 6, 46},  {1, 2, true, 7, 47},
        // Lesson mode with nothing selected names no set.
        {0, 0, true, -1, std::nullopt}, {1, 2, true, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        const SetChoice choice = Choose(c.alphabet, c.charSet, c.lessonMode, c.lesson);
        EXPECT_EQ(GetSetCode(choice), c.code)
            << "alphabet " << c.alphabet << " set " << c.charSet << " lessonMode " << c.lessonMode
            << " lesson " << c.lesson;
    }
}

TEST(SetSelection, CharSetIsIgnoredInLessonMode) {
    for (int alphabet : {0, 1}) {
        // The range takes in -1, where each character set must give no code.
        for (int lesson = -1; lesson <= 7; ++lesson) {
            const auto first = GetSetCode(Choose(alphabet, 0, true, lesson));
            for (int charSet : {1, 2}) EXPECT_EQ(GetSetCode(Choose(alphabet, charSet, true, lesson)), first);
        }
    }
}

TEST(SetLookup, EveryCodeOfTheTable) {
    const std::pair<int, std::string> table[] = {
        {10, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {11, "0123456789"},
        {12, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {20, "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЬЭЮЯ"},
        {22, "0123456789АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЬЭЮЯ"},
        {30, "EISH5"}, {31, "TMO0"}, {32, "AUV4"}, {33, "NDB6"}, {34, "KXRP"}, {35, "FLYQC"}, {36, "WJ1GZ"},
        {40, "ЕИСХ5"}, {41, "ТМО0"}, {42, "АУЖ4"}, {43, "НДБ6"}, {44, "КЬРП"}, {45, "ФЛЫЩЦ"}, {46, "ВЙ1ГЗ"},
    };
    for (const auto& [code, utf8] : table) {
        const auto set = LookupSet(code, "ignored");
        ASSERT_TRUE(set) << code;
        EXPECT_EQ(*set, Cp(utf8)) << code;
    }
    // 21 is absent because both alphabets share 11 for digits. 37 and 47 are left out of this list
    // since they name the custom sets.
    for (int code : {0, 9, 13, 19, 21, 23, 29, 38, 39, 48, 99}) EXPECT_FALSE(LookupSet(code, "X")) << code;
}

TEST(SetLookup, CustomSetIsUpperCasedCustomText) {
    for (int code : {37, 47}) {
        EXPECT_EQ(LookupSet(code, Cp("абв1?")), Cp("АБВ1?"));
        EXPECT_EQ(LookupSet(code, Cp("wj/.z")), Cp("WJ/.Z"));
        EXPECT_EQ(LookupSet(code, ""), std::string());
    }
}

TEST(SetLookup, LessonLabelsMatchTheirSets) {
    // The group index is the last digit of the code: index 3 is NDB6 under 33 and its Russian
    // partner under 43.
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(LookupSet(30 + static_cast<int>(i), ""), std::string(LatGroups[i]));
        EXPECT_EQ(LookupSet(40 + static_cast<int>(i), ""), std::string(RusGroups[i]));
    }
    EXPECT_EQ(Cp1251ToUtf8(CustomSetLabel), "Другие");
}

TEST(SetLookup, FixedSetsNeverRepeatACharacter) {
    // A repeated character would be stored once in the std::set and make the sizes differ. Custom
    // sets are not checked, as their text comes from the caller.
    for (int code : {10, 11, 12, 20, 22, 30, 31, 32, 33, 34, 35, 36, 40, 41, 42, 43, 44, 45, 46}) {
        const std::string set = LookupSet(code, "").value();
        EXPECT_EQ(std::set<char>(set.begin(), set.end()).size(), set.size()) << code;
    }
}

TEST(SetLookup, RussianLettersAreTheAlphabetWithoutYoAndHardSign) {
    const std::string set = LookupSet(20, "").value();
    ASSERT_EQ(set.size(), 31u);
    // In CP1251 the capitals А to Я run from 0xC0 to 0xDF in alphabetical order, so ascending
    // bytes mean alphabetical order. Ё lies outside that run.
    EXPECT_TRUE(std::is_sorted(set.begin(), set.end(),
                               [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); }));
    EXPECT_EQ(set.find(Cp("Ъ")), std::string::npos);
    EXPECT_EQ(set.find(Cp("Ё")), std::string::npos);
}

TEST(SetLookup, LatinLessonsCoverTheAlphabetAndFiveDigits) {
    std::string all;
    for (auto g : LatGroups) all += g;
    // Sorting the joined groups also shows that no character is in two lessons: a repeat would
    // make the string longer than 26 letters and 5 digits.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, "01456ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // A Russian group pairs character by character with its Latin one, so
    // the digits stand at the same places.
    for (std::size_t i = 0; i < 7; ++i) {
        ASSERT_EQ(RusGroups[i].size(), LatGroups[i].size()) << i;
        for (std::size_t k = 0; k < LatGroups[i].size(); ++k) {
            const bool digit = LatGroups[i][k] >= '0' && LatGroups[i][k] <= '9';
            // Cyrillic bytes lie above the ASCII range, so the two groups can agree only at a
            // digit. NDB6 and НДБ6 agree at index 3 alone.
            EXPECT_EQ(digit, RusGroups[i][k] == LatGroups[i][k]) << i << ":" << k;
        }
    }
}

TEST(CustomSetChars, KeepsOnlySingleMorseSigns) {
    const std::string kept = Cp("./09?AZazАЯаяЖж");
    for (char c : kept) EXPECT_TRUE(IsCustomSetChar(static_cast<unsigned char>(c))) << c;
    // Many of these stand right beside an accepted range, such as @ and [ around A to Z. The
    // length 4 is given because the literal ends in a zero byte, which would otherwise be taken as
    // its end.
    const std::string refused = Cp(" ,-!:;@[`{~Ёё№«") + std::string("\x08\x7f\x98\x00", 4);
    for (char c : refused) EXPECT_FALSE(IsCustomSetChar(static_cast<unsigned char>(c))) << int(c);
}

TEST(Cp1251, EveryByteMatchesTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 1; b < 256; ++b) {
        if (b == 0x98) continue;  // unassigned in the code page
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        // iconv moves these pointers and lowers the counts as it works, so each byte starts with
        // new ones.
        char* inPtr = in;
        char* outPtr = out;
        std::size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1)) << b;
        // The space used up is the length of the result: А takes two bytes, leaving 6 of 8.
        const std::string expected(out, sizeof out - outLeft);
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(Cp1251ToUtf8(byte), expected) << b;
        EXPECT_EQ(Utf8ToCp1251(expected), byte) << b;
    }
    iconv_close(cd);
}

TEST(Cp1251, RefusesWhatItCannotHold) {
    // In turn: an overlong form, a cut-off sequence, a stray continuation byte, a surrogate, a
    // value above U+10FFFF, and characters missing from the code page. The euro sign does exist in
    // CP1251, so one unfit character refuses the whole string.
    const std::string bad[] = {"\xC0\x80", "\xD0", "\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "€uro ☺", "ü"};
    for (const auto& s : bad) EXPECT_FALSE(Utf8ToCp1251(s)) << s;
    // The unassigned byte becomes U+FFFD, the replacement character, rather than an error.
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
    EXPECT_EQ(EncodeUtf8(DecodeUtf8("a😀я").value()), "a😀я");
}

TEST(Cp1251, UpperCaseChangesOnlyLatinAndRussianLetters) {
    EXPECT_EQ(UpperCaseAnsi(Cp("abcxyz абвэюя")), Cp("ABCXYZ АБВЭЮЯ"));
    // Small ё stays as it is, although CP1251 has a capital for it.
    EXPECT_EQ(UpperCaseAnsi(Cp("ё.,/?09AZ")), Cp("ё.,/?09AZ"));
}
