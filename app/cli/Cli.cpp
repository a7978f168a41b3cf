#include "app/cli/Cli.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/Cp1251.h"
#include "core/Generator.h"
#include "core/Res.h"
#include "core/PracticeText.h"
#include "core/SafeSave.h"
#include "keyquill/Version.h"

namespace keyquill {
namespace {

constexpr std::string_view kProgram = "keyquill-cli";

struct BadInput {
    std::string message;
};

struct Options {
    SetChoice choice;
    int groups = 50;
    bool prefix = false;
    std::optional<std::uint32_t> seed;
    std::optional<std::string> output;
    bool utf8 = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> set;     // as given, for messages
    std::optional<std::string> lesson;  // as given
    std::optional<std::string> custom;  // as given
};

std::string Quote(std::string_view s) { return "'" + std::string(s) + "'"; }

// A whole decimal number within [0, max]; nothing for anything else.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max) {
    std::uint64_t value = 0;
    if (text.empty() || text.size() > 20) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
    return value;
}

std::string HelpText() {
    std::string lessons;
    for (std::size_t i = 0; i < LatGroups.size(); ++i) {
        lessons += "                        " + std::to_string(i) + " = " + std::string(LatGroups[i]) +
                   " / " + Cp1251ToUtf8(RusGroups[i]) + "\n";
    }
    return "Usage: keyquill-cli [OPTION]...\n"
           "Writes a Morse code (CW) practice text: random groups of five characters,\n"
           "followed by the sign-off \"" + std::string(kSignOff) + "\", as one line of\n"
           "Windows-1251 text, the same bytes the Keyquill window saves.\n"
           "\n"
           "  -a, --alphabet en|ru  Latin or Cyrillic letters (default en)\n"
           "  -s, --set letters|digits|mixed\n"
           "                        character set outside lessons (default letters)\n"
           "  -l, --lesson N        lesson group N of the alphabet instead of --set:\n" +
           lessons +
           "  -c, --custom TEXT     draw from your own characters (UTF-8, upper-cased);\n"
           "                        allowed: . / 0-9 ? A-Z a-z \xD0\x90-\xD0\xAF \xD0\xB0-\xD1\x8F\n"
           "  -n, --groups N        number of groups, 0 to 255 (default 50)\n"
           "  -p, --prefix          open with the tuning prefix \"" + std::string(kTuningPrefix) + "\"\n"
           "      --seed N          start the draw from seed N (0 to 4294967295)\n"
           "                        instead of the clock\n"
           "  -o, --output FILE     write FILE (an existing file is replaced only once\n"
           "                        the new text is complete); default: standard output\n"
           "      --utf8            write UTF-8 instead of Windows-1251\n"
           "  -h, --help            show this help and exit\n"
           "      --version         show the version and exit\n"
           "\n"
           "Exit status: 0 on success, 1 when the text cannot be written,\n"
           "2 on bad options.\n";
}

// The custom set as Windows-1251, refusing what the window's field refuses.
std::string ParseCustom(const std::string& utf8) {
    const auto codePoints = DecodeUtf8(utf8);
    if (!codePoints) throw BadInput{"--custom: " + Quote(utf8) + " is not valid UTF-8"};
    if (codePoints->empty()) throw BadInput{"--custom: the custom set is empty"};
    std::string out;
    for (char32_t cp : *codePoints) {
        const auto byte = CodePointToCp1251(cp);
        if (!byte || !IsCustomSetChar(*byte)) {
            throw BadInput{"--custom: character " + Quote(EncodeUtf8(std::u32string(1, cp))) +
                           " is not accepted (allowed: . / 0-9 ? A-Z a-z \xD0\x90-\xD0\xAF "
                           "\xD0\xB0-\xD1\x8F)"};
        }
        out += static_cast<char>(*byte);
    }
    return UpperCaseAnsi(out);
}

Options Parse(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> attached;
        if (name.starts_with("--")) {
            if (const auto eq = name.find('='); eq != std::string::npos) {
                attached = name.substr(eq + 1);
                name.resize(eq);
            }
        } else if (name.size() > 2 && name[0] == '-') {
            attached = name.substr(2);
            name.resize(2);
        }
        auto value = [&]() -> std::string {
            if (attached) return *attached;
            if (i + 1 >= args.size()) throw BadInput{"option " + name + " needs a value"};
            return args[++i];
        };
        auto noValue = [&] {
            if (attached) throw BadInput{"option " + name + " takes no value"};
        };

        if (name == "-a" || name == "--alphabet") {
            const std::string v = value();
            if (v == "en") o.choice.Alphabet = Alphabet::English;
            else if (v == "ru") o.choice.Alphabet = Alphabet::Russian;
            else throw BadInput{name + ": " + Quote(v) + " is not an alphabet (en or ru)"};
        } else if (name == "-s" || name == "--set") {
            const std::string v = value();
            if (v == "letters") o.choice.CharSet = CharSet::Letters;
            else if (v == "digits") o.choice.CharSet = CharSet::Digits;
            else if (v == "mixed") o.choice.CharSet = CharSet::LettersAndDigits;
            else throw BadInput{name + ": " + Quote(v) + " is not a set (letters, digits or mixed)"};
            o.set = v;
        } else if (name == "-l" || name == "--lesson") {
            const std::string v = value();
            const auto n = ParseNumber(v, 6);
            if (!n) throw BadInput{name + ": " + Quote(v) + " is not a lesson (0 to 6)"};
            o.choice.Lesson = static_cast<int>(*n);
            o.lesson = v;
        } else if (name == "-c" || name == "--custom") {
            o.custom = value();
        } else if (name == "-n" || name == "--groups") {
            const std::string v = value();
            const auto n = ParseNumber(v, kMaxGroups);
            if (!n) throw BadInput{name + ": " + Quote(v) + " is not a group count (0 to 255)"};
            o.groups = static_cast<int>(*n);
        } else if (name == "-p" || name == "--prefix") {
            noValue();
            o.prefix = true;
        } else if (name == "--seed") {
            const std::string v = value();
            const auto n = ParseNumber(v, UINT32_MAX);
            if (!n) throw BadInput{name + ": " + Quote(v) + " is not a seed (0 to 4294967295)"};
            o.seed = static_cast<std::uint32_t>(*n);
        } else if (name == "-o" || name == "--output") {
            o.output = value();
            if (o.output->empty()) throw BadInput{name + ": the file name is empty"};
        } else if (name == "--utf8") {
            noValue();
            o.utf8 = true;
        } else if (name == "-h" || name == "--help") {
            noValue();
            o.help = true;
        } else if (name == "--version") {
            noValue();
            o.version = true;
        } else {
            throw BadInput{"unknown option " + Quote(args[i])};
        }
    }

