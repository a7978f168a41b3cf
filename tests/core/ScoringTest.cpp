// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/Cp1251.h"
#include "core/PracticeText.h"
#include "core/Qso.h"
#include "core/Scoring.h"

using namespace keyquill;

namespace {

std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8).value(); }

// Space-separated groups written in UTF-8, as Windows-1251 groups.
std::vector<std::string> Key(const std::string& utf8) {
    std::vector<std::string> groups;
    std::istringstream in(Cp(utf8));
    for (std::string g; in >> g;) groups.push_back(g);
    return groups;
}

std::string Repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

}  // namespace

TEST(Scoring, CountsAPersonWouldGive) {
    const std::string key = "ABCDE FGHIJ KLMNO";
    struct Case {
        const char* name;
        std::string key;
        std::string copy;
        int sent, right, substituted, missed, extra;
        double accuracy;
    };
    const Case cases[] = {
        {"perfect", key, "ABCDE FGHIJ KLMNO", 15, 15, 0, 0, 0, 100.0},
        {"one substitution", key, "ABCDE FGXIJ KLMNO", 15, 14, 1, 0, 0, 1400.0 / 15},
        // The rest of the group shifts back by one: still a single miss.
        {"miss inside a group", key, "ABCDE FGIJ KLMNO", 15, 14, 0, 1, 0, 1400.0 / 15},
        {"miss at a group's start", key, "ABCDE GHIJ KLMNO", 15, 14, 0, 1, 0, 1400.0 / 15},
        {"extra character", key, "ABCDE FGHXIJ KLMNO", 15, 15, 0, 0, 1, 1400.0 / 15},
        {"missing group", key, "ABCDE KLMNO", 15, 10, 0, 5, 0, 1000.0 / 15},
        {"extra group", key, "ABCDE FGHIJ PQRST KLMNO", 15, 15, 0, 0, 5, 1000.0 / 15},
        // Copied word for word in the wrong place: one group missed where it
        // was sent and one extra where it was written, not ten substitutions.
        {"two swapped groups", key, "ABCDE KLMNO FGHIJ", 15, 10, 0, 5, 5, 500.0 / 15},
        {"empty copy", key, "", 15, 0, 0, 15, 0, 0.0},
        {"only whitespace", key, " \r\n\t ", 15, 0, 0, 15, 0, 0.0},
        {"lower case", key, "abcde fghij klmno", 15, 15, 0, 0, 0, 100.0},
        {"several lines", key, "ABCDE\r\nFGHIJ\n\n  KLMNO\n", 15, 15, 0, 0, 0, 100.0},
        {"Latin copy of a Russian key", "ЖСХЩЫ ВЬЙГЗ ЦАИКЛ", "VSHQY WXJGZ CAIKL", 15, 15, 0, 0, 0,
         100.0},
        {"Cyrillic lower case for Latin", "SAWQY VJGZC", "саwщы жйгзц", 10, 10, 0, 0, 0, 100.0},
        {"Ё copied as Е", "ЕЕЕЕЕ", "ЁёЕeе", 5, 5, 0, 0, 0, 100.0},
        {"Russian key, Russian mistakes", "ЧШЭЮЯ", "ЧШЕЮЯ", 5, 4, 1, 0, 0, 80.0},
        {"? marks a miss", key, "ABCDE FG?IJ KLMNO", 15, 14, 0, 1, 0, 1400.0 / 15},
        {"_ and * mark misses", key, "A_C*E FGHIJ KLMNO", 15, 13, 0, 2, 0, 1300.0 / 15},
        {"a whole group of misses", key, "ABCDE ????? KLMNO", 15, 10, 0, 5, 0, 1000.0 / 15},
        // Once the key sends a question mark, a typed one is that sign.
        {"a sent ? is copied by ?", "AB?DE", "AB?DE", 5, 5, 0, 0, 0, 100.0},
        {"? for another character of a key with ?", "AB?DE", "A??DE", 5, 4, 1, 0, 0, 80.0},
        {"_ still marks a miss in a key with ?", "AB?DE", "AB_DE", 5, 4, 0, 1, 0, 80.0},
        // Accuracy would be far below zero.
        {"copy much longer than the key", "ABCDE", "ABCDE" + Repeat(" QRSTU", 40), 5, 5, 0, 0, 200,
         0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScoreResult r = ScoreCopy(Key(c.key), Cp(c.copy));
        EXPECT_EQ(r.Sent, c.sent);
        EXPECT_EQ(r.Right, c.right);
        EXPECT_EQ(r.Substituted, c.substituted);
        EXPECT_EQ(r.Missed, c.missed);
        EXPECT_EQ(r.Extra, c.extra);
        EXPECT_NEAR(r.Accuracy, c.accuracy, 1e-9);
    }
}

TEST(Scoring, NothingSent) {
    EXPECT_EQ(ScoreCopy({}, "").Accuracy, 100.0);
    EXPECT_EQ(ScoreCopy({"", ""}, "").Accuracy, 100.0);
    const ScoreResult r = ScoreCopy({}, "AB");
    EXPECT_EQ(r.Extra, 2);
    EXPECT_EQ(r.Accuracy, 0.0);
}

namespace {

// A group's marks in short: key group/copy group numbers (after a dot for a
// group of the frame, not scored), then per column the sent character, a
// sign (= right, ~ substituted, - missed, + extra) and what was typed, or
// nothing.
std::string Describe(const GroupMarks& g) {
    std::string out =
        (g.Scored ? "" : ".") + std::to_string(g.KeyGroup) + "/" + std::to_string(g.CopyGroup);
    for (const auto& m : g.Marks) {
        out += ' ';
        if (m.Sent != 0) out += m.Sent;
        out += "=~-+"[static_cast<int>(m.Kind)];
        if (m.Copied != 0) out += m.Copied;
    }
    return out;
}

}  // namespace

TEST(Scoring, MarksEveryColumnOfTheKeyUnderTheCopy) {
    const ScoreResult r = ScoreCopy(Key("ABCDE FGHIJ KLMNO PQRST"), "ABxDE FG?J PQRST WVU hIJ");
    std::vector<std::string> groups;
    for (const auto& g : r.Groups) groups.push_back(Describe(g));
    const std::vector<std::string> expected = {
        "0/0 A=A B=B C~x D=D E=E",
        // ? typed where H was sent; I heard but not written down.
        "1/1 F=F G=G H-? I- J=J",
        "2/-1 K- L- M- N- O-",
        "3/2 P=P Q=Q R=R S=S T=T",
        "-1/3 +W +V +U",
        "-1/4 +h +I +J",
    };
    EXPECT_EQ(groups, expected);
}

TEST(Scoring, KeyGroupNumbersSkipEmptyGroups) {
    const ScoreResult r = ScoreCopy({"", "ABCDE", "", "FGHIJ"}, "ABCDE FGHIJ");
    ASSERT_EQ(r.Groups.size(), 2u);
    EXPECT_EQ(r.Groups[0].KeyGroup, 1);
    EXPECT_EQ(r.Groups[1].KeyGroup, 3);
    EXPECT_EQ(r.Accuracy, 100.0);
}

TEST(Scoring, PerCharacterCountsInByteOrder) {
    // Ж (0xC6) sorts after the Latin letters; lower case keys count as capitals.
    const ScoreResult r = ScoreCopy({"SSTTs", Cp("ЖЖ"), "A"}, "SHTT? V A");
    ASSERT_EQ(r.Chars.size(), 4u);
    const std::vector<std::tuple<char, int, int>> expected = {
        {'A', 1, 1}, {'S', 3, 1}, {'T', 2, 2}, {'\xC6', 2, 1}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.Chars[i].Char, std::get<0>(expected[i]));
        EXPECT_EQ(r.Chars[i].Sent, std::get<1>(expected[i]));
        EXPECT_EQ(r.Chars[i].Right, std::get<2>(expected[i]));
    }
}

