// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Cli.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/cli/CommandLine.h"
#include "core/Callsigns.h"
#include "core/BandConditions.h"
#include "core/Course.h"
#include "core/Cp1251.h"
#include "core/Generator.h"
#include "core/Material.h"
#include "core/MaterialDraw.h"
#include "core/Morse.h"
#include "core/PracticeText.h"
#include "core/Qso.h"
#include "core/Radiogram.h"
#include "core/Res.h"
#include "core/SafeSave.h"
#include "core/Scoring.h"
#include "core/Words.h"
#include "keyquill/Version.h"
#ifdef KEYQUILL_CLI_SOUND
#include "sound/Sound.h"
#endif
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace keyquill {
namespace {

constexpr std::string_view kProgram = "keyquill-cli";

#ifdef KEYQUILL_CLI_SOUND
constexpr int kMaxSoundHoursShown = kMaxSoundHours;
#else
constexpr int kMaxSoundHoursShown = 24;  // as the sound library's, for the help
#endif

// The longest file read for --check or --key. Scoring a copy that is mostly
// wrong takes time and memory that grow with its groups times the key's:
// about half a second at this size, while a whole practice text of 255
// groups with its prefix and sign-off is some 1.6 KB.
constexpr std::size_t kMaxCheckBytes = 16 * 1024;
// The longest text read for --text: a day and more of Morse even at 60 WPM.
// It only keeps an endless file (a device, a pipe) from filling the memory.
constexpr std::size_t kMaxTextBytes = 1024 * 1024;

struct Options {
    SetChoice choice;
    keyquill::Material material = Material::Groups;
    int groups = 50;  // items: groups, calls, words, contacts or radiograms
    bool countGiven = false;
    WordFilter words;
    bool lengthGiven = false;
    // Said on standard error when the words drawn from are only one.
    std::string oneWord;
    std::optional<std::filesystem::path> callList;
    bool prefix = false;
    std::optional<std::uint32_t> seed;
    std::optional<std::string> output;  // "-" is standard output
    bool utf8 = false;
    bool help = false;
    bool version = false;
    // As given, for the messages about options that exclude each other.
    std::optional<std::string> set;
    std::optional<std::string> lesson;
    std::optional<std::string> custom;

    // With --course anywhere among the words, --lesson names a lesson of the
    // course and is checked once both are known; without, a lesson group,
    // checked at once as it always was.
    bool courseWords = false;
    const Course* course = nullptr;
    std::optional<std::string> courseName;  // as given
    std::optional<Given> courseLessonGiven;
    int courseLesson = 0;
    bool list = false;

    std::optional<std::string> audio;  // "-" is standard output
    std::optional<std::string> audioFormat;  // for "-": wav, flac, ...
    MorseSettings morse;
    bool effectiveWpmGiven = false;
    // Band conditions: the preset's, then each option's change in order.
    const BandPreset* conditions = nullptr;
    std::vector<std::function<void(BandSettings&)>> bandChanges;
    BandSettings band;
    std::optional<std::string> text;
    std::optional<std::string> check;
    std::optional<std::string> key;
    // The long names of the options given, in order, for the messages about
    // options that do nothing together.
    std::vector<std::string_view> given;
};

// The options that draw a text, and those that shape its sound.
constexpr std::string_view kDrawing[] = {"--material", "--alphabet", "--set",    "--lesson", "--custom",
                                         "--course",   "--length",   "--groups", "--prefix", "--seed"};
// The band conditions' options are the descriptors' (IsSoundOption).
constexpr std::string_view kSound[] = {"--wpm",         "--effective-wpm", "--tone",         "--rise",
                                       "--volume",      "--sample-rate",   "--lead-in",      "--conditions",
                                       "--audio-format"};

constexpr std::string_view kAllowedCustom = ". / 0-9 ? A-Z a-z \xD0\x90-\xD0\xAF \xD0\xB0-\xD1\x8F";

std::string LessonLines() {
    std::string lines;
    for (std::size_t i = 0; i < LatGroups.size(); ++i) {
        // Appended piece by piece: GCC 12 sees a false overlap in "\n" + string.
        lines += '\n';
        lines += std::to_string(i + 1) + " = " + std::string(LatGroups[i]) + " / " + Cp1251ToUtf8(RusGroups[i]);
    }
    return lines;
}

std::string CourseNames() {
    std::string names;
    const auto courses = Courses();
    for (std::size_t i = 0; i < courses.size(); ++i)
        names += (i == 0 ? "" : i + 1 == courses.size() ? " or " : ", ") + std::string(courses[i].Name);
    return names;
}

const Course& CourseNamed(const Given& g) {
    if (const Course* course = FindCourse(g.value)) return *course;
    throw UsageError{g.name + ": " + Quoted(g.value) + " is not a course (" + CourseNames() + ")"};
}

int CourseLessonNumber(const Given& g, const Course& course) {
    return NumberIn(g, 1, course.LessonCount(), "a lesson of " + std::string(course.Name));
}

// "MIN-MAX" or a single length, within kMinWordLength..kMaxWordLength.
std::pair<int, int> LengthRange(const Given& g) {
    const auto number = [](std::string_view text, int& value) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        return !text.empty() && text.front() != '-' && ec == std::errc() && end == text.data() + text.size() &&
               value >= kMinWordLength && value <= kMaxWordLength;
    };
    const std::string_view value = g.value;
    const auto dash = value.find('-');
    int min = 0;
    int max = 0;
    const bool ok = dash == std::string_view::npos
                        ? number(value, min) && number(value, max)
                        : number(value.substr(0, dash), min) && number(value.substr(dash + 1), max) && min <= max;
    if (!ok) {
        throw UsageError{g.name + ": " + Quoted(g.value) + " is not a word length or a range MIN-MAX (" +
                         std::to_string(kMinWordLength) + " to " + std::to_string(kMaxWordLength) + ")"};
    }
    return {min, max};
}

std::string FileName(const Given& g) {
    if (g.value.empty()) throw UsageError{g.name + ": the file name is empty"};
    return g.value;
}

// Where the calls come from, as --help says it.
std::string CallsHelp() {
    if (!DefaultCallListPath()) return "calls: callsigns made by the ITU prefix rules;\n";
    return "calls: callsigns from the list\n" + std::string(kDebianCallList) +
           " (package\nhamradio-files) when it is there, else made by the\nITU prefix rules;\n";
}

// A band setting's option as o.given keeps it ("--snr"): the names live as
// long as the program.
std::string_view BandOptionName(std::string_view name) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const BandDescriptor& d : BandDescriptors()) all.push_back("--" + std::string(d.Name));
        return all;
    }();
    for (const std::string& option : names)
        if (std::string_view(option).substr(2) == name) return option;
    return {};
}

