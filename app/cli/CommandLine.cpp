// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <deque>
#include <optional>

#include <CLI/CLI.hpp>

#include "core/Cp1251.h"

namespace keyquill {
namespace {

constexpr std::size_t kHelpColumn = 24;

// Characters that a terminal does not show as themselves: they reorder the
// line (bidirectional controls), hide text (zero-width and tag characters)
// or break it (line and paragraph separators).
bool IsHidden(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || cp == 0x061C || cp == 0x180E ||
           (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
           (cp >= 0xE0000 && cp <= 0xE007F);
}

std::string Hex(unsigned long value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(static_cast<std::size_t>(digits), '0');
    for (std::size_t i = out.size(); i-- > 0; value >>= 4) out[i] = kDigits[value & 0xF];
    return out;
}

// The length of the UTF-8 sequence that starts with lead, 0 for a byte that
// cannot start one.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// The code point whose UTF-8 sequence starts at typed[i], with its length;
// nothing when the bytes there are not valid UTF-8.
std::optional<std::pair<char32_t, std::size_t>> CodePointAt(std::string_view typed, std::size_t i) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(typed[i]));
    if (length == 0 || length > typed.size() - i) return std::nullopt;
    const auto decoded = DecodeUtf8(typed.substr(i, length));
    if (!decoded || decoded->size() != 1) return std::nullopt;
    return std::pair{(*decoded)[0], length};
}

// How one character (or one stray byte) is shown.
std::string ShownCharacter(std::string_view typed, std::size_t i, std::size_t& length) {
    const auto decoded = CodePointAt(typed, i);
    if (!decoded) {
        length = 1;
        return "\\x" + Hex(static_cast<unsigned char>(typed[i]), 2);
    }
    const auto [cp, size] = *decoded;
    length = size;
    switch (cp) {
        case '\\': return "\\\\";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        case 0x1B: return "\\e";
        default: break;
    }
    if (cp < 0x20 || cp == 0x7F) return "\\x" + Hex(cp, 2);
    if (IsHidden(cp)) return cp > 0xFFFF ? "\\U" + Hex(cp, 8) : "\\u" + Hex(cp, 4);
    return std::string(typed.substr(i, size));
}

// Characters that a shown piece takes on the screen (one per code point).
std::size_t Width(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::vector<std::string> SplitNames(std::string_view names) {
    std::vector<std::string> out;
    while (!names.empty()) {
        const auto comma = names.find(',');
        out.emplace_back(names.substr(0, comma));
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    return out;
}

// The option name in a word that CLI11 matched: "--groups" in "--groups=5",
// "-n" in "-n5".
std::string SpelledName(std::string_view word) {
    if (word.starts_with("--")) return std::string(word.substr(0, word.find('=')));
    return std::string(word.substr(0, 2));
}

}  // namespace

std::string ShownInput(std::string_view typed, std::size_t maxChars) {
    std::string out;
    std::size_t width = 0;
    for (std::size_t i = 0, length = 0; i < typed.size(); i += length) {
        const std::string piece = ShownCharacter(typed, i, length);
        width += Width(piece);
        if (width > maxChars) return out + "\xE2\x80\xA6";  // …
        out += piece;
    }
    return out;
}

std::string Quoted(std::string_view typed) { return "'" + ShownInput(typed) + "'"; }

std::string ShortDecimal(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", value);
    std::string out = buf;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out == "-0" ? "0" : out;
}

double DecimalIn(const Given& given, double min, double max, std::string_view what) {
    const char* first = given.value.data();
    const char* last = first + given.value.size();
    double value = 0;
    // Digits, a sign and a dot only: no exponent, no "inf", no hexadecimal.
    const bool plain = first != last && std::all_of(first, last, [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
    if (plain) {
        const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
        if (ec == std::errc() && end == last && value >= min && value <= max) return value == 0 ? 0 : value;
    }
    throw UsageError{given.name + ": " + Quoted(given.value) + " is not " + std::string(what) + " (" +
                     ShortDecimal(min) + " to " + ShortDecimal(max) + ")"};
}

// CLI11 takes the words from the back of a reversed copy and, with
// trigger_on_parse, runs an option's handler as soon as it has taken the
// option's words. So at that moment the words taken so far are the first
// words.size() - pending.size() ones, and the last of them is the option's
// name (with the value attached) or its value (with the name just before).
// That is all it takes to name the option as spelled, to see a value given to
// a flag, to give back a word that CLI11 took for an empty attached value,
// and to report an unknown word in command-line order: CLI11 itself would
// only report unknown words after every handler has run.
//
// Options reach CLI11 only in Parse(), and only those whose names occur in
// the words: CLI11 compares each option it is given with every earlier one,
// so that handing it all of them would cost most of a run. An option can only
// match a word that spells it ("--name", "--name=...", or its letter in a
// word of one dash: "-n5", "-pn5"), so the options left out could not have
// taken part, and the words split the same way.
struct CommandLine::Impl {
    struct Option {
        std::string spelled;  // the names as declared, "-x,--long"
        std::vector<std::string> names;
        std::string valueName;  // empty for a flag
        std::string help;
        std::function<void(const Given&)> take;
        std::function<void()> set;
    };

    std::deque<Option> options;  // the handlers keep pointers into it
    std::vector<std::string> words;
    std::vector<std::string> pending;  // the words not yet taken, reversed
    std::size_t next = 0;              // the first word that no option took

    // Whether a word could name the option: see above.
    bool MayBeUsed(const Option& option) const {
        for (const std::string& name : option.names) {
            for (const std::string& word : words) {
                if (name.starts_with("--")) {
                    if (word.starts_with(name) && (word.size() == name.size() || word[name.size()] == '='))
                        return true;
                } else if (word.size() > 1 && word[0] == '-' && word[1] != '-' &&
                           word.find(name[1], 1) != std::string::npos) {
                    return true;
                }
            }
        }
        return false;
    }

    void Register(CLI::App& app, Option& option) {
        CLI::Option* added = nullptr;
        if (option.take) {
            added = app.add_option(option.spelled, [this, &option](const CLI::results_t& results) {
                OnValue(option, results.back());
                return true;
            });
        } else {
            added = app.add_option(option.spelled, [this, &option](const CLI::results_t&) {
                OnFlag(option);
                return true;
            });
            added->expected(0);
        }
        added->trigger_on_parse();
    }

    std::size_t Taken() const { return words.size() - pending.size(); }

    // An option took the words from first to end. A word before first that
    // no option took is unknown, and it comes first.
    void TakeWordsUpTo(std::size_t first, std::size_t end) {
        if (first > next) throw UsageError{"unknown option " + Quoted(words[next])};
        next = end;
    }

    const Option* Find(std::string_view name) const {
        for (const Option& o : options)
            for (const std::string& n : o.names)
                if (n == name) return &o;
        return nullptr;
    }

    void OnValue(const Option& option, const std::string& value) {
        std::size_t end = Taken();
        // An attached value shares its word with the name ("-n5",
        // "--groups=5"), so only a separate value is a word of its own.
        const bool separate = words[end - 1] == value;
        const std::size_t first = separate ? end - 2 : end - 1;
        const std::string name = SpelledName(words[first]);
        if (separate && words[first].ends_with('=')) {
            // "--output=" gives an empty value; CLI11 took the next word
            // instead, so give that word back.
            pending.push_back(value);
            --end;
            TakeWordsUpTo(first, end);
            option.take(Given{name, ""});
            return;
        }
        TakeWordsUpTo(first, end);
        option.take(Given{name, value});
    }

    void OnFlag(const Option& option) {
        const std::size_t end = Taken();
        const std::string& word = words[end - 1];
        TakeWordsUpTo(end - 1, end);
        // "--prefix=yes", and "-pX", which would otherwise go on as "-X".
        if (Find(word) != &option) throw UsageError{"option " + SpelledName(word) + " takes no value"};
        option.set();
    }

    // CLI11 ran out of words while a value option still wanted its value,
    // so the option's name is the last word.
    void MissingValue() {
        TakeWordsUpTo(words.size() - 1, words.size());
        const std::string name = SpelledName(words.back());
        const Option* option = Find(name);
        if (!option || !words.back().ends_with('=')) throw UsageError{"option " + name + " needs a value"};
        option->take(Given{name, ""});  // "--output=" as the last word
    }
};

CommandLine::CommandLine() : impl_(std::make_unique<Impl>()) {}
CommandLine::~CommandLine() = default;

void CommandLine::Value(std::string_view names, std::string_view valueName, std::string help,
                        std::function<void(const Given&)> take) {
    impl_->options.push_back(Impl::Option{std::string(names), SplitNames(names), std::string(valueName),
                                          std::move(help), std::move(take), {}});
}

void CommandLine::Flag(std::string_view names, std::string help, std::function<void()> set) {
    impl_->options.push_back(
        Impl::Option{std::string(names), SplitNames(names), "", std::move(help), {}, std::move(set)});
}

std::string CommandLine::OptionsHelp() const {
    std::string out;
    for (const Impl::Option& option : impl_->options) {
        std::string shortName;
        std::string longName;
        for (const std::string& name : option.names) (name.starts_with("--") ? longName : shortName) = name;
        std::string left = "  ";
        left += shortName.empty() ? "    " : longName.empty() ? shortName : shortName + ", ";
        left += longName;
        if (!option.valueName.empty()) left += " " + option.valueName;
        if (Width(left) + 2 <= kHelpColumn) left.resize(left.size() + kHelpColumn - Width(left), ' ');
        else left += "\n" + std::string(kHelpColumn, ' ');
        out += left;
        std::string_view help = option.help;
        for (auto newline = help.find('\n'); newline != std::string_view::npos; newline = help.find('\n')) {
            out += help.substr(0, newline);
            out += "\n" + std::string(kHelpColumn, ' ');
            help.remove_prefix(newline + 1);
        }
        out += help;
        out += '\n';
    }
    return out;
}

void CommandLine::Parse(const std::vector<std::string>& args) {
    Impl& impl = *impl_;
    impl.words = args;
    impl.pending.assign(args.rbegin(), args.rend());
    impl.next = 0;
    CLI::App app{"", "keyquill-cli"};
    app.set_help_flag();  // --help is an ordinary flag here: bad input wins over it
    app.allow_extras();   // unknown words are reported in order, see TakeWordsUpTo()
    for (Impl::Option& option : impl.options)
        if (impl.MayBeUsed(option)) impl.Register(app, option);
    try {
        app.parse(impl.pending);
    } catch (const CLI::ArgumentMismatch&) {
        impl.MissingValue();
    } catch (const CLI::ParseError& e) {
        // Nothing else is expected from CLI11 with these settings.
        throw UsageError{ShownInput(e.what(), 200)};
    }
    impl.TakeWordsUpTo(impl.words.size(), impl.words.size());
}

}  // namespace keyquill