    if (o.set && o.lesson) throw BadInput{"--set " + *o.set + " cannot be combined with --lesson " + *o.lesson};
    if (o.set && o.custom) throw BadInput{"--set " + *o.set + " cannot be combined with --custom"};
    if (o.lesson && o.custom) throw BadInput{"--lesson " + *o.lesson + " cannot be combined with --custom"};
    if (o.custom) {
        o.choice.CustomText = ParseCustom(*o.custom);
        o.choice.Lesson = kCustomLesson;
    }
    o.choice.LessonMode = o.lesson || o.custom;
    return o;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, int outFd, std::ostream& err) {
    Options options;
    try {
        options = Parse(args);
    } catch (const BadInput& bad) {
        err << kProgram << ": " << bad.message << "\n"
            << "Try 'keyquill-cli --help' for more information.\n";
        return kCliBadInput;
    }

    try {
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

        if (options.output) SaveFileReplacing(*options.output, bytes);
        else WriteAllToDescriptor(outFd, bytes);
    } catch (const IoError& e) {
        err << kProgram << ": " << ErrorBoxText(e.what()) << "\n";
        return kCliWriteFailed;
    } catch (const std::exception& e) {
        // Nothing else is expected (memory, at worst); say so rather than abort.
        err << kProgram << ": " << ErrorBoxText(e.what()) << "\n";
        return kCliWriteFailed;
    }
    return kCliOk;
}

}  // namespace keyquill
