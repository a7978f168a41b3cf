// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The option parsing of keyquill-cli: CLI11 splits the words, and every
// message is the program's own, naming the option as the user spelled it and
// showing what the user typed through ShownInput.
#pragma once

#include <charconv>
#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keyquill {

// Bad input: one line for the user, without the program name or the hint.
struct UsageError {
    std::string message;
};

// Text the user typed, made safe to print: control characters, escape
// sequences, text-reordering and invisible characters and bytes that are not
// UTF-8 appear as \e, \n, \x1b, \u202e..., a backslash as \\, and a text
// longer than maxChars shown characters is cut there and ends in "…".
// Printable UTF-8 (Cyrillic included) stays as it is.
std::string ShownInput(std::string_view typed, std::size_t maxChars = 40);

// ShownInput in single quotes, as messages quote values.
std::string Quoted(std::string_view typed);

// One option as it was given.
struct Given {
    std::string name;   // as spelled: "-n" or "--groups"
    std::string value;  // empty for a flag
};

class CommandLine {
public:
    CommandLine();
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // names: "-x,--long", "-x" or "--long". help may hold several lines; they
    // are indented under the description column. take() turns the value into
    // the option's typed value and throws UsageError when it cannot.
    void Value(std::string_view names, std::string_view valueName, std::string help,
               std::function<void(const Given&)> take);
    void Flag(std::string_view names, std::string help, std::function<void()> set);

    // The options' part of --help, in the order they were declared.
    std::string OptionsHelp() const;

    // Calls the options' handlers in command-line order. Throws UsageError at
    // the first problem: an unknown option or stray word, a missing value, a
    // value given to a flag (--prefix=yes, -pX) or an empty attached value
    // (--output=), or whatever a handler throws.
    void Parse(const std::vector<std::string>& args);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A whole decimal number from min to max, or
// "NAME: 'VALUE' is not WHAT (MIN to MAX)".
template <std::integral T>
T NumberIn(const Given& given, T min, T max, std::string_view what) {
    const char* first = given.value.data();
    const char* last = first + given.value.size();
    T value{};
    // A sign is part of a number only where the range holds negative numbers:
    // "-0" is not a group count.
    if (first != last && (*first != '-' || std::cmp_less(min, 0))) {
        const auto [end, ec] = std::from_chars(first, last, value);
        if (ec == std::errc() && end == last && value >= min && value <= max) return value;
    }
    throw UsageError{given.name + ": " + Quoted(given.value) + " is not " + std::string(what) + " (" +
                     std::to_string(min) + " to " + std::to_string(max) + ")"};
}

// A number as the user writes it, with a dot for decimals ("-3", "0.25"), from
// min to max; limits are shown as short as they go ("0.05", not "0.050000").
std::string ShortDecimal(double value);
double DecimalIn(const Given& given, double min, double max, std::string_view what);

// The value of one of the words, or "NAME: 'VALUE' is not WHAT (a, b or c)".
template <class T>
T OneOf(const Given& given, std::span<const std::pair<std::string_view, T>> words, std::string_view what) {
    std::string choices;
    std::size_t i = 0;
    for (const auto& [word, value] : words) {
        if (word == given.value) return value;
        choices += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + std::string(word);
        ++i;
    }
    throw UsageError{given.name + ": " + Quoted(given.value) + " is not " + std::string(what) + " (" +
                     choices + ")"};
}

template <class T>
T OneOf(const Given& given, std::initializer_list<std::pair<std::string_view, T>> words,
        std::string_view what) {
    return OneOf<T>(given, std::span(words.begin(), words.size()), what);
}

}  // namespace keyquill
