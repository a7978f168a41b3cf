// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>

#include "core/Course.h"
#include "core/Cp1251.h"
#include "core/Morse.h"
#include "core/Res.h"
#include "core/Scoring.h"
#include "core/Words.h"
#include "tests/core/ChiSquare.h"

using namespace keyquill;

namespace {

std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8).value(); }

const Course& Named(std::string_view name) {
    const Course* course = FindCourse(name);
    if (course == nullptr) throw std::invalid_argument("no course " + std::string(name));
    return *course;
}

SeedSource Fixed(std::uint32_t seed) {
    return [seed] { return seed; };
}

std::string Joined(const PracticeText& text) {
    std::string chars;
    for (const std::string& g : text.Groups) chars += g;
    return chars;
}

}  // namespace

TEST(CourseLadders, EachLadderStartsEndsAndCountsAsDocumented) {
    struct Case {
        std::string_view name;
        Alphabet alphabet;
        int lessons;
        std::string first;
        std::string second;
        std::string last;  // every character, in order
    };
    const Case cases[] = {
        {"latin", Alphabet::English, 40, "KM", "U", "KMURESNAPTLWI.JZ=FOY,VG5/Q92H38B?47C1D60X"},
        {"russian", Alphabet::Russian, 45, Cp("ОЛ"), Cp("Е"),
         Cp("ОЛЕНСАТКИРМДВУЯПЫ.Ь,Г1Ч?Б5З/Й2Х=Ш7Ю4Ж9Ц3Э8Щ6Ф0")},
        {"latin-groups", Alphabet::English, 7, "EISH5", "TMO0", "EISH5TMO0AUV4NDB6KXRPFLYQCWJ1GZ"},
        {"russian-groups", Alphabet::Russian, 7, Cp("ЕИСХ5"), Cp("ТМО0"),
         Cp("ЕИСХ5ТМО0АУЖ4НДБ6КЬРПФЛЫЩЦВЙ1ГЗ")},
    };
    ASSERT_EQ(Courses().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        const Course& course = Named(c.name);
        EXPECT_EQ(course.Alphabet, c.alphabet);
        ASSERT_EQ(course.LessonCount(), c.lessons);
        EXPECT_EQ(course.Lesson(1).New, c.first);
        EXPECT_EQ(course.Lesson(2).New, c.second);
        EXPECT_EQ(course.Lesson(c.lessons).Chars, c.last);
        // Each lesson adds its new characters to the ones before, numbered from 1.
        std::string learned;
        for (int n = 1; n <= c.lessons; ++n) {
            const CourseLesson& lesson = course.Lesson(n);
            EXPECT_EQ(lesson.Number, n);
            EXPECT_FALSE(lesson.New.empty());
            learned += lesson.New;
            EXPECT_EQ(lesson.Chars, learned) << "lesson " << n;
        }
        // Once each, and every one can be sounded.
        EXPECT_EQ(std::set<char>(learned.begin(), learned.end()).size(), learned.size());
        for (char ch : learned)
            EXPECT_FALSE(MorseCode(static_cast<unsigned char>(ch), MorseSigns::Extended).empty()) << int(ch);
    }
    EXPECT_EQ(FindCourse("Latin"), nullptr);
    EXPECT_EQ(FindCourse(""), nullptr);
    EXPECT_THROW(Named("latin").Lesson(0), std::out_of_range);
    EXPECT_THROW(Named("latin").Lesson(41), std::out_of_range);
    EXPECT_THROW(Named("latin-groups").Lesson(8), std::out_of_range);
}

// The Russian ladder teaches the window's Russian letters, the digits and
// five signs, and keeps characters that sound alike apart.
TEST(CourseLadders, RussianOrderCoversItsSetAndSpacesLookAlikes) {
    const Course& russian = Named("russian");
    const std::string all = russian.Lesson(russian.LessonCount()).Chars;
    std::string expected = LookupSet(20, "").value() + "0123456789.,?/=";
    std::string sorted = all;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);

    // Alike: one code is the other with one element more at the end, or
    // the two differ only in their last element (Ш ---- and Ч ---.).
    const auto alike = [](std::string_view a, std::string_view b) {
        if (a.size() == b.size()) return a.substr(0, a.size() - 1) == b.substr(0, b.size() - 1);
        if (a.size() > b.size()) std::swap(a, b);
        return b.size() == a.size() + 1 && b.starts_with(a);
    };
    const auto code = [](char c) { return MorseCode(static_cast<unsigned char>(c), MorseSigns::Extended); };
    for (int n = 1; n <= russian.LessonCount(); ++n) {
        for (char added : russian.Lesson(n).New) {
            for (int earlier = std::max(1, n - 2); earlier <= n; ++earlier) {
                for (char other : russian.Lesson(earlier).New) {
                    if (other == added) continue;
                    EXPECT_FALSE(alike(code(added), code(other)))
                        << "lesson " << n << ": " << Cp1251ToUtf8(std::string{added}) << " and lesson "
                        << earlier << ": " << Cp1251ToUtf8(std::string{other});
                }
            }
        }
    }
}

