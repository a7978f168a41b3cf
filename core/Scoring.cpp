// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Scoring.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Cp1251.h"
#include "core/Morse.h"
#include "core/PracticeText.h"
#include "core/ScoreFigures.h"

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

bool IsMissMark(unsigned char b) { return b == '?' || b == '_' || b == '*'; }

unsigned char Upper(unsigned char b) {
    return ((b >= 'a' && b <= 'z') || b >= 0xE0) ? static_cast<unsigned char>(b - 0x20) : b;
}

// Groups laid end to end: group g is Bytes/Signs [Start[g], Start[g + 1]),
// so Start[g] is also the number of characters before it.
struct Side {
    std::string Bytes;
    std::vector<Sign> Signs;
    std::vector<int> Start{0};
    std::vector<int> Index;             // the group's number as the caller knows it
    std::vector<unsigned char> Framed;  // heard around the key groups, not scored
    // A copy's "?" is the question mark itself when the key sends one;
    // otherwise it marks a character not heard, like "_" and "*".
    bool QuestionIsSign = false;

    int Groups() const { return static_cast<int>(Index.size()); }
    int Chars() const { return Start.back(); }
    int Length(int g) const {
        return Start[static_cast<std::size_t>(g) + 1] - Start[static_cast<std::size_t>(g)];
    }
    bool IsFrame(int g) const { return Framed[static_cast<std::size_t>(g)] != 0; }
    const Sign* SignsOf(int g) const { return Signs.data() + Start[static_cast<std::size_t>(g)]; }
    char ByteAt(int g, int k) const {
        return Bytes[static_cast<std::size_t>(Start[static_cast<std::size_t>(g)] + k)];
    }

    void Add(std::string_view group, int index, bool isCopy, bool frame = false) {
        for (char c : group) {
            const auto b = static_cast<unsigned char>(c);
            Bytes += c;
            const bool miss = isCopy && IsMissMark(b) && !(b == '?' && QuestionIsSign);
            Signs.push_back(miss ? kMissSign : SignOf(b));
        }
        Start.push_back(static_cast<int>(Bytes.size()));
        Index.push_back(index);
        Framed.push_back(frame ? 1 : 0);
    }
};

// ---------------------------------------------------------------------------
// Alignment values: cost (edits) in the high half, minus the right
// characters in the low half, so the least value is the cheapest alignment
// and, among those, the one that keeps the most characters right.

using Value = std::int64_t;
constexpr Value kEdit = Value{1} << 32;
constexpr Value kInf = std::numeric_limits<Value>::max() / 4;
// A dead cell holds kInf; a step from it gives a value no lower than this.
constexpr Value kDead = kInf / 2;

Value CostOf(Value v) { return (v + kEdit - 1) / kEdit; }
Value RightOf(Value v) { return CostOf(v) * kEdit - v; }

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

// Edit value of a group against a single character: one right character
// when the group holds it, the rest extra (or missed).
Value OneCharValue(const Sign* group, int length, Sign one) {
    for (int i = 0; i < length; ++i)
        if (group[i] == one) return (length - 1) * kEdit - 1;
    return length * kEdit;
}

// Edit value of a group of S characters against one of any length, a
// column at a time: the short group's column stays in registers.
template <int S>
Value ColumnValue(const Sign* shortGroup, const Sign* group, int length) {
    constexpr std::int32_t kStep = 16;  // exceeds the most right characters, S
    std::array<Sign, S> own;
    std::copy_n(shortGroup, S, own.begin());
    std::array<std::int32_t, S + 1> column;
    for (int i = 0; i <= S; ++i) column[static_cast<std::size_t>(i)] = i * kStep;
    for (int j = 1; j <= length; ++j) {
        const Sign other = group[j - 1];
        std::int32_t diag = column[0];
        column[0] = j * kStep;
        for (std::size_t i = 1; i <= S; ++i) {
            const std::int32_t pair = diag + (own[i - 1] == other ? -1 : kStep);
            const std::int32_t skip = std::min(column[i - 1], column[i]) + kStep;
            diag = column[i];
            column[i] = std::min(pair, skip);
        }
    }
    const std::int32_t cost = (column[S] + kStep - 1) / kStep;
    return cost * kEdit - (cost * kStep - column[S]);
}

#if defined(__SSE2__)
// Edit value of two groups, eight rows of the shorter one at a time in 16-bit
// lanes: within such a strip, lane l works l columns behind lane l - 1, so
// that the eight cells of a step lie on an anti-diagonal and depend only on
// the step before. Lane 0 reads the row above the strip, and lane 7 writes
// the row below it for the next strip. The shorter group is `rows`; every
// value must fit in 16 bits (Fits).
class StripTable {
  public:
    static bool Fits(int rows, int columns) {
        return (rows + columns + 8LL) * (std::min(rows, columns) + 1LL) < 32000;
    }

