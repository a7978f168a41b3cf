// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Callsigns to copy: real ones from the contest operators' list that Debian's
// hamradio-files package installs, or plausible ones made by the ITU prefix
// rules when that list is not there.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Generator.h"
#include "core/Material.h"
#include "core/Res.h"

namespace keyquill {

// One country's callsigns as the ITU series and the country's own rules
// shape them: a prefix of the country's, one call-area digit, then a suffix
// of letters. Cities are for the contacts of the QSO texts: Cities in
// English (Latin capitals), CitiesRu in Russian (UTF-8 here, Windows-1251
// once the text is made), only for the countries whose operators hold
// contacts in Russian.
struct CallRule {
    std::string_view Country;
    std::string_view Prefixes;  // "K W N" or ranges "AA-AK": the second letter runs
    std::string_view Digits;    // the call-area digits in use after the prefix
    int MinSuffix = 2;
    int MaxSuffix = 3;
    int Weight = 1;  // how often the country is heard, against the others
    std::string_view Cities;
    std::string_view CitiesRu;
};

std::span<const CallRule> CallRules();

// A rule's prefixes, ranges written out: "AA-AC" gives AA AB AC.
std::vector<std::string> RulePrefixes(const CallRule& rule);

// The portable and mobile endings a call is sent with now and then, and in
// how many calls of a hundred each comes.
struct PortableSuffix {
    std::string_view Text;
    int PerHundred;
};
inline constexpr PortableSuffix kPortableSuffixes[] = {{"/P", 5}, {"/M", 2}, {"/QRP", 2}};

struct MadeCall {
    std::string Call;  // Latin capitals and digits, the ending included
    const CallRule* Rule = nullptr;
};

// A call by one rule, without an ending.
std::string MakeCall(const CallRule& rule, RandomSource& random);
// A call of a country drawn by the rules' weights; with endings, one of the
// portable endings as often as it comes.
MadeCall MakeAnyCall(RandomSource& random, bool endings = true);

// The calls of a MASTER.SCP file: one a line, "#" starts a comment line.
struct CallList {
    std::vector<std::string> Calls;
    std::string Path;  // where it was read, for the text's Source
    int Skipped = 0;   // lines that held no plausible call
};

// Where Debian's hamradio-files package puts the list.
inline constexpr std::string_view kDebianCallList = "/usr/share/hamradio-files/MASTER.SCP";

// kDebianCallList; nothing on a system that has no such place (Windows).
std::optional<std::filesystem::path> DefaultCallListPath();

// Whether a line of the list can be sent as a call: 3 to 15 characters of
// A-Z, 0-9 and "/", at least one letter and one digit, no "//", no slash
// at either end, and not the list's own version line (VER20230502).
bool IsPlausibleCall(std::string_view call);

// The list's calls, in the file's order, upper-cased, each once. Blank
// lines, comments and the version line are not counted as skipped.
CallList ParseCallList(std::string_view text);

// Reading the list. List is nothing when the file is missing, cannot be
// read or holds no call; Problem says why in English, and is empty when the
// file is simply not there (the package is a recommendation, not a need).
struct CallListLoad {
    std::optional<CallList> List;
    std::string Problem;
};
CallListLoad LoadCallList(const std::filesystem::path& path);

// count calls (clamped to 0..255), each drawn with equal chance from the
// list when it has calls, else made by the rules; written in the alphabet
// (CyrillicByCode for Russian). Seeded once from seedSource.
MaterialText DrawCalls(int count, Alphabet alphabet, const CallList* list,
                       const SeedSource& seedSource = UtcMillisecondsOfDay);

}  // namespace keyquill
