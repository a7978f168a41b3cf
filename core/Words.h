// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Words to copy, commonest first, limited to the characters a learner knows
// and to a range of lengths. The lists are the program's own data
// (data/words, compiled in), so the same seed gives the same words on every
// system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Course.h"
#include "core/Generator.h"
#include "core/Material.h"
#include "core/Res.h"

namespace keyquill {

// A list in tiers of commonness: Words holds tier 1, then tier 2, ...;
// TierEnds[t] is where tier t + 1 ends in Words.
struct WordList {
    std::vector<std::string> Words;  // Windows-1251 capitals
    std::vector<std::size_t> TierEnds;
    std::string_view Source;  // the list's origin, for MaterialText::Source
};

// The list's file format (data/words/README.md): one word a line, "#"
// starts a comment line, "[N]" starts tier N, blank lines and the spaces
// around a word do not count. Throws std::invalid_argument, naming the
// line, for a tier out of order or a line of more than one word.
WordList ParseWordList(std::string_view data, std::string_view source);

// English: SCOWL's size classes 10 and 20; Russian: the list made for this
// program. Parsed once, on first use.
const WordList& Words(Alphabet alphabet);

inline constexpr int kMinWordLength = 1;
inline constexpr int kMaxWordLength = 20;
inline constexpr int kDefaultMinWordLength = 2;
inline constexpr int kDefaultMaxWordLength = 8;

struct WordFilter {
    // The characters known (Windows-1251, either case): a word is taken
    // only when each of its letters is one of them. Empty: every word.
    std::string Known;
    int MinLength = kDefaultMinWordLength;  // kMinWordLength..kMaxWordLength
    int MaxLength = kDefaultMaxWordLength;
};

// The draw takes the commonest words that pass the filter: tier 1's, and
// the next tier's too while fewer than kMinWordPool have passed, and so on,
// so a learner who knows few letters still gets a few dozen words to hear.
inline constexpr std::size_t kMinWordPool = 40;

// The words a draw takes from, in the list's order; empty when none passes.
std::vector<std::string_view> WordPool(const WordList& list, const WordFilter& filter);

// A course lesson's words: those of the characters learned up to it, of
// the default lengths.
WordFilter LessonWordFilter(const Course& course, int lesson);

// Whether a lesson knows letters enough for words to be a second part of
// it: at least kLessonWords words of the course's alphabet, of every tier,
// fit its filter. Once a lesson has them, every later one has too. Throws
// std::out_of_range for a lesson the course lacks.
inline constexpr std::size_t kLessonWords = 20;
bool LessonHasWords(const Course& course, int lesson);

// count words (clamped to 0..255) drawn with equal chance from the pool of
// the alphabet's list, never the same word twice in a row when the pool
// has more than one. No items when the pool is empty. Seeded once from
// seedSource.
MaterialText DrawWords(int count, Alphabet alphabet, const WordFilter& filter,
                       const SeedSource& seedSource = UtcMillisecondsOfDay);

}  // namespace keyquill