    Value Run(const Sign* rowSigns, int rows, const Sign* columnSigns, int columns) {
        constexpr int kLanes = 8;
        const auto edit = static_cast<std::int16_t>(std::min(rows, columns) + 1);
        // The columns reversed, with room either side for lanes that have not
        // started or have finished: lane l at step t reads column t - l at
        // reversed[kLanes + columns - 1 - t + l]. Padding equals no sign.
        reversed_.assign(static_cast<std::size_t>(columns) + 2 * kLanes, -2);
        for (int x = 0; x < columns; ++x)
            reversed_[static_cast<std::size_t>(kLanes + columns - 1 - x)] =
                static_cast<std::int16_t>(columnSigns[x]);
        above_.resize(static_cast<std::size_t>(columns) + 1);
        for (int j = 0; j <= columns; ++j)
            above_[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(j * edit);

        const __m128i step = _mm_set1_epi16(edit);
        const __m128i match = _mm_set1_epi16(static_cast<std::int16_t>(-1 - edit));
        const __m128i firstLane = _mm_set_epi16(0, 0, 0, 0, 0, 0, 0, -1);
        std::int16_t last = 0;
        for (int top = 0; top < rows; top += kLanes) {
            alignas(16) std::array<std::int16_t, kLanes> own;
            alignas(16) std::array<std::int16_t, kLanes> start;
            for (int l = 0; l < kLanes; ++l) {
                // Rows past the group are padding that matches nothing.
                own[static_cast<std::size_t>(l)] =
                    top + l < rows ? static_cast<std::int16_t>(rowSigns[top + l]) : -3;
                start[static_cast<std::size_t>(l)] =
                    static_cast<std::int16_t>((top + 1 + l) * edit);
            }
            const __m128i signs = _mm_load_si128(reinterpret_cast<const __m128i*>(own.data()));
            // Before its first column a lane holds its row's value at column 0.
            __m128i cur = _mm_load_si128(reinterpret_cast<const __m128i*>(start.data()));
            __m128i prev = cur;
            std::int16_t diagAbove = above_[0];
            const int lastLane = std::min(kLanes, rows - top) - 1;
            for (int t = 0; t < columns + kLanes - 1; ++t) {
                const std::int16_t upAbove =
                    t + 1 <= columns ? above_[static_cast<std::size_t>(t) + 1] : 0;
                const __m128i up = _mm_or_si128(_mm_slli_si128(cur, 2),
                                                _mm_and_si128(firstLane, _mm_set1_epi16(upAbove)));
                const __m128i diag = _mm_or_si128(
                    _mm_slli_si128(prev, 2), _mm_and_si128(firstLane, _mm_set1_epi16(diagAbove)));
                diagAbove = upAbove;
                const __m128i other = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                    reversed_.data() + (kLanes + columns - 1 - t)));
                const __m128i same = _mm_cmpeq_epi16(signs, other);
                const __m128i pair =
                    _mm_add_epi16(diag, _mm_add_epi16(step, _mm_and_si128(same, match)));
                const __m128i skip = _mm_add_epi16(_mm_min_epi16(up, cur), step);
                prev = cur;
                cur = _mm_min_epi16(pair, skip);
                const int below = t - kLanes + 2;  // lane 7's column
                if (below >= 1 && below <= columns)
                    above_[static_cast<std::size_t>(below)] =
                        static_cast<std::int16_t>(_mm_extract_epi16(cur, 7));
                if (t == columns + lastLane - 1 && top + kLanes >= rows) {
                    alignas(16) std::array<std::int16_t, kLanes> out;
                    _mm_store_si128(reinterpret_cast<__m128i*>(out.data()), cur);
                    last = out[static_cast<std::size_t>(lastLane)];
                }
            }
            above_[0] = static_cast<std::int16_t>((top + kLanes) * edit);
        }
        const Value cost = (last + edit - 1) / edit;
        return cost * kEdit - (cost * edit - last);
    }

  private:
    std::vector<std::int16_t> reversed_;
    std::vector<std::int16_t> above_;
};
#endif

// Edit values of all pairs of groups of up to kTiny characters, looked up by
// which of their characters are the same: bit kTiny * j + i when key
// character i is copy character j. An entry is the cost times 4 plus the
// right characters.
constexpr int kTiny = 3;

class TinyValues {
  public:
    TinyValues() {
        for (int m = 1; m <= kTiny; ++m) {
            for (int n = 1; n <= kTiny; ++n) {
                for (int same = 0; same < kPatterns; ++same) {
                    constexpr int kStep = 8;  // exceeds the most right characters
                    std::array<std::array<int, kTiny + 1>, kTiny + 1> t{};
                    for (int i = 0; i <= m; ++i) {
                        for (int j = 0; j <= n; ++j) {
                            const auto ui = static_cast<std::size_t>(i);
                            const auto uj = static_cast<std::size_t>(j);
                            if (i == 0 || j == 0) {
                                t[ui][uj] = (i + j) * kStep;
                                continue;
                            }
                            const bool right = (same >> (kTiny * (j - 1) + i - 1) & 1) != 0;
                            t[ui][uj] = std::min({t[ui - 1][uj - 1] + (right ? -1 : kStep),
                                                  t[ui - 1][uj] + kStep, t[ui][uj - 1] + kStep});
                        }
                    }
                    const int v = t[static_cast<std::size_t>(m)][static_cast<std::size_t>(n)];
                    const int cost = (v + kStep - 1) / kStep;
                    of_[Index(m, n, same)] =
                        static_cast<unsigned char>(cost * 4 + cost * kStep - v);
                }
            }
        }
    }

    // A key group's characters by sign: bit i where character i has it.
    // Signs of bytes are below kNoSign; a miss sign and padding read as
    // kNoSign, which no key character has.
    static constexpr Sign kNoSign = 0x200;
    static constexpr std::size_t kSigns = kNoSign + 1;
    using KeyAt = std::array<unsigned char, kSigns>;
    using Copied = std::array<Sign, kTiny>;

    static Copied Pad(const Sign* signs, int length) {
        Copied padded;
        padded.fill(kNoSign);
        for (int j = 0; j < std::min(length, kTiny); ++j)
            padded[static_cast<std::size_t>(j)] = signs[j] < kNoSign ? signs[j] : kNoSign;
        return padded;
    }

    Value Of(const KeyAt& key, int m, const Copied& c, int n, Value right) const {
        const int same = key[c[0]] | key[c[1]] << kTiny | key[c[2]] << 2 * kTiny;
        const int found = of_[Index(m, n, same)];
        return (found >> 2) * kEdit - (found & 3) * right;
    }

  private:
    static constexpr int kPatterns = 1 << (kTiny * kTiny);
    static std::size_t Index(int m, int n, int same) {
        return static_cast<std::size_t>(((m - 1) * kTiny + n - 1) * kPatterns + same);
    }
    std::array<unsigned char, kTiny * kTiny * kPatterns> of_{};
};

// Built when first needed, not when the program starts.
const TinyValues& TinyTable() {
    static const TinyValues table;
    return table;
}

// ---------------------------------------------------------------------------
// The edit table of two long groups. The cells of an anti-diagonal (equal
// i + j) depend only on the two anti-diagonals before, never on each other,
// so each is one loop the compiler turns into vector code; the copy is kept
// reversed so that both groups are read forwards along it. Only a band of
// diagonals j - i is worked out: every step off the diagonal that joins the
// two ends costs an edit, so an alignment costing at most `cap` edits never
// leaves it. Cells outside the band read as kNone.
//
// For the traceback the table keeps the two anti-diagonals before every
// kBlock-th one. Walking back from a cell, the block it lies in is worked out
// again from those, only over the cells that cell can be reached from (a
// triangle), and each cell keeps which unpaired steps tie for its value: the
// same values, so the same choices, as a full table, in memory that grows
// with the groups' lengths, not with their product.
template <typename V>
class DiagonalTable {
  public:
    static constexpr V kNone = std::numeric_limits<V>::max() / 2;

    // Whether values of groups this long fit in V: the edit step must exceed
    // the most right characters, and the dearest cell stay below kNone.
    static bool Fits(int m, int n) {
        const long long edit = std::min(m, n) + 1LL;
        return (m + n + 2LL) * edit < static_cast<long long>(kNone);
    }