TEST(Scoring, ConfusionsByFrequencyThenFirstSeen) {
    // A -> W comes before A -> N: equal counts keep the order they occurred
    // in, although N sorts first by byte.
    const ScoreResult r = ScoreCopy(Key("SSSSS TTTTT AAAAA"), "SSHHH TMMTT AWAAN");
    const std::vector<std::tuple<char, char, int>> expected = {
        {'S', 'H', 3}, {'T', 'M', 2}, {'A', 'W', 1}, {'A', 'N', 1}};
    ASSERT_EQ(r.Confusions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.Confusions[i].Sent, std::get<0>(expected[i]));
        EXPECT_EQ(r.Confusions[i].Copied, std::get<1>(expected[i]));
        EXPECT_EQ(r.Confusions[i].Count, std::get<2>(expected[i]));
    }
}

TEST(Scoring, ConfusionsAreWrittenInTheKeysAlphabet) {
    // Latin H, Cyrillic х and Х, Latin h: all one sign, so one confusion,
    // written as the Cyrillic Х of a Russian key.
    const ScoreResult ru = ScoreCopy(Key("ССССС"), Cp("HхХhH"));
    ASSERT_EQ(ru.Confusions.size(), 1u);
    EXPECT_EQ(ru.Confusions[0].Sent, '\xD1');
    EXPECT_EQ(ru.Confusions[0].Copied, '\xD5');
    EXPECT_EQ(ru.Confusions[0].Count, 5);

    // A Latin key gets the Latin letter; Ч has no Latin twin and stays Ч;
    // a digit is a digit in both.
    const ScoreResult en = ScoreCopy(Key("SSS"), Cp("хч5"));
    ASSERT_EQ(en.Confusions.size(), 3u);
    EXPECT_EQ(en.Confusions[0].Copied, 'H');
    EXPECT_EQ(en.Confusions[1].Copied, '\xD7');
    EXPECT_EQ(en.Confusions[2].Copied, '5');
}

TEST(Scoring, MissesAndExtrasAreNoConfusions) {
    const ScoreResult r = ScoreCopy(Key("ABCDE FGHIJ"), "A?CDE FGHXIJ QQQQQ");
    EXPECT_TRUE(r.Confusions.empty());
    EXPECT_EQ(r.Missed, 1);
    EXPECT_EQ(r.Extra, 6);
}

// The scoring computes only the part of the group table that an alignment
// within a growing cost limit can pass through, and the table of two long
// groups only in a band, keeping a few of its diagonals for the traceback;
// plain full tables must find the same cost, the same number of right
// characters and, ties broken the same way, the same marks.
namespace {

struct Best {
    int cost = 0;
    int right = 0;
    bool operator<(const Best& o) const { return cost != o.cost ? cost < o.cost : right > o.right; }
    bool operator==(const Best& o) const = default;
    Best operator+(const Best& o) const { return {cost + o.cost, right + o.right}; }
};

// The whole table of two groups, row after row, in a buffer kept from call
// to call; a ? typed is a miss and matches nothing.
const std::vector<Best>& CharTable(const std::string& k, const std::string& c) {
    static std::vector<Best> t;
    const std::size_t w = c.size() + 1;
    t.resize((k.size() + 1) * w);
    for (std::size_t i = 0; i <= k.size(); ++i) {
        for (std::size_t j = 0; j <= c.size(); ++j) {
            if (i == 0 || j == 0) {
                t[i * w + j] = {static_cast<int>(i + j), 0};
                continue;
            }
            const bool same = k[i - 1] == c[j - 1] && c[j - 1] != '?';
            t[i * w + j] =
                std::min({t[(i - 1) * w + j - 1] + Best{same ? 0 : 1, same ? 1 : 0},
                          t[(i - 1) * w + j] + Best{1, 0}, t[i * w + j - 1] + Best{1, 0}});
        }
    }
    return t;
}

Best ReferenceChars(const std::string& k, const std::string& c) { return CharTable(k, c).back(); }

// Describe's columns for the best pairing of two groups, walking back from
// the end and taking an extra copy character, else a missed key character,
// whenever that costs no more.
std::string ReferenceMarks(const std::string& k, const std::string& c) {
    const auto& t = CharTable(k, c);
    const auto at = [&](std::size_t i, std::size_t j) { return t[i * (c.size() + 1) + j]; };
    std::vector<std::string> columns;
    for (std::size_t i = k.size(), j = c.size(); i > 0 || j > 0;) {
        if (j > 0 && at(i, j) == at(i, j - 1) + Best{1, 0}) {
            columns.push_back(std::string("+") + c[--j]);
        } else if (i > 0 && at(i, j) == at(i - 1, j) + Best{1, 0}) {
            columns.push_back(std::string(1, k[--i]) + "-");
        } else {
            --i, --j;
            const char sign = k[i] == c[j] && c[j] != '?' ? '=' : c[j] == '?' ? '-' : '~';
            columns.push_back(std::string(1, k[i]) + sign + c[j]);
        }
    }
    std::string out;
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) out += " " + *it;
    return out;
}

