// The fixed character sets: the lesson groups and the set table.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace keyquill {

// Lesson groups in Windows-1251. Item i of RusGroups holds the Cyrillic
// letters that share their Morse codes with item i of LatGroups.
extern const std::array<std::string_view, 7> LatGroups;
extern const std::array<std::string_view, 7> RusGroups;

// Label of the eighth lesson item, the user's own set ("Другие").
extern const std::string_view CustomSetLabel;

// The option values that pick a character set.
struct SetChoice {
    int Alphabet = 0;         // 0 English, 1 Russian
    int CharSet = 0;          // 0 letters, 1 digits, 2 letters and digits
    bool LessonMode = false;  // lesson list instead of CharSet
    int Lesson = -1;          // -1 none, 0-6 lesson group, 7 custom set
    std::string CustomText;   // Windows-1251, as typed
};

// Set codes 37 and 47 name the custom set.
bool IsCustomSetCode(int code);

// The selection rule: one set code (10-47), or nothing when lesson mode is
// on and no lesson is selected.
std::optional<int> GetSetCode(const SetChoice& choice);

// The characters of a set code. The custom codes give the upper-cased
// custom text; a code outside the table gives nothing.
std::optional<std::string> LookupSet(int code, std::string_view customText);

// Bytes the custom set field keeps: . / 0-9 ? A-Z a-z and the Windows-1251
// Cyrillic letters А-я (192-255). Space, comma, Ё and ё are refused because
// every drawn character must be a single Morse sign.
bool IsCustomSetChar(unsigned char c);

}  // namespace keyquill