    // cap is at least the difference in length: no alignment costs less.
    DiagonalTable(const Sign* k, int m, const Sign* c, int n, long long cap)
        : m_(m), n_(n), edit_(static_cast<V>(std::min(m, n) + 1)), key_(k, k + m), copy_(c, c + n) {
        std::reverse(copy_.begin(), copy_.end());
        const int gap = n - m;
        const long long spare = (std::min<long long>(cap, m + n) - std::abs(gap)) / 2;
        low_ = static_cast<int>(std::max<long long>(-m, std::min(0, gap) - spare));
        high_ = static_cast<int>(std::min<long long>(n, std::max(0, gap) + spare));
        for (auto& d : diagonals_) d.assign(static_cast<std::size_t>(m) + 3, kNone);
    }

    // Works the table out to its last cell and returns that cell's value:
    // cost times the edit step, less the right characters. With keep, saves
    // what the traceback needs.
    V Run(bool keep) {
        const int last = m_ + n_;
        for (int d = 0; d <= last; ++d) {
            Cells(d, Lo(d), Hi(d));
            const bool beforeBlock = ((d + 2) % kBlock == 0 && d + 2 <= last) ||
                                     ((d + 1) % kBlock == 0 && d + 1 <= last);
            if (keep && beforeBlock) {
                const V* at = Diagonal(d);
                saved_.insert(saved_.end(), at + Lo(d) - 1, at + Hi(d) + 2);
            }
        }
        return Diagonal(last)[m_];
    }

    // The cost and right characters of a value Run returned.
    Value ToValue(V v) const {
        const Value cost = (Value{v} + edit_ - 1) / edit_;
        return cost * kEdit - (cost * edit_ - v);
    }

    // For cell (i, j) after Run(true): bit 0 when an extra copy character
    // (from (i, j - 1)) reaches its value, bit 1 when a missed key character
    // (from (i - 1, j)) does. Cells must be asked for in the order of a walk
    // back from the last cell.
    unsigned Ties(int i, int j) {
        const int d = i + j;
        if (d < blockStart_ || d > blockEnd_) Retrace(i, j);
        const auto at = static_cast<std::size_t>(d - blockStart_);
        return ties_[tieAt_[at] + static_cast<std::size_t>(i - tieLo_[at])];
    }

  private:
    static constexpr int kBlock = 1024;

    // The cells of anti-diagonal d in the band: i from Lo to Hi.
    int Lo(int d) const { return std::max({0, d - n_, d - high_ <= 0 ? 0 : (d - high_ + 1) / 2}); }
    int Hi(int d) const { return std::min({m_, d, (d - low_) / 2}); }

    // Diagonal d indexed by i, with room for kNone on either side.
    V* Diagonal(int d) { return diagonals_[static_cast<std::size_t>(d % 3)].data() + 1; }

    // Cells lo..hi of anti-diagonal d from the two before it.
    void Cells(int d, int lo, int hi) {
        V* out = Diagonal(d);
        const V* up = d >= 1 ? Diagonal(d - 1) : nullptr;
        const V* upLeft = d >= 2 ? Diagonal(d - 2) : nullptr;
        int first = lo;
        int end = hi;
        if (first == 0) out[0] = static_cast<V>(static_cast<V>(d) * edit_), first = 1;  // i = 0
        if (end == d) out[d] = static_cast<V>(static_cast<V>(d) * edit_), end = d - 1;  // j = 0
        if (first <= end) {
            const std::int32_t* key = key_.data();
            const std::int32_t* copy = copy_.data() + (n_ - d + first);
            const V edit = edit_;
            for (int i = first, t = 0; i <= end; ++i, ++t) {
                const V pair = static_cast<V>(upLeft[i - 1] + (key[i - 1] == copy[t] ? -1 : edit));
                const V skip = static_cast<V>(std::min(up[i - 1], up[i]) + edit);
                out[i] = std::min(pair, skip);
            }
        }
        out[lo - 1] = kNone;
        out[hi + 1] = kNone;
    }

    // Works out again the block of anti-diagonals holding cell (i, j), from
    // its first one to (i, j)'s, over the cells (i, j) can be reached from.
    void Retrace(int i, int j) {
        blockEnd_ = i + j;
        blockStart_ = blockEnd_ / kBlock * kBlock;
        if (blockStart_ > 0) {
            // The saved pair of diagonals before this block.
            std::size_t at = 0;
            for (int d = kBlock - 2; d < blockStart_ - 2; d += kBlock)
                at += static_cast<std::size_t>(Hi(d) - Lo(d) + 3 + Hi(d + 1) - Lo(d + 1) + 3);
            for (int d = blockStart_ - 2; d < blockStart_; ++d) {
                const auto length = static_cast<std::size_t>(Hi(d) - Lo(d) + 3);
                std::copy_n(saved_.begin() + static_cast<std::ptrdiff_t>(at), length,
                            Diagonal(d) + Lo(d) - 1);
                at += length;
            }
        }
        ties_.clear();
        tieAt_.clear();
        tieLo_.clear();
        for (int d = blockStart_; d <= blockEnd_; ++d) {
            const int lo = std::max(Lo(d), d - j);
            const int hi = std::min(Hi(d), i);
            Cells(d, lo, hi);
            const V* out = Diagonal(d);
            const V* up = d >= 1 ? Diagonal(d - 1) : nullptr;
            tieAt_.push_back(ties_.size());
            tieLo_.push_back(lo);
            for (int r = lo; r <= hi; ++r) {
                const bool extra = r < d && out[r] == up[r] + edit_;
                const bool missed = r > 0 && out[r] == up[r - 1] + edit_;
                ties_.push_back(static_cast<unsigned char>((extra ? 1 : 0) | (missed ? 2 : 0)));
            }
        }
    }

    int m_;
    int n_;
    V edit_;
    std::vector<std::int32_t> key_;
    std::vector<std::int32_t> copy_;  // reversed
    int low_ = 0;                     // the band: low_ <= j - i <= high_
    int high_ = 0;
    std::array<std::vector<V>, 3> diagonals_;
    std::vector<V> saved_;
    int blockStart_ = 1;  // the block last worked out again; none yet
    int blockEnd_ = 0;
    std::vector<unsigned char> ties_;
    std::vector<std::size_t> tieAt_;
    std::vector<int> tieLo_;
};

// The value of two groups in kEdit units when their cost is at most cap,
// else any value costing more than cap.
Value BandValue(const Sign* k, int m, const Sign* c, int n, long long cap) {
    if (DiagonalTable<std::int32_t>::Fits(m, n)) {
        DiagonalTable<std::int32_t> table(k, m, c, n, cap);
        return table.ToValue(table.Run(false));
    }
    DiagonalTable<Value> table(k, m, c, n, cap);
    return table.ToValue(table.Run(false));
}