// The longest common subsequence of two groups.
int Common(const std::string& a, const std::string& b) {
    std::vector<std::vector<int>> t(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            t[i][j] =
                a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    return t[a.size()][b.size()];
}

// The best alignment of whole groups. A frame group (frame[i] for key group
// i) costs nothing left alone, and a copy group standing for it costs its
// characters that the frame group does not account for. With describe,
// also Describe's lines for the alignment of a key without a frame, ties
// broken as the scoring does: an extra copy group, else a skipped key group
// if cheaper, else a pair if cheaper still.
Best ReferenceGroups(const std::vector<std::string>& k, const std::vector<std::string>& c,
                     const std::vector<bool>& frame = {},
                     std::vector<std::string>* describe = nullptr) {
    const auto isFrame = [&](std::size_t i) { return i < frame.size() && frame[i]; };
    enum Step { kPair, kSkipKey, kExtraCopy };
    std::vector<std::vector<Best>> t(k.size() + 1, std::vector<Best>(c.size() + 1));
    std::vector<std::vector<Step>> steps(k.size() + 1, std::vector<Step>(c.size() + 1, kPair));
    for (std::size_t i = 0; i <= k.size(); ++i) {
        for (std::size_t j = 0; j <= c.size(); ++j) {
            if (i == 0 && j == 0) continue;
            Best best{1 << 30, 0};
            Step step = kPair;
            if (j > 0)
                best = t[i][j - 1] + Best{static_cast<int>(c[j - 1].size()), 0}, step = kExtraCopy;
            if (i > 0) {
                const Best v =
                    t[i - 1][j] + Best{isFrame(i - 1) ? 0 : static_cast<int>(k[i - 1].size()), 0};
                if (v < best) best = v, step = kSkipKey;
            }
            if (i > 0 && j > 0) {
                const int standing = static_cast<int>(c[j - 1].size()) - Common(k[i - 1], c[j - 1]);
                const Best v =
                    t[i - 1][j - 1] +
                    (isFrame(i - 1) ? Best{standing, 0} : ReferenceChars(k[i - 1], c[j - 1]));
                if (v < best) best = v, step = kPair;
            }
            t[i][j] = best;
            steps[i][j] = step;
        }
    }
    if (describe != nullptr) {
        describe->clear();
        for (std::size_t i = k.size(), j = c.size(); i > 0 || j > 0;) {
            const Step step = steps[i][j];
            std::string line;
            if (step == kPair) {
                --i, --j;
                line = std::to_string(i) + "/" + std::to_string(j) + ReferenceMarks(k[i], c[j]);
            } else if (step == kSkipKey) {
                line = std::to_string(--i) + "/-1";
                for (char ch : k[i]) line += std::string(" ") + ch + "-";
            } else {
                line = "-1/" + std::to_string(--j);
                for (char ch : c[j]) line += std::string(" +") + ch;
            }
            describe->push_back(line);
        }
        std::reverse(describe->begin(), describe->end());
    }
    return t[k.size()][c.size()];
}

// A copy of the key with errors at a rate from careful (1) to mostly wrong
// (30 and more), as groups.
std::vector<std::string> TypeWithErrors(const std::vector<std::string>& key, int rate,
                                        std::mt19937& rng) {
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto letter = [&] { return static_cast<char>("ABCDE?"[pick(6)]); };
    std::vector<std::string> copy;
    for (const auto& g : key) {
        if (pick(rate * 8) == 0) continue;
        if (pick(rate * 8) == 0)
            copy.push_back(std::string(static_cast<std::size_t>(1 + pick(8)), letter()));
        std::string typed;
        for (char ch : g) {
            const int roll = pick(rate * 4);
            if (roll == 0) continue;
            typed += roll == 1 ? letter() : ch;
            if (roll == 2) typed += letter();
        }
        if (!typed.empty()) copy.push_back(typed);
    }
    return copy;
}

std::vector<std::string> RandomGroups(int groups, int minLength, int maxLength, std::mt19937& rng,
                                      std::string_view alphabet = "ABCDE") {
    std::vector<std::string> out(static_cast<std::size_t>(groups));
    for (auto& g : out) {
        const int length =
            minLength + static_cast<int>(rng() % static_cast<unsigned>(maxLength - minLength + 1));
        for (int k = 0; k < length; ++k) g += alphabet[rng() % alphabet.size()];
    }
    return out;
}

// Groups typed with spaces slipping in every few hundred characters.
std::vector<std::string> Broken(const std::vector<std::string>& groups, std::mt19937& rng) {
    std::vector<std::string> pieces;
    for (const auto& g : groups) {
        for (std::size_t at = 0; at < g.size();) {
            const std::size_t length = 50 + rng() % 250;
            pieces.push_back(g.substr(at, length));
            at += length;
        }
    }
    return pieces;
}

std::string Joined(const std::vector<std::string>& groups) {
    std::string text;
    for (const auto& g : groups) text += g + " ";
    return text;
}

std::vector<std::string> DescribeAll(const ScoreResult& r) {
    std::vector<std::string> lines;
    for (const auto& g : r.Groups) lines.push_back(Describe(g));
    return lines;
}

}  // namespace