bool IsSoundOption(std::string_view given) {
    if (std::find(std::begin(kSound), std::end(kSound), given) != std::end(kSound)) return true;
    const BandDescriptor* d = given.starts_with("--") ? FindBandDescriptor(given.substr(2)) : nullptr;
    return d && d->HasOption();
}

// The options that give these settings, each that differs from the default.
std::string BandOptions(const BandSettings& b) {
    std::string out;
    for (const BandDescriptor& d : BandDescriptors()) {
        if (!d.HasOption() || !d.Written(b)) continue;
        out += (out.empty() ? "--" : " --") + std::string(d.Name);
        if (d.Kind == BandValue::Decimal)
            out += ' ' + ShortDecimal(d.Get(b));
        else if (!d.Flag())
            out += ' ' + BandValueText(d, b);
    }
    return out.empty() ? "no effect: the clean sound" : out;
}

// Each preset by its id and its Russian name, as the window shows it, and
// the options it stands for.
std::string PresetLines() {
    std::string lines;
    for (const BandPreset& p : BandPresets()) {
        // Appended piece by piece, as in LessonLines.
        lines += '\n';
        lines += std::string(p.Id) + " \xC2\xAB" + Cp1251ToUtf8(p.Name) + "\xC2\xBB:";
        lines += "\n  ";
        lines += BandOptions(p.Settings);
    }
    return lines;
}

// The band conditions' options: each records its change, applied over the
// preset once all are read.
void DeclareBand(CommandLine& line, Options& o) {
    const auto change = [&o](std::string_view name, std::function<void(BandSettings&)> f) {
        o.given.push_back(BandOptionName(name));
        o.bandChanges.push_back(std::move(f));
    };
    line.Value("--conditions", "NAME", "band conditions by name, as the window's presets:" + PresetLines() +
                                           "\nthe options below change a preset's settings",
               [&o](const Given& g) {
                   o.given.push_back("--conditions");
                   std::string ids;
                   const auto presets = BandPresets();
                   for (std::size_t i = 0; i < presets.size(); ++i)
                       ids += (i == 0 ? "" : i + 1 == presets.size() ? " or " : ", ") + std::string(presets[i].Id);
                   o.conditions = FindBandPreset(g.value);
                   if (!o.conditions)
                       throw UsageError{g.name + ": " + Quoted(g.value) + " is not a preset (" + ids + ")"};
               });
    // One option a descriptor: its value read and checked by its kind.
    for (const BandDescriptor& band : BandDescriptors()) {
        const BandDescriptor* d = &band;
        const std::string name = "--" + std::string(d->Name);
        if (d->Flag()) {
            line.Flag(name, std::string(d->Help), [change, d] {
                change(d->Name, [d](BandSettings& b) { d->Set(b, 1); });
            });
            continue;
        }
        if (!d->HasOption()) continue;
        line.Value(name, d->ValueName, std::string(d->Help), [change, d](const Given& g) {
            double v = 0;
            if (!d->Allowed.empty()) {
                std::vector<std::string> words;
                std::vector<std::pair<std::string_view, int>> choices;
                for (const int allowed : d->Allowed) words.push_back(std::to_string(allowed));
                for (std::size_t i = 0; i < words.size(); ++i) choices.emplace_back(words[i], d->Allowed[i]);
                v = OneOf<int>(g, std::span<const std::pair<std::string_view, int>>(choices), d->What);
            } else if (d->Kind == BandValue::Choice) {
                std::vector<std::pair<std::string_view, int>> choices;
                for (const BandChoice& c : d->Choices) choices.emplace_back(c.Word, c.Value);
                v = OneOf<int>(g, std::span<const std::pair<std::string_view, int>>(choices), d->What);
            } else if (d->Kind == BandValue::Decimal) {
                v = DecimalIn(g, d->Min, d->Max, d->What);
            } else {
                v = NumberIn(g, static_cast<int>(d->Min), static_cast<int>(d->Max), d->What);
            }
            change(d->Name, [d, v](BandSettings& b) { d->Set(b, v); });
        });
    }
}