// Edit values of key groups against copy groups for the passes of the group
// alignment. A pair of long groups is worked out only in the band its pass
// allows, and remembered, so that a later pass with a wider limit widens the
// band (at least twofold) instead of starting over, and the traceback knows
// the cost of each pair it pairs.
class PairValues {
  public:
    PairValues(const Side& key, const Side& copy) : key_(key), copy_(copy) {
        int longest = 0;
        for (int j = 0; j < copy.Groups(); ++j) longest = std::max(longest, copy.Length(j));
        narrow_.resize(static_cast<std::size_t>(longest) + 1);
        wide_.resize(static_cast<std::size_t>(longest) + 1);
    }

    // The edit value of key group g and copy group h, or kInf when the pair
    // is sure to cost more than cap edits. cap is at least the difference in
    // their lengths.
    Value Get(int g, int h, long long cap) {
        const int m = key_.Length(g);
        const int n = copy_.Length(h);
        const Sign* k = key_.SignsOf(g);
        const Sign* c = copy_.SignsOf(h);
        // Most pairs in a long table are of short groups.
        if (m == 1) return OneCharValue(c, n, k[0]);
        if (n == 1) return OneCharValue(k, m, c[0]);
        if (m == n && Same(k, c, m)) return -m;
        if (static_cast<long long>(m) * n < kLongPair) return Short(k, m, c, n);
        return Long(g, h, k, m, c, n, cap);
    }

    // The most characters of copy group h that key group g accounts for, in
    // order: their longest common subsequence.
    int Common(int g, int h) {
        const int m = key_.Length(g);
        const int n = copy_.Length(h);
        const bool remember = static_cast<long long>(m) * n >= kLongPair;
        if (remember) {
            const auto it = common_.find(Key(g, h));
            if (it != common_.end()) return it->second;
        }
        const Sign* k = key_.SignsOf(g);
        const Sign* c = copy_.SignsOf(h);
        std::vector<int>& row = commonRow_;
        row.assign(static_cast<std::size_t>(n) + 1, 0);
        for (int i = 0; i < m; ++i) {
            int diag = 0;
            for (int j = 1; j <= n; ++j) {
                const int above = row[static_cast<std::size_t>(j)];
                row[static_cast<std::size_t>(j)] =
                    k[i] == c[j - 1] ? diag + 1
                                     : std::max(above, row[static_cast<std::size_t>(j) - 1]);
                diag = above;
            }
        }
        const int common = row[static_cast<std::size_t>(n)];
        if (remember) common_.emplace(Key(g, h), common);
        return common;
    }

    // The cost of a long pair a pass has worked out, else -1.
    long long KnownCost(int g, int h) const {
        const auto it = known_.find(Key(g, h));
        if (it == known_.end() || CostOf(it->second.Found) > it->second.Cap) return -1;
        return CostOf(it->second.Found);
    }

  private:
    // Pairs with fewer cells are quicker to redo than to look up.
    static constexpr long long kLongPair = 4096;
    // Anti-diagonals shorter than this are not worth the vector code.
    static constexpr int kWideBand = 32;

    struct Known {
        Value Found = 0;  // the pair's value when its cost is at most Cap
        long long Cap = 0;
    };

    static std::uint64_t Key(int g, int h) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(g)) << 32 |
               static_cast<std::uint32_t>(h);
    }

    static bool Same(const Sign* k, const Sign* c, int length) {
        for (int i = 0; i < length; ++i)
            if (k[i] != c[i]) return false;
        return true;
    }

    Value Long(int g, int h, const Sign* k, int m, const Sign* c, int n, long long cap) {
        const auto [it, added] = known_.try_emplace(Key(g, h), Known{});
        Known& known = it->second;
        if (!added) {
            if (CostOf(known.Found) <= known.Cap) return known.Found;
            if (cap <= known.Cap) return kInf;
            cap = std::max(cap, 2 * known.Cap);
        }
        if (std::min(m, n) < kWideBand) {
            // Against a short group the anti-diagonals are short: the whole
            // table, worked out the short way, costs no more than a band.
            known = {Short(k, m, c, n), m + n};
            return known.Found;
        }
        // A band this wide costs about as much as the whole table.
        if (2 * (m + n) * cap >= static_cast<long long>(m) * n) cap = m + n;
        known = {BandValue(k, m, c, n, cap), cap};
        return CostOf(known.Found) <= cap ? known.Found : kInf;
    }

    // Groups as typed are short, so the table runs in 32 bits with a small
    // edit step when it can. An edit value does not change when the two
    // groups change places.
    Value Short(const Sign* k, int m, const Sign* c, int n) {
#if defined(__SSE2__)
        // Vector lanes pay off past the smallest pairs.
        if (static_cast<long long>(m) * n >= 64 && StripTable::Fits(m, n))
            return m <= n ? strip_.Run(k, m, c, n) : strip_.Run(c, n, k, m);
#endif
        switch (std::min(m, n)) {
            case 2:
                return m == 2 ? ColumnValue<2>(k, c, n) : ColumnValue<2>(c, k, m);
            case 3:
                return m == 3 ? ColumnValue<3>(k, c, n) : ColumnValue<3>(c, k, m);
            case 4:
                return m == 4 ? ColumnValue<4>(k, c, n) : ColumnValue<4>(c, k, m);
            case 5:
                return m == 5 ? ColumnValue<5>(k, c, n) : ColumnValue<5>(c, k, m);
            case 6:
                return m == 6 ? ColumnValue<6>(k, c, n) : ColumnValue<6>(c, k, m);
            case 7:
                return m == 7 ? ColumnValue<7>(k, c, n) : ColumnValue<7>(c, k, m);
            case 8:
                return m == 8 ? ColumnValue<8>(k, c, n) : ColumnValue<8>(c, k, m);
            default:
                break;
        }
        constexpr std::int32_t kSmallEdit = 1024;
        if (std::min(m, n) < kSmallEdit && m + n < (1 << 20)) {
            const std::int32_t v = EditValue<std::int32_t>(k, m, c, n, kSmallEdit, narrow_.data());
            const std::int32_t cost = (v + kSmallEdit - 1) / kSmallEdit;
            return cost * kEdit - (cost * kSmallEdit - v);
        }
        return EditValue<Value>(k, m, c, n, kEdit, wide_.data());
    }

    const Side& key_;
    const Side& copy_;
#if defined(__SSE2__)
    StripTable strip_;