TEST(Scoring, SameAsAFullTableOnRandomCopies) {
    std::mt19937 rng(20240611);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // A small alphabet makes near matches and ties common.
    const auto letter = [&] { return static_cast<char>("ABCDE?"[pick(6)]); };
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<std::string> key(static_cast<std::size_t>(1 + pick(60)));
        for (auto& g : key) {
            for (int k = 0; k < 5; ++k) g += static_cast<char>("ABCDE"[pick(5)]);
        }
        // Error rates from a careful copy to one that is mostly wrong, so
        // that the cost limit has to grow.
        const int rate = 1 + pick(trial % 3 == 0 ? 3 : 30);
        std::vector<std::string> copy = TypeWithErrors(key, rate, rng);
        // A run of groups lost early and as many junk groups written later
        // takes the best alignment far off the diagonal.
        if (trial % 4 == 1 && copy.size() > 30) {
            const auto run = static_cast<std::ptrdiff_t>(8 + pick(8));
            const auto at = static_cast<std::ptrdiff_t>(pick(5));
            copy.erase(copy.begin() + at, copy.begin() + at + run);
            for (std::ptrdiff_t n = 0; n < run; ++n) {
                std::string junk;
                for (int k = 0; k < 5; ++k) junk += letter();
                copy.insert(copy.end() - at, junk);
            }
        }
        std::string text;
        for (const auto& w : copy) text += w + (pick(4) == 0 ? "\n" : " ");

        const Best want = ReferenceGroups(key, copy);
        const ScoreResult r = ScoreCopy(key, text);
        EXPECT_EQ(r.Substituted + r.Missed + r.Extra, want.cost);
        EXPECT_EQ(r.Right, want.right);
        EXPECT_EQ(r.Sent, static_cast<int>(key.size() * 5));
    }
}

TEST(Scoring, SameMarksAsFullTables) {
    std::mt19937 rng(20240612);
    enum class Copied { kInOrder, kInPieces, kOutOfOrder, kTwice };
    struct Shape {
        const char* name;
        int groups, minLength, maxLength;
        Copied copied;
        int trials;
        std::string_view alphabet = "ABCDE";
    };
    // Short groups, and short and middling ones whose order in the copy, or
    // a group copied twice, makes close calls of their pairs' values; long
    // ones, whose tables span several of the blocks the traceback works out
    // again, with bands narrow and wide.
    const Shape shapes[] = {
        {"five-character groups", 40, 5, 5, Copied::kInOrder, 3},
        {"groups of any length", 30, 1, 12, Copied::kInOrder, 3},
        {"short groups out of order", 12, 1, 3, Copied::kOutOfOrder, 30, "AB"},
        {"groups of middling length", 12, 8, 40, Copied::kInOrder, 3},
        {"middling groups out of order", 4, 8, 40, Copied::kOutOfOrder, 30, "AB"},
        {"a middling group copied twice", 1, 8, 40, Copied::kTwice, 600, "AB"},
        {"one long group", 1, 1100, 1300, Copied::kInOrder, 3},
        {"two long groups", 2, 520, 700, Copied::kInOrder, 3},
        {"a long group copied in pieces", 1, 600, 900, Copied::kInPieces, 3}};
    for (const auto& shape : shapes) {
        for (int trial = 0; trial < shape.trials; ++trial) {
            const int rate = std::array{1, 4, 30}[static_cast<std::size_t>(trial % 3)];
            SCOPED_TRACE(std::string(shape.name) + ", trial " + std::to_string(trial));
            const auto key =
                RandomGroups(shape.groups, shape.minLength, shape.maxLength, rng, shape.alphabet);
            auto copy = TypeWithErrors(key, rate, rng);
            if (shape.copied == Copied::kInPieces) copy = Broken(copy, rng);
            if (shape.copied == Copied::kOutOfOrder) std::shuffle(copy.begin(), copy.end(), rng);
            if (shape.copied == Copied::kTwice) {
                const auto again = TypeWithErrors(key, 1 + trial % 5, rng);
                copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(rng() % (copy.size() + 1)),
                            again.begin(), again.end());
            }
            std::vector<std::string> want;
            const Best best = ReferenceGroups(key, copy, {}, &want);
            const ScoreResult r = ScoreCopy(key, Joined(copy));
            EXPECT_EQ(DescribeAll(r), want);
            EXPECT_EQ(r.Substituted + r.Missed + r.Extra, best.cost);
        }
        // Nothing in common but the alphabet: the whole table is live.
        SCOPED_TRACE(std::string(shape.name) + ", another text");
        const auto key =
            RandomGroups(shape.groups, shape.minLength, shape.maxLength, rng, shape.alphabet);
        const auto copy =
            RandomGroups(shape.groups, shape.minLength, shape.maxLength, rng, shape.alphabet);
        std::vector<std::string> want;
        ReferenceGroups(key, copy, {}, &want);
        EXPECT_EQ(DescribeAll(ScoreCopy(key, Joined(copy))), want);
    }
}

