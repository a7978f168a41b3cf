// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Words.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "core/Cp1251.h"

namespace keyquill {

// The lists' bytes, compiled in from data/words by cmake/EmbedData.cmake.
std::string_view EnglishWordData();
std::string_view RussianWordData();

// A tier's end is known only when the next marker or the end of the data arrives, so it is
// recorded then: "[1]", A, B, "[2]", C on lines of their own give TierEnds {2, 3}. The list keeps
// only a view of source, whose characters must outlive it.
WordList ParseWordList(std::string_view data, std::string_view source) {
    WordList list;
    list.Source = source;
    int line = 0;
    std::size_t tier = 0;
    const auto fail = [&](const std::string& why) {
        throw std::invalid_argument(std::string(source) + ", line " + std::to_string(line) + ": " + why);
    };
    while (!data.empty()) {
        const auto end = data.find('\n');
        const std::string_view text = data.substr(0, end);
        // A last line without a newline is still parsed: find gives npos, text takes the rest, and
        // the emptied data ends the loop.
        data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
        ++line;
        const auto words = TextWords(text);
        if (words.empty() || words.front().starts_with('#')) continue;
        if (words.size() > 1) fail("more than one word");
        const std::string_view word = words.front();
        // One character cannot be both brackets, so the word has at least two and size() - 2
        // cannot wrap round.
        if (word.starts_with('[') && word.ends_with(']')) {
            const std::string number(word.substr(1, word.size() - 2));
            // Compared as text with the one number that may follow, so a repeated, skipped or
            // zero-padded tier ("[02]") is refused.
            if (number != std::to_string(tier + 1)) fail("tier [" + number + "] out of order");
            if (tier > 0) list.TierEnds.push_back(list.Words.size());
            ++tier;
            continue;
        }
        if (tier == 0) fail("a word before [1]");
        list.Words.emplace_back(word);
    }
    if (tier > 0) list.TierEnds.push_back(list.Words.size());
    return list;
}

// The first call parses both lists, whichever alphabet it asks for. They last until the program
// ends, which keeps the views in a word pool valid.
const WordList& Words(Alphabet alphabet) {
    static const WordList english = ParseWordList(EnglishWordData(), "SCOWL word list (size classes 10 and 20)");
    static const WordList russian = ParseWordList(RussianWordData(), "Keyquill's list of common Russian words");
    return alphabet == Alphabet::Russian ? russian : english;
}

namespace {

// The words that pass the filter, whole tiers from the first, until at
// least enough have passed or the list ends.
std::vector<std::string_view> Passing(const WordList& list, const WordFilter& filter, std::size_t enough) {
    std::array<bool, 256> known{};
    // The list holds capitals, so the known characters are raised to match. The cast matters:
    // Cyrillic bytes in Windows-1251 lie above 127 and would be negative indexes where char is
    // signed.
    for (char c : UpperCaseAnsi(filter.Known)) known[static_cast<unsigned char>(c)] = true;
    const bool anyLetter = filter.Known.empty();
    const auto min = static_cast<std::size_t>(std::max(filter.MinLength, kMinWordLength));
    const auto max = static_cast<std::size_t>(std::min(filter.MaxLength, kMaxWordLength));

    std::vector<std::string_view> pool;
    std::size_t begin = 0;
    for (std::size_t end : list.TierEnds) {
        // Tested between tiers only, so a tier is never cut: with enough at 40, 39 words from tier
        // 1 bring in all that pass from tier 2, while 40 stop there.
        if (pool.size() >= enough) break;
        for (std::size_t i = begin; i < end; ++i) {
            const std::string& word = list.Words[i];
            if (word.size() < min || word.size() > max) continue;
            const bool fits = anyLetter || std::all_of(word.begin(), word.end(), [&known](char c) {
                                  return known[static_cast<unsigned char>(c)];
                              });
            // A view into the list's own string, not a copy: the list must outlive the pool.
            if (fits) pool.push_back(word);
        }
        begin = end;
    }
    return pool;
}

}  // namespace

std::vector<std::string_view> WordPool(const WordList& list, const WordFilter& filter) {
    return Passing(list, filter, kMinWordPool);
}

WordFilter LessonWordFilter(const Course& course, int lesson) {
    return {course.Lesson(lesson).Chars, kDefaultMinWordLength, kDefaultMaxWordLength};
}

bool LessonHasWords(const Course& course, int lesson) {
    // Every tier counts: the pool of a draw stops short once it has enough.
    const auto all = Passing(Words(course.Alphabet), LessonWordFilter(course, lesson), SIZE_MAX);
    return all.size() >= kLessonWords;
}

MaterialText DrawWords(int count, Alphabet alphabet, const WordFilter& filter, const SeedSource& seedSource) {
    const WordList& list = Words(alphabet);
    MaterialText text;
    text.Material = Material::Words;
    text.Alphabet = alphabet;
    text.Source = std::string(list.Source);
    const std::vector<std::string_view> pool = WordPool(list, filter);
    if (pool.empty()) return text;
    // The seed is taken only once there is something to draw, so an empty pool never calls
    // seedSource.
    RandomSource random(seedSource());
    const auto size = static_cast<std::uint32_t>(pool.size());
    const int n = std::clamp(count, 0, kMaxGroups);
    // One past the last index, so the first pick has no predecessor to clash with.
    std::uint32_t last = size;
    for (int i = 0; i < n; ++i) {
        std::uint32_t pick = random.Draw(size);
        // Drawn again rather than shifted, so that every other word keeps
        // its equal chance.
        while (size > 1 && pick == last) pick = random.Draw(size);
        text.Items.emplace_back(pool[pick]);
        last = pick;
    }
    return text;
}

}  // namespace keyquill