#endif
    std::vector<std::int32_t> narrow_;
    std::vector<Value> wide_;
    std::unordered_map<std::uint64_t, Known> known_;
    std::unordered_map<std::uint64_t, int> common_;
    std::vector<int> commonRow_;
};

enum Step : unsigned char { kPair, kSkipKey, kExtraCopy };

// The steps of the group table, two bits to a cell.
class StepLog {
  public:
    void Reserve(std::size_t cells) { words_.reserve((cells + 31) / 32); }
    void Clear() {
        words_.clear();
        size_ = 0;
    }
    std::size_t Size() const { return size_; }
    void Push(Step step) {
        if (size_ % 32 == 0) words_.push_back(0);
        words_.back() |= std::uint64_t{step} << (size_ % 32 * 2);
        ++size_;
    }
    Step operator[](std::size_t at) const {
        return static_cast<Step>(words_[at / 32] >> (at % 32 * 2) & 3);
    }

  private:
    std::vector<std::uint64_t> words_;
    std::size_t size_ = 0;
};

// Below the cost, values rank what an alignment gets right: first the right
// characters of the key groups; then, only to place the frame's groups, how
// much of each frame group the copy group standing for it accounts for (its
// length less their edit distance, if more than nothing), so that TX stands
// for TU rather than for .SOFT; then the frame groups left alone, so that a
// copy group goes to the frame only when that scores no worse than pairing
// it with a key group.
struct Ranks {
    Value Right = 1;       // per right character of a key group
    Value FrameMatch = 0;  // per character of a frame group accounted for
    Value FrameLeft = 0;   // per frame group paired with nothing
};

Ranks RanksFor(const Side& key) {
    long long frames = 0;
    long long frameChars = 0;
    for (int g = 0; g < key.Groups(); ++g) {
        if (!key.IsFrame(g)) continue;
        ++frames;
        frameChars += key.Length(g);
    }
    // The three must stay apart below one edit: they cannot for a frame
    // nobody would send, which then only loses its tie-breaks.
    const double span = (static_cast<double>(frameChars) + 1) * (static_cast<double>(frames) + 1) *
                        (key.Chars() + 1.0);
    if (frames == 0 || span >= static_cast<double>(kEdit) / 2) return {};
    return {(frameChars + 1) * (frames + 1), frames + 1, 1};
}

// The least cost still to come from a cell of the group table: every key
// character that is not matched costs one, and so does every copy
// character, except those that frame groups still ahead account for (no
// more than their own characters).
class CostAhead {
  public:
    CostAhead(const Side& key, const Side& copy) {
        const int gk = key.Groups();
        const int gc = copy.Groups();
        keyChars_.assign(static_cast<std::size_t>(gk) + 1, 0);
        frameChars_.assign(static_cast<std::size_t>(gk) + 1, 0);
        for (int i = gk - 1; i >= 0; --i) {
            const auto ui = static_cast<std::size_t>(i);
            const bool frame = key.IsFrame(i);
            keyChars_[ui] = keyChars_[ui + 1] + (frame ? 0 : key.Length(i));
            frameChars_[ui] = frameChars_[ui + 1] + (frame ? key.Length(i) : 0);
        }
        copyChars_.assign(static_cast<std::size_t>(gc) + 1, 0);
        for (int j = gc - 1; j >= 0; --j) {
            const auto uj = static_cast<std::size_t>(j);
            copyChars_[uj] = copyChars_[uj + 1] + copy.Length(j);
        }
    }

    long long KeyChars() const { return keyChars_[0]; }
    long long CopyChars() const { return copyChars_[0]; }

    long long At(int i, int j) const {
        const auto ui = static_cast<std::size_t>(i);
        const long long d = keyChars_[ui] - copyChars_[static_cast<std::size_t>(j)];
        return d >= 0 ? d : std::max(0LL, -d - frameChars_[ui]);
    }

  private:
    std::vector<long long> keyChars_;
    std::vector<long long> frameChars_;
    std::vector<long long> copyChars_;
};

// Pairs whole groups by least edit value. A pass is given a cost limit and
// drops every cell whose cost so far, plus the least cost still to come,
// exceeds it; no alignment within the limit passes through such a cell. The
// limit doubles until the best alignment found is within it, which makes it
// the best of all. A good copy keeps the live cells to a narrow strip along
// the way. For a poor copy the limit jumps to the cost of an alignment found
// in a strip along the straight line from the first cell to the last (close
// to the best for a copy that is wrong throughout), once doubling would take
// it to a quarter of that or more: a pass with that limit cannot fail.
class GroupAligner {
  public:
    GroupAligner(const Side& key, const Side& copy, PairValues& pairs)
        : key_(key), copy_(copy), pairs_(pairs), ahead_(key, copy), ranks_(RanksFor(key)) {
        const int gc = copy.Groups();
        copyLength_.resize(static_cast<std::size_t>(gc));
        copyHolds_.resize(copyLength_.size());
        copyTiny_.resize(copyLength_.size());
        extra_.assign(static_cast<std::size_t>(gc) + 1, 0);
        for (int j = 0; j < gc; ++j) {
            copyTiny_[static_cast<std::size_t>(j)] =
                TinyValues::Pad(copy.SignsOf(j), copy.Length(j));
            copyLength_[static_cast<std::size_t>(j)] = copy.Length(j);
            extra_[static_cast<std::size_t>(j) + 1] = copy.Length(j) * kEdit;
            copyHolds_[static_cast<std::size_t>(j)] = Holds(copy.SignsOf(j), copy.Length(j));
        }
        keyHolds_.resize(static_cast<std::size_t>(key.Groups()));
        for (int g = 0; g < key.Groups(); ++g)
            keyHolds_[static_cast<std::size_t>(g)] = Holds(key.SignsOf(g), key.Length(g));
        const auto rows = static_cast<std::size_t>(key.Groups()) + 1;
        lo_.resize(rows);
        hi_.resize(rows);
        offset_.resize(rows);
        // Untouched until a pass needs it.
        back_.Reserve(rows * (static_cast<std::size_t>(gc) + 1));
    }

    std::vector<Step> Align() {
        const long long start = ahead_.At(0, 0);
        long long ceiling = -1;
        for (long long limit = start + 64; !Pass(limit);) {
            // A limit covering every cell always reaches the end.
            if (limit >= ahead_.KeyChars() + ahead_.CopyChars()) break;
            const long long next = start + 2 * (limit - start);
            if (ceiling < 0) ceiling = CostNearTheLine();
            limit = 4 * next >= ceiling && ceiling > limit ? ceiling : next;
        }
        std::vector<Step> path;
        for (int i = key_.Groups(), j = copy_.Groups(); i > 0 || j > 0;) {
            const auto ui = static_cast<std::size_t>(i);
            const Step step = back_[offset_[ui] + static_cast<std::size_t>(j - lo_[ui])];
            path.push_back(step);
            if (step != kExtraCopy) --i;
            if (step != kSkipKey) --j;
        }
        std::reverse(path.begin(), path.end());
        return path;
    }

