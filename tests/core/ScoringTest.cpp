#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/Cp1251.h"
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
        {"a sent ? is never copied by ?", "AB?DE", "AB?DE", 5, 4, 0, 1, 0, 80.0},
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

// A group's marks in short: key group/copy group numbers, then per column
// the sent character, a sign (= right, ~ substituted, - missed, + extra) and
// what was typed, or nothing.
std::string Describe(const GroupMarks& g) {
    std::string out = std::to_string(g.KeyGroup) + "/" + std::to_string(g.CopyGroup);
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
// within a growing cost limit can pass through; a plain full table must find
// the same cost and the same number of right characters.
namespace {

struct Best {
    int cost = 0;
    int right = 0;
    bool operator<(const Best& o) const { return cost != o.cost ? cost < o.cost : right > o.right; }
    Best operator+(const Best& o) const { return {cost + o.cost, right + o.right}; }
};

Best ReferenceChars(const std::string& k, const std::string& c) {
    Best t[24][24];  // groups here are at most 5 sent and 16 typed characters
    for (std::size_t i = 0; i <= k.size(); ++i) {
        for (std::size_t j = 0; j <= c.size(); ++j) {
            if (i == 0 || j == 0) {
                t[i][j] = {static_cast<int>(i + j), 0};
                continue;
            }
            const bool same = k[i - 1] == c[j - 1] && c[j - 1] != '?';
            t[i][j] = std::min({t[i - 1][j - 1] + Best{same ? 0 : 1, same ? 1 : 0},
                                t[i - 1][j] + Best{1, 0}, t[i][j - 1] + Best{1, 0}});
        }
    }
    return t[k.size()][c.size()];
}

Best ReferenceGroups(const std::vector<std::string>& k, const std::vector<std::string>& c) {
    std::vector<std::vector<Best>> t(k.size() + 1, std::vector<Best>(c.size() + 1));
    for (std::size_t i = 0; i <= k.size(); ++i) {
        for (std::size_t j = 0; j <= c.size(); ++j) {
            if (i == 0 && j == 0) continue;
            Best best{1 << 30, 0};
            if (i > 0 && j > 0)
                best = std::min(best, t[i - 1][j - 1] + ReferenceChars(k[i - 1], c[j - 1]));
            if (i > 0)
                best = std::min(best, t[i - 1][j] + Best{static_cast<int>(k[i - 1].size()), 0});
            if (j > 0)
                best = std::min(best, t[i][j - 1] + Best{static_cast<int>(c[j - 1].size()), 0});
            t[i][j] = best;
        }
    }
    return t[k.size()][c.size()];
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

TEST(KeyGroupsFromText, DropsPrefixAndSignOff) {
    const std::vector<std::string> two = {"ABCDE", "FGHIJ"};
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> groups;
    };
    const Case cases[] = {
        {"with prefix", " VVV   VVV  ABCDE FGHIJ .SOFT BY QQ0QQ TU", two},
        {"without prefix", "ABCDE FGHIJ .SOFT BY QQ0QQ TU", two},
        {"line ends added by an editor", "ABCDE\r\nFGHIJ .SOFT BY QQ0QQ TU\r\n", two},
        {"prefix trimmed by an editor", "VVV   VVV  ABCDE FGHIJ .SOFT BY QQ0QQ TU", two},
        {"no sign-off", "ABCDE FGHIJ", two},
        {"no groups", ".SOFT BY QQ0QQ TU", {}},
        {"prefix, no groups", " VVV   VVV  .SOFT BY QQ0QQ TU", {}},
        {"entries with nothing drawn", "  .SOFT BY QQ0QQ TU", {}},
        {"empty file", "", {}},
        {"Russian groups",
         "\xC6\xD1\xD5\xD9\xDB \xC2\xDC\xC9\xC3\xC7 .SOFT BY QQ0QQ TU",
         {"\xC6\xD1\xD5\xD9\xDB", "\xC2\xDC\xC9\xC3\xC7"}},
        // Only a whole sign-off at the very end is dropped.
        {"sign-off words inside", "ABCDE TU FGHIJ", {"ABCDE", "TU", "FGHIJ"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyGroupsFromText(c.bytes), c.groups);
    }
}

TEST(KeyGroupsFromText, ScoresAKeyFileAgainstAUtf8Copy) {
    const std::string file = " VVV   VVV  " + Cp("ЖСХЩЫ ВЬЙГЗ ") + ".SOFT BY QQ0QQ TU";
    const ScoreResult r =
        ScoreCopy(KeyGroupsFromText(file), TypedTextToCp1251("\xEF\xBB\xBFжсх?ы\nВЬЙГЗ\n"));
    EXPECT_EQ(r.Sent, 10);
    EXPECT_EQ(r.Right, 9);
    EXPECT_EQ(r.Missed, 1);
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