// Every option once: its names, its help and how its value lands in o.
void Declare(CommandLine& line, Options& o) {
    line.Value("--material", "groups|calls|words|qso|radiogram",
               "what the text is made of (default groups):\n"
               "groups: random five-character groups;\n" + CallsHelp() +
               "words: common words of the alphabet, only of the\n"
               "characters of --set, --lesson, --custom or --course;\n"
               "qso: whole CW contacts with their abbreviations and\n"
               "Q-codes;\n"
               "radiogram: numbered radiograms of 50 letter or digit\n"
               "groups (--set letters or digits for one kind only)",
               [&o](const Given& g) {
                   o.given.push_back("--material");
                   o.material = OneOf<Material>(g,
                                                {{"groups", Material::Groups},
                                                 {"calls", Material::Calls},
                                                 {"words", Material::Words},
                                                 {"qso", Material::Qso},
                                                 {"radiogram", Material::Radiogram}},
                                                "a material");
               });
    line.Value("-a,--alphabet", "en|ru", "Latin or Cyrillic letters (default en)", [&o](const Given& g) {
        o.given.push_back("--alphabet");
        o.choice.Alphabet =
            OneOf<Alphabet>(g, {{"en", Alphabet::English}, {"ru", Alphabet::Russian}}, "an alphabet");
    });
    line.Value("-s,--set", "letters|digits|mixed", "character set outside lessons (default letters)",
               [&o](const Given& g) {
                   o.given.push_back("--set");
                   o.choice.CharSet = OneOf<CharSet>(g,
                                                     {{"letters", CharSet::Letters},
                                                      {"digits", CharSet::Digits},
                                                      {"mixed", CharSet::LettersAndDigits}},
                                                     "a set");
                   o.set = g.value;
               });
    // Lessons count from 1, as the window's help and the history count them.
    line.Value("-l,--lesson", "N",
               "lesson group N of the alphabet (1 to 7) instead of --set:" + LessonLines() +
                   "\nwith --course, lesson N of the course",
               [&o](const Given& g) {
                   o.given.push_back("--lesson");
                   o.lesson = g.value;
                   if (!o.courseWords) {
                       o.choice.Lesson = NumberIn(g, 1, kLessonCount, "a lesson") - 1;
                       return;
                   }
                   o.courseLessonGiven = g;
                   if (o.course) o.courseLesson = CourseLessonNumber(g, *o.course);
               });
    line.Value("-c,--custom", "TEXT",
               "draw from your own characters (UTF-8, upper-cased);\nallowed: " + std::string(kAllowedCustom),
               [&o](const Given& g) {
                   o.given.push_back("--custom");
                   o.custom = g.value;
               });
    line.Value("--course", "NAME",
               "a course for learning from scratch: latin, russian,\n"
               "latin-groups or russian-groups; with --lesson N,\n"
               "draw from its lesson N instead of --set, the newest\n"
               "characters twice as often; with --list, list its\n"
               "lessons",
               [&o](const Given& g) {
                   o.given.push_back("--course");
                   o.course = &CourseNamed(g);
                   o.courseName = g.value;
                   if (o.courseLessonGiven) o.courseLesson = CourseLessonNumber(*o.courseLessonGiven, *o.course);
               });
    line.Flag("--list",
              "with --course: list its lessons, one a line, with the\n"
              "characters each brings in and all learned so far",
              [&o] {
                  o.given.push_back("--list");
                  o.list = true;
              });
    line.Value("-n,--groups", "N",
               "number of groups, calls or words (default 50), of\n"
               "contacts (default 1) or of radiograms (default 2),\n"
               "0 to 255",
               [&o](const Given& g) {
                   o.given.push_back("--groups");
                   o.groups = NumberIn(g, 0, kMaxGroups, "a group count");
                   o.countGiven = true;
               });
    line.Value("--length", "MIN-MAX",
               "with --material words: the words' lengths, " + std::to_string(kMinWordLength) + " to " +
                   std::to_string(kMaxWordLength) + "\n(default " + std::to_string(kDefaultMinWordLength) + "-" +
                   std::to_string(kDefaultMaxWordLength) + "); one number for one length",
               [&o](const Given& g) {
                   o.given.push_back("--length");
                   std::tie(o.words.MinLength, o.words.MaxLength) = LengthRange(g);
                   o.lengthGiven = true;
               });
    line.Flag("-p,--prefix", "open with the tuning prefix \"" + std::string(kTuningPrefix) + "\"", [&o] {
        o.given.push_back("--prefix");
        o.prefix = true;
    });
    line.Value("--seed", "N", "start the draw from seed N (0 to 4294967295)\ninstead of the clock",
               [&o](const Given& g) {
                   o.given.push_back("--seed");
                   o.seed = NumberIn<std::uint32_t>(g, 0, UINT32_MAX, "a seed");
               });
    line.Value("-o,--output", "FILE",
               "write FILE (an existing file is replaced only once\n"
               "the new text is complete); default, and for -:\n"
               "standard output",
               [&o](const Given& g) {
                   o.given.push_back("--output");
                   o.output = FileName(g);
               });
    line.Flag("--utf8", "write UTF-8 instead of Windows-1251; with --text,\nread the text as UTF-8", [&o] {
        o.given.push_back("--utf8");
        o.utf8 = true;
    });

    // The sound. The ranges and defaults are the renderer's own
    // (kMorseSettingRanges), as the practice dialog's settings take them.
    const auto range = [](MorseSetting setting, std::string_view unit) {
        const MorseSettingRange& r = MorseRange(setting);
        return std::to_string(r.Min) + " to " + std::to_string(r.Max) + std::string(unit) + " (default " +
               std::to_string(MorseDefault(setting)) + ")";
    };
    // Reads the option's value, within the setting's range, into its field.
    const auto morse = [&o](std::string_view option, MorseSetting setting, std::string_view what) {
        return [&o, option, setting, what](const Given& g) {
            const MorseSettingRange& r = MorseRange(setting);
            o.given.push_back(option);
            o.morse.*r.Field = NumberIn(g, r.Min, r.Max, what);
        };
    };
    line.Value("--audio", "FILE",
               "also write the sound of the text to FILE, before the\n"
               "text; its extension chooses the format: .wav, .flac,\n"
               ".ogg (Vorbis), .opus (48000 Hz only) or .mp3; - for\n"
               "standard output (then the text needs --output FILE).\n"
               "A pipe takes .wav, .ogg and .opus, not .flac or .mp3,\n"
               "which go back to their start to finish. A sound lasts\n"
               "at most " + std::to_string(kMaxSoundHoursShown) + " h; its length is said first, and its\n"
               "progress as it is written, on a terminal or when it\n"
               "lasts an hour or more",
               [&o](const Given& g) {
                   o.given.push_back("--audio");
                   o.audio = FileName(g);
               });
    line.Value("--audio-format", "wav|flac|ogg|opus|mp3",
               "with --audio -: the sound's format (default wav)", [&o](const Given& g) {
                   o.given.push_back("--audio-format");
                   o.audioFormat = OneOf<std::string>(
                       g, {{"wav", ".wav"}, {"flac", ".flac"}, {"ogg", ".ogg"}, {"opus", ".opus"}, {"mp3", ".mp3"}},
                       "a sound format");
               });
    line.Value("--wpm", "N", "character speed in words per minute,\n" + range(MorseSetting::Wpm, ""),
               morse("--wpm", MorseSetting::Wpm, "a speed"));
    line.Value("--effective-wpm", "N",
               "effective (Farnsworth) speed: longer gaps between\n"
               "characters and words, from " + std::to_string(MorseRange(MorseSetting::EffectiveWpm).Min) +
                   " up to the character\nspeed (default: the character speed)",
               [&o, read = morse("--effective-wpm", MorseSetting::EffectiveWpm, "a speed")](const Given& g) {
                   read(g);
                   o.effectiveWpmGiven = true;
               });
    line.Value("--tone", "HZ", "pitch of the tone, " + range(MorseSetting::ToneHz, " Hz"),
               morse("--tone", MorseSetting::ToneHz, "a tone in Hz"));
    line.Value("--rise", "MS",
               "rise and fall of each dot and dash,\n" + range(MorseSetting::RiseMs, " ms") +
                   "; shortened to half a dot at high\n"
                   "speeds (above " + std::to_string(600 / kMaxRiseMs) + " WPM for " +
                   std::to_string(kMaxRiseMs) + " ms); under 3 ms the keying\n"
                   "clicks audibly",
               morse("--rise", MorseSetting::RiseMs, "a rise time in ms"));
    line.Value("--volume", "PCT", "loudness in per cent of full scale,\n" + range(MorseSetting::VolumePercent, ""),
               morse("--volume", MorseSetting::VolumePercent, "a volume in per cent"));
    line.Value("--sample-rate", "HZ", range(MorseSetting::SampleRate, " Hz"),
               morse("--sample-rate", MorseSetting::SampleRate, "a sample rate in Hz"));
    line.Value("--lead-in", "MS",
               "silence before the first dot or dash and after the\nlast, " + range(MorseSetting::LeadInMs, " ms"),
               morse("--lead-in", MorseSetting::LeadInMs, "a lead-in in ms"));
    DeclareBand(line, o);
    line.Value("--text", "FILE",
               "sound the practice text in FILE (Windows-1251, or\n"
               "UTF-8 with --utf8) instead of drawing one; it needs\n"
               "the sound file, --audio, and writes no text",
               [&o](const Given& g) {
                   o.given.push_back("--text");
                   o.text = FileName(g);
               });

    line.Value("--check", "COPY",
               "compare COPY, the text as you copied it (UTF-8 or\n"
               "Windows-1251), with the key and print the score",
               [&o](const Given& g) {
                   o.given.push_back("--check");
                   o.check = FileName(g);
               });
    line.Value("--key", "KEY", "the text that was sent, as Keyquill wrote it", [&o](const Given& g) {
        o.given.push_back("--key");
        o.key = FileName(g);
    });

    line.Flag("-h,--help", "show this help and exit", [&o] { o.help = true; });
    line.Flag("--version", "show the version and exit", [&o] { o.version = true; });
}