TEST(Scoring, SameAsAFullTableWithAFrame) {
    std::mt19937 rng(20240613);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::vector<std::string> prefix = {"VVV", "VVV"};
    const std::vector<std::string> signOff = {".SOFT", "BY", "QQ0QQ", "TU"};
    // What the learner wrote while the frame was sent: its words whole, in
    // part or not at all, and anything else, short or long.
    const auto heard = [&](const std::vector<std::string>& words) {
        std::vector<std::string> out;
        for (int n = pick(static_cast<int>(words.size()) + 3); n > 0; --n) {
            const std::string& word =
                words[static_cast<std::size_t>(pick(static_cast<int>(words.size())))];
            const int roll = pick(4);
            if (roll == 0) {
                out.push_back(
                    word.substr(static_cast<std::size_t>(pick(static_cast<int>(word.size())))));
            } else if (roll == 1) {
                out.push_back(std::string(static_cast<std::size_t>(1 + pick(pick(2) == 0 ? 5 : 80)),
                                          "ABCDEVTU"[pick(8)]));
            } else {
                out.push_back(word);
            }
        }
        return out;
    };
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE(trial);
        const auto key = RandomGroups(1 + pick(40), 5, 5, rng);
        const bool withPrefix = trial % 2 == 0;
        const ScoreFrame frame{withPrefix ? prefix : std::vector<std::string>{}, signOff};
        auto copy = TypeWithErrors(key, 1 + pick(trial % 3 == 0 ? 3 : 20), rng);
        // A run of groups lost, which the limit has to grow for.
        if (trial % 4 == 1 && copy.size() > 10) {
            const auto at = static_cast<std::ptrdiff_t>(pick(static_cast<int>(copy.size()) - 8));
            copy.erase(copy.begin() + at, copy.begin() + at + 2 + pick(6));
        }
        const auto before = heard(prefix);
        const auto after = heard(signOff);
        copy.insert(copy.begin(), before.begin(), before.end());
        copy.insert(copy.end(), after.begin(), after.end());

        std::vector<std::string> all = frame.Before;
        all.insert(all.end(), key.begin(), key.end());
        all.insert(all.end(), frame.After.begin(), frame.After.end());
        std::vector<bool> isFrame(all.size(), true);
        std::fill_n(isFrame.begin() + static_cast<std::ptrdiff_t>(frame.Before.size()), key.size(),
                    false);
        const Best want = ReferenceGroups(all, copy, isFrame);
        const ScoreResult r = ScoreCopy(key, Joined(copy), frame);
        // What the copy groups standing for frame groups cost the alignment,
        // though not the score.
        int standing = 0;
        for (const auto& g : r.Groups) {
            if (g.Scored || g.CopyGroup < 0) continue;
            std::string sent, copied;
            for (const auto& m : g.Marks) {
                if (m.Sent != 0) sent += m.Sent;
                if (m.Copied != 0) copied += m.Copied;
            }
            standing += static_cast<int>(copied.size()) - Common(sent, copied);
        }
        EXPECT_EQ(r.Substituted + r.Missed + r.Extra + standing, want.cost);
        EXPECT_EQ(r.Right, want.right);
        EXPECT_EQ(r.Sent, static_cast<int>(key.size() * 5));
    }
}

namespace {

// Which copy group each group of the key stands over, in reading order:
// the key group's text (after a dot for one of the frame) and the copy
// group's number or -, or + and an extra copy group's text.
std::string Pairing(const ScoreResult& r) {
    std::string out;
    for (const auto& g : r.Groups) {
        if (!out.empty()) out += ' ';
        if (g.KeyGroup < 0 && g.Scored) {
            out += '+';
            for (const auto& m : g.Marks) out += m.Copied;
            continue;
        }
        if (!g.Scored) out += '.';
        for (const auto& m : g.Marks)
            if (m.Sent != 0) out += m.Sent;
        out += g.CopyGroup < 0 ? std::string("/-") : "/" + std::to_string(g.CopyGroup);
    }
    return out;
}

}  // namespace

