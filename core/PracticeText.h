// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// A drawn practice text as a value: its groups, the set they came from and
// whether the tuning prefix opens it. The file, the sound and the scoring
// all read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Res.h"

namespace keyquill {

// Part of the file format that keyers and trainers read; never to be
// "tidied" (docs/fixed.md).
inline constexpr std::string_view kTuningPrefix = " VVV   VVV  ";
inline constexpr std::string_view kSignOff = ".SOFT BY QQ0QQ TU";

struct PracticeText {
    // Windows-1251, five characters each, or fewer when nothing was drawn for
    // some places (no set applied).
    std::vector<std::string> Groups;
    bool Prefix = false;
    SetChoice Choice;            // the options the groups were drawn with
    std::optional<int> SetCode;  // nothing when the options named no set
    std::string Set;             // the characters drawn from

    // The file's bytes: the optional prefix, each group followed by a space,
    // then the sign-off. No line break anywhere.
    std::string FileBytes() const;

    // The same text with the prefix chosen anew, since the prefix is read
    // when the text is saved, not when it is drawn.
    PracticeText WithPrefix(bool prefix) const;
};

// The practice file's bytes for any text: the optional prefix, each item
// followed by a space, then the sign-off. An item is a group, or a call, a
// word, a whole contact: the file does not tell them apart.
std::string PracticeFileBytes(const std::vector<std::string>& items, bool prefix);

// The words of a text: runs of bytes between whitespace (space, control
// characters, line ends, DEL and the no-break space).
std::vector<std::string_view> TextWords(std::string_view text);

// Groups the learner hears around the drawn ones but is not scored on: the
// tuning prefix's words before, the sign-off's after.
struct ScoreFrame {
    std::vector<std::string> Before;
    std::vector<std::string> After;
};

// The frame a practice text is heard in: the prefix's words when it has the
// prefix, the sign-off's words always.
ScoreFrame FrameOf(const PracticeText& text);

// A practice text file read back: the drawn groups, and the tuning prefix's
// words (when the file starts with them) and the sign-off's (when it ends
// with them) as the frame. Whitespace, line ends included, separates groups.
struct KeyText {
    std::vector<std::string> Groups;
    ScoreFrame Frame;
};
KeyText KeyFromText(std::string_view fileBytes);

// The drawn groups alone: KeyFromText(fileBytes).Groups.
std::vector<std::string> KeyGroupsFromText(std::string_view fileBytes);

}  // namespace keyquill
