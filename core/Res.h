// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed character sets: the lesson groups and the set table. Set codes,
// lesson groups and their order are named in practice files and known to
// learners: they never change (docs/fixed.md).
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

// The values are the items' places in the window's radio groups.
enum class Alphabet : int { English = 0, Russian = 1 };
enum class CharSet : int { Letters = 0, Digits = 1, LettersAndDigits = 2 };

// A lesson is the index of the lesson list: a lesson group, the custom set,
// or none selected.
inline constexpr int kNoLesson = -1;
inline constexpr int kLessonCount = 7;
inline constexpr int kCustomLesson = 7;

// The option values that pick a character set.
struct SetChoice {
    keyquill::Alphabet Alphabet = keyquill::Alphabet::English;
    keyquill::CharSet CharSet = keyquill::CharSet::Letters;
    bool LessonMode = false;  // lesson list instead of CharSet
    int Lesson = kNoLesson;   // 0-6 a lesson group, kCustomLesson the custom set
    std::string CustomText;   // Windows-1251, as typed
};

// The lesson groups of an alphabet.
const std::array<std::string_view, kLessonCount>& LessonGroups(keyquill::Alphabet alphabet);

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