TEST(Scoring, TheFrameIsHeardButNotScored) {
    const std::vector<std::string> key = {"ABCDE", "FGHIJ"};
    const ScoreFrame frame{{"VVV", "VVV"}, {".SOFT", "BY", "QQ0QQ", "TU"}};
    const ScoreFrame noPrefix{{}, frame.After};
    struct Case {
        const char* name;
        ScoreFrame frame;
        std::string copy;
        int right, substituted, missed, extra;
        std::string pairing;
    };
    const Case cases[] = {
        {"left out", frame, "ABCDE FGHIJ", 10, 0, 0, 0,
         ".VVV/- .VVV/- ABCDE/0 FGHIJ/1 ..SOFT/- .BY/- .QQ0QQ/- .TU/-"},
        {"copied whole", frame, "VVV VVV ABCDE FGHIJ .SOFT BY QQ0QQ TU", 10, 0, 0, 0,
         ".VVV/0 .VVV/1 ABCDE/2 FGHIJ/3 ..SOFT/4 .BY/5 .QQ0QQ/6 .TU/7"},
        {"VVV once", frame, "VVV ABCDE FGHIJ", 10, 0, 0, 0,
         ".VVV/0 .VVV/- ABCDE/1 FGHIJ/2 ..SOFT/- .BY/- .QQ0QQ/- .TU/-"},
        {"the dot not heard", frame, "ABCDE FGHIJ SOFT BY QQ0QQ TU", 10, 0, 0, 0,
         ".VVV/- .VVV/- ABCDE/0 FGHIJ/1 ..SOFT/2 .BY/3 .QQ0QQ/4 .TU/5"},
        {"only TU", frame, "ABCDE FGHIJ TU", 10, 0, 0, 0,
         ".VVV/- .VVV/- ABCDE/0 FGHIJ/1 ..SOFT/- .BY/- .QQ0QQ/- .TU/2"},
        // The frame group most like the copy group, not the first one.
        {"TX under TU", frame, "ABCDE FGHIJ TX", 10, 0, 0, 0,
         ".VVV/- .VVV/- ABCDE/0 FGHIJ/1 ..SOFT/- .BY/- .QQ0QQ/- .TU/2"},
        // Nothing of the prefix in it: not taken for the prefix.
        {"a stray group where the prefix was", frame, "XYZ ABCDE FGHIJ", 10, 0, 0, 3,
         ".VVV/- .VVV/- +XYZ ABCDE/1 FGHIJ/2 ..SOFT/- .BY/- .QQ0QQ/- .TU/-"},
        {"a garbled prefix", frame, "VXV ABCDE FGHIJ", 10, 0, 0, 0,
         ".VVV/0 .VVV/- ABCDE/1 FGHIJ/2 ..SOFT/- .BY/- .QQ0QQ/- .TU/-"},
        {"a stray group, no prefix sent", noPrefix, "XYZ ABCDE FGHIJ", 10, 0, 0, 3,
         "+XYZ ABCDE/1 FGHIJ/2 ..SOFT/- .BY/- .QQ0QQ/- .TU/-"},
        // Wrong in every character, yet where the first group was sent: it
        // is that group's copy, not the prefix's.
        {"a wrong first group", frame, "XXXXX FGHIJ", 5, 5, 0, 0,
         ".VVV/- .VVV/- ABCDE/0 FGHIJ/1 ..SOFT/- .BY/- .QQ0QQ/- .TU/-"},
        {"more than the frame holds", frame, "VVV VVV VVV ABCDE FGHIJ", 10, 0, 0, 3,
         ".VVV/0 .VVV/1 +VVV ABCDE/3 FGHIJ/4 ..SOFT/- .BY/- .QQ0QQ/- .TU/-"},
        // A stray group by the sign-off does not take the last group's copy
        // off it, whichever side it is on.
        {"a stray group before the last", frame, "ABCDE ZZZZZ FGHXJ", 9, 1, 0, 5,
         ".VVV/- .VVV/- ABCDE/0 +ZZZZZ FGHIJ/2 ..SOFT/- .BY/- .QQ0QQ/- .TU/-"},
        {"a stray group after the last", frame, "ABCDE FGHXJ ZZZZZ", 9, 1, 0, 5,
         ".VVV/- .VVV/- ABCDE/0 FGHIJ/1 ..SOFT/- .BY/- .QQ0QQ/- .TU/- +ZZZZZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScoreResult r = ScoreCopy(key, c.copy, c.frame);
        EXPECT_EQ(r.Sent, 10);
        EXPECT_EQ(r.Right, c.right);
        EXPECT_EQ(r.Substituted, c.substituted);
        EXPECT_EQ(r.Missed, c.missed);
        EXPECT_EQ(r.Extra, c.extra);
        EXPECT_EQ(Pairing(r), c.pairing);
    }
}

TEST(Scoring, FrameGroupsCountTowardNothing) {
    const ScoreFrame frame{{"VVV", "VVV"}, {"TU"}};
    const ScoreResult r = ScoreCopy({"ABCDE"}, "VXV ABCDE", frame);
    const std::vector<std::string> expected = {
        ".-1/0 V=V V~X V=V",
        ".-1/-1 V- V- V-",
        "0/1 A=A B=B C=C D=D E=E",
        ".-1/-1 T- U-",
    };
    EXPECT_EQ(DescribeAll(r), expected);
    EXPECT_EQ(r.Accuracy, 100.0);
    // Neither V taken for X nor the V and T sent are counted anywhere.
    EXPECT_TRUE(r.Confusions.empty());
    ASSERT_EQ(r.Chars.size(), 5u);
    EXPECT_EQ(r.Chars.front().Char, 'A');
    EXPECT_EQ(r.Chars.back().Char, 'E');
}

TEST(Scoring, ACopyOfEverythingHeardLosesNothing) {
    PracticeText text;
    for (int g = 0; g < 50; ++g)
        text.Groups.push_back(std::string(5, static_cast<char>('A' + g % 26)));
    for (const bool prefix : {false, true}) {
        SCOPED_TRACE(prefix ? "with the prefix" : "without it");
        text.Prefix = prefix;
        const std::string file = text.FileBytes();
        const KeyText key = KeyFromText(file);
        EXPECT_EQ(key.Groups, text.Groups);
        EXPECT_EQ(key.Frame.Before, FrameOf(text).Before);
        EXPECT_EQ(key.Frame.After, FrameOf(text).After);
        EXPECT_EQ(ScoreCopy(key.Groups, file, key.Frame).Accuracy, 100.0);
        // Without the frame the prefix and the sign-off are extra characters.
        EXPECT_LT(ScoreCopy(key.Groups, file).Accuracy, 100.0);
    }
}

TEST(FrameOf, PrefixWhenTheTextHasItSignOffAlways) {
    PracticeText text;
    text.Groups = {"ABCDE"};
    const std::vector<std::string> signOff = {".SOFT", "BY", "QQ0QQ", "TU"};
    EXPECT_TRUE(FrameOf(text).Before.empty());
    EXPECT_EQ(FrameOf(text).After, signOff);
    text.Prefix = true;
    EXPECT_EQ(FrameOf(text).Before, (std::vector<std::string>{"VVV", "VVV"}));
    EXPECT_EQ(FrameOf(text).After, signOff);
}

TEST(KeyFromText, SplitsOffPrefixAndSignOff) {
    const std::vector<std::string> two = {"ABCDE", "FGHIJ"};
    const std::vector<std::string> prefix = {"VVV", "VVV"};
    const std::vector<std::string> signOff = {".SOFT", "BY", "QQ0QQ", "TU"};
    const std::vector<std::string> none;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> groups, before, after;
    };
    const Case cases[] = {
        {"with prefix", " VVV   VVV  ABCDE FGHIJ .SOFT BY QQ0QQ TU", two, prefix, signOff},
        {"without prefix", "ABCDE FGHIJ .SOFT BY QQ0QQ TU", two, none, signOff},
        {"line ends added by an editor", "ABCDE\r\nFGHIJ .SOFT BY QQ0QQ TU\r\n", two, none,
         signOff},
        {"prefix trimmed by an editor", "VVV   VVV  ABCDE FGHIJ .SOFT BY QQ0QQ TU", two, prefix,
         signOff},
        {"no sign-off", "ABCDE FGHIJ", two, none, none},
        {"no groups", ".SOFT BY QQ0QQ TU", {}, none, signOff},
        {"prefix, no groups", " VVV   VVV  .SOFT BY QQ0QQ TU", {}, prefix, signOff},
        {"entries with nothing drawn", "  .SOFT BY QQ0QQ TU", {}, none, signOff},
        {"empty file", "", {}, none, none},
        {"Russian groups",
         "\xC6\xD1\xD5\xD9\xDB \xC2\xDC\xC9\xC3\xC7 .SOFT BY QQ0QQ TU",
         {"\xC6\xD1\xD5\xD9\xDB", "\xC2\xDC\xC9\xC3\xC7"},
         none,
         signOff},
        // Only a whole sign-off at the very end is split off.
        {"sign-off words inside", "ABCDE TU FGHIJ", {"ABCDE", "TU", "FGHIJ"}, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyText key = KeyFromText(c.bytes);
        EXPECT_EQ(key.Groups, c.groups);
        EXPECT_EQ(key.Frame.Before, c.before);
        EXPECT_EQ(key.Frame.After, c.after);
        EXPECT_EQ(KeyGroupsFromText(c.bytes), c.groups);
    }
}

TEST(KeyFromText, ScoresAKeyFileAgainstAUtf8Copy) {
    const std::string file = " VVV   VVV  " + Cp("ЖСХЩЫ ВЬЙГЗ ") + ".SOFT BY QQ0QQ TU";
    const KeyText key = KeyFromText(file);
    const ScoreResult r = ScoreCopy(
        key.Groups, TypedTextToCp1251("\xEF\xBB\xBFvvv vvv жсх?ы\nВЬЙГЗ\n.soft by qq0qq tu\n"),
        key.Frame);
    EXPECT_EQ(r.Sent, 10);
    EXPECT_EQ(r.Right, 9);
    EXPECT_EQ(r.Missed, 1);
    EXPECT_EQ(r.Extra, 0);
}

TEST(TypedTextToCp1251, Utf8IsConvertedWindows1251IsKept) {
    EXPECT_EQ(TypedTextToCp1251("ABC de"), "ABC de");
    EXPECT_EQ(TypedTextToCp1251("ЖС\nЁ"), "\xC6\xD1\n\xA8");
    EXPECT_EQ(TypedTextToCp1251("\xEF\xBB\xBFЖ"), "\xC6");
    // Not UTF-8: already Windows-1251.
    EXPECT_EQ(TypedTextToCp1251("\xC6\xD1 \xE6"), "\xC6\xD1 \xE6");
    // ß has no Windows-1251 byte; it stays a (wrong) character, not a gap.
    EXPECT_EQ(TypedTextToCp1251("AßB"), (std::string{'A', '\x98', 'B'}));
}

TEST(ScoreReport, ShowsCountsMarkedGroupsAndConfusions) {
    const std::string report =
        FormatScoreReport(ScoreCopy(Key("ABCDE FGHIJ KLMNO"), "ABXDE FGIJ KLMNO QR"));
    EXPECT_EQ(report,
              "Accuracy: 73.3%\n"
              "Sent 15, right 13, substituted 1, missed 1, extra 2\n"
              "\n"
              "copy  ABXDE FG IJ KLMNO QR\n"
              "key   ABCDE FGHIJ KLMNO\n"
              "        ^     -         ++\n"
              "\n"
              "Marks: ^ substituted, - missed, + extra\n"
              "\n"
              "Confusions (sent -> copied):\n"
              "  C -> X  1\n");
}

TEST(ScoreReport, TheFrameIsMarkedNotScored) {
    const ScoreFrame frame{{"VVV", "VVV"}, {".SOFT", "BY", "QQ0QQ", "TU"}};
    EXPECT_EQ(FormatScoreReport(ScoreCopy(Key("ABCDE FGHIJ"), "VVV ABXDE FGHIJ TU", frame)),
              "Accuracy: 90.0%\n"
              "Sent 10, right 9, substituted 1, missed 0, extra 0\n"
              "\n"
              "copy  VVV     ABXDE FGHIJ                TU\n"
              "key   VVV VVV ABCDE FGHIJ .SOFT BY QQ0QQ TU\n"
              "      ... ...   ^         ..... .. ..... ..\n"
              "\n"
              "Marks: ^ substituted, - missed, + extra, . not scored\n"
              "\n"
              "Confusions (sent -> copied):\n"
              "  C -> X  1\n");
}

TEST(ScoreReport, NothingCopied) {
    EXPECT_EQ(FormatScoreReport(ScoreCopy(Key("ABCDE"), "")),
              "Accuracy: 0.0%\n"
              "Sent 5, right 0, substituted 0, missed 5, extra 0\n"
              "\n"
              "copy\n"
              "key   ABCDE\n"
              "      -----\n"
              "\n"
              "Marks: ^ substituted, - missed, + extra\n"
              "\n"
              "Confusions: none\n");
}

TEST(ScoreReport, Utf8AndNoConfusions) {
    const std::string report = FormatScoreReport(ScoreCopy(Key("ЖСХЩЫ"), "VSHQY"));
    EXPECT_NE(report.find("Accuracy: 100.0%\n"), std::string::npos);
    EXPECT_NE(report.find("copy  VSHQY\nkey   ЖСХЩЫ\n\n"), std::string::npos);
    EXPECT_NE(report.find("Confusions: none\n"), std::string::npos);
}

TEST(ScoreReport, NeverRoundsAnErrorUpTo100) {
    // One miss in 2000 characters is 99.95%.
    std::vector<std::string> key(400, "ABCDE");
    std::string copy = Repeat("ABCDE ", 399) + "ABCD";
    const std::string report = FormatScoreReport(ScoreCopy(key, copy));
    EXPECT_TRUE(report.starts_with("Accuracy: 99.9%\n")) << report.substr(0, 40);
}

TEST(ScoreReport, LongCopiesWrap) {
    const std::vector<std::string> key(60, "ABCDE");
    const std::string report = FormatScoreReport(ScoreCopy(key, Repeat("ABCDE ", 60)));
    std::istringstream lines(report);
    int copyLines = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 78u) << line;
        copyLines += line.starts_with("copy  ") ? 1 : 0;
    }
    EXPECT_EQ(copyLines, 5);  // twelve groups of six columns to a line
}