TEST(CourseDraw, NewestCharactersComeTwiceAsOften) {
    struct Case {
        std::string_view course;
        int lesson;
    };
    const Case cases[] = {{"latin", 1}, {"latin", 10}, {"russian", 45}, {"latin-groups", 3}};
    for (const Case& c : cases) {
        const Course& course = Named(c.course);
        const CourseLesson& lesson = course.Lesson(c.lesson);
        // The rule as stated: new in this lesson or the one before weighs 2.
        std::string newest = lesson.New;
        if (c.lesson > 1) newest += course.Lesson(c.lesson - 1).New;
        std::vector<double> weights, equal;
        for (char ch : lesson.Chars) {
            weights.push_back(newest.find(ch) != std::string::npos ? 2.0 : 1.0);
            equal.push_back(1.0);
        }
        std::vector<long long> counts(lesson.Chars.size());
        for (std::uint32_t seed = 1; seed <= 200; ++seed) {
            for (char ch : Joined(DrawLessonText(course, c.lesson, kMaxGroups, Fixed(seed)))) {
                const auto at = lesson.Chars.find(ch);
                ASSERT_NE(at, std::string::npos) << int(ch);
                ++counts[at];
            }
        }
        const std::size_t df = counts.size() - 1;
        const double chi = ChiSquare(counts, weights);
        const double critical = ChiSquareCritical1Percent(df);
        const double againstEqual = ChiSquare(counts, equal);
        std::printf("%s lesson %d: chi-square %.2f, df %zu, critical %.3f at 1 %%; against equal weights %.1f\n",
                    std::string(c.course).c_str(), c.lesson, chi, df, critical, againstEqual);
        EXPECT_LT(chi, critical) << c.course << " " << c.lesson;
        // And the weighting shows: equal weights are far off, except in lesson
        // 1, where every character is new.
        if (c.lesson == 1) EXPECT_LT(againstEqual, critical);
        else EXPECT_GT(againstEqual, 10 * critical) << c.course << " " << c.lesson;
    }
}

TEST(CourseDraw, SeededTextsRepeatAndKeepTheFileFormat) {
    const Course& latin = Named("latin");
    // Worked out by hand from the rule: pool KMURES + ES, then
    // seed := seed * 134775813 + 1 and place = (seed * 8) >> 32.
    EXPECT_EQ(DrawLessonText(latin, 5, 2, Fixed(0)).FileBytes(), "KKEMU SUMUR .SOFT BY QQ0QQ TU");
    EXPECT_EQ(Joined(DrawLessonText(Named("russian"), 16, 2, Fixed(7))), Cp("СПСУЛНСВЯО"));

    const PracticeText a = DrawLessonText(latin, 12, 30, Fixed(42));
    EXPECT_EQ(a.FileBytes(), DrawLessonText(latin, 12, 30, Fixed(42)).FileBytes());
    EXPECT_NE(Joined(a), Joined(DrawLessonText(latin, 12, 30, Fixed(43))));
    EXPECT_EQ(a.Groups.size(), 30u);
    for (const std::string& g : a.Groups) EXPECT_EQ(g.size(), 5u);
    EXPECT_FALSE(a.Prefix);
    EXPECT_EQ(a.Set, latin.Lesson(12).Chars);
    EXPECT_FALSE(a.SetCode.has_value());
    EXPECT_EQ(a.WithPrefix(true).FileBytes(), " VVV   VVV  " + a.FileBytes());
    // Scoring reads it back as it does any practice text.
    EXPECT_EQ(KeyFromText(a.FileBytes()).Groups, a.Groups);

    EXPECT_EQ(DrawLessonText(Named("russian-groups"), 2, 1, Fixed(1)).Choice.Alphabet, Alphabet::Russian);
    EXPECT_TRUE(DrawLessonText(latin, 1, -5, Fixed(1)).Groups.empty());
    EXPECT_EQ(DrawLessonText(latin, 1, 1000, Fixed(1)).Groups.size(), 255u);
    EXPECT_THROW(DrawLessonText(latin, 41, 1, Fixed(1)), std::out_of_range);
}

