// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Scoring a learner's copy against the groups that were sent. Everything is
// Windows-1251 bytes; characters are compared by their Morse code, so case
// and keyboard layout do not matter (Latin S and Cyrillic С are one sign).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/PracticeText.h"

namespace keyquill {

enum class MarkKind : unsigned char {
    Right,        // copied as sent
    Substituted,  // another character copied in its place
    Missed,       // sent, not copied (nothing typed, or a miss sign _ * or, when
                  // the key sends no question mark, ?)
    Extra,        // copied, never sent
};

// One column of the key written under the copy.
struct CharMark {
    MarkKind Kind = MarkKind::Right;
    char Sent = 0;    // the key's byte; 0 for Extra
    char Copied = 0;  // the copy's byte as typed; 0 when nothing was typed there
};

// One aligned group: a key group with the copy group paired to it, a key
// group with nothing copied for it, or a copy group that was never sent.
// A group of the frame (heard, not scored) is shown like a key group, but
// Scored is false and its marks count toward nothing, nor does the copy
// group paired to it, whatever it holds.
struct GroupMarks {
    // Index into the key groups; -1 for an extra copy group and for a
    // group of the frame.
    int KeyGroup = -1;
    int CopyGroup = -1;  // index of the copy's group; -1 for a key group not copied
    bool Scored = true;
    std::vector<CharMark> Marks;
};

// How one sent character fared; Char is the key's byte, upper-cased.
struct CharTally {
    char Char = 0;
    int Sent = 0;
    int Right = 0;
};

// A sent character taken for another. Copied is written in the key's
// alphabet when that alphabet has a letter with its code, so С and S typed
// for the same sent character count as one confusion.
struct Confusion {
    char Sent = 0;
    char Copied = 0;
    int Count = 0;
};

struct ScoreResult {
    int Sent = 0;         // N, characters in the scored groups
    int Right = 0;        // N - Substituted - Missed
    int Substituted = 0;  // S
    int Missed = 0;       // D
    int Extra = 0;        // I
    // 100 * (N - S - D - I) / N, never below 0. With nothing sent it is 100
    // when nothing was copied either, else 0.
    double Accuracy = 0.0;
    // In reading order: the frame's groups before, key groups in sequence,
    // the frame's groups after, extra copy groups where they stand in the
    // copy.
    std::vector<GroupMarks> Groups;
    // Every character that was sent, in byte order.
    std::vector<CharTally> Chars;
    // Most frequent first; equal counts keep the order they first occurred in.
    std::vector<Confusion> Confusions;
    // Copy groups typed with the other keyboard layout on ("njnvn" for
    // ТОТМТ), read by key position as the letters meant.
    int OtherLayoutGroups = 0;
};

// Scores a copy as typed (Windows-1251, any number of lines; any whitespace
// separates groups) against the drawn groups. Groups are paired first, then
// the characters inside each pair, each by least edit distance (a skipped or
// extra group costs its length). Among equally cheap alignments the one with
// the most right characters wins: two swapped groups with no characters in
// common count as one group missed and one extra, not ten substitutions.
// A group of the frame costs nothing left alone. A copy group can stand for
// it (one copy group for each), and then counts toward nothing, whatever it
// holds; to the alignment it costs only those of its characters that the
// frame group does not account for, so that the prefix or the sign-off
// copied, in whole or in part, costs nothing, while a copy group with
// nothing of the frame in it, or a key group's copy next to the frame, is
// not taken for the frame. Among alignments that cost the same, the frame's
// groups line up with the copy's groups most like them.
// Time grows with key groups times copy groups only for a copy that is
// mostly wrong; a good copy is scored along a narrow strip. Two long groups
// take memory in proportion to their lengths, not to their product; the
// table of groups keeps two bits for each pair of groups it looks at.
ScoreResult ScoreCopy(const std::vector<std::string>& keyGroups, std::string_view copy,
                      const ScoreFrame& frame = {});

// A typed text file's bytes as Windows-1251: valid UTF-8 (with or without a
// byte order mark) is converted, a character the code page lacks becoming
// 0x98; anything else is taken to be Windows-1251 already.
std::string TypedTextToCp1251(std::string_view bytes);

// The plain-text report in UTF-8: accuracy, counts, the marked groups (the
// copy above the key, with a sign under every column; under the frame's
// groups the sign says not scored) and the confusions.
std::string FormatScoreReport(const ScoreResult& result);

}  // namespace keyquill
