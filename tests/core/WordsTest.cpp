// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include "core/Course.h"
#include "core/Cp1251.h"
#include "core/Res.h"
#include "core/Words.h"

using namespace keyquill;

namespace {

// Word lists hold CP1251 bytes while the literals here are UTF-8, so Russian words must be
// converted before they are compared.
std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8).value(); }

// Gives the same seed on every call, which makes a draw repeatable.
SeedSource Fixed(std::uint32_t seed) {
    return [seed] { return seed; };
}

bool Has(const std::vector<std::string_view>& pool, std::string_view word) {
    return std::find(pool.begin(), pool.end(), word) != pool.end();
}

}  // namespace

// The shipped lists: every word sendable in its alphabet's set, once.
TEST(WordLists, EveryWordIsOfItsSetOnceAndTiersAreFilled) {
    struct Case {
        Alphabet alphabet;
        std::string set;
        std::size_t atLeast;
        std::size_t atMost;
    };
    const Case cases[] = {
        {Alphabet::English, LookupSet(10, "").value(), 5000, 20000},
        {Alphabet::Russian, LookupSet(20, "").value(), 500, 2000},
    };
    for (const Case& c : cases) {
        const WordList& list = Words(c.alphabet);
        SCOPED_TRACE(std::string(list.Source));
        EXPECT_GE(list.Words.size(), c.atLeast);
        EXPECT_LE(list.Words.size(), c.atMost);
        // TierEnds holds running end positions, not tier sizes: tier 1 is [0, TierEnds[0]), and
        // the last end equals the word count. The assertion stops the test before the indexing
        // below could run past a shorter vector.
        ASSERT_EQ(list.TierEnds.size(), 2u);
        EXPECT_GT(list.TierEnds[0], 100u);
        EXPECT_GT(list.TierEnds[1], list.TierEnds[0]);
        EXPECT_EQ(list.TierEnds.back(), list.Words.size());
        std::set<std::string> seen;
        for (const std::string& word : list.Words) {
            // The set spans the whole list, so a word repeated in another tier is caught too;
            // insert gives false in second when the word is already there.
            EXPECT_TRUE(seen.insert(word).second) << Cp1251ToUtf8(word) << " twice";
            EXPECT_FALSE(word.empty());
            for (char ch : word)
                EXPECT_NE(c.set.find(ch), std::string::npos) << Cp1251ToUtf8(word);
        }
    }
    // The commonest words come first.
    const WordList& russian = Words(Alphabet::Russian);
    // Searches only up to the first tier's end, so a word that sits in a later tier counts as
    // missing.
    const auto tier1 = [](const WordList& list, const std::string& word) {
        const auto end = list.Words.begin() + static_cast<std::ptrdiff_t>(list.TierEnds[0]);
        return std::find(list.Words.begin(), end, word) != end;
    };
    for (const char* word : {"И", "НЕ", "ЧТО", "ЕЩЕ", "ЧЕЛОВЕК", "ЖИЗНЬ"}) EXPECT_TRUE(tier1(russian, Cp(word))) << word;
    for (const char* word : {"THE", "AND", "PEOPLE", "TIME"}) EXPECT_TRUE(tier1(Words(Alphabet::English), word)) << word;
}