// A run lasts its set time within half a group as it plays: prefix,
// sign-off, Farnsworth spacing and lead-in all counted, since the length is
// the rendered one; a run that 255 groups cannot fill says so.
TEST(CourseRun, LastsItsSetTimeWithinOneGroupOrSaysItIsCapped) {
    struct Case {
        const char* course;
        int lesson;
        int minutes;
        int wpm, effectiveWpm;
        bool prefix;
        bool capped;
    };
    const Case cases[] = {
        {"russian", 6, 2, 20, 20, false, false},
        {"russian", 6, 2, 20, 10, false, false},  // Farnsworth: longer gaps, fewer groups
        {"latin", 1, 1, 5, 5, false, false},      // the slowest, the shortest
        {"latin", 40, 2, 25, 12, true, false},    // digits and signs, and the prefix
        {"latin", 12, 20, 10, 10, false, false},
        {"russian", 45, 30, 13, 10, false, false},
        {"latin", 12, 20, 15, 15, false, true},   // 255 groups are some 17 minutes
        {"latin", 12, 20, 20, 20, false, true},
        {"russian", 20, 30, 40, 40, false, true},
    };
    for (const Case& c : cases) {
        MorseSettings settings;
        settings.Wpm = c.wpm;
        settings.EffectiveWpm = c.effectiveWpm;
        const double wanted = c.minutes * 60.0 * settings.SampleRate;
        const PracticeText all = DrawLessonText(Named(c.course), c.lesson, kMaxGroups, Fixed(5)).WithPrefix(c.prefix);
        const TimedRun run = CutToLength(all, settings, c.minutes * 60.0);
        const std::string name = std::string(c.course) + " lesson " + std::to_string(c.lesson) + ", " +
                                 std::to_string(c.minutes) + " min at " + std::to_string(c.wpm) + "/" +
                                 std::to_string(c.effectiveWpm);
        const std::size_t n = run.Text.Groups.size();
        ASSERT_GE(n, 1u) << name;
        // The first groups of the draw, the prefix kept.
        EXPECT_TRUE(std::equal(run.Text.Groups.begin(), run.Text.Groups.end(), all.Groups.begin())) << name;
        EXPECT_EQ(run.Text.Prefix, c.prefix) << name;
        const auto samples = [&](std::size_t count) {
            PracticeText t = all;
            t.Groups.resize(count);
            return static_cast<double>(MorseRenderer(t.FileBytes(), settings, MorseSigns::Extended).TotalSamples());
        };
        EXPECT_EQ(static_cast<double>(run.Samples), samples(n)) << name;
        EXPECT_EQ(run.Capped, c.capped) << name;
        const double miss = samples(n) - wanted;
        std::printf("run of %s: %zu groups, %.1f s for %d s%s\n", name.c_str(), n,
                    samples(n) / settings.SampleRate, c.minutes * 60, run.Capped ? " (capped)" : "");
        if (c.capped) {
            EXPECT_EQ(n, static_cast<std::size_t>(kMaxGroups)) << name;
            EXPECT_LT(miss, 0) << name;
            continue;
        }
        // Nearer than a group more or less, and so within half a group.
        EXPECT_LE(std::abs(miss), std::abs(samples(n + 1) - wanted)) << name;
        EXPECT_LE(std::abs(miss), std::abs(samples(n - 1) - wanted)) << name;
        EXPECT_LE(std::abs(miss), std::max(samples(n + 1) - samples(n), samples(n) - samples(n - 1)) / 2) << name;
    }

    // Words and the weak characters' groups are cut the same way, and what
    // is kept is what a draw of that many gives with the same seed.
    MorseSettings settings;
    const Course& russian = Named("russian");
    PracticeText words;
    words.Groups = DrawWords(kMaxGroups, Alphabet::Russian, LessonWordFilter(russian, 30), Fixed(9)).KeyWords();
    const TimedRun wordRun = CutToLength(words, settings, 120);
    EXPECT_FALSE(wordRun.Capped);
    EXPECT_EQ(wordRun.Text.Groups,
              DrawWords(static_cast<int>(wordRun.Text.Groups.size()), Alphabet::Russian,
                        LessonWordFilter(russian, 30), Fixed(9))
                  .KeyWords());
    EXPECT_NEAR(static_cast<double>(wordRun.Samples) / settings.SampleRate, 120, 2);
    SetChoice weak;
    weak.LessonMode = true;
    weak.Lesson = kCustomLesson;
    weak.CustomText = "QZ5";
    const TimedRun weakRun = CutToLength(DrawPracticeText(kMaxGroups, weak, Fixed(3)), settings, 120);
    EXPECT_EQ(weakRun.Text.Groups,
              DrawPracticeText(static_cast<int>(weakRun.Text.Groups.size()), weak, Fixed(3)).Groups);
    EXPECT_NEAR(static_cast<double>(weakRun.Samples) / settings.SampleRate, 120, 5);

    // Nothing to cut: the sign-off alone, and short of any time but its own.
    const TimedRun empty = CutToLength(PracticeText{}, settings, 60);
    EXPECT_TRUE(empty.Text.Groups.empty());
    EXPECT_TRUE(empty.Capped);
}

