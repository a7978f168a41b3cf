#include "app/cli/Cli.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "app/cli/CommandLine.h"
#include "core/Cp1251.h"
#include "core/Generator.h"
#include "core/Res.h"
#include "core/PracticeText.h"
#include "core/SafeSave.h"
#include "keyquill/Version.h"

namespace keyquill {
namespace {

constexpr std::string_view kProgram = "keyquill-cli";

struct Options {
    SetChoice choice;
    int groups = 50;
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
};

constexpr std::string_view kAllowedCustom = ". / 0-9 ? A-Z a-z \xD0\x90-\xD0\xAF \xD0\xB0-\xD1\x8F";

std::string LessonLines() {
    std::string lines;
    for (std::size_t i = 0; i < LatGroups.size(); ++i) {
        lines += "\n" + std::to_string(i) + " = " + std::string(LatGroups[i]) + " / " +
                 Cp1251ToUtf8(RusGroups[i]);
    }
    return lines;
}

// Every option once: its names, its help and how its value lands in o.
void Declare(CommandLine& line, Options& o) {
    line.Value("-a,--alphabet", "en|ru", "Latin or Cyrillic letters (default en)", [&o](const Given& g) {
        o.choice.Alphabet =
            OneOf<Alphabet>(g, {{"en", Alphabet::English}, {"ru", Alphabet::Russian}}, "an alphabet");
    });
    line.Value("-s,--set", "letters|digits|mixed", "character set outside lessons (default letters)",
               [&o](const Given& g) {
                   o.choice.CharSet = OneOf<CharSet>(g,
                                                     {{"letters", CharSet::Letters},
                                                      {"digits", CharSet::Digits},
                                                      {"mixed", CharSet::LettersAndDigits}},
                                                     "a set");
                   o.set = g.value;
               });
    line.Value("-l,--lesson", "N", "lesson group N of the alphabet instead of --set:" + LessonLines(),
               [&o](const Given& g) {
                   o.choice.Lesson = NumberIn(g, 0, kLessonCount - 1, "a lesson");
                   o.lesson = g.value;
               });
    line.Value("-c,--custom", "TEXT",
               "draw from your own characters (UTF-8, upper-cased);\nallowed: " + std::string(kAllowedCustom),
               [&o](const Given& g) { o.custom = g.value; });
    line.Value("-n,--groups", "N", "number of groups, 0 to 255 (default 50)",
               [&o](const Given& g) { o.groups = NumberIn(g, 0, kMaxGroups, "a group count"); });
    line.Flag("-p,--prefix", "open with the tuning prefix \"" + std::string(kTuningPrefix) + "\"",
              [&o] { o.prefix = true; });
    line.Value("--seed", "N", "start the draw from seed N (0 to 4294967295)\ninstead of the clock",
               [&o](const Given& g) { o.seed = NumberIn<std::uint32_t>(g, 0, UINT32_MAX, "a seed"); });
    line.Value("-o,--output", "FILE",
               "write FILE (an existing file is replaced only once\n"
               "the new text is complete); default, and for -:\n"
               "standard output",
               [&o](const Given& g) {
                   if (g.value.empty()) throw UsageError{g.name + ": the file name is empty"};
                   o.output = g.value;
               });
    line.Flag("--utf8", "write UTF-8 instead of Windows-1251", [&o] { o.utf8 = true; });
    line.Flag("-h,--help", "show this help and exit", [&o] { o.help = true; });
    line.Flag("--version", "show the version and exit", [&o] { o.version = true; });
}

std::string HelpText() {
    CommandLine line;
    Options unused;
    Declare(line, unused);
    return "Usage: keyquill-cli [OPTION]...\n"
           "Writes a Morse code (CW) practice text: random groups of five characters,\n"
           "followed by the sign-off \"" + std::string(kSignOff) + "\", as one line of\n"
           "Windows-1251 text, the same bytes the Keyquill window saves.\n"
           "\n" +
           line.OptionsHelp() +
           "\n"
           "Exit status: 0 on success, 1 when the text cannot be written,\n"
           "2 on bad options.\n";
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

Options Parse(const std::vector<std::string>& args) {
    Options o;
    CommandLine line;
    Declare(line, o);
    line.Parse(args);

    const auto shown = [](const std::optional<std::string>& value) { return ShownInput(*value); };
    if (o.set && o.lesson)
        throw UsageError{"--set " + shown(o.set) + " cannot be combined with --lesson " + shown(o.lesson)};
    if (o.set && o.custom) throw UsageError{"--set " + shown(o.set) + " cannot be combined with --custom"};
    if (o.lesson && o.custom)
        throw UsageError{"--lesson " + shown(o.lesson) + " cannot be combined with --custom"};
    if (o.custom) {
        o.choice.CustomText = ParseCustom(*o.custom);
        o.choice.Lesson = kCustomLesson;
    }
    o.choice.LessonMode = o.lesson || o.custom;
    return o;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, int outFd, std::ostream& err) {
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

        const std::optional<std::uint32_t> seed = options.seed;
        PracticeText text = DrawPracticeText(options.groups, options.choice,
                                             seed ? SeedSource([s = *seed] { return s; })
                                                  : SeedSource(UtcMillisecondsOfDay));
        text.Prefix = options.prefix;
        std::string bytes = text.FileBytes();
        if (options.utf8) bytes = Cp1251ToUtf8(bytes);

        if (options.output && *options.output != "-") SaveFileReplacing(*options.output, bytes);
        else WriteAllToDescriptor(outFd, bytes);
    } catch (const IoError& e) {
        err << kProgram << ": " << ErrorBoxText(e.what()) << "\n";
        return kCliWriteFailed;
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
