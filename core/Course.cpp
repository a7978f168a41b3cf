// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Course.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "core/ScoreFigures.h"

namespace keyquill {

// The order learners of Koch's method know from LCWO; not to be reordered,
// since it is the one they compare with.
const std::string_view kLatinKochOrder = "KMURESNAPTLWI.JZ=FOY,VG5/Q92H38B?47C1D60X";

// Why this order is what it is: README.md, "The Russian order". Adjacent
// literals keep a digit from joining a \x escape.
const std::string_view kRussianKochOrder =
    "\xCE\xCB"                      // О Л
    "\xC5\xCD\xD1\xC0\xD2\xCA\xC8"  // Е Н С А Т К И
    "\xD0\xCC\xC4\xC2\xD3\xDF\xCF"  // Р М Д В У Я П
    "\xDB" "." "\xDC" "," "\xC3"    // Ы . Ь , Г
    "1" "\xD7" "?" "\xC1" "5"       // 1 Ч ? Б 5
    "\xC7" "/" "\xC9" "2" "\xD5"    // З / Й 2 Х
    "=" "\xD8" "7" "\xDE" "4"       // = Ш 7 Ю 4
    "\xC6" "9" "\xD6" "3" "\xDD"    // Ж 9 Ц 3 Э
    "8" "\xD9" "6" "\xD4" "0";      // 8 Щ 6 Ф 0

namespace {

std::vector<CourseLesson> Cumulative(const std::vector<std::string>& news) {
    std::vector<CourseLesson> lessons;
    std::string chars;
    for (const std::string& added : news) {
        chars += added;
        lessons.push_back({static_cast<int>(lessons.size()) + 1, added, chars});
    }
    return lessons;
}

std::vector<CourseLesson> FromOrder(std::string_view order) {
    std::vector<std::string> news{std::string(order.substr(0, 2))};
    for (char c : order.substr(2)) news.emplace_back(1, c);
    return Cumulative(news);
}

std::vector<CourseLesson> FromGroups(Alphabet alphabet) {
    std::vector<std::string> news;
    for (std::string_view group : LessonGroups(alphabet)) news.emplace_back(group);
    return Cumulative(news);
}

std::array<Course, 4> MakeCourses() {
    return {{
        {"latin", Alphabet::English, FromOrder(kLatinKochOrder)},
        {"russian", Alphabet::Russian, FromOrder(kRussianKochOrder)},
        {"latin-groups", Alphabet::English, FromGroups(Alphabet::English)},
        {"russian-groups", Alphabet::Russian, FromGroups(Alphabet::Russian)},
    }};
}

}  // namespace

const CourseLesson& Course::Lesson(int number) const {
    if (!HasLesson(number)) {
        throw std::out_of_range("course " + std::string(Name) + " has no lesson " + std::to_string(number));
    }
    return Lessons[static_cast<std::size_t>(number - 1)];
}

std::span<const Course> Courses() {
    static const std::array<Course, 4> courses = MakeCourses();
    return courses;
}

const Course* FindCourse(std::string_view name) {
    for (const Course& course : Courses())
        if (course.Name == name) return &course;
    return nullptr;
}

std::string LessonPool(const Course& course, int lesson) {
    const CourseLesson& current = course.Lesson(lesson);
    const int oldest = std::max(1, lesson - kNewestLessons + 1);
    // The newest characters are the tail of the learned ones.
    std::size_t newest = 0;
    for (int n = oldest; n <= lesson; ++n) newest += course.Lesson(n).New.size();
    std::string pool = current.Chars;
    const std::string_view tail = std::string_view(current.Chars).substr(current.Chars.size() - newest);
    for (int extra = 1; extra < kNewestWeight; ++extra) pool += tail;
    return pool;
}

PracticeText DrawLessonText(const Course& course, int lesson, int groups, const SeedSource& seedSource) {
    const std::string pool = LessonPool(course, lesson);
    PracticeText text;
    text.Choice.Alphabet = course.Alphabet;
    text.Choice.LessonMode = true;
    text.Choice.Lesson = kNoLesson;
    text.Set = course.Lesson(lesson).Chars;

    RandomSource random(seedSource());
    const auto size = static_cast<std::uint32_t>(pool.size());
    const int count = std::clamp(groups, 0, kMaxGroups);
    text.Groups.reserve(static_cast<std::size_t>(count));
    for (int g = 0; g < count; ++g) {
        std::string group;
        for (int k = 0; k < kGroupSize; ++k) group += pool[random.Draw(size)];
        text.Groups.push_back(std::move(group));
    }
    return text;
}

TimedRun CutToLength(PracticeText text, const MorseSettings& settings, double seconds) {
    const std::vector<std::string> all = std::move(text.Groups);
    const auto samplesOf = [&](std::size_t count) {
        text.Groups.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
        return MorseRenderer(text.FileBytes(), settings, MorseSigns::Extended).TotalSamples();
    };
    const double wanted = seconds * settings.SampleRate;
    TimedRun run;
    if (all.empty()) {
        text.Groups.clear();
        run.Samples = samplesOf(0);
        run.Capped = static_cast<double>(run.Samples) < wanted;
        run.Text = std::move(text);
        return run;
    }
    // The fewest groups that reach the time, by halving: the sound grows
    // with every group.
    std::size_t low = 1, high = all.size();
    if (static_cast<double>(samplesOf(high)) < wanted) {
        low = high;
        run.Capped = true;
    }
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (static_cast<double>(samplesOf(middle)) < wanted) low = middle + 1;
        else high = middle;
    }
    std::size_t count = low;
    // One group fewer when that comes nearer.
    if (!run.Capped && count > 1) {
        const double over = static_cast<double>(samplesOf(count)) - wanted;
        const double under = wanted - static_cast<double>(samplesOf(count - 1));
        if (under < over) --count;
    }
    run.Samples = samplesOf(count);
    run.Text = std::move(text);
    return run;
}

namespace {

int ClampedGate(int gatePercent) { return std::clamp(gatePercent, kMinGatePercent, kMaxGatePercent); }

bool Below(double accuracy, int percent) { return AccuracyTenths(accuracy) < 10LL * percent; }

}  // namespace

bool PassesGate(int sent, double accuracy, int gatePercent) {
    return sent >= kGateMinChars && !Below(accuracy, ClampedGate(gatePercent));
}

MorseSettings NextSpeed(const MorseSettings& settings, int sent, double accuracy, int gatePercent) {
    int step = 0;
    if (PassesGate(sent, accuracy, gatePercent)) step = 1;
    else if (sent >= kGateMinChars && Below(accuracy, kSlowDownBelowPercent)) step = -1;

    MorseSettings next = settings;
    next.Wpm = std::clamp(settings.Wpm + step, kMinWpm, kMaxWpm);
    if (settings.EffectiveWpm == settings.Wpm) next.EffectiveWpm = next.Wpm;
    else next.EffectiveWpm = std::min(settings.EffectiveWpm, next.Wpm);
    return next;
}

}  // namespace keyquill
