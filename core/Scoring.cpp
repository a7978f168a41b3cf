#include "core/Scoring.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <utility>

#include "core/Cp1251.h"
#include "core/Morse.h"
#include "core/PracticeText.h"

namespace keyquill {
namespace {

// ---------------------------------------------------------------------------
// Comparing characters. Each byte maps to a sign, its Morse code packed; two
// characters are the same when their signs are.

using Sign = std::uint16_t;

// Typed in the copy for a character that was heard but not made out. It
// equals no sent sign, so pairing it with a key character always costs one.
constexpr Sign kMissSign = 0xFFFF;

// A leading 1 keeps codes of different lengths apart; six elements fit
// below 0x80, so bytes without a code can take 0x100 + byte.
constexpr Sign PackCode(std::string_view code) {
    Sign s = 1;
    for (char e : code) s = static_cast<Sign>((s << 1) | (e == '-' ? 1 : 0));
    return s;
}

constexpr bool IsCyrillic(unsigned char b) { return b >= 0xC0 || b == 0xA8 || b == 0xB8; }

struct SignTables {
    std::array<Sign, 256> OfByte{};
    // The capital with a given code, Latin (digits and signs included) and
    // Cyrillic; 0 where the alphabet has none.
    std::array<unsigned char, 256> Latin{};
    std::array<unsigned char, 256> Cyrillic{};
};

SignTables BuildSignTables() {
    SignTables t;
    for (std::size_t b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const std::string_view code = MorseCode(byte);
        if (code.empty()) {
            t.OfByte[b] = static_cast<Sign>(0x100 + b);
            continue;
        }
        const Sign s = PackCode(code);
        t.OfByte[b] = s;
        // Capitals only: lower case and Ё share their capitals' codes.
        if ((b >= 0xC0 && b <= 0xDF)) t.Cyrillic[s] = byte;
        else if (b < 0x80 && !(b >= 'a' && b <= 'z')) t.Latin[s] = byte;
    }
    return t;
}

const SignTables kSigns = BuildSignTables();

Sign SignOf(unsigned char b) { return kSigns.OfByte[b]; }

// How a copied character is written in a confusion: in the key's alphabet
// when it has a character with that code, else in the other, else as typed.
char ConfusionChar(unsigned char copied, bool cyrillicKey) {
    const Sign s = SignOf(copied);
    if (s >= 0x100) return static_cast<char>(copied);
    const unsigned char own = cyrillicKey ? kSigns.Cyrillic[s] : kSigns.Latin[s];
    const unsigned char other = cyrillicKey ? kSigns.Latin[s] : kSigns.Cyrillic[s];
    return static_cast<char>(own != 0 ? own : other);
}

// ---------------------------------------------------------------------------

bool IsSpace(unsigned char b) { return b <= 0x20 || b == 0x7F || b == 0xA0; }
bool IsMissMark(unsigned char b) { return b == '?' || b == '_' || b == '*'; }

unsigned char Upper(unsigned char b) {
    return ((b >= 'a' && b <= 'z') || b >= 0xE0) ? static_cast<unsigned char>(b - 0x20) : b;
}

std::vector<std::string_view> SplitWords(std::string_view text) {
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

// Groups laid end to end: group g is Bytes/Signs [Start[g], Start[g + 1]),
// so Start[g] is also the number of characters before it.
struct Side {
    std::string Bytes;
    std::vector<Sign> Signs;
    std::vector<int> Start{0};
    std::vector<int> Index;  // the group's number as the caller knows it

    int Groups() const { return static_cast<int>(Index.size()); }
    int Chars() const { return Start.back(); }
    int Length(int g) const {
        return Start[static_cast<std::size_t>(g) + 1] - Start[static_cast<std::size_t>(g)];
    }
    const Sign* SignsOf(int g) const { return Signs.data() + Start[static_cast<std::size_t>(g)]; }
    char ByteAt(int g, int k) const {
        return Bytes[static_cast<std::size_t>(Start[static_cast<std::size_t>(g)] + k)];
    }

    void Add(std::string_view group, int index, bool isCopy) {
        for (char c : group) {
            const auto b = static_cast<unsigned char>(c);
            Bytes += c;
            Signs.push_back(isCopy && IsMissMark(b) ? kMissSign : SignOf(b));
        }
        Start.push_back(static_cast<int>(Bytes.size()));
        Index.push_back(index);
    }
};

// ---------------------------------------------------------------------------
// Alignment values: cost (edits) in the high half, minus the right
// characters in the low half, so the least value is the cheapest alignment
// and, among those, the one that keeps the most characters right.

using Value = std::int64_t;
constexpr Value kEdit = Value{1} << 32;
constexpr Value kInf = std::numeric_limits<Value>::max() / 4;

Value StepValue(Sign sent, Sign copied) { return sent == copied ? -1 : kEdit; }
Value CostOf(Value v) { return (v + kEdit - 1) / kEdit; }

// The edit table of two groups, one row at a time, in any value type whose
// edit step exceeds the most right characters a pair can have.
template <typename V>
V EditValue(const Sign* k, int m, const Sign* c, int n, V edit, V* row) {
    for (int j = 0; j <= n; ++j) row[j] = static_cast<V>(j * edit);
    for (int i = 1; i <= m; ++i) {
        V diag = row[0];
        row[0] = static_cast<V>(i * edit);
        const Sign ks = k[i - 1];
        for (int j = 1; j <= n; ++j) {
            V best = static_cast<V>(diag + (ks == c[j - 1] ? -1 : edit));
            best = std::min(best, static_cast<V>(row[j] + edit));
            best = std::min(best, static_cast<V>(row[j - 1] + edit));
            diag = row[j];
            row[j] = best;
        }
    }
    return row[n];
}

struct PairScratch {
    std::vector<std::int32_t> Narrow;
    std::vector<Value> Wide;
};

// Edit value of a key group and a copy group. Groups as typed are short, so
// the table runs in 32 bits with a small edit step when it can.
Value PairValue(const Sign* k, int m, const Sign* c, int n, PairScratch& scratch) {
    if (m == n && std::equal(k, k + m, c)) return -m;
    constexpr std::int32_t kSmallEdit = 1024;
    if (m < kSmallEdit && n < (1 << 20)) {
        const std::int32_t v =
            EditValue<std::int32_t>(k, m, c, n, kSmallEdit, scratch.Narrow.data());
        const std::int32_t cost = (v + kSmallEdit - 1) / kSmallEdit;
        return cost * kEdit - (cost * kSmallEdit - v);
    }
    return EditValue<Value>(k, m, c, n, kEdit, scratch.Wide.data());
}

enum Step : unsigned char { kPair, kSkipKey, kExtraCopy };

// Pairs whole groups by least edit value. A pass is given a cost limit and
// drops every cell whose cost so far, plus the least cost still to come (an
// edit distance is at least the difference in lengths), exceeds it; no
// alignment within the limit passes through such a cell. The limit doubles
// until the best alignment found is within it, which makes it the best of
// all. A good copy keeps the live cells to a narrow strip along the way.
std::vector<Step> AlignGroups(const Side& key, const Side& copy) {
    const int gk = key.Groups();
    const int gc = copy.Groups();
    const long long totalK = key.Chars();
    const long long totalC = copy.Chars();
    const long long gap = totalK > totalC ? totalK - totalC : totalC - totalK;
    const auto toCome = [&](int i, int j) {
        const long long d = (totalK - key.Start[static_cast<std::size_t>(i)]) -
                            (totalC - copy.Start[static_cast<std::size_t>(j)]);
        return d < 0 ? -d : d;
    };

    int longestCopy = 0;
    for (int j = 0; j < gc; ++j) longestCopy = std::max(longestCopy, copy.Length(j));
    PairScratch scratch{std::vector<std::int32_t>(static_cast<std::size_t>(longestCopy) + 1),
                        std::vector<Value>(static_cast<std::size_t>(longestCopy) + 1)};
    std::vector<Value> prev(static_cast<std::size_t>(gc) + 1, kInf), cur(prev.size(), kInf);
    // Per row, the columns computed and where their steps start in back.
    std::vector<int> lo(static_cast<std::size_t>(gk) + 1), hi(lo.size());
    std::vector<std::size_t> offset(lo.size());
    std::vector<Step> back;

    for (long long limit = gap + 64;; limit = gap + 2 * (limit - gap)) {
        const bool everything = limit >= totalK + totalC;
        back.clear();
        bool reachable = true;
        int liveLo = 0;
        int liveHi = 0;
        for (int i = 0; i <= gk && reachable; ++i) {
            const auto ui = static_cast<std::size_t>(i);
            const int m = i > 0 ? key.Length(i - 1) : 0;
            // Nothing left of the last row's first live cell can be reached,
            // nor anything right of its last one except along this row.
            const int first = i == 0 ? 0 : liveLo;
            const int reach = i == 0 ? 0 : liveHi + 1;
            lo[ui] = first;
            offset[ui] = back.size();
            const auto inPrev = [&](int j) { return i > 0 && j >= lo[ui - 1] && j <= hi[ui - 1]; };
            int newLo = -1;
            int newHi = -1;
            int j = first;
            for (; j <= gc; ++j) {
                if (j > reach && (j == first || cur[static_cast<std::size_t>(j) - 1] >= kInf))
                    break;
                const auto uj = static_cast<std::size_t>(j);
                const long long ahead = toCome(i, j);
                // On a tie the unpaired group is taken as late as possible,
                // the way the copy reads: skipped, then written out of place.
                Value best = i == 0 && j == 0 ? 0 : kInf;
                Step step = kPair;
                if (j > first && cur[uj - 1] < kInf) {
                    best = cur[uj - 1] + copy.Length(j - 1) * kEdit;
                    step = kExtraCopy;
                }
                if (inPrev(j) && prev[uj] < kInf) {
                    const Value v = prev[uj] + m * kEdit;
                    if (v < best) best = v, step = kSkipKey;
                }
                if (j > 0 && inPrev(j - 1) && prev[uj - 1] < kInf) {
                    const int n = copy.Length(j - 1);
                    const int least = m > n ? m - n : n - m;
                    // Worth pairing only if it could win and stay live.
                    if (prev[uj - 1] + least * kEdit - std::min(m, n) < best &&
                        CostOf(prev[uj - 1]) + least + ahead <= limit) {
                        const Value v = prev[uj - 1] + PairValue(key.SignsOf(i - 1), m,
                                                                 copy.SignsOf(j - 1), n, scratch);
                        if (v < best) best = v, step = kPair;
                    }
                }
                if (best < kInf && CostOf(best) + ahead > limit) best = kInf;
                if (best < kInf) {
                    if (newLo < 0) newLo = j;
                    newHi = j;
                }
                cur[uj] = best;
                back.push_back(step);
            }
            hi[ui] = j - 1;
            if (newLo < 0) reachable = false;
            liveLo = newLo;
            liveHi = newHi;
            std::swap(prev, cur);
        }
        const auto last = static_cast<std::size_t>(gk);
        if (reachable && gc <= hi[last] && prev[static_cast<std::size_t>(gc)] < kInf) break;
        // A limit covering every cell always reaches the end.
        if (everything) break;
    }

    std::vector<Step> path;
    for (int i = gk, j = gc; i > 0 || j > 0;) {
        const auto ui = static_cast<std::size_t>(i);
        const Step step = back[offset[ui] + static_cast<std::size_t>(j - lo[ui])];
        path.push_back(step);
        if (step != kExtraCopy) --i;
        if (step != kSkipKey) --j;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// Pairs the characters of key group g with copy group h.
std::vector<CharMark> AlignChars(const Side& key, int g, const Side& copy, int h) {
    const int m = key.Length(g);
    const int n = copy.Length(h);
    const Sign* k = key.SignsOf(g);
    const Sign* c = copy.SignsOf(h);
    std::vector<CharMark> marks;
    marks.reserve(static_cast<std::size_t>(std::max(m, n)));
    if (m == n && std::equal(k, k + m, c)) {
        for (int i = 0; i < m; ++i)
            marks.push_back({MarkKind::Right, key.ByteAt(g, i), copy.ByteAt(h, i)});
        return marks;
    }
    const auto width = static_cast<std::size_t>(n) + 1;
    std::vector<Value> table((static_cast<std::size_t>(m) + 1) * width);
    const auto at = [&](int i, int j) -> Value& {
        return table[static_cast<std::size_t>(i) * width + static_cast<std::size_t>(j)];
    };
    for (int i = 0; i <= m; ++i) {
        for (int j = 0; j <= n; ++j) {
            if (i == 0 || j == 0) {
                at(i, j) = (i + j) * kEdit;
                continue;
            }
            at(i, j) = std::min({at(i - 1, j - 1) + StepValue(k[i - 1], c[j - 1]),
                                 at(i - 1, j) + kEdit, at(i, j - 1) + kEdit});
        }
    }
    // Walking back from the end, an unpaired character is taken first when
    // that costs no more, which lines up what was typed from the left: for
    // FGHIJ copied as FG?J the ? stands for H and I is the one missed.
    for (int i = m, j = n; i > 0 || j > 0;) {
        if (j > 0 && at(i, j) == at(i, j - 1) + kEdit) {
            --j;
            marks.push_back({MarkKind::Extra, 0, copy.ByteAt(h, j)});
        } else if (i > 0 && at(i, j) == at(i - 1, j) + kEdit) {
            --i;
            marks.push_back({MarkKind::Missed, key.ByteAt(g, i), 0});
        } else {
            --i, --j;
            const MarkKind kind = k[i] == c[j]        ? MarkKind::Right
                                  : c[j] == kMissSign ? MarkKind::Missed
                                                      : MarkKind::Substituted;
            marks.push_back({kind, key.ByteAt(g, i), copy.ByteAt(h, j)});
        }
    }
    std::reverse(marks.begin(), marks.end());
    return marks;
}

void Tally(ScoreResult& r, bool cyrillicKey) {
    std::array<CharTally, 256> chars{};
    std::unordered_map<unsigned, std::size_t> confusionAt;
    for (const auto& group : r.Groups) {
        for (const auto& mark : group.Marks) {
            switch (mark.Kind) {
                case MarkKind::Right:
                    ++r.Right;
                    break;
                case MarkKind::Substituted:
                    ++r.Substituted;
                    break;
                case MarkKind::Missed:
                    ++r.Missed;
                    break;
                case MarkKind::Extra:
                    ++r.Extra;
                    continue;
            }
            const unsigned char sent = Upper(static_cast<unsigned char>(mark.Sent));
            ++chars[sent].Sent;
            if (mark.Kind == MarkKind::Right) ++chars[sent].Right;
            if (mark.Kind != MarkKind::Substituted) continue;
            const char copied = ConfusionChar(static_cast<unsigned char>(mark.Copied), cyrillicKey);
            const unsigned pair = sent << 8 | static_cast<unsigned char>(copied);
            const auto [it, added] = confusionAt.try_emplace(pair, r.Confusions.size());
            if (added) r.Confusions.push_back({static_cast<char>(sent), copied, 0});
            ++r.Confusions[it->second].Count;
        }
    }
    for (std::size_t b = 0; b < chars.size(); ++b) {
        if (chars[b].Sent == 0) continue;
        chars[b].Char = static_cast<char>(b);
        r.Chars.push_back(chars[b]);
    }
    std::stable_sort(r.Confusions.begin(), r.Confusions.end(),
                     [](const Confusion& x, const Confusion& y) { return x.Count > y.Count; });
    r.Sent = r.Right + r.Substituted + r.Missed;
    if (r.Sent == 0) {
        r.Accuracy = r.Extra == 0 ? 100.0 : 0.0;
    } else {
        const int kept = r.Sent - r.Substituted - r.Missed - r.Extra;
        r.Accuracy = kept <= 0 ? 0.0 : 100.0 * kept / r.Sent;
    }
}

}  // namespace

ScoreResult ScoreCopy(const std::vector<std::string>& keyGroups, std::string_view copy) {
    Side key;
    bool cyrillicKey = false;
    for (std::size_t g = 0; g < keyGroups.size(); ++g) {
        // A group with nothing drawn in it has nothing to score.
        if (keyGroups[g].empty()) continue;
        key.Add(keyGroups[g], static_cast<int>(g), false);
        for (char c : keyGroups[g])
            cyrillicKey = cyrillicKey || IsCyrillic(static_cast<unsigned char>(c));
    }
    Side typed;
    const auto words = SplitWords(copy);
    for (std::size_t w = 0; w < words.size(); ++w) typed.Add(words[w], static_cast<int>(w), true);

    ScoreResult r;
    int g = 0;
    int h = 0;
    for (const Step step : AlignGroups(key, typed)) {
        GroupMarks group;
        if (step == kPair) {
            group = {key.Index[static_cast<std::size_t>(g)],
                     typed.Index[static_cast<std::size_t>(h)], AlignChars(key, g, typed, h)};
            ++g, ++h;
        } else if (step == kSkipKey) {
            group.KeyGroup = key.Index[static_cast<std::size_t>(g)];
            for (int i = 0; i < key.Length(g); ++i)
                group.Marks.push_back({MarkKind::Missed, key.ByteAt(g, i), 0});
            ++g;
        } else {
            group.CopyGroup = typed.Index[static_cast<std::size_t>(h)];
            for (int j = 0; j < typed.Length(h); ++j)
                group.Marks.push_back({MarkKind::Extra, 0, typed.ByteAt(h, j)});
            ++h;
        }
        r.Groups.push_back(std::move(group));
    }
    Tally(r, cyrillicKey);
    return r;
}

std::vector<std::string> KeyGroupsFromText(std::string_view fileBytes) {
    auto words = SplitWords(fileBytes);
    const auto prefix = SplitWords(kTuningPrefix);
    const auto signOff = SplitWords(kSignOff);
    auto first = words.begin();
    auto last = words.end();
    if (words.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), first))
        first += static_cast<std::ptrdiff_t>(prefix.size());
    if (last - first >= static_cast<std::ptrdiff_t>(signOff.size()) &&
        std::equal(signOff.begin(), signOff.end(),
                   last - static_cast<std::ptrdiff_t>(signOff.size()))) {
        last -= static_cast<std::ptrdiff_t>(signOff.size());
    }
    return {first, last};
}

std::string TypedTextToCp1251(std::string_view bytes) {
    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const auto codePoints = DecodeUtf8(text);
    if (!codePoints) return std::string(bytes);
    std::string out;
    out.reserve(codePoints->size());
    for (char32_t cp : *codePoints) out += static_cast<char>(CodePointToCp1251(cp).value_or(0x98));
    return out;
}

std::string FormatScoreReport(const ScoreResult& r) {
    // One decimal, rounded down so that an imperfect copy never reads 100.0.
    char accuracy[32];
    std::snprintf(accuracy, sizeof accuracy, "%.1f", std::floor(r.Accuracy * 10.0 + 1e-9) / 10.0);
    std::string out = "Accuracy: " + std::string(accuracy) + "%\n";
    out += "Sent " + std::to_string(r.Sent) + ", right " + std::to_string(r.Right) +
           ", substituted " + std::to_string(r.Substituted) + ", missed " +
           std::to_string(r.Missed) + ", extra " + std::to_string(r.Extra) + "\n";

    // The copy above the key, a sign under every column that is wrong.
    constexpr std::size_t kLineColumns = 72;
    std::string copyLine, keyLine, markLine;
    std::size_t columns = 0;
    const auto row = [&out](std::string line) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) out += line + "\n";
    };
    const auto flush = [&] {
        if (columns == 0) return;
        out += "\n";
        row("copy  " + copyLine);
        row("key   " + keyLine);
        row("      " + markLine);
        copyLine.clear(), keyLine.clear(), markLine.clear();
        columns = 0;
    };
    const auto cell = [](char c) {
        return c == 0 ? std::string(" ") : Cp1251ToUtf8(std::string_view(&c, 1));
    };
    for (const auto& group : r.Groups) {
        if (columns > 0 && columns + 1 + group.Marks.size() > kLineColumns) flush();
        if (columns > 0) copyLine += ' ', keyLine += ' ', markLine += ' ', ++columns;
        for (const auto& mark : group.Marks) {
            copyLine += cell(mark.Copied);
            keyLine += cell(mark.Sent);
            markLine += mark.Kind == MarkKind::Right         ? ' '
                        : mark.Kind == MarkKind::Substituted ? '^'
                        : mark.Kind == MarkKind::Missed      ? '-'
                                                             : '+';
        }
        columns += group.Marks.size();
    }
    flush();
    if (!r.Groups.empty()) out += "\nMarks: ^ substituted, - missed, + extra\n";

    if (r.Confusions.empty()) {
        out += "\nConfusions: none\n";
    } else {
        out += "\nConfusions (sent -> copied):\n";
        for (const auto& c : r.Confusions) {
            out += "  " + cell(c.Sent) + " -> " + cell(c.Copied) + "  " + std::to_string(c.Count) +
                   "\n";
        }
    }
    return out;
}

}  // namespace keyquill