  private:
    // A pair of one character and a few is scored outright.
    static constexpr int kFewChars = 8;

    // Signs a group holds, folded onto 64 bits; a miss sign equals nothing.
    static std::uint64_t Holds(const Sign* signs, int length) {
        std::uint64_t holds = 0;
        for (int i = 0; i < length; ++i)
            if (signs[i] != kMissSign) holds |= std::uint64_t{1} << (signs[i] % 64);
        return holds;
    }

    // At most as many characters as pair key group g with copy group h can
    // get right: those of the shorter whose sign the other may hold.
    int RightAtMost(int g, int h) const {
        const int m = key_.Length(g);
        const int n = copyLength_[static_cast<std::size_t>(h)];
        const Sign* signs = m <= n ? key_.SignsOf(g) : copy_.SignsOf(h);
        const std::uint64_t other = m <= n ? copyHolds_[static_cast<std::size_t>(h)]
                                           : keyHolds_[static_cast<std::size_t>(g)];
        int right = 0;
        for (int i = 0, shorter = std::min(m, n); i < shorter; ++i)
            right += signs[i] != kMissSign && (other >> (signs[i] % 64) & 1) != 0 ? 1 : 0;
        return right;
    }

    // The value of cell (g + 1, h + 1) reached from cell (g, h), worth
    // `before`, by pairing key group g with copy group h; kInf when that
    // cannot beat best or would cost more than limit.
    Value Paired(int g, int h, Value before, Value best, long long limit, long long toCome) {
        const int m = key_.Length(g);
        const int n = copyLength_[static_cast<std::size_t>(h)];
        if (key_.IsFrame(g)) {
            // Standing for a frame group, a copy group costs only what the
            // frame group does not account for; how like it the copy group
            // is then places it. Their distance is at least the difference
            // in length.
            const int most = m - std::abs(m - n);
            if (before + (n - std::min(m, n)) * kEdit - std::max(most, 0) * ranks_.FrameMatch >=
                best)
                return kInf;
            const Value cost = (n - pairs_.Common(g, h)) * kEdit;
            if (ranks_.FrameMatch == 0 || most <= 0) return before + cost;
            const Value distance = CostOf(pairs_.Get(g, h, m + n));
            return before + cost - std::max<Value>(0, m - distance) * ranks_.FrameMatch;
        }
        // Every character not right costs an edit, and so does every one
        // the longer group has over the shorter.
        const int right = RightAtMost(g, h);
        const long long least = std::max(m, n) - right;
        if (before + least * kEdit - right * ranks_.Right >= best ||
            CostOf(before) + least + toCome > limit)
            return kInf;
        const Value value = pairs_.Get(g, h, limit - CostOf(before) - toCome);
        if (value >= kInf) return kInf;
        if (ranks_.Right == 1) return before + value;
        return before + CostOf(value) * kEdit - RightOf(value) * ranks_.Right;
    }

    // One pass with the given limit; whether it reached the last cell.
    bool Pass(long long limit) {
        const int gk = key_.Groups();
        const int gc = copy_.Groups();
        prev_.assign(static_cast<std::size_t>(gc) + 1, kInf);
        cur_.assign(prev_.size(), kInf);
        back_.Clear();
        int liveLo = 0;
        int liveHi = 0;
        for (int i = 0; i <= gk; ++i) {
            const auto ui = static_cast<std::size_t>(i);
            const bool frame = i > 0 && key_.IsFrame(i - 1);
            const int m = i > 0 ? key_.Length(i - 1) : 0;
            const Sign* keySigns = i > 0 ? key_.SignsOf(i - 1) : nullptr;
            const bool tinyKey = i > 0 && !frame && m <= kTiny;
            if (tinyKey) {
                for (int a = 0; a < m; ++a)
                    keyAt_[keySigns[a]] |= static_cast<unsigned char>(1 << a);
            }
            // A frame group costs nothing left alone.
            const Value skip = frame ? -ranks_.FrameLeft : m * kEdit;
            // Nothing left of the last row's first live cell can be reached,
            // nor anything right of its last one except along this row.
            const int first = i == 0 ? 0 : liveLo;
            const int reach = i == 0 ? 0 : liveHi + 1;
            const int prevLo = i > 0 ? lo_[ui - 1] : 1;
            const int prevHi = i > 0 ? hi_[ui - 1] : -1;
            lo_[ui] = first;
            offset_[ui] = back_.Size();
            int newLo = -1;
            int newHi = -1;
            int j = first;
            for (; j <= gc; ++j) {
                const auto uj = static_cast<std::size_t>(j);
                const Value left = j > first ? cur_[uj - 1] : kInf;
                if (j > reach && left >= kInf) break;
                const long long toCome = ahead_.At(i, j);
                // On a tie the unpaired group is taken as late as possible,
                // the way the copy reads: skipped, then written out of place.
                // A step from a dead cell gives a dead value (kDead or more).
                Value best = i == 0 && j == 0 ? 0 : left + extra_[uj];
                Step step = kExtraCopy;
                const Value skipped = (j <= prevHi ? prev_[uj] : kInf) + skip;
                if (skipped < best) best = skipped, step = kSkipKey;
                if (j > prevLo && j - 1 <= prevHi && prev_[uj - 1] < kInf) {
                    const Value before = prev_[uj - 1];
                    const int n = copyLength_[uj - 1];
                    Value v;
                    if (tinyKey && n <= kTiny) {
                        // Quicker to look up than to bound.
                        v = before + tiny_.Of(keyAt_, m, copyTiny_[uj - 1], n, ranks_.Right);
                    } else if (!frame && std::min(m, n) == 1 && std::max(m, n) <= kFewChars) {
                        // Quicker to score than to bound.
                        const Value value =
                            m == 1 ? OneCharValue(copy_.SignsOf(j - 1), n, keySigns[0])
                                   : OneCharValue(keySigns, m, copy_.SignsOf(j - 1)[0]);
                        v = before + CostOf(value) * kEdit - RightOf(value) * ranks_.Right;
                    } else {
                        v = Paired(i - 1, j - 1, before, best, limit, toCome);
                    }
                    if (v < best) best = v, step = kPair;
                }
                if (best >= kDead || CostOf(best) + toCome > limit) best = kInf;
                if (best < kInf) {
                    if (newLo < 0) newLo = j;
                    newHi = j;
                }
                cur_[uj] = best;
                back_.Push(step);
            }
            if (tinyKey) {
                for (int a = 0; a < m; ++a) keyAt_[keySigns[a]] = 0;
            }
            hi_[ui] = j - 1;
            if (newLo < 0) return false;
            liveLo = newLo;
            liveHi = newHi;
            std::swap(prev_, cur_);
        }
        return gc <= hi_[static_cast<std::size_t>(gk)] &&
               prev_[static_cast<std::size_t>(gc)] < kInf;
    }