// A group typed with the other keyboard layout on is read by key position
// when that fits the key better; a Latin letter of the same code still
// counts as the Cyrillic one, and a real mistake stays a mistake.
TEST(Scoring, GroupsTypedInTheOtherLayoutAreReadByKeyPosition) {
    const struct {
        const char* name;
        std::string key;
        std::string copy;
        int right, substituted, otherLayout;
    } cases[] = {
        {"Latin layout on for a Russian key", "ТОТМТ", "njnvn", 5, 0, 1},
        {"Russian layout on for a Latin key", "ABCDE", "фисву", 5, 0, 1},
        {"one group of two", "ТОТМТ ТОТМТ", "ТОТМТ NJNVN", 10, 0, 1},
        {"Latin letters of the same code are no layout slip", "ЖСХЩЫ", "VSHQY", 5, 0, 0},
        {"a real mistake", "ТОТМТ", "ТОТМН", 4, 1, 0},
        {"a slip with a mistake in it", "ТОТМТ", "njnvr", 4, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScoreResult r = ScoreCopy(Key(c.key), Cp(c.copy));
        EXPECT_EQ(r.Right, c.right);
        EXPECT_EQ(r.Substituted, c.substituted);
        EXPECT_EQ(r.Extra, 0);
        EXPECT_EQ(r.OtherLayoutGroups, c.otherLayout);
        // The command line's report says what it read.
        EXPECT_EQ(FormatScoreReport(r).find("typed in the other keyboard layout") != std::string::npos,
                  c.otherLayout > 0);
    }
}

// Calls and words are scored as groups are, a word for a group: the words
// are paired first, whatever their lengths, then the characters inside.
TEST(Scoring, WordsAndCallsOfAnyLengthArePairedWordByWord) {
    const struct {
        const char* name;
        std::string key;
        std::string copy;
        std::vector<std::string> marks;
        int sent, right, substituted, missed, extra;
    } cases[] = {
        {"a letter lost inside a long word", "A THE TRAIN ELEPHANT", "A THE TRAN ELEPHANT",
         {"0/0 A=A", "1/1 T=T H=H E=E", "2/2 T=T R=R A=A I- N=N", "3/3 E=E L=L E=E P=P H=H A=A N=N T=T"},
         17, 16, 0, 1, 0},
        {"a short word skipped between long ones", "ELEPHANT A TREE", "ELEPHANT TREE",
         {"0/0 E=E L=L E=E P=P H=H A=A N=N T=T", "1/-1 A-", "2/1 T=T R=R E=E E=E"}, 13, 12, 0, 1, 0},
        {"a word added", "SEE THE TREE", "SEE THE BIG TREE",
         {"0/0 S=S E=E E=E", "1/1 T=T H=H E=E", "-1/2 +B +I +G", "2/3 T=T R=R E=E E=E"}, 10, 10, 0, 0, 3},
        // The portable ending is part of its own call only.
        {"calls with and without /P", "DL1ABC/P UA3XYZ K1A", "DL1ABC UA3XYZ/P K1A",
         {"0/0 D=D L=L 1=1 A=A B=B C=C /- P-", "1/1 U=U A=A 3=3 X=X Y=Y Z=Z +/ +P", "2/2 K=K 1=1 A=A"},
         17, 15, 0, 2, 2},
        {"two words run together", "I AM HERE", "I AMHERE",
         {"0/0 I=I", "1/-1 A- M-", "2/1 +A +M H=H E=E R=R E=E"}, 7, 5, 0, 2, 2},
        {"a wrong call is one word's mistakes", "RA3AA W1AW", "RA3AB W1AW",
         {"0/0 R=R A=A 3=3 A=A A~B", "1/1 W=W 1=1 A=A W=W"}, 9, 8, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScoreResult r = ScoreCopy(Key(c.key), c.copy);
        std::vector<std::string> marks;
        for (const auto& g : r.Groups) marks.push_back(Describe(g));
        EXPECT_EQ(marks, c.marks);
        EXPECT_EQ(r.Sent, c.sent);
        EXPECT_EQ(r.Right, c.right);
        EXPECT_EQ(r.Substituted, c.substituted);
        EXPECT_EQ(r.Missed, c.missed);
        EXPECT_EQ(r.Extra, c.extra);
    }
}

// A contact is one long text of short and long words, many of them sent
// twice; a word left out and a letter taken for another cost just that.
TEST(Scoring, AQsoTextCostsOnlyItsMistakes) {
    for (const Alphabet alphabet : {Alphabet::English, Alphabet::Russian}) {
        RandomSource random(12);
        const Qso qso = MakeQso(alphabet, random);
        const std::string text = qso.Text();
        std::vector<std::string> key;
        for (std::string_view w : TextWords(text)) key.emplace_back(w);
        ASSERT_GT(key.size(), 40u);
        int sent = 0;
        for (const auto& w : key) sent += static_cast<int>(w.size());

        // The fourth word left out; the last letter of the eighth changed.
        std::vector<std::string> copied = key;
        const int dropped = static_cast<int>(copied[3].size());
        copied.erase(copied.begin() + 3);
        char& changed = copied[6].back();
        changed = changed == '\xC0' || changed == 'A' ? 'M' : 'A';
        std::string copy;
        for (const auto& w : copied) copy += w + " ";

        const ScoreResult r = ScoreCopy(key, copy, FrameOf(PracticeText{}));
        EXPECT_EQ(r.Sent, sent);
        EXPECT_EQ(r.Missed, dropped);
        EXPECT_EQ(r.Substituted, 1);
        EXPECT_EQ(r.Extra, 0);
        EXPECT_EQ(r.Right, sent - dropped - 1);

        // A Russian contact copied in Latin letters of the same codes: no mistake.
        std::string latin = text;
        const std::string cyrillic = Cp("АБЦДЕФГХИЙКЛМНОПЩРСТУЖВЬЫЗ");
        for (char& ch : latin) {
            const auto at = cyrillic.find(ch);
            if (at != std::string::npos) ch = static_cast<char>('A' + at);
        }
        EXPECT_EQ(ScoreCopy(key, latin).Accuracy, 100.0);
    }
}
