// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Callsigns.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

#include "core/Cp1251.h"

namespace keyquill {
namespace {

// Weights follow roughly how often each country is heard on the bands in
// contests; Russia's R and UA to UI series are there, as its operators are
// among the most active.
constexpr CallRule kRules[] = {
    {"Russia", "R RA RK RN RU RV RW RX RZ UA UB UC UD UE UF UG UH UI", "0123456789", 2, 3, 16,
     "MOSCOW PETERSBURG KAZAN OMSK TOMSK SAMARA PERM TULA KURSK SOCHI TVER KIROV",
     "МОСКВА ПЕТЕРБУРГ КАЗАНЬ ОМСК ТОМСК САМАРА ПЕРМЬ ТУЛА КУРСК СОЧИ ТВЕРЬ КИРОВ"},
    {"United States", "K W N", "0123456789", 2, 3, 8, "BOSTON DENVER DALLAS CHICAGO SEATTLE AUSTIN", ""},
    {"United States", "AA-AK KA-KZ NA-NZ WA-WZ", "0123456789", 1, 3, 8, "ATLANTA PHOENIX MIAMI TOLEDO", ""},
    {"Germany", "DA DB DC DD DF DG DH DJ DK DL DM DO", "0123456789", 2, 3, 8,
     "BERLIN MUNICH HAMBURG BONN DRESDEN", ""},
    {"Japan", "JA-JS 7J-7N", "0123456789", 2, 3, 6, "TOKYO OSAKA KYOTO NAGOYA", ""},
    {"Italy", "I IK IZ IW IU", "0123456789", 2, 3, 4, "ROME MILAN TURIN NAPLES", ""},
    {"England", "G M", "0134567", 2, 3, 3, "LONDON LEEDS BRISTOL YORK", ""},
    {"England", "2E", "01", 3, 3, 1, "LIVERPOOL", ""},
    {"Ukraine", "UR-UZ EM EN EO", "0123456789", 2, 3, 4, "KYIV LVIV ODESA KHARKIV", ""},
    {"Spain", "EA EB EC ED EE EF EG EH", "123456789", 1, 3, 3, "MADRID SEVILLA VALENCIA", ""},
    {"Poland", "SN SO SP SQ SR", "0123456789", 2, 3, 3, "WARSAW KRAKOW GDANSK", ""},
    {"France", "F", "123456789", 2, 3, 3, "PARIS LYON NICE", ""},
    {"Czech Republic", "OK OL", "0123456789", 2, 3, 3, "PRAGUE BRNO", ""},
    {"Canada", "VA VE VO VY", "123456789", 2, 3, 2, "TORONTO OTTAWA MONTREAL CALGARY", ""},
    {"Belarus", "EU EV EW", "12345678", 2, 3, 2, "MINSK GOMEL BREST", "МИНСК ГОМЕЛЬ БРЕСТ"},
    {"Kazakhstan", "UN UP UQ", "0123456789", 2, 3, 1, "ALMATY ASTANA", "АЛМАТЫ АСТАНА"},
    {"Finland", "OF OG OH OI", "0123456789", 2, 3, 2, "HELSINKI TURKU", ""},
    {"Sweden", "SA SM", "01234567", 2, 3, 2, "STOCKHOLM", ""},
    {"Netherlands", "PA PB PD PE PH", "0123456789", 2, 3, 2, "AMSTERDAM UTRECHT", ""},
    {"Bulgaria", "LZ", "12345", 2, 3, 2, "SOFIA VARNA", ""},
    {"Romania", "YO", "23456789", 2, 3, 2, "BUCHAREST", ""},
    {"Hungary", "HA HG", "0123456789", 2, 3, 2, "BUDAPEST", ""},
    {"Slovakia", "OM", "0123456789", 2, 3, 1, "BRATISLAVA", ""},
    {"Norway", "LA LB", "123456789", 2, 3, 1, "OSLO BERGEN", ""},
    {"Denmark", "OU OZ", "0123456789", 2, 3, 1, "ODENSE", ""},
    {"Belgium", "ON OO OR OT", "123456789", 2, 3, 1, "BRUSSELS", ""},
    {"Switzerland", "HB", "9", 2, 3, 1, "ZURICH BERN", ""},
    {"Austria", "OE", "123456789", 2, 3, 1, "VIENNA GRAZ", ""},
    {"Lithuania", "LY", "12345", 2, 3, 1, "VILNIUS", ""},
    {"Latvia", "YL", "23456789", 2, 3, 1, "RIGA", ""},
    {"Estonia", "ES", "123456789", 2, 3, 1, "TALLINN", ""},
    {"Slovenia", "S5", "0123456789", 2, 3, 1, "LJUBLJANA", ""},
    {"Croatia", "9A", "123456789", 2, 3, 1, "ZAGREB SPLIT", ""},
    {"Serbia", "YT YU", "0123456789", 2, 3, 1, "BELGRADE", ""},
    {"Greece", "SV SX SY SZ", "123456789", 2, 3, 1, "ATHENS", ""},
    {"Israel", "4X 4Z", "0123456789", 2, 3, 1, "HAIFA", ""},
    {"Brazil", "PP PQ PR PS PT PU PV PW PX PY", "123456789", 2, 3, 1, "BRASILIA RECIFE", ""},
    {"Argentina", "LU LW", "123456789", 2, 3, 1, "CORDOBA", ""},
    {"Australia", "VK", "123456789", 2, 3, 1, "SYDNEY PERTH", ""},
    {"New Zealand", "ZL", "1234", 2, 3, 1, "AUCKLAND", ""},
    {"South Africa", "ZS", "123456", 2, 3, 1, "DURBAN", ""},
    {"China", "BA BD BG BH BY", "123456789", 2, 3, 1, "BEIJING", ""},
    {"Mexico", "XE", "123", 2, 3, 1, "MONTERREY", ""},
};

// The items must not be empty, since there would be no index to draw. The result refers into the
// vector, which has to outlive it.
template <class T>
const T& Pick(const std::vector<T>& items, RandomSource& random) {
    return items[random.Draw(static_cast<std::uint32_t>(items.size()))];
}

std::vector<std::string> Split(std::string_view text) {
    std::vector<std::string> words;
    for (std::string_view word : TextWords(text)) words.emplace_back(word);
    return words;
}

struct RuleTable {
    // Prefixes runs parallel to kRules: entry i holds the written-out prefixes of rule i, and
    // MakeCall relies on that match.
    std::vector<std::vector<std::string>> Prefixes;  // of kRules[i]
    int TotalWeight = 0;
};

const RuleTable& Table() {
    // Built on first use and shared from then on, so the ranges of the built-in rules are expanded
    // once and not for each call made.
    static const RuleTable table = [] {
        RuleTable t;
        for (const CallRule& rule : kRules) {
            t.Prefixes.push_back(RulePrefixes(rule));
            t.TotalWeight += rule.Weight;
        }
        return t;
    }();
    return table;
}

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
// As TextWords takes it: control characters, space, DEL and the no-break space.
bool IsSpace(char c) {
    // Where char is signed, the Cyrillic bytes of Windows-1251 are negative; compared without the
    // cast, they would all count as spaces.
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == 0x7F || b == 0xA0;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The list's version stamp is a line like a call: VER and a date.
bool IsVersionStamp(std::string_view line) {
    // The length test comes first because all_of is true for an empty range, and a bare "VER"
    // would pass as a stamp.
    return line.size() > 3 && line.starts_with("VER") && std::all_of(line.begin() + 3, line.end(), IsDigit);
}

}  // namespace

std::span<const CallRule> CallRules() { return kRules; }

// Tokens are handled in the order written, single prefixes and ranges mixed freely: "UR-UZ EM"
// gives UR to UZ, nine prefixes, then EM.
std::vector<std::string> RulePrefixes(const CallRule& rule) {
    std::vector<std::string> prefixes;
    for (const std::string& token : Split(rule.Prefixes)) {
        const auto dash = token.find('-');
        if (dash == std::string::npos) {
            prefixes.push_back(token);
            continue;
        }
        // "AA-AK": the first characters agree, the last one runs.
        const std::string from = token.substr(0, dash);
        const std::string to = token.substr(dash + 1);
        // Both ends are included, so "7J-7N" gives 7J 7K 7L 7M 7N. Each side of the dash needs at
        // least one character for back() to be valid, and a range whose end sorts before its start
        // gives nothing.
        for (char c = from.back(); c <= to.back(); ++c) prefixes.push_back(from.substr(0, from.size() - 1) + c);
    }
    return prefixes;
}

// Draws the prefix, the digit, the suffix length and then each letter, in that order. Changing the
// order or number of draws changes the calls that a given seed produces.
std::string MakeCall(const CallRule& rule, RandomSource& random) {
    // The table's rules have their prefixes written out once; another rule
    // (a test's) has them written out here.
    const std::vector<std::string>* prefixes = nullptr;
    for (std::size_t i = 0; i < std::size(kRules); ++i)
        if (&kRules[i] == &rule) prefixes = &Table().Prefixes[i];
    const std::vector<std::string> own = prefixes ? std::vector<std::string>{} : RulePrefixes(rule);
    std::string call = Pick(prefixes ? *prefixes : own, random);
    call += rule.Digits[random.Draw(static_cast<std::uint32_t>(rule.Digits.size()))];
    // The added one makes MaxSuffix reachable: 2 to 3 gives a span of 2, so the draw adds 0 or 1
    // letter; 3 to 3 gives a span of 1 and always 3 letters. MaxSuffix must not be below
    // MinSuffix.
    const auto span = static_cast<std::uint32_t>(rule.MaxSuffix - rule.MinSuffix + 1);
    const int letters = rule.MinSuffix + static_cast<int>(random.Draw(span));
    for (int i = 0; i < letters; ++i) call += static_cast<char>('A' + random.Draw(26));
    return call;
}

MadeCall MakeAnyCall(RandomSource& random, bool endings) {
    // The point falls somewhere along all the weights laid end to end, and the loop takes off one
    // weight at a time until it lands inside a rule. With the first weights 16 and 8, point 20
    // passes Russia, leaves 4, and stops at the second rule.
    std::uint32_t point = random.Draw(static_cast<std::uint32_t>(Table().TotalWeight));
    const CallRule* rule = &kRules[0];
    for (const CallRule& r : kRules) {
        if (point < static_cast<std::uint32_t>(r.Weight)) {
            rule = &r;
            break;
        }
        point -= static_cast<std::uint32_t>(r.Weight);
    }
    // The rule pointer leads into the static table, so it stays valid however long the made call
    // is kept.
    MadeCall made{MakeCall(*rule, random), rule};
    if (endings) {
        // The same walk as for the weights: 0 to 4 gives /P, 5 and 6 give /M, 7 and 8 give /QRP,
        // and 9 to 99 leave the call plain. Without endings this draw is not made at all, so the
        // draws that follow shift too.
        std::uint32_t chance = random.Draw(100);
        for (const PortableSuffix& suffix : kPortableSuffixes) {
            if (chance < static_cast<std::uint32_t>(suffix.PerHundred)) {
                made.Call += suffix.Text;
                break;
            }
            chance -= static_cast<std::uint32_t>(suffix.PerHundred);
        }
    }
    return made;
}

std::optional<std::filesystem::path> DefaultCallListPath() {
#ifdef _WIN32
    return std::nullopt;
#else
    return std::filesystem::path(kDebianCallList);
#endif
}

bool IsPlausibleCall(std::string_view call) {
    // This test also guards the next line, as front() and back() need a call that is not empty.
    if (call.size() < 3 || call.size() > 15) return false;
    if (call.front() == '/' || call.back() == '/' || call.find("//") != std::string_view::npos) return false;
    bool letter = false;
    bool digit = false;
    for (char c : call) {
        // Lower case fails here, so the text has to be upper-cased before it is checked, as
        // ParseCallList does.
        if (!IsUpperLetter(c) && !IsDigit(c) && c != '/') return false;
        letter = letter || IsUpperLetter(c);
        digit = digit || IsDigit(c);
    }
    // A stamp such as VER20230502 has letters, digits and a fitting length, so it needs its own
    // refusal.
    return letter && digit && !IsVersionStamp(call);
}

CallList ParseCallList(std::string_view text) {
    // The command line reads the whole list on every run: one pass, calls
    // short enough to need no allocation of their own, no set of nodes.
    CallList list;
    list.Calls.reserve(text.size() / 7);  // a call is 5 or 6 characters and a line end
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a line end is still read; at then becomes one past the size, which
        // ends the loop.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // A line is one call; anything after it is not ours to read.
        const auto first = std::find_if(line.begin(), line.end(), [](char c) { return !IsSpace(c); });
        line.remove_prefix(static_cast<std::size_t>(first - line.begin()));
        // The cut at the first space also drops the carriage return of a file with Windows line
        // ends.
        line = line.substr(0, static_cast<std::size_t>(std::find_if(line.begin(), line.end(), IsSpace) - line.begin()));
        if (line.empty() || line.front() == '#') continue;
        // Upper-casing comes before both the checks and the search for repeats, so "k1abc" and
        // "K1ABC" count as one call.
        std::string call = UpperCaseAnsi(line);
        // Tested ahead of IsPlausibleCall, which would also refuse the stamp but have it counted
        // as skipped.
        if (IsVersionStamp(call)) continue;
        if (!IsPlausibleCall(call)) {
            ++list.Skipped;
            continue;
        }
        list.Calls.push_back(std::move(call));
    }
    // A call listed twice would come twice as often: the later ones go, the
    // file's order stays.
    std::vector<std::size_t> order(list.Calls.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Positions are sorted, not calls, so the file's order survives. Being stable, the sort keeps
    // equal calls in file order, and the first of each group is the earliest. For W1AW, K1ABC,
    // W1AW the order is 1, 0, 2, and only position 2 is marked as a repeat.
    std::stable_sort(order.begin(), order.end(),
                     [&list](std::size_t a, std::size_t b) { return list.Calls[a] < list.Calls[b]; });
    std::vector<bool> repeat(list.Calls.size());
    for (std::size_t i = 1; i < order.size(); ++i)
        if (list.Calls[order[i]] == list.Calls[order[i - 1]]) repeat[order[i]] = true;
    // Closes the gaps in place: kept never runs ahead of i, so no call is overwritten before it
    // has been looked at.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.Calls.size(); ++i) {
        if (repeat[i]) continue;
        // The test avoids moving a string onto itself while no repeat has been met yet.
        if (kept != i) list.Calls[kept] = std::move(list.Calls[i]);
        ++kept;
    }
    list.Calls.resize(kept);
    return list;
}

CallListLoad LoadCallList(const std::filesystem::path& path) {
    CallListLoad load;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A missing file returns with both List and Problem empty, which is how the caller tells it
    // from a file that failed.
    if (!std::filesystem::exists(status)) return load;
    const std::u8string utf8 = path.u8string();
    const std::string shown(reinterpret_cast<const char*>(utf8.data()), utf8.size());
    if (!std::filesystem::is_regular_file(status)) {
        load.Problem = shown + " is not a file";
        return load;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    // The size is only a hint for reserving memory. If it cannot be had, or is 64 MiB or more,
    // nothing is reserved and the loop still reads to the end.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size < (std::uintmax_t{1} << 26)) bytes.reserve(static_cast<std::size_t>(size));
    char buffer[1 << 16];
    // The last read usually comes up short and reports failure, yet its bytes are in the buffer;
    // the gcount test keeps them, and the next read, bringing none, ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Reaching the end sets the eof and fail flags but not bad, so a file read to its end is not
    // taken for an error. A file that never opened skips the loop and is caught by is_open.
    if (!in.is_open() || in.bad()) {
        load.Problem = shown + " cannot be read";
        return load;
    }
    CallList list = ParseCallList(bytes);
    // Catches an empty file as well as one in which no line was a plausible call.
    if (list.Calls.empty()) {
        load.Problem = shown + " holds no callsigns";
        return load;
    }
    // ParseCallList sees only text and leaves Path empty, so it is filled in here for DrawCalls to
    // name as the source.
    list.Path = shown;
    load.List = std::move(list);
    return load;
}

MaterialText DrawCalls(int count, Alphabet alphabet, const CallList* list, const SeedSource& seedSource) {
    MaterialText text;
    text.Material = Material::Calls;
    text.Alphabet = alphabet;
    // A null list and one without calls both fall back to the generator, which also keeps Pick
    // from getting an empty vector.
    const bool fromList = list != nullptr && !list->Calls.empty();
    text.Source = fromList ? "MASTER.SCP (" + list->Path + ")" : "the built-in callsign generator";
    RandomSource random(seedSource());
    // A negative count becomes 0 and gives a text with no items, though its source and alphabet
    // are still set.
    const int n = std::clamp(count, 0, kMaxGroups);
    for (int i = 0; i < n; ++i) {
        // Each draw is independent, so a call can come more than once in a text. Calls from the
        // list are taken as they stand; only made ones may get a portable ending here.
        const std::string call = fromList ? Pick(list->Calls, random) : MakeAnyCall(random).Call;
        text.Items.push_back(WrittenIn(alphabet, call));
    }
    return text;
}

}  // namespace keyquill
