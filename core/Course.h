// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The course for learning from scratch: ladders of lessons that bring in a
// character or a few at a time, the draw of a lesson's text, the gate to the
// next lesson and the speed ladder. Windows-1251, like the rest of the core.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Generator.h"
#include "core/Morse.h"
#include "core/PracticeText.h"
#include "core/Res.h"

namespace keyquill {

// The orders of the two single-character ladders, in Windows-1251. Lesson 1
// brings in the first two characters, and lesson n (n >= 2) the character
// at place n + 1, so a ladder of C characters has C - 1 lessons: 40 for the
// Latin order (K M U R E S ... 0 X), 45 for the Russian one (О Л Е Н ... Ф 0).
extern const std::string_view kLatinKochOrder;
extern const std::string_view kRussianKochOrder;

struct CourseLesson {
    int Number = 0;     // from 1
    std::string New;    // the characters this lesson brings in
    std::string Chars;  // every character learned up to here, in the order they came
};

struct Course {
    std::string_view Name;  // as the command line takes it: "latin", "russian-groups"
    keyquill::Alphabet Alphabet = keyquill::Alphabet::English;
    std::vector<CourseLesson> Lessons;  // Lessons[n - 1] is lesson n

    int LessonCount() const { return static_cast<int>(Lessons.size()); }
    bool HasLesson(int number) const { return number >= 1 && number <= LessonCount(); }
    // Throws std::out_of_range outside 1..LessonCount().
    const CourseLesson& Lesson(int number) const;
};

// The four ladders: "latin" and "russian" in the orders above; "latin-groups"
// and "russian-groups", the seven lesson groups of the alphabet (Res.h) one
// after another, each lesson bringing in a whole group.
std::span<const Course> Courses();

// The ladder of that name, or nullptr.
const Course* FindCourse(std::string_view name);

// The lesson's weighting: the characters that this lesson and the one before
// it brought in weigh kNewestWeight, every other learned character 1, and a
// character's chance at each place of the text is its weight over the sum.
// In lesson 1 every character is new, so all weigh the same.
inline constexpr int kNewestLessons = 2;
inline constexpr int kNewestWeight = 2;

// The lesson's characters, each written as many times as it weighs; the draw
// takes a place of this pool with equal chance.
std::string LessonPool(const Course& course, int lesson);

// A lesson's text: groups (clamped to 0..255) of five characters from the
// lesson's pool, seeded once from seedSource like DrawPracticeText, so the
// same seed gives the same text. The text has no prefix; Set is the learned
// characters; SetCode is empty and Choice holds only the alphabet (lesson
// mode with no lesson), since no set code of the window names a lesson of
// the course. Throws std::out_of_range for a lesson the course lacks.
PracticeText DrawLessonText(const Course& course, int lesson, int groups,
                            const SeedSource& seedSource = UtcMillisecondsOfDay);

// A run that lasts a set time as it plays. text holds as many groups as a
// run may have, drawn in order (every draw here puts its first n groups
// first whatever the count); the run keeps as many of them from the start
// as bring the sound of its file bytes (prefix and sign-off included) at the
// settings nearest to seconds, at least one. So a run misses its time by at
// most half a group, unless all of them are too few: then Capped says the
// run is shorter than asked. Samples is the run's sound at the settings, the
// lead-in and tail included. Throws as MorseRenderer does for a character
// without a code.
struct TimedRun {
    PracticeText Text;
    std::int64_t Samples = 0;
    bool Capped = false;
};
TimedRun CutToLength(PracticeText text, const MorseSettings& settings, double seconds);

// The gate to the next lesson: a run of at least kGateMinChars characters
// sent, copied with an accuracy of at least the gate's per cent. The
// accuracy is compared as ScoreFigures shows it, in tenths cut down, so a
// run shown as 89.9 never opens a gate of 90.
inline constexpr int kGateMinChars = 50;
inline constexpr int kDefaultGatePercent = 90;
// A gate may be set from the speed ladder's lower line up to 100, so that no
// run can both raise and lower the speed; a value outside is clamped.
inline constexpr int kSlowDownBelowPercent = 80;
inline constexpr int kMinGatePercent = kSlowDownBelowPercent;
inline constexpr int kMaxGatePercent = 100;

// sent and accuracy as ScoreResult has them (accuracy in per cent).
bool PassesGate(int sent, double accuracy, int gatePercent = kDefaultGatePercent);

// The speed ladder, after one run: a run that passes the gate raises the
// character speed by 1 WPM, a run of at least kGateMinChars characters below
// kSlowDownBelowPercent lowers it by 1 WPM, within kMinWpm..kMaxWpm; a
// shorter run, or one in between, changes nothing. The effective speed
// moves with the character speed when the two were equal (no Farnsworth
// spacing asked for), else it stays, never above the character speed.
// Everything else of the settings is kept.
MorseSettings NextSpeed(const MorseSettings& settings, int sent, double accuracy,
                        int gatePercent = kDefaultGatePercent);

}  // namespace keyquill