std::string HelpText() {
    CommandLine line;
    Options unused;
    Declare(line, unused);
    return "Usage: keyquill-cli [OPTION]... [--audio FILE [SOUND OPTION]...]\n"
           "  or:  keyquill-cli --material KIND [OPTION]... [--audio FILE ...]\n"
           "  or:  keyquill-cli --course NAME --lesson N [OPTION]... [--audio FILE ...]\n"
           "  or:  keyquill-cli --course NAME --list\n"
           "  or:  keyquill-cli --text FILE --audio FILE [--utf8] [SOUND OPTION]...\n"
           "  or:  keyquill-cli --check COPY --key KEY\n"
           "Writes a Morse code (CW) practice text: random groups of five characters,\n"
           "or callsigns, words, whole contacts or radiograms with --material,\n"
           "followed by the sign-off \"" + std::string(kSignOff) + "\", as one line of\n"
           "Windows-1251 text, the same bytes the Keyquill window saves; with --audio,\n"
           "also its sound, clean or as on the air: noise, fading, static crashes,\n"
           "other stations and a hand-sent fist, drawn from the text's seed. Checks a\n"
           "copy of a text against the text that was sent, word by word.\n"
           "\n" +
           line.OptionsHelp() +
           "\n"
           "Exit status: 0 on success (with --check: the copy was compared, whatever\n"
           "the score), 1 when a file cannot be written or read, 2 on bad options or\n"
           "a character without a Morse code; then nothing is written. The sound is\n"
           "written before the text: when the text then cannot be written, the new\n"
           "sound file stays.\n";
}

// The custom set as Windows-1251, refusing what the window's field refuses.
std::string ParseCustom(const std::string& utf8) {
    const auto codePoints = DecodeUtf8(utf8);
    if (!codePoints) throw UsageError{"--custom: " + Quoted(utf8) + " is not valid UTF-8"};
    if (codePoints->empty()) throw UsageError{"--custom: the custom set is empty"};
    std::string out;
    for (char32_t cp : *codePoints) {
        const auto byte = CodePointToCp1251(cp);
        if (!byte || !IsCustomSetChar(*byte)) {
            throw UsageError{"--custom: character " + Quoted(EncodeUtf8(std::u32string(1, cp))) +
                             " is not accepted (allowed: " + std::string(kAllowedCustom) + ")"};
        }
        out += static_cast<char>(*byte);
    }
    return UpperCaseAnsi(out);
}

template <std::size_t N>
std::optional<std::string_view> FirstGiven(const Options& o, const std::string_view (&names)[N]) {
    for (std::string_view given : o.given)
        if (std::find(std::begin(names), std::end(names), given) != std::end(names)) return given;
    return std::nullopt;
}

// Whether two names reach the same file, as far as can be told before
// writing either.
bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec1, ec2, ec3, ec4;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec1), ec2);
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec3), ec4);
    return a == b || (!ec1 && !ec2 && !ec3 && !ec4 && pa == pb);
}

bool WasGiven(const Options& o, std::string_view name) {
    return std::find(o.given.begin(), o.given.end(), name) != o.given.end();
}

