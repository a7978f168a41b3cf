// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Res.h"

#include "core/Cp1251.h"

namespace keyquill {
namespace {

// Windows-1251 bytes; adjacent literals keep a digit from joining a \x escape.
constexpr std::string_view kEnglishLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigits = "0123456789";
// Characters are drawn by index, so the order within a set matters as much as its contents.
constexpr std::string_view kEnglishMixed = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// А..Я without Ъ (0xDA); Ё is not among the capitals 0xC0-0xDF at all.
constexpr std::string_view kRussianLetters =
    "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
    "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDB\xDC\xDD\xDE\xDF";
constexpr std::string_view kRussianMixed =
    "0123456789"
    "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
    "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDB\xDC\xDD\xDE\xDF";

}  // namespace

// The index is both the lesson number and the offset from code 30, so "NDB6" at index 3 is code
// 33.
const std::array<std::string_view, 7> LatGroups = {
    "EISH5", "TMO0", "AUV4", "NDB6", "KXRP", "FLYQC", "WJ1GZ",
};

// Offsets here count from code 40. Together the groups lack Ч, Ш, Э, Ю and Я, which the full
// Russian set has.
const std::array<std::string_view, 7> RusGroups = {
    "\xC5\xC8\xD1\xD5" "5",      // ЕИСХ5
    "\xD2\xCC\xCE" "0",          // ТМО0
    "\xC0\xD3\xC6" "4",          // АУЖ4
    "\xCD\xC4\xC1" "6",          // НДБ6
    "\xCA\xDC\xD0\xCF",          // КЬРП
    "\xD4\xCB\xDB\xD9\xD6",      // ФЛЫЩЦ
    "\xC2\xC9" "1" "\xC3\xC7",   // ВЙ1ГЗ
};

const std::string_view CustomSetLabel = "\xC4\xF0\xF3\xE3\xE8\xE5";  // Другие

const std::array<std::string_view, kLessonCount>& LessonGroups(Alphabet alphabet) {
    return alphabet == Alphabet::English ? LatGroups : RusGroups;
}

// Both codes are a lesson base, 30 or 40, plus kCustomLesson.
bool IsCustomSetCode(int code) { return code == 37 || code == 47; }

std::optional<int> GetSetCode(const SetChoice& choice) {
    if (choice.LessonMode) {
        const int base = choice.Alphabet == Alphabet::English ? 30 : 40;
        // Russian lesson 2 gives 42. kNoLesson is -1 and fails the lower bound; otherwise it would
        // yield 29 or 39, outside the lesson codes.
        if (choice.Lesson >= 0 && choice.Lesson <= kCustomLesson) return base + choice.Lesson;
        return std::nullopt;
    }
    if (choice.CharSet == CharSet::Digits) return 11;  // the same digits for both alphabets
    const int family = choice.Alphabet == Alphabet::English ? 10 : 20;
    // Letters add nothing and mixed sets add 2, giving 10, 12, 20 or 22. Code 21 is never
    // produced, as digits returned above.
    return family + (choice.CharSet == CharSet::LettersAndDigits ? 2 : 0);
}

// The result is a copy the caller owns, and customText is read for codes 37 and 47 only.
std::optional<std::string> LookupSet(int code, std::string_view customText) {
    switch (code) {
    case 10: return std::string(kEnglishLetters);
    case 11: return std::string(kDigits);
    case 12: return std::string(kEnglishMixed);
    case 20: return std::string(kRussianLetters);
    case 22: return std::string(kRussianMixed);
    case 37:
    case 47: return UpperCaseAnsi(customText);
    default: break;
    }
    // The bounds keep the index within 0 to 6; code 37 or 47 would run past the array but has
    // already returned.
    if (code >= 30 && code <= 36) return std::string(LatGroups[code - 30]);
    if (code >= 40 && code <= 46) return std::string(RusGroups[code - 40]);
    return std::nullopt;
}

// 46 to 57 is one run holding the full stop, slash and digits. Ё (168) and ё (184) lie below 192
// and so fail. The parameter must stay unsigned, since Cyrillic bytes in a signed char would be
// negative.
bool IsCustomSetChar(unsigned char c) {
    return (c >= 46 && c <= 57) || c == 63 || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) ||
           c >= 192;
}

}  // namespace keyquill