    // The cost of the best alignment within a strip of the table along the
    // straight line from the first cell to the last: no less than the best
    // of all, and cheap to find.
    long long CostNearTheLine() {
        const long long limit = ahead_.KeyChars() + ahead_.CopyChars();
        const long long gk = key_.Groups();
        const long long gc = copy_.Groups();
        const long long width = std::clamp(std::min(gk, gc) / 32, 2LL, 32LL);
        std::vector<Value> prev(static_cast<std::size_t>(gc) + 1, kInf), cur(prev.size(), kInf);
        long long prevLo = 1;
        long long prevHi = 0;
        for (long long i = 0; i <= gk; ++i) {
            const bool frame = i > 0 && key_.IsFrame(static_cast<int>(i) - 1);
            const Value skip = frame ? -ranks_.FrameLeft
                                     : (i > 0 ? key_.Length(static_cast<int>(i) - 1) : 0) * kEdit;
            // Rows overlap, so every cell of the strip can be reached.
            const long long lo = gk == 0 ? 0 : std::max(0LL, i * gc / gk - width);
            const long long hi =
                gk == 0 || i == gk ? gc : std::min(gc, ((i + 1) * gc + gk - 1) / gk + width);
            for (long long j = lo; j <= hi; ++j) {
                const auto uj = static_cast<std::size_t>(j);
                Value best = i == 0 && j == 0 ? 0 : kInf;
                if (j > lo && cur[uj - 1] < kInf) best = cur[uj - 1] + copyLength_[uj - 1] * kEdit;
                if (j >= prevLo && j <= prevHi && prev[uj] < kInf)
                    best = std::min(best, prev[uj] + skip);
                if (j > prevLo && j - 1 <= prevHi && prev[uj - 1] < kInf) {
                    const long long toCome = ahead_.At(static_cast<int>(i), static_cast<int>(j));
                    best = std::min(best, Paired(static_cast<int>(i) - 1, static_cast<int>(j) - 1,
                                                 prev[uj - 1], best, limit, toCome));
                }
                cur[uj] = best;
            }
            std::swap(prev, cur);
            prevLo = lo;
            prevHi = hi;
        }
        return CostOf(prev[static_cast<std::size_t>(gc)]);
    }

    const Side& key_;
    const Side& copy_;
    PairValues& pairs_;
    const CostAhead ahead_;
    const Ranks ranks_;
    std::vector<int> copyLength_;
    std::vector<Value> extra_;  // extra_[j]: writing copy group j - 1 out of place
    const TinyValues& tiny_ = TinyTable();
    std::vector<TinyValues::Copied> copyTiny_;  // the first kTiny signs of each copy group
    TinyValues::KeyAt keyAt_{};                 // the row's key group, when it is tiny
    std::vector<std::uint64_t> keyHolds_;
    std::vector<std::uint64_t> copyHolds_;
    std::vector<Value> prev_;
    std::vector<Value> cur_;
    // Per row, the columns computed and where their steps start in back_.
    std::vector<int> lo_;
    std::vector<int> hi_;
    std::vector<std::size_t> offset_;
    StepLog back_;
};