// The band conditions as the preset and the options make them, and what
// only makes sense with something else.
void CheckBand(Options& o) {
    o.band = o.conditions ? o.conditions->Settings : BandSettings{};
    for (const auto& change : o.bandChanges) change(o.band);
    const BandSettings& b = o.band;
    // Two names of one field (--qsb and --flutter) say different things.
    const auto descriptors = BandDescriptors();
    for (std::size_t i = 0; i < descriptors.size(); ++i)
        for (std::size_t j = i + 1; j < descriptors.size(); ++j)
            if (descriptors[i].Setting == descriptors[j].Setting && descriptors[i].HasOption() &&
                descriptors[j].HasOption() && WasGiven(o, BandOptionName(descriptors[i].Name)) &&
                WasGiven(o, BandOptionName(descriptors[j].Name)))
                throw UsageError{"--" + std::string(descriptors[i].Name) + " cannot be combined with --" +
                                 std::string(descriptors[j].Name)};
    // An option given without what it needs would do nothing.
    for (const BandDescriptor& d : descriptors)
        if (d.Needs && !d.Needs(b) && WasGiven(o, BandOptionName(d.Name))) throw UsageError{std::string(d.NeedOption)};
    if (const auto problem = ValidateBandSettings(b)) throw UsageError{"--" + problem->Message};
}

// The options that work together, and the sound's settings: everything that
// can be known wrong before a file is read or written.
void CheckCombinations(Options& o) {
    if (o.check || o.key) {
        if (!o.key) throw UsageError{"--check needs --key KEY, the text that was sent"};
        if (!o.check) throw UsageError{"--key needs --check COPY, the text as copied"};
        for (std::string_view given : o.given)
            if (given != "--check" && given != "--key")
                throw UsageError{"--check cannot be combined with " + std::string(given)};
    }
    if (o.text) {
        if (const auto drawing = FirstGiven(o, kDrawing))
            throw UsageError{"--text cannot be combined with " + std::string(*drawing) +
                             ", which draws a text"};
        if (o.output) throw UsageError{"--text cannot be combined with --output: it writes only the sound"};
        if (!o.audio) throw UsageError{"--text needs --audio FILE: the sound is all it writes"};
    }
    if (!o.audio) {
        for (std::string_view given : o.given)
            if (IsSoundOption(given))
                throw UsageError{std::string(given) + " needs --audio FILE: it only shapes the sound"};
        return;
    }
    const bool toOutput = *o.audio == "-";
    if (o.audioFormat && !toOutput)
        throw UsageError{"--audio-format needs --audio -: a file's extension chooses its format"};
    if (toOutput && !o.text && (!o.output || *o.output == "-"))
        throw UsageError{"--audio - writes the sound to standard output: the text needs --output FILE"};
    if (!toOutput && o.output && *o.output != "-" && SameFile(*o.output, *o.audio))
        throw UsageError{"--audio and --output name the same file " + Quoted(*o.audio)};
    if (!toOutput && o.text && SameFile(*o.text, *o.audio))
        throw UsageError{"--audio and --text name the same file " + Quoted(*o.audio)};
    if (!o.effectiveWpmGiven) o.morse.EffectiveWpm = o.morse.Wpm;
    if (const auto problem = ValidateMorseSettings(o.morse)) throw UsageError{"--" + problem->Message};
    CheckBand(o);
#ifdef KEYQUILL_CLI_SOUND
    // Standard output is checked as a file of its format.
    const std::string target = toOutput ? o.audioFormat.value_or(".wav") : *o.audio;
    if (auto problem = CheckSoundTarget(target, o.morse.SampleRate)) {
        // The message holds the path as given; show it as every other value.
        const auto at = toOutput ? std::string::npos : problem->find(*o.audio);
        if (at != std::string::npos) problem->replace(at, o.audio->size(), ShownInput(*o.audio));
        throw UsageError{"--audio: " + *problem};
    }
#else
    throw UsageError{"--audio: this keyquill-cli writes no sound files"};
#endif
}

// --course and --list with each other and against the options that name a
// set, before the other combinations are looked at.
void CheckCourse(Options& o) {
    const auto shown = [](const std::optional<std::string>& value) { return ShownInput(*value); };
    if (o.courseLessonGiven && !o.course) {
        // "--course" was the value of another option: a lesson group after all.
        o.choice.Lesson = NumberIn(*o.courseLessonGiven, 1, kLessonCount, "a lesson") - 1;
        o.courseLessonGiven.reset();
    }
    if (o.list && !o.course) throw UsageError{"--list needs --course NAME"};
    if (!o.course) return;
    const std::string course = "--course " + shown(o.courseName);
    if (o.list) {
        for (std::string_view given : o.given)
            if (given != "--course" && given != "--list")
                throw UsageError{"--list cannot be combined with " + std::string(given)};
        return;
    }
    if (!o.courseLessonGiven) throw UsageError{course + " needs --lesson N or --list"};
    if (o.set) throw UsageError{course + " cannot be combined with --set " + shown(o.set)};
    if (o.custom) throw UsageError{course + " cannot be combined with --custom"};
    if (std::find(o.given.begin(), o.given.end(), "--alphabet") != o.given.end())
        throw UsageError{course + " cannot be combined with --alphabet: the course has its own"};
}

// What each material takes: a set of characters only where the text is
// drawn from one.
void CheckMaterial(const Options& o) {
    if (o.lengthGiven && o.material != Material::Words) throw UsageError{"--length needs --material words"};
    if (o.material == Material::Groups || o.material == Material::Words) return;
    const std::string material = "--material " + std::string(MaterialName(o.material));
    if (o.course) throw UsageError{material + " cannot be combined with --course"};
    if (o.lesson) throw UsageError{material + " cannot be combined with --lesson " + ShownInput(*o.lesson)};
    if (o.custom) throw UsageError{material + " cannot be combined with --custom"};
    if (o.set && o.material != Material::Radiogram)
        throw UsageError{material + " cannot be combined with --set " + ShownInput(*o.set)};
}