TEST(WordLists, ParsesTiersAndNamesTheLineOfAnError) {
    // Comments and blank lines are skipped, and the spaces and carriage return around TWO are
    // trimmed. Tier 3 has a header but no words, so its end repeats the one before: 2, 3, 3.
    const WordList list = ParseWordList("# comment\n[1]\nONE\n  TWO \r\n\n[2]\nTHREE\n[3]\n", "test");
    EXPECT_EQ(list.Words, (std::vector<std::string>{"ONE", "TWO", "THREE"}));
    EXPECT_EQ(list.TierEnds, (std::vector<std::size_t>{2, 3, 3}));
    EXPECT_EQ(list.Source, "test");
    EXPECT_TRUE(ParseWordList("", "test").Words.empty());

    const std::pair<std::string_view, std::string> bad[] = {
        {"ONE\n[1]\n", "test, line 1: a word before [1]"},
        {"[1]\nA\n[3]\n", "test, line 3: tier [3] out of order"},
        {"[2]\n", "test, line 1: tier [2] out of order"},
        {"[1]\nTWO WORDS\n", "test, line 2: more than one word"},
    };
    // Reaching ADD_FAILURE means nothing was thrown; it records the failure and the loop goes on
    // to the next row. The whole message is compared, so the line number, counted from 1, is
    // checked as well.
    for (const auto& [data, message] : bad) {
        try {
            ParseWordList(data, "test");
            ADD_FAILURE() << "accepted: " << data;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(WordPool, OnlyWordsOfKnownLettersAndLengthsCommonestFirst) {
    // Tier 1 gives one word of T, S and E, so tier 2 is taken too; tier 2
    // gives plenty, so tier 3 stays out.
    std::string data = "[1]\nSEE\nSEA\nTEA\nEAST\nSEAT\nA\nTEASET\n[2]\nSET\n";
    // Three letters in four places make 81 combinations; the counter lets the first 45 into tier
    // 2.
    int filler = 0;
    for (const char a : std::string("TSE"))
        for (const char b : std::string("TSE"))
            for (const char c : std::string("TSE"))
                for (const char d : std::string("TSE"))
                    if (filler++ < 45) data += std::string{a, b, c, d} + "\n";
    data += "[3]\nTEE\n";
    const WordList list = ParseWordList(data, "test");

    // The pool holds string_views, not copies, so the list has to outlive it.
    const auto pool = WordPool(list, {"tse", 2, 4});  // either case
    for (std::string_view word : pool) {
        EXPECT_GE(word.size(), 2u);
        EXPECT_LE(word.size(), 4u);
        EXPECT_EQ(word.find_first_not_of("TSE"), std::string_view::npos) << word;
    }
    // SEE from tier 1, then SET and the 45 fillers from tier 2: 1 + 1 + 45 = 47.
    EXPECT_EQ(pool.size(), 47u);
    EXPECT_EQ(pool.front(), "SEE");     // in the list's order
    EXPECT_FALSE(Has(pool, "SEA"));     // A not known
    EXPECT_FALSE(Has(pool, "TEASET"));  // too long, and A
    EXPECT_TRUE(Has(pool, "SET"));
    // TEE fits both the letters and the lengths; it is absent only because the search stopped
    // before tier 3.
    EXPECT_FALSE(Has(pool, "TEE"));
    // Short of words, every tier is taken.
    EXPECT_EQ(WordPool(list, {"TE", 3, 3}), (std::vector<std::string_view>{"TEE"}));
    // An empty letter string sets no limit on letters, so length alone decides, and A is the
    // list's only one-letter word.
    EXPECT_EQ(WordPool(list, {"", 1, 1}), (std::vector<std::string_view>{"A"}));
    EXPECT_TRUE(WordPool(list, {"XYZ", 1, 20}).empty());

    // With every letter known, the commonest tier is plenty.
    const WordList& english = Words(Alphabet::English);
    const auto common = WordPool(english, {"", 2, 8});
    EXPECT_GT(common.size(), 1000u);
    const std::set<std::string_view> tier1(english.Words.begin(),
                                           english.Words.begin() + static_cast<std::ptrdiff_t>(english.TierEnds[0]));
    // Any word from outside tier 1 would mean that a later tier was opened although the first gave
    // enough.
    for (std::string_view word : common) EXPECT_TRUE(tier1.contains(word)) << word;
}

// A word comes once the course has brought in all of its letters.
TEST(WordPool, ACourseLessonGetsAWordOnceAllItsLettersAreLearned) {
    const Course& latin = *FindCourse("latin");
    const std::pair<std::string_view, int> firstLesson[] = {{"SURE", 5}, {"TREE", 9}, {"TRAIN", 12}};
    for (const auto& [word, lesson] : firstLesson) {
        // The two filters differ only in the lesson: SURE must be out of the pool at lesson 4 and
        // in it at lesson 5.
        const WordFilter before{latin.Lesson(lesson - 1).Chars, 2, 8};
        const WordFilter at{latin.Lesson(lesson).Chars, 2, 8};
        EXPECT_FALSE(Has(WordPool(Words(Alphabet::English), before), word)) << word;
        EXPECT_TRUE(Has(WordPool(Words(Alphabet::English), at), word)) << word;
    }
    const Course& russian = *FindCourse("russian");
    for (int n : {3, 8, 20}) {
        const std::string known = russian.Lesson(n).Chars;
        const auto pool = WordPool(Words(Alphabet::Russian), {known, 2, 8});
        EXPECT_FALSE(pool.empty()) << "lesson " << n;
        for (std::string_view word : pool)
            EXPECT_EQ(word.find_first_not_of(known), std::string_view::npos) << Cp1251ToUtf8(word);
    }
}

// Words become a lesson's second part once its letters make enough of them:
// early in the single-character ladders, and from then on.
TEST(WordPool, LessonsHaveWordsFromAPointOn) {
    for (const Course& course : Courses()) {
        SCOPED_TRACE(std::string(course.Name));
        EXPECT_FALSE(LessonHasWords(course, 1));
        // Zero stands for "no lesson with words yet", which is free to use because lessons count
        // from 1.
        int first = 0;
        for (int n = 1; n <= course.LessonCount(); ++n) {
            const bool has = LessonHasWords(course, n);
            if (has && first == 0) first = n;
            // Once words appear they must stay. If lesson 4 were the first with words, 1 to 3 must
            // say false and everything from 4 on true, so a false at 7 would fail.
            EXPECT_EQ(has, first != 0 && n >= first) << "lesson " << n;
            EXPECT_EQ(LessonWordFilter(course, n).Known, course.Lesson(n).Chars);
        }
        EXPECT_NE(first, 0);
        // The single-character ladders reach words well before half their letters.
        EXPECT_TRUE(course.LessonCount() <= 10 || first <= 10) << first;
        // The first lesson said to have words must really offer at least kLessonWords of them,
        // which ties LessonHasWords to the pool it stands for.
        const auto pool = WordPool(Words(course.Alphabet), LessonWordFilter(course, first));
        EXPECT_GE(pool.size(), kLessonWords);
    }
    EXPECT_THROW(LessonHasWords(*FindCourse("latin"), 41), std::out_of_range);
}

TEST(WordDraw, SeededNoWordTwiceInARowNothingWhenNoWordFits) {
    const WordFilter filter{"", 3, 6};
    const MaterialText text = DrawWords(255, Alphabet::Russian, filter, Fixed(5));
    EXPECT_EQ(text.Material, Material::Words);
    EXPECT_EQ(text.Alphabet, Alphabet::Russian);
    EXPECT_EQ(text.Source, Words(Alphabet::Russian).Source);
    ASSERT_EQ(text.Items.size(), 255u);
    // Rebuilt from the same list and filter as the draw, so membership here shows that the draw
    // kept to the filter.
    const auto pool = WordPool(Words(Alphabet::Russian), filter);
    for (std::size_t i = 0; i < text.Items.size(); ++i) {
        EXPECT_TRUE(Has(pool, text.Items[i])) << Cp1251ToUtf8(text.Items[i]);
        if (i > 0) {
            EXPECT_NE(text.Items[i], text.Items[i - 1]);
        }
    }
    // A draw that merely alternated between a few words would pass the neighbour check above, so
    // the number of different words is tested too.
    EXPECT_GT(std::set<std::string>(text.Items.begin(), text.Items.end()).size(), 150u);
    // The same seed must give the same words in the same order, and another seed a different text.
    EXPECT_EQ(DrawWords(255, Alphabet::Russian, filter, Fixed(5)).Items, text.Items);
    EXPECT_NE(DrawWords(255, Alphabet::Russian, filter, Fixed(6)).Items, text.Items);

    // No word is made of digits, so the pool is empty and the draw returns no items instead of
    // failing or looping.
    EXPECT_TRUE(DrawWords(10, Alphabet::English, {"0123456789", 2, 8}, Fixed(5)).Items.empty());
    // One word that fits: it is all there is, again and again.
    const MaterialText one = DrawWords(4, Alphabet::English, {"A", 1, 1}, Fixed(5));
    EXPECT_EQ(one.Items, (std::vector<std::string>{"A", "A", "A", "A"}));
}
