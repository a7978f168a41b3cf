// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "core/Callsigns.h"
#include "core/Cp1251.h"
#include "core/Generator.h"

using namespace keyquill;
namespace fs = std::filesystem;

namespace {

// Checks callsigns from three sides: the rules that make them, the reader of call list files, and
// the draw that turns either source into exercise items. Made calls go through RuleProblem, which
// takes each call apart again by its rule. The list tests feed kFixture to the parser directly,
// then through a ListFile on disk to the loader and on to DrawCalls. Fixed returns the same seed
// at each request, so two draws with equal arguments can be compared item by item.
SeedSource Fixed(std::uint32_t seed) {
    return [seed] { return seed; };
}

// A call by the rule, split: prefix, call-area digit, suffix letters.
// Empty when the call does not follow the rule.
std::string RuleProblem(const CallRule& rule, const std::string& call) {
    // A prefix that fits the start may still be the wrong one, so a failed check moves on to the
    // next. With both R and RA in a rule, RA1ABC fails under R because A is no digit, then passes
    // under RA with digit 1 and suffix ABC.
    for (const std::string& prefix : RulePrefixes(rule)) {
        // At least two characters must follow the prefix, a digit and one letter, which also keeps
        // the index below inside the string.
        if (!call.starts_with(prefix) || call.size() < prefix.size() + 2) continue;
        const char digit = call[prefix.size()];
        if (rule.Digits.find(digit) == std::string_view::npos) continue;
        const std::string suffix = call.substr(prefix.size() + 1);
        const bool letters = std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
        const auto length = static_cast<int>(suffix.size());
        if (letters && length >= rule.MinSuffix && length <= rule.MaxSuffix) return "";
    }
    // Reached when no prefix of the rule gave a full match; the empty string above means success.
    return call + " does not follow the rule of " + std::string(rule.Country);
}

// A fixture beside the test, removed afterwards; std::filesystem only, so it
// runs on Windows too.
class ListFile {
public:
    // The object's address goes into the file name, so two fixtures alive in one test, as in the
    // load test, don't overwrite each other.
    explicit ListFile(const std::string& bytes)
        : path_(fs::temp_directory_path() /
                ("keyquill-scp-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".SCP")) {
        // Binary mode keeps the CRLF bytes as given on each platform. The temporary stream closes
        // at the end of this statement, so the file is complete before the test reads it.
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~ListFile() {
        // With an error code, a failed removal is not thrown; an exception leaving a destructor
        // would end the test program.
        std::error_code ec;
        fs::remove(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Comments, a version line, lower case, CRLF, a repeat and lines that are
// no call, as such files have them.
const std::string kFixture =
    "#\r\n"
    "# Release 2023.05.02.00\r\n"
    "#\r\n"
    "VER20230502\r\n"
    "DL1ABC\r\n"
    "ua3xyz\r\n"
    "EA8/DK1RI/P\r\n"
    "\r\n"
    "K1ABC  extra words\r\n"
    "DL1ABC\r\n"
    "NOCALL\r\n"
    "12345\r\n"
    "R/\r\n"
    "G4B\xC0Z\r\n"
    "S51A";

}  // namespace

TEST(CallRules, EachRuleMakesCallsOfItsShape) {
    RandomSource random(2024);
    for (const CallRule& rule : CallRules()) {
        SCOPED_TRACE(std::string(rule.Country));
        ASSERT_FALSE(RulePrefixes(rule).empty());
        ASSERT_FALSE(rule.Digits.empty());
        ASSERT_LE(rule.MinSuffix, rule.MaxSuffix);
        ASSERT_FALSE(rule.Cities.empty());
        std::set<std::size_t> lengths;
        for (int i = 0; i < 300; ++i) {
            const std::string call = MakeCall(rule, random);
            EXPECT_EQ(RuleProblem(rule, call), "");
            EXPECT_TRUE(IsPlausibleCall(call)) << call;
            lengths.insert(call.size());
        }
        // A rule with a single suffix length may give just one size of call; the others must show
        // at least two in 300 draws.
        EXPECT_GT(lengths.size(), rule.MinSuffix == rule.MaxSuffix ? 0u : 1u);  // suffix lengths vary
    }
}

TEST(CallRules, PrefixRangesAndTheRussianSeries) {
    // K stands alone, AA-AD steps its last letter to four prefixes and 7J-7K to two: seven in all,
    // in the order written.
    const CallRule test{"Test", "K AA-AD 7J-7K", "1", 1, 1, 1, "X", ""};
    EXPECT_EQ(RulePrefixes(test), (std::vector<std::string>{"K", "AA", "AB", "AC", "AD", "7J", "7K"}));

    // Russia's R and UA to UI series are among the rules; so is a prefix
    // that ends in a digit (S5) and one country's single digit (HB9).
    std::set<std::string> all;
    for (const CallRule& rule : CallRules())
        for (const std::string& prefix : RulePrefixes(rule)) all.insert(prefix);
    for (std::string prefix : {"R", "RA", "RZ", "UA", "UB", "UC", "UD", "UE", "UF", "UG", "UH", "UI", "S5", "HB"})
        EXPECT_TRUE(all.contains(prefix)) << prefix;
}

TEST(CallRules, AnyCallFollowsARuleWithEndingsNowAndThen) {
    RandomSource random(7);
    std::map<std::string, int> endings;
    std::map<std::string_view, int> countries;
    constexpr int kCalls = 4000;
    for (int i = 0; i < kCalls; ++i) {
        const MadeCall made = MakeAnyCall(random);
        ASSERT_NE(made.Rule, nullptr);
        std::string call = made.Call;
        // The ending is counted and cut off, because RuleProblem accepts only letters after the
        // digit. With the ending /P, DL1ABC/P shrinks from eight characters to six, DL1ABC.
        for (const PortableSuffix& suffix : kPortableSuffixes) {
            if (call.ends_with(suffix.Text)) {
                ++endings[std::string(suffix.Text)];
                call.resize(call.size() - suffix.Text.size());
            }
        }
        EXPECT_EQ(RuleProblem(*made.Rule, call), "");
        ++countries[made.Rule->Country];
        EXPECT_EQ(MakeAnyCall(random, false).Call.find('/'), std::string::npos);
    }
    // Each ending near its share (binomial, some four standard deviations).
    for (const PortableSuffix& suffix : kPortableSuffixes) {
        // An ending with a share of 5 in 100 is expected 200 times in 4000 calls, and the margin
        // is 4 * 14.1 + 1, about 58. The added 1 leaves room where the expected count is small.
        const double expected = kCalls * suffix.PerHundred / 100.0;
        EXPECT_NEAR(endings[std::string(suffix.Text)], expected, 4 * std::sqrt(expected) + 1) << suffix.Text;
    }
    // The rules are not drawn evenly: Russia must come up more often than Mexico.
    EXPECT_GT(countries["Russia"], countries["Mexico"]);
    EXPECT_GT(countries.size(), 30u);
}

TEST(CallList, ReadsCallsSkipsCommentsAndWhatIsNoCall) {
    const CallList list = ParseCallList(kFixture);
    // Calls keep the order of their first appearance. The second DL1ABC is dropped without
    // counting as skipped, ua3xyz comes back in capitals, only the first word of the K1ABC line is
    // taken, and S51A is read though no line end follows it.
    EXPECT_EQ(list.Calls, (std::vector<std::string>{"DL1ABC", "UA3XYZ", "EA8/DK1RI/P", "K1ABC", "S51A"}));
    // NOCALL, 12345, R/, the byte outside A-Z; not the version line, which
    // every such file has.
    EXPECT_EQ(list.Skipped, 4);

    // The check itself takes capitals only, so k1abc fails here although the list reader accepts a
    // lower-case line.
    const std::pair<std::string_view, bool> calls[] = {
        {"K1A", true}, {"4X5KE/2", true}, {"SP1/UX1HW/M", true}, {"K1", false}, {"ABC", false},
        {"123", false}, {"/K1ABC", false}, {"K1ABC/", false}, {"K1//P", false}, {"k1abc", false},
        {"VER20230502", false}, {"K1ABCDEFGHIJKLMN", false},
    };
    for (const auto& [call, plausible] : calls) EXPECT_EQ(IsPlausibleCall(call), plausible) << call;
}

TEST(CallList, LoadsAFileOrSaysWhyNotAndTheDrawUsesIt) {
    const ListFile file(kFixture);
    const CallListLoad load = LoadCallList(file.path());
    ASSERT_TRUE(load.List) << load.Problem;
    EXPECT_EQ(load.Problem, "");
    EXPECT_EQ(load.List->Calls.size(), 5u);

    // If the five calls are equally likely, the chance that 200 draws miss one is about 5 *
    // 0.8^200, far below one in a billion, so the drawn set can be compared with the whole list.
    const MaterialText text = DrawCalls(200, Alphabet::English, &*load.List, Fixed(3));
    ASSERT_EQ(text.Items.size(), 200u);
    std::set<std::string> drawn(text.Items.begin(), text.Items.end());
    EXPECT_EQ(drawn, std::set<std::string>(load.List->Calls.begin(), load.List->Calls.end()));
    EXPECT_NE(text.Source.find(load.List->Path), std::string::npos);
    EXPECT_EQ(DrawCalls(200, Alphabet::English, &*load.List, Fixed(3)).Items, text.Items);

    // Without the package there is no file, and nothing is wrong.
    const CallListLoad missing = LoadCallList(fs::temp_directory_path() / "keyquill-no-such-dir" / "MASTER.SCP");
    EXPECT_FALSE(missing.List);
    EXPECT_EQ(missing.Problem, "");

    // A file that exists but gives no calls is a problem to report, unlike a file that is absent;
    // the same goes for a folder in its place.
    const ListFile comments("# only comments\n#\n");
    const CallListLoad empty = LoadCallList(comments.path());
    EXPECT_FALSE(empty.List);
    EXPECT_NE(empty.Problem.find("holds no callsigns"), std::string::npos) << empty.Problem;

    const CallListLoad folder = LoadCallList(fs::temp_directory_path());
    EXPECT_FALSE(folder.List);
    EXPECT_NE(folder.Problem.find("is not a file"), std::string::npos) << folder.Problem;
}

TEST(CallDraw, BuiltInCallsAreSeededAndWrittenInTheAlphabet) {
    const MaterialText latin = DrawCalls(100, Alphabet::English, nullptr, Fixed(11));
    EXPECT_EQ(latin.Material, Material::Calls);
    EXPECT_EQ(latin.Source, "the built-in callsign generator");
    ASSERT_EQ(latin.Items.size(), 100u);
    for (const std::string& call : latin.Items) EXPECT_TRUE(IsPlausibleCall(call)) << call;
    // The same seed must repeat the draw and another seed must change it.
    EXPECT_EQ(DrawCalls(100, Alphabet::English, nullptr, Fixed(11)).Items, latin.Items);
    EXPECT_NE(DrawCalls(100, Alphabet::English, nullptr, Fixed(12)).Items, latin.Items);

    // The same draw, written with the Cyrillic letters of the same codes.
    const MaterialText cyrillic = DrawCalls(100, Alphabet::Russian, nullptr, Fixed(11));
    ASSERT_EQ(cyrillic.Items.size(), 100u);
    // Comparing by index works only if the alphabet has no influence on the random choices: both
    // draws must pick the same call at each place and differ just in how it is written.
    for (std::size_t i = 0; i < latin.Items.size(); ++i) {
        EXPECT_EQ(cyrillic.Items[i], CyrillicByCode(latin.Items[i]));
        for (char c : cyrillic.Items[i]) EXPECT_FALSE(c >= 'A' && c <= 'Z') << Cp1251ToUtf8(cyrillic.Items[i]);
    }

    const CallList none;  // a list with no calls counts as none
    EXPECT_EQ(DrawCalls(5, Alphabet::English, &none, Fixed(11)).Source, latin.Source);
    // A request above 255 is cut to 255 items, and a negative one gives an empty text instead of
    // failing.
    EXPECT_EQ(DrawCalls(300, Alphabet::English, nullptr, Fixed(1)).Items.size(), 255u);
    EXPECT_TRUE(DrawCalls(-1, Alphabet::English, nullptr, Fixed(1)).Items.empty());
}