// The characters the words are limited to: the course lesson's, or those
// of a set that was asked for; without either, every word of the alphabet.
void ChooseWords(Options& o) {
    if (o.course) o.words.Known = o.course->Lesson(o.courseLesson).Chars;
    else if (o.set || o.lesson || o.custom)
        o.words.Known = LookupSet(*GetSetCode(o.choice), o.choice.CustomText).value_or("");
    const Alphabet alphabet = o.course ? o.course->Alphabet : o.choice.Alphabet;
    const auto pool = WordPool(Words(alphabet), o.words);
    if (pool.size() > 1) return;
    const std::string lengths =
        o.words.MinLength == o.words.MaxLength
            ? std::to_string(o.words.MinLength) + (o.words.MinLength == 1 ? " character" : " characters")
            : std::to_string(o.words.MinLength) + " to " + std::to_string(o.words.MaxLength) + " characters";
    // Without a set every word of the list may come, so it is the list that
    // has none of these lengths.
    const std::string where = o.words.Known.empty()
                                  ? std::string(alphabet == Alphabet::Russian ? "in the Russian list"
                                                                              : "in the English list")
                                  : "made only of " + Quoted(Cp1251ToUtf8(o.words.Known));
    if (pool.empty()) throw UsageError{"--material words: no word of " + lengths + " is " + where};
    // A word cannot always be kept from following itself: with one word to
    // draw from, the text is that word again and again.
    o.oneWord = "--material words: " + Quoted(Cp1251ToUtf8(std::string(pool.front()))) + " is the only word of " +
                lengths + " " + where + ", so it comes every time";
}

Options Parse(const std::vector<std::string>& args) {
    Options o;
    o.courseWords = std::any_of(args.begin(), args.end(), [](const std::string& word) {
        return word == "--course" || word.starts_with("--course=");
    });
    CommandLine line;
    Declare(line, o);
    line.Parse(args);
    CheckCourse(o);
    CheckMaterial(o);

    const auto shown = [](const std::optional<std::string>& value) { return ShownInput(*value); };
    if (o.set && o.lesson)
        throw UsageError{"--set " + shown(o.set) + " cannot be combined with --lesson " + shown(o.lesson)};
    if (o.set && o.custom) throw UsageError{"--set " + shown(o.set) + " cannot be combined with --custom"};
    if (o.lesson && o.custom)
        throw UsageError{"--lesson " + shown(o.lesson) + " cannot be combined with --custom"};
    CheckCombinations(o);
    if (o.custom) {
        o.choice.CustomText = ParseCustom(*o.custom);
        o.choice.Lesson = kCustomLesson;
    }
    o.choice.LessonMode = (o.lesson && !o.course) || o.custom;
    if (!o.countGiven) o.groups = o.material == Material::Qso ? 1 : o.material == Material::Radiogram ? 2 : 50;
    if (o.material == Material::Words) ChooseWords(o);
    return o;
}

// Bad input found in a file's contents: exit 2, without the pointer to
// --help that a bad option gets.
struct BadContent {
    std::string message;
};

// A file named by an option that cannot be read or written: the fixed
// message, with the option and the file before it.
class NamedFileError : public IoError {
public:
    NamedFileError(std::string_view option, const std::string& path, const IoError& error)
        : IoError(error), where_(std::string(option) + " " + Quoted(path)) {}
    const std::string& Where() const { return where_; }

private:
    std::string where_;
};

// One that cannot be read. "Invalid filename" is right for a name that
// cannot be created, not for one that does not exist.
NamedFileError ReadError(std::string_view option, const std::string& path, int err) {
    return NamedFileError(option, path, err == ENOENT ? IoError(kFileNotFound, err) : IoError::FromErrno(err));
}

std::FILE* OpenForReading(const std::string& path) {
#ifdef _WIN32
    // The path is UTF-8; the narrow calls would take it in the ANSI code page.
    const std::u8string utf8(path.begin(), path.end());
    try {
        return ::_wfopen(std::filesystem::path(utf8).c_str(), L"rb");
    } catch (const std::exception&) {
        errno = ENOENT;
        return nullptr;
    }
#else
    return std::fopen(path.c_str(), "rbe");  // e: close on exec
#endif
}

// The whole file, which must be at most limit bytes long.
std::string ReadInput(std::string_view option, const std::string& path, std::size_t limit,
                      std::string_view tooLong) {
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenForReading(path), &std::fclose);
    if (!file) throw ReadError(option, path, errno != 0 ? errno : EIO);
    std::string bytes;
    char buffer[16384];
    for (;;) {
        errno = 0;
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, n);
        if (bytes.size() > limit) {
            const std::string size = limit >= 1024 * 1024 ? std::to_string(limit / (1024 * 1024)) + " MB"
                                                          : std::to_string(limit / 1024) + " KB";
            throw BadContent{std::string(option) + ": " + Quoted(path) + " is longer than " + size + ": " +
                             std::string(tooLong)};
        }
        if (n < sizeof buffer) {
            if (std::ferror(file.get())) throw ReadError(option, path, errno != 0 ? errno : EIO);
            return bytes;
        }
    }
}

// The text of --text as Windows-1251, one byte per character, and for a
// UTF-8 file the characters as they were read, for the messages.
struct TextToSound {
    std::string Cp1251;
    std::u32string Utf8;
};

TextToSound ReadTextToSound(const Options& o) {
    std::string bytes = ReadInput("--text", *o.text, kMaxTextBytes, "that is no practice text");
    if (!o.utf8) return {std::move(bytes), {}};
    std::string_view utf8 = bytes;
    if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);  // as some editors start it
    auto codePoints = DecodeUtf8(utf8);
    if (!codePoints) {
        throw BadContent{"--text: " + Quoted(*o.text) +
                         " is not UTF-8 (leave out --utf8 for a Windows-1251 text)"};
    }
    TextToSound text{{}, std::move(*codePoints)};
    // 0x98 has no Morse code, so a character outside the code page stops the
    // renderer at its own position.
    text.Cp1251.reserve(text.Utf8.size());
    for (char32_t cp : text.Utf8) text.Cp1251 += static_cast<char>(CodePointToCp1251(cp).value_or(0x98));
    return text;
}

