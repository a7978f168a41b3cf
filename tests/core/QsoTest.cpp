// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/Cp1251.h"
#include "core/Morse.h"
#include "core/PracticeText.h"
#include "core/Qso.h"
#include "core/Radiogram.h"

using namespace keyquill;

namespace {

std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8).value(); }

SeedSource Fixed(std::uint32_t seed) {
    return [seed] { return seed; };
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> words;
    for (std::string_view w : TextWords(text)) words.emplace_back(w);
    return words;
}

bool IsLatin(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

// Call, report, name, place, rig, weather, goodbye: each over keeps that
// order between its opening and closing calls, and the contact has them all.
TEST(Qso, OversKeepTheOrderOfAContact) {
    for (const Alphabet alphabet : {Alphabet::English, Alphabet::Russian}) {
        RandomSource random(31);
        for (int n = 0; n < 200; ++n) {
            const Qso qso = MakeQso(alphabet, random);
            ASSERT_EQ(qso.Overs.size(), 6u);
            std::map<QsoTopic, int> firstOver;
            for (std::size_t o = 0; o < qso.Overs.size(); ++o) {
                const QsoOver& over = qso.Overs[o];
                EXPECT_EQ(over.ByCaller, o % 2 == 0);
                ASSERT_FALSE(over.Phrases.empty());
                std::size_t first = 0;
                std::size_t last = over.Phrases.size();
                while (first < last && over.Phrases[first].Topic == QsoTopic::Call) ++first;
                while (last > first && over.Phrases[last - 1].Topic == QsoTopic::Call) --last;
                for (std::size_t p = first; p < last; ++p) {
                    const QsoTopic topic = over.Phrases[p].Topic;
                    EXPECT_NE(topic, QsoTopic::Call) << "calls in the middle of over " << o;
                    if (p > first) {
                        EXPECT_GT(topic, over.Phrases[p - 1].Topic) << "over " << o;
                    }
                    firstOver.try_emplace(topic, static_cast<int>(o));
                }
                // Every over but the CQ is addressed to the other side first.
                const std::string& me = over.ByCaller ? qso.Caller : qso.Answerer;
                const std::string& you = over.ByCaller ? qso.Answerer : qso.Caller;
                const std::string opening = over.Phrases.front().Text;
                const bool addressed = o == 0 ? opening.find(WrittenIn(alphabet, "DE ") + me) != std::string::npos
                                              : opening.starts_with(you + WrittenIn(alphabet, " DE ") + me);
                EXPECT_TRUE(addressed) << Cp1251ToUtf8(opening);
            }
            // Each topic first comes up in an over no earlier than the one before it.
            int previous = 0;
            for (QsoTopic t : {QsoTopic::Rst, QsoTopic::Name, QsoTopic::Qth, QsoTopic::Rig, QsoTopic::Weather,
                               QsoTopic::SignOff}) {
                ASSERT_TRUE(firstOver.contains(t)) << static_cast<int>(t);
                EXPECT_GE(firstOver[t], previous);
                previous = firstOver[t];
            }
            // The breaks stand between the phrases of a station that sends
            // them, and only there (no phrase holds one of its own).
            std::size_t breaks = 0;
            for (const QsoOver& over : qso.Overs) breaks += over.Breaks ? over.Phrases.size() - 1 : 0;
            const auto words = Split(qso.Text());
            EXPECT_EQ(static_cast<std::size_t>(std::count(words.begin(), words.end(), "=")), breaks);
            // The last word is SK, or the two dits some send after it.
            const auto lastWords = Split(qso.Overs.back().Phrases.back().Text);
            EXPECT_NE(std::find(lastWords.end() - 3, lastWords.end(), WrittenIn(alphabet, "SK")), lastWords.end());
        }
    }
}

TEST(Qso, EachFormIsInItsOwnLettersWithAbbreviationsAndQCodes) {
    struct Case {
        Alphabet alphabet;
        std::vector<std::string> expected;  // words every few contacts hold
    };
    const Case cases[] = {
        {Alphabet::English, {"CQ", "DE", "RST", "QTH", "TNX", "73", "WX", "RIG", "QSO", "HW?", "KN", "SK", "="}},
        {Alphabet::Russian, {Cp("ЦЩ"), Cp("ДЕ"), Cp("РСТ"), Cp("ЩТХ"), Cp("ЩСО"), "73", Cp("ИМЯ"), Cp("ПОГОДА"),
                             Cp("СПАСИБО"), Cp("КН"), Cp("СК"), "="}},
    };
    for (const Case& c : cases) {
        const MaterialText text = DrawQsos(30, c.alphabet, Fixed(8));
        EXPECT_EQ(text.Material, Material::Qso);
        ASSERT_EQ(text.Items.size(), 30u);
        std::set<std::string> words;
        for (const std::string& item : text.Items) {
            for (const std::string& w : Split(item)) words.insert(w);
            // One space between words, and every character can be sounded.
            EXPECT_EQ(item.find("  "), std::string::npos);
            for (char ch : item) {
                if (ch == ' ') continue;
                EXPECT_FALSE(MorseCode(static_cast<unsigned char>(ch), MorseSigns::Extended).empty())
                    << Cp1251ToUtf8(std::string(1, ch));
                // English is all ASCII; Russian has no Latin letter left.
                const auto byte = static_cast<unsigned char>(ch);
                const bool own = c.alphabet == Alphabet::English ? byte < 0x80 : !IsLatin(ch);
                EXPECT_TRUE(own) << Cp1251ToUtf8(item);
            }
        }
        for (const std::string& w : c.expected) EXPECT_TRUE(words.contains(w)) << Cp1251ToUtf8(w);
        EXPECT_EQ(DrawQsos(30, c.alphabet, Fixed(8)).Items, text.Items);
        EXPECT_NE(DrawQsos(30, c.alphabet, Fixed(9)).Items, text.Items);
    }
    // A contact is one item, however many words it has.
    EXPECT_EQ(DrawQsos(1, Alphabet::English, Fixed(1)).Items.size(), 1u);
    EXPECT_EQ(DrawQsos(0, Alphabet::English, Fixed(1)).FileBytes(), ".SOFT BY QQ0QQ TU");
}

TEST(Qso, NamesAndPlacesComeFromTheStationsCountries) {
    RandomSource random(5);
    for (int n = 0; n < 100; ++n) {
        const Qso qso = MakeQso(Alphabet::Russian, random);
        // Russian contacts are between the countries whose operators speak it.
        const std::string call = qso.Caller;
        const bool russianSeries = call.starts_with(Cp("Р")) || call.starts_with(Cp("У"));
        const bool belarus = call.starts_with(Cp("ЕУ")) || call.starts_with(Cp("ЕЖ")) || call.starts_with(Cp("ЕВ"));
        EXPECT_TRUE(russianSeries || belarus) << Cp1251ToUtf8(call);
        // The two operators never share a name: the text would not tell whose it was.
        std::vector<std::string> names;
        for (const QsoOver& over : qso.Overs)
            for (const QsoPhrase& p : over.Phrases)
                if (p.Topic == QsoTopic::Name) names.push_back(Split(p.Text).back());
        ASSERT_EQ(names.size(), 2u);
        EXPECT_NE(names[0], names[1]);
    }
}

// NR n GR g = groups =, letters and digits taking turns.
TEST(Radiogram, NumberedHeaderGroupsOfOneKindAndTheBreak) {
    struct Case {
        Alphabet alphabet;
        RadiogramKind kind;
        std::string nr, gr, letters;
        std::vector<bool> digits;  // by radiogram
    };
    const Case cases[] = {
        {Alphabet::English, RadiogramKind::Alternating, "NR", "GR", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", {false, true, false, true}},
        {Alphabet::Russian, RadiogramKind::Alternating, Cp("НР"), Cp("ГР"), LookupSet(20, "").value(), {false, true, false}},
        {Alphabet::English, RadiogramKind::Letters, "NR", "GR", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", {false, false}},
        {Alphabet::Russian, RadiogramKind::Digits, Cp("НР"), Cp("ГР"), "", {true, true, true}},
    };
    for (const Case& c : cases) {
        const int count = static_cast<int>(c.digits.size());
        const MaterialText text = DrawRadiograms(count, c.alphabet, c.kind, Fixed(4), 12);
        EXPECT_EQ(text.Material, Material::Radiogram);
        ASSERT_EQ(text.Items.size(), c.digits.size());
        for (int r = 0; r < count; ++r) {
            const auto words = Split(text.Items[static_cast<std::size_t>(r)]);
            ASSERT_EQ(words.size(), 4u + 1u + 12u + 1u);
            EXPECT_EQ(words[0], c.nr);
            EXPECT_EQ(words[1], std::to_string(r + 1));
            EXPECT_EQ(words[2], c.gr);
            EXPECT_EQ(words[3], "12");
            EXPECT_EQ(words[4], "=");
            EXPECT_EQ(words.back(), "=");
            const std::string& set = c.digits[static_cast<std::size_t>(r)] ? std::string("0123456789") : c.letters;
            for (std::size_t g = 5; g < 17; ++g) {
                ASSERT_EQ(words[g].size(), 5u);
                EXPECT_EQ(words[g].find_first_not_of(set), std::string::npos) << Cp1251ToUtf8(words[g]);
            }
        }
        EXPECT_EQ(DrawRadiograms(count, c.alphabet, c.kind, Fixed(4), 12).Items, text.Items);
    }
    // Fifty groups unless told otherwise.
    EXPECT_EQ(Split(DrawRadiograms(1, Alphabet::English, RadiogramKind::Letters, Fixed(1)).Items[0])[3], "50");
}
