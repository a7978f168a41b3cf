// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/PracticeText.h"

#include <algorithm>
#include <cstddef>

namespace keyquill {

// Turns practice items into the file's bytes and reads such bytes back as groups. Writing joins
// the raw prefix, items and sign-off. Reading works on words, so it matches both constants
// whatever whitespace lies between their words. FrameOf splits the same constants the same way, so
// a drawn text and its file read back have equal frame words.
std::string PracticeFileBytes(const std::vector<std::string>& items, bool prefix) {
    // Counts the prefix even when it is left out, so the reserved size is an upper bound.
    std::size_t size = kTuningPrefix.size() + kSignOff.size();
    for (const std::string& item : items) size += item.size() + 1;
    std::string out;
    out.reserve(size);
    if (prefix) out += kTuningPrefix;
    for (const std::string& item : items) {
        out += item;
        out += ' ';
    }
    out += kSignOff;
    return out;
}

std::string PracticeText::FileBytes() const { return PracticeFileBytes(Groups, Prefix); }

PracticeText PracticeText::WithPrefix(bool prefix) const {
    PracticeText copy = *this;
    copy.Prefix = prefix;
    return copy;
}

namespace {

// The byte must come in unsigned: as a negative char, a Cyrillic letter would pass the first test
// and split words.
bool IsSpace(unsigned char b) { return b <= 0x20 || b == 0x7F || b == 0xA0; }

}  // namespace

// The views point into the caller's bytes, which must outlive them.
std::vector<std::string_view> TextWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpace(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsSpace(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

ScoreFrame FrameOf(const PracticeText& text) {
    ScoreFrame frame;
    if (text.Prefix) {
        for (const auto word : TextWords(kTuningPrefix)) frame.Before.emplace_back(word);
    }
    for (const auto word : TextWords(kSignOff)) frame.After.emplace_back(word);
    return frame;
}

KeyText KeyFromText(std::string_view fileBytes) {
    const auto words = TextWords(fileBytes);
    const auto prefix = TextWords(kTuningPrefix);
    const auto signOff = TextWords(kSignOff);
    auto first = words.begin();
    auto last = words.end();
    KeyText text;
    if (words.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), first)) {
        first += static_cast<std::ptrdiff_t>(prefix.size());
        text.Frame.Before.assign(prefix.begin(), prefix.end());
    }
    // Measured after the prefix is taken off, so no word counts for both ends. Two prefix words,
    // one group and four sign-off words make 7: first is 2, last becomes 3, and one group remains.
    if (last - first >= static_cast<std::ptrdiff_t>(signOff.size()) &&
        std::equal(signOff.begin(), signOff.end(),
                   last - static_cast<std::ptrdiff_t>(signOff.size()))) {
        last -= static_cast<std::ptrdiff_t>(signOff.size());
        text.Frame.After.assign(signOff.begin(), signOff.end());
    }
    text.Groups.assign(first, last);
    return text;
}

std::vector<std::string> KeyGroupsFromText(std::string_view fileBytes) {
    return KeyFromText(fileBytes).Groups;
}

}  // namespace keyquill