// The message for a character of a --text file that has no Morse code.
std::string NoCodeMessage(const Options& o, const TextToSound& text, const MorseCharError& e) {
    std::string shown;
    if (o.utf8) shown = ShownInput(EncodeUtf8(std::u32string(1, text.Utf8.at(e.Position() - 1))));
    else if (e.Byte() == 0x98) shown = "\\x98";  // the one byte Windows-1251 leaves unassigned
    else shown = ShownInput(Cp1251ToUtf8(std::string(1, static_cast<char>(e.Byte()))));
    std::string message = "--text: " + Quoted(*o.text) + ", character " + std::to_string(e.Position()) +
                          ": '" + shown + "' has no Morse code";
    // Cyrillic in UTF-8, read as Windows-1251, stops at its second byte.
    const auto& bytes = text.Cp1251;
    if (!o.utf8 && std::any_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; }) &&
        DecodeUtf8(bytes))
        message += " (the file looks like UTF-8: add --utf8)";
    return message;
}

void RunCheck(const Options& o, int outFd) {
    constexpr std::string_view kTooLong = "that is no practice text, and would take long to score";
    const std::string key = ReadInput("--key", *o.key, kMaxCheckBytes, kTooLong);
    const std::string copy = ReadInput("--check", *o.check, kMaxCheckBytes, kTooLong);
    // The prefix and the sign-off of the key file are heard but not scored.
    const KeyText keyText = KeyFromText(TypedTextToCp1251(key));
    const ScoreResult score = ScoreCopy(keyText.Groups, TypedTextToCp1251(copy), keyText.Frame);
    WriteAllToDescriptor(outFd, FormatScoreReport(score));
}

// One line a lesson: its number, the characters it brings in and all
// learned up to it, in columns.
void RunList(const Course& course, int outFd) {
    std::size_t widest = 0;
    for (const CourseLesson& lesson : course.Lessons) widest = std::max(widest, lesson.New.size());
    const std::size_t numberWidth = std::to_string(course.LessonCount()).size();
    std::string text;
    for (const CourseLesson& lesson : course.Lessons) {
        const std::string number = std::to_string(lesson.Number);
        text += std::string(numberWidth - number.size(), ' ') + number + "  ";
        // Windows-1251 has a byte a character, so the padding counts bytes.
        text += Cp1251ToUtf8(lesson.New) + std::string(widest - lesson.New.size(), ' ') + "  ";
        text += Cp1251ToUtf8(lesson.Chars) + "\n";
    }
    WriteAllToDescriptor(outFd, text);
}

MaterialText DrawMaterial(const Options& o, const SeedSource& seed, std::ostream& err) {
    MaterialRequest request;
    request.Material = o.material;
    request.Items = o.groups;
    request.Choice = o.choice;
    request.Words = o.words;
    // Words may be a course lesson's: they are then written in its alphabet.
    if (o.course) request.Choice.Alphabet = o.course->Alphabet;
    request.Radiogram = !o.set || o.choice.CharSet == CharSet::LettersAndDigits ? RadiogramKind::Alternating
                        : o.choice.CharSet == CharSet::Digits                   ? RadiogramKind::Digits
                                                                                : RadiogramKind::Letters;
    CallListLoad load;
    if (o.material == Material::Calls) {
        if (o.callList) load = LoadCallList(*o.callList);
        // A list that is there but unusable is worth a word; the text is
        // still drawn.
        if (!load.Problem.empty())
            err << kProgram << ": " << ShownInput(load.Problem, 200) << "; the built-in generator makes the calls\n";
        request.Calls = load.List ? &*load.List : nullptr;
    }
    if (o.material == Material::Words && !o.oneWord.empty() && o.groups > 1) err << kProgram << ": " << o.oneWord << "\n";
    return keyquill::DrawMaterial(request, seed);
}

#ifdef KEYQUILL_CLI_SOUND
// Says how far a long write has come: on a terminal one line, rewritten at
// most four times a second; elsewhere, for a sound of an hour or more, a
// line at every tenth.
class WriteProgress {
public:
    WriteProgress(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}
    WriteProgress(const WriteProgress&) = delete;
    WriteProgress& operator=(const WriteProgress&) = delete;
    ~WriteProgress() {
        if (shown_) err_ << "\n" << std::flush;
    }