TEST(CourseGate, OpensAtFiftyCharactersAndTheShownAccuracy) {
    struct Case {
        int sent;
        double accuracy;
        int gate;
        bool passes;
    };
    const Case cases[] = {
        {50, 90.0, 90, true},
        {49, 100.0, 90, false},
        {70, 100.0 * 63 / 70, 90, true},
        {1000, 89.99, 90, false},  // shown as 89.9
        {100, 94.9, 95, false},
        {100, 95.0, 95, true},
        {100, 100.0, 100, true},
        {100, 99.95, 100, false},
        // A gate outside 80..100 is taken at the nearest end.
        {100, 79.9, 50, false},
        {100, 80.0, 50, true},
        {100, 99.9, 120, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PassesGate(c.sent, c.accuracy, c.gate), c.passes)
            << c.sent << " at " << c.accuracy << " against " << c.gate;
    EXPECT_TRUE(PassesGate(50, 90.0));
    EXPECT_FALSE(PassesGate(50, 89.9));
}

TEST(CourseSpeed, StepsByOneWithinTheRenderersRange) {
    struct Case {
        int wpm, effective, sent;
        double accuracy;
        int gate;
        int nextWpm, nextEffective;
    };
    const Case cases[] = {
        {20, 20, 50, 90.0, 90, 21, 21},   // no Farnsworth spacing: both move
        {20, 15, 50, 95.0, 90, 21, 15},   // Farnsworth: the effective speed stays
        {20, 20, 50, 79.9, 90, 19, 19},
        {20, 15, 60, 50.0, 90, 19, 15},
        {16, 15, 60, 0.0, 90, 15, 15},    // meets the effective speed; from there both move
        {20, 20, 50, 80.0, 90, 20, 20},   // between the lines
        {20, 20, 50, 89.9, 90, 20, 20},
        {20, 20, 49, 100.0, 90, 20, 20},  // too short to tell
        {20, 20, 49, 0.0, 90, 20, 20},
        {20, 20, 50, 86.0, 85, 21, 21},
        {20, 20, 50, 96.0, 97, 20, 20},
        {kMaxWpm, kMaxWpm, 100, 100.0, 90, kMaxWpm, kMaxWpm},
        {kMinWpm, kMinWpm, 100, 0.0, 90, kMinWpm, kMinWpm},
    };
    for (const Case& c : cases) {
        MorseSettings s;
        s.Wpm = c.wpm;
        s.EffectiveWpm = c.effective;
        s.ToneHz = 750;
        const MorseSettings next = NextSpeed(s, c.sent, c.accuracy, c.gate);
        EXPECT_EQ(next.Wpm, c.nextWpm) << c.wpm << "/" << c.effective << " at " << c.accuracy;
        EXPECT_EQ(next.EffectiveWpm, c.nextEffective) << c.wpm << "/" << c.effective << " at " << c.accuracy;
        EXPECT_EQ(next.ToneHz, 750);
        EXPECT_FALSE(ValidateMorseSettings(next).has_value());
    }
}