// The marks of key group g against copy group h, walking back from the end
// of their table; ties(i, j) tells which unpaired steps reach cell (i, j)
// at no more cost (bit 0 an extra copy character, bit 1 a missed key one).
// An unpaired character is taken first when that costs no more, which
// lines up what was typed from the left: for FGHIJ copied as FG?J the ?
// stands for H and I is the one missed.
template <typename Ties>
void WalkBack(const Side& key, int g, const Side& copy, int h, Ties&& ties,
              std::vector<CharMark>& marks) {
    const Sign* k = key.SignsOf(g);
    const Sign* c = copy.SignsOf(h);
    for (int i = key.Length(g), j = copy.Length(h); i > 0 || j > 0;) {
        const unsigned tied = ties(i, j);
        if (j > 0 && (tied & 1) != 0) {
            --j;
            marks.push_back({MarkKind::Extra, 0, copy.ByteAt(h, j)});
        } else if (i > 0 && (tied & 2) != 0) {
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
}

// Groups as typed are short: their whole table fits on the stack.
constexpr int kSmallSide = 16;

void WalkSmall(const Side& key, int g, const Side& copy, int h, std::vector<CharMark>& marks) {
    const int m = key.Length(g);
    const int n = copy.Length(h);
    const Sign* k = key.SignsOf(g);
    const Sign* c = copy.SignsOf(h);
    constexpr std::int32_t kStep = kSmallSide;  // exceeds the most right characters
    std::array<std::int32_t, kSmallSide * kSmallSide> table;
    const auto at = [&](int i, int j) -> std::int32_t& {
        return table[static_cast<std::size_t>(i * kSmallSide + j)];
    };
    for (int i = 0; i <= m; ++i) {
        for (int j = 0; j <= n; ++j) {
            if (i == 0 || j == 0) {
                at(i, j) = (i + j) * kStep;
                continue;
            }
            at(i, j) = std::min({at(i - 1, j - 1) + (k[i - 1] == c[j - 1] ? -1 : kStep),
                                 at(i - 1, j) + kStep, at(i, j - 1) + kStep});
        }
    }
    const auto ties = [&](int i, int j) {
        const bool extra = j > 0 && at(i, j) == at(i, j - 1) + kStep;
        const bool missed = i > 0 && at(i, j) == at(i - 1, j) + kStep;
        return (extra ? 1u : 0u) | (missed ? 2u : 0u);
    };
    WalkBack(key, g, copy, h, ties, marks);
}

template <typename V>
void WalkLong(const Side& key, int g, const Side& copy, int h, long long cap,
              std::vector<CharMark>& marks) {
    DiagonalTable<V> table(key.SignsOf(g), key.Length(g), copy.SignsOf(h), copy.Length(h), cap);
    table.Run(true);
    const auto ties = [&](int i, int j) { return table.Ties(i, j); };
    WalkBack(key, g, copy, h, ties, marks);
}

// Pairs the characters of key group g with copy group h; cost is the pair's
// cost when known, else -1.
std::vector<CharMark> AlignChars(const Side& key, int g, const Side& copy, int h, long long cost) {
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
    // Every best alignment keeps to the band of its cost.
    const long long cap = cost >= 0 ? cost : m + n;
    if (m < kSmallSide && n < kSmallSide)
        WalkSmall(key, g, copy, h, marks);
    else if (DiagonalTable<std::int32_t>::Fits(m, n))
        WalkLong<std::int32_t>(key, g, copy, h, cap, marks);
    else
        WalkLong<Value>(key, g, copy, h, cap, marks);
    std::reverse(marks.begin(), marks.end());
    return marks;
}

void Tally(ScoreResult& r, bool cyrillicKey) {
    std::array<CharTally, 256> chars{};
    std::unordered_map<unsigned, std::size_t> confusionAt;
    for (const auto& group : r.Groups) {
        if (!group.Scored) continue;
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

namespace {

// The same keys in the two layouts of a Russian keyboard: ЙЦУКЕН over
// QWERTY, unshifted and shifted, as Windows-1251 bytes.
struct LayoutTables {
    std::array<unsigned char, 256> ToCyrillic{};
    std::array<unsigned char, 256> ToLatin{};
};

LayoutTables BuildLayoutTables() {
    LayoutTables t;
    const std::string latin = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~";
    const std::string cyrillic =
        Utf8ToCp1251("йцукенгшщзхъфывапролджэячсмитьбюёЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ").value_or("");
    for (std::size_t i = 0; i < latin.size() && i < cyrillic.size(); ++i) {
        const auto l = static_cast<unsigned char>(latin[i]);
        const auto c = static_cast<unsigned char>(cyrillic[i]);
        t.ToCyrillic[l] = c;
        t.ToLatin[c] = l;
    }
    return t;
}

const LayoutTables kLayouts = BuildLayoutTables();

// A copy group typed with the other layout on reads as the key's letters
// only by key position. It is read so when that reading has more
// characters of the key's own signs than the group as typed (which already
// takes a Latin letter for the Cyrillic one of the same code, and the other
// way round); a tie keeps the group as typed.
std::string ReadInKeyLayout(std::string_view word, bool cyrillicKey, const std::array<bool, 0x10000>& keySigns,
                            bool& changed) {
    std::string other(word);
    int asTyped = 0;
    int asOther = 0;
    for (char& ch : other) {
        const auto b = static_cast<unsigned char>(ch);
        asTyped += keySigns[SignOf(b)] ? 1 : 0;
        const unsigned char mapped = cyrillicKey ? kLayouts.ToCyrillic[b] : kLayouts.ToLatin[b];
        if (mapped != 0) ch = static_cast<char>(mapped);
        asOther += keySigns[SignOf(static_cast<unsigned char>(ch))] ? 1 : 0;
    }
    changed = asOther > asTyped;
    return changed ? other : std::string(word);
}

}  // namespace

ScoreResult ScoreCopy(const std::vector<std::string>& keyGroups, std::string_view copy,
                      const ScoreFrame& frame) {
    Side key;
    for (const auto& group : frame.Before)
        if (!group.empty()) key.Add(group, -1, false, true);
    bool cyrillicKey = false;
    for (std::size_t g = 0; g < keyGroups.size(); ++g) {
        // A group with nothing drawn in it has nothing to score.
        if (keyGroups[g].empty()) continue;
        key.Add(keyGroups[g], static_cast<int>(g), false);
        for (char c : keyGroups[g])
            cyrillicKey = cyrillicKey || IsCyrillic(static_cast<unsigned char>(c));
    }
    for (const auto& group : frame.After)
        if (!group.empty()) key.Add(group, -1, false, true);
    // The signs the key is drawn from, to tell a group typed in the other
    // keyboard layout.
    auto keySigns = std::make_unique<std::array<bool, 0x10000>>();
    for (const auto* groups : {&keyGroups, &frame.Before, &frame.After})
        for (const auto& group : *groups)
            for (char c : group) (*keySigns)[SignOf(static_cast<unsigned char>(c))] = true;
    ScoreResult r;
    Side typed;
    typed.QuestionIsSign = (*keySigns)[SignOf('?')];
    const auto words = TextWords(copy);
    for (std::size_t w = 0; w < words.size(); ++w) {
        bool changed = false;
        const std::string read = ReadInKeyLayout(words[w], cyrillicKey, *keySigns, changed);
        r.OtherLayoutGroups += changed ? 1 : 0;
        typed.Add(read, static_cast<int>(w), true);
    }

    PairValues pairs(key, typed);
    int g = 0;
    int h = 0;
    for (const Step step : GroupAligner(key, typed, pairs).Align()) {
        GroupMarks group;
        if (step == kPair) {
            group = {key.Index[static_cast<std::size_t>(g)],
                     typed.Index[static_cast<std::size_t>(h)], !key.IsFrame(g),
                     AlignChars(key, g, typed, h, pairs.KnownCost(g, h))};
            ++g, ++h;
        } else if (step == kSkipKey) {
            group.KeyGroup = key.Index[static_cast<std::size_t>(g)];
            group.Scored = !key.IsFrame(g);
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
    std::string out = "Accuracy: " + FormatAccuracy(r.Accuracy) + "%\n";
    out += "Sent " + std::to_string(r.Sent) + ", right " + std::to_string(r.Right) +
           ", substituted " + std::to_string(r.Substituted) + ", missed " +
           std::to_string(r.Missed) + ", extra " + std::to_string(r.Extra) + "\n";
    if (r.OtherLayoutGroups > 0) {
        out += "Read by key position (typed in the other keyboard layout): " +
               std::to_string(r.OtherLayoutGroups) + (r.OtherLayoutGroups == 1 ? " group\n" : " groups\n");
    }

    // The copy above the key, a sign under every column that is wrong.
    constexpr std::size_t kLineColumns = 72;
    std::string copyLine, keyLine, markLine;
    std::size_t columns = 0;
    bool unscored = false;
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
            markLine += !group.Scored                        ? '.'
                        : mark.Kind == MarkKind::Right       ? ' '
                        : mark.Kind == MarkKind::Substituted ? '^'
                        : mark.Kind == MarkKind::Missed      ? '-'
                                                             : '+';
        }
        columns += group.Marks.size();
        unscored = unscored || !group.Scored;
    }
    flush();
    if (!r.Groups.empty()) {
        out += "\nMarks: ^ substituted, - missed, + extra";
        out += unscored ? ", . not scored\n" : "\n";
    }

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