    bool operator()(std::int64_t done, std::int64_t total) {
        const int percent = static_cast<int>(done * 100 / std::max<std::int64_t>(total, 1));
        if (terminal_) {
            const auto now = std::chrono::steady_clock::now();
            if (percent < 100 && shown_ && now - last_ < std::chrono::milliseconds(250)) return true;
            last_ = now;
            shown_ = true;
            err_ << "\r" << kProgram << ": writing the sound: " << percent << " %" << std::flush;
        } else if (percent / 10 > tenths_) {
            tenths_ = percent / 10;
            err_ << kProgram << ": " << tenths_ * 10 << " % of the sound written\n" << std::flush;
        }
        return true;
    }

private:
    std::ostream& err_;
    bool terminal_;
    bool shown_ = false;
    int tenths_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

void WriteSound(const Options& o, BandRenderer& renderer, int outFd, std::ostream& err, bool errIsTerminal) {
    const bool toOutput = *o.audio == "-";
    const SoundFormat format = *SoundFormatFromPath(toOutput ? o.audioFormat.value_or(".wav") : *o.audio);
    // Only now is the length known; a sound too long for its format, or for
    // any, is bad input like a wrong extension, and nothing has been written.
    const std::int64_t samples = renderer.TotalSamples();
    const SoundLayout layout = SoundLayoutFor(format, samples, renderer.SampleRate());
    if (layout.Problem) throw BadContent{"--audio: " + *layout.Problem};
    if (auto problem = CheckSoundLength(samples, renderer.SampleRate()))
        throw BadContent{"--audio: " + *problem + ": draw fewer items or choose a higher --effective-wpm"};
    if (toOutput && ::isatty(outFd) == 1)
        throw BadContent{"--audio -: standard output is a terminal; send the sound to a player or a file"};

    const bool hourOrMore = samples >= std::int64_t{3600} * renderer.SampleRate();
    std::optional<WriteProgress> progress;
    if (errIsTerminal || hourOrMore) {
        err << kProgram << ": the sound lasts " << SoundDuration(samples, renderer.SampleRate()) << "; writing it to "
            << (toOutput ? std::string("standard output") : Quoted(*o.audio)) << "\n"
            << std::flush;
        progress.emplace(err, errIsTerminal);
    }
    const SoundProgress report = [&progress](std::int64_t done, std::int64_t total) {
        return !progress || (*progress)(done, total);
    };
    try {
        if (toOutput) WriteSoundTo(outFd, format, renderer, {}, report);
        else WriteSoundFile(*o.audio, renderer, {}, report);
    } catch (const SoundTargetError& e) {
        progress.reset();
        throw BadContent{"--audio " + (toOutput ? std::string("-") : Quoted(*o.audio)) + ": " + e.what()};
    } catch (const IoError& e) {
        progress.reset();
        // Which of the files failed: the text's save says only how.
        throw NamedFileError("--audio", toOutput ? std::string("-") : *o.audio, e);
    }
}
#endif

void RunText(const Options& o, int outFd, std::ostream& err, bool errIsTerminal) {
    // The text, and the same bytes for the sound.
    TextToSound fromFile;
    std::string bytes;
    // The band conditions draw from the text's seed; a text from a file has
    // none, and its bytes make one.
    std::uint64_t bandSeed = 0;
    if (o.text) {
        fromFile = ReadTextToSound(o);
        bytes = fromFile.Cp1251;
        bandSeed = TextSeed(bytes);
    } else {
        const SeedSource source =
            o.seed ? SeedSource([s = *o.seed] { return s; }) : SeedSource(UtcMillisecondsOfDay);
        const SeedSource seed = [&source, &bandSeed] {
            const std::uint32_t s = source();
            bandSeed = s;
            return s;
        };
        if (o.material == Material::Groups) {
            PracticeText text = o.course ? DrawLessonText(*o.course, o.courseLesson, o.groups, seed)
                                         : DrawPracticeText(o.groups, o.choice, seed);
            text.Prefix = o.prefix;
            bytes = text.FileBytes();
        } else {
            bytes = DrawMaterial(o, seed, err).WithPrefix(o.prefix).FileBytes();
        }
    }

    // The sound first: it is the long write and the one more likely to
    // fail, and the text is not written when it does.
    if (o.audio) {
        std::optional<BandRenderer> renderer;
        try {
            // A course's lessons hold the comma and the equals sign, and the
            // contacts and radiograms the equals sign, the break.
            const bool extended = o.course || o.material != Material::Groups;
            renderer.emplace(bytes, o.morse, o.band, bandSeed, extended ? MorseSigns::Extended : MorseSigns::Basic);
        } catch (const MorseCharError& e) {
            throw BadContent{NoCodeMessage(o, fromFile, e)};
        }
#ifdef KEYQUILL_CLI_SOUND
        WriteSound(o, *renderer, outFd, err, errIsTerminal);
#endif
        const BandLevels& levels = renderer->Levels();
        if (levels.Lowered()) {
            char note[200];
            std::snprintf(note, sizeof note,
                          "%s: the tone is at %.1f %% of full scale, not %d %%, so that the conditions "
                          "never clip\n",
                          std::string(kProgram).c_str(), levels.TonePercent, o.morse.VolumePercent);
            err << note;
        }
    }
    if (o.text) return;

    if (o.utf8) bytes = Cp1251ToUtf8(bytes);
    if (o.output && *o.output != "-") SaveFileReplacing(*o.output, bytes);
    else WriteAllToDescriptor(outFd, bytes);
}

}  // namespace

int RunCli(const std::vector<std::string>& args, int outFd, std::ostream& err,
           const std::optional<std::filesystem::path>& callList, bool errIsTerminal) {
    try {
        Options options;
        try {
            options = Parse(args);
        } catch (const UsageError& bad) {
            err << kProgram << ": " << bad.message << "\n"
                << "Try 'keyquill-cli --help' for more information.\n";
            return kCliBadInput;
        }

        if (options.help || options.version) {
            const std::string text = options.help
                                         ? HelpText()
                                         : std::string(kProgram) + " " KEYQUILL_VERSION "\n";
            WriteAllToDescriptor(outFd, text);
            return kCliOk;
        }

        if (options.check) RunCheck(options, outFd);
        else if (options.list) RunList(*options.course, outFd);
        else {
            options.callList = callList;
            RunText(options, outFd, err, errIsTerminal);
        }
    } catch (const BadContent& bad) {
        err << kProgram << ": " << bad.message << "\n";
        return kCliBadInput;
    } catch (const NamedFileError& e) {
        err << kProgram << ": " << e.Where() << ": " << ErrorBoxText(e.what()) << "\n";
        return kCliWriteFailed;
    } catch (const IoError& e) {
        err << kProgram << ": " << ErrorBoxText(e.what()) << "\n";
        return kCliWriteFailed;
#ifdef KEYQUILL_CLI_SOUND
    } catch (const SoundModuleError& e) {
        err << kProgram << ": " << ErrorBoxText(e.what()) << "\n";
        return kCliWriteFailed;
#endif
    } catch (const std::bad_alloc&) {
        err << kProgram << ": out of memory.\n";
        return kCliWriteFailed;
    } catch (const std::exception& e) {
        // Nothing else is expected; say so rather than abort.
        err << kProgram << ": " << ErrorBoxText("unexpected error: " + ShownInput(e.what(), 200)) << "\n";
        return kCliWriteFailed;
    } catch (...) {
        err << kProgram << ": unexpected error.\n";
        return kCliWriteFailed;
    }
    return kCliOk;
}

}  // namespace keyquill
