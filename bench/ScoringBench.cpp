// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for scoring a learner's copy; run by hand, never as a test.
//   keyquill_scoring_bench                  time per score, and for the worst
//                                           inputs under the 16 KB cap of
//                                           keyquill-cli --check the heap the
//                                           scoring held at its peak
//   keyquill_scoring_bench --peak-memory S  score worst input S once and print
//                                           the time, the heap peak and the
//                                           process's peak resident memory
//                                           (S as in --list)
//   keyquill_scoring_bench --list           the worst inputs' names
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/Scoring.h"

using namespace keyquill;

// The heap in use, counted by every allocation in the process: the bytes
// asked for, not those the allocator rounds up to. Each block carries its
// size in front.
namespace {

std::atomic<std::size_t> gHeapInUse{0};
std::atomic<std::size_t> gHeapPeak{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Counted(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::size_t inUse = gHeapInUse.fetch_add(size) + size;
    std::size_t peak = gHeapPeak.load();
    while (inUse > peak && !gHeapPeak.compare_exchange_weak(peak, inUse)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void Uncounted(void* p) {
    if (p == nullptr) return;
    void* block = static_cast<char*>(p) - kHeader;
    gHeapInUse.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Counted(size); }
void* operator new[](std::size_t size) { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }

namespace {

// Russian letters and digits, Windows-1251.
const std::string kSet =
    "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
    "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF"
    "0123456789";

std::vector<std::string> DrawKey(std::mt19937& rng) {
    std::vector<std::string> key(255);
    for (auto& g : key) {
        for (int k = 0; k < 5; ++k) g += kSet[rng() % kSet.size()];
    }
    return key;
}

// A copy as a learner types it, ten groups to a line. errorsPerMille is the
// chance, per character, of each of: a wrong character, a lost one, a ? and
// an extra one. A group is lost and a stray one written now and then.
std::string TypeCopy(const std::vector<std::string>& key, std::mt19937& rng,
                     unsigned errorsPerMille) {
    std::string copy;
    const auto chance = [&](unsigned perMille) { return rng() % 1000 < perMille; };
    for (std::size_t g = 0; g < key.size(); ++g) {
        if (chance(errorsPerMille * 2)) continue;
        if (chance(errorsPerMille * 2)) copy += "ABCDE ";
        for (char c : key[g]) {
            if (chance(errorsPerMille)) continue;
            if (chance(errorsPerMille)) {
                copy += kSet[rng() % kSet.size()];
            } else if (chance(errorsPerMille)) {
                copy += '?';
            } else {
                const auto b = static_cast<unsigned char>(c);
                copy +=
                    static_cast<char>(b >= 0xC0 && chance(100) ? b + 0x20 : b);  // some lower case
            }
            if (chance(errorsPerMille)) copy += kSet[rng() % kSet.size()];
        }
        copy += g % 10 == 9 ? '\n' : ' ';
    }
    return copy;
}

void ScoreWithErrors(benchmark::State& state, unsigned errorsPerMille) {
    std::mt19937 rng(20240611);
    const auto key = DrawKey(rng);
    const std::string copy = TypeCopy(key, rng, errorsPerMille);
    ScoreResult r;
    for (auto _ : state) {
        r = ScoreCopy(key, copy);
        benchmark::DoNotOptimize(r.Groups.data());
    }
    state.counters["accuracy%"] = r.Accuracy;
    state.counters["errors"] = r.Substituted + r.Missed + r.Extra;
    state.SetItemsProcessed(state.iterations() * r.Sent);
}

// ---------------------------------------------------------------------------
// The worst inputs under the cap: a key and a copy of 16,384 bytes each,
// groups separated by single spaces, copies that have little or nothing to
// do with the key.

constexpr int kCap = 16384;

// Groups of the given length (or, for a negative one, of random lengths up
// to minus that) filling the cap, letters drawn from `letters`.
std::vector<std::string> Fill(int length, std::string_view letters, std::mt19937& rng) {
    std::vector<std::string> groups;
    for (int used = 0;;) {
        const int n =
            length > 0 ? length : 1 + static_cast<int>(rng() % static_cast<unsigned>(-length));
        if (used + n > kCap) break;
        std::string g;
        for (int k = 0; k < n; ++k) g += letters[rng() % letters.size()];
        groups.push_back(g);
        used += n + 1;
    }
    return groups;
}

std::string Joined(const std::vector<std::string>& groups) {
    std::string text;
    for (const auto& g : groups) text += (text.empty() ? "" : " ") + g;
    return text;
}

struct Worst {
    const char* name;
    const char* what;
    std::function<void(std::vector<std::string>& key, std::string& copy)> make;
};

// Latin letters with codes of their own: the key's and the copy's share none.
constexpr std::string_view kKeyLetters = "ABCDEFGHIJKLM";
constexpr std::string_view kOtherLetters = "NOPQRSTUVWXYZ";

const std::vector<Worst>& WorstInputs() {
    static const std::vector<Worst> inputs = {
        {"one-group-unrelated", "one group of 16,384 letters against 16,384 others",
         [](auto& key, auto& copy) {
             std::mt19937 rng(1);
             key = Fill(kCap, kKeyLetters, rng);
             copy = Joined(Fill(kCap, kOtherLetters, rng));
         }},
        {"one-group-99.9", "one group of 16,384 letters copied with 16 wrong",
         [](auto& key, auto& copy) {
             std::mt19937 rng(2);
             key = Fill(kCap, kKeyLetters, rng);
             copy = key[0];
             for (std::size_t at = 500; at < copy.size(); at += 1024) copy[at] = 'Z';
         }},
        {"one-char-groups-unrelated", "8,192 one-letter groups against 8,192 others",
         [](auto& key, auto& copy) {
             std::mt19937 rng(3);
             key = Fill(1, kKeyLetters, rng);
             copy = Joined(Fill(1, kOtherLetters, rng));
         }},
        {"short-groups-random", "groups of 1 to 3 letters against others of the same letters",
         [](auto& key, auto& copy) {
             std::mt19937 rng(4);
             key = Fill(-3, kKeyLetters, rng);
             copy = Joined(Fill(-3, kKeyLetters, rng));
         }},
        {"fives-against-one-group", "2,730 five-letter groups against one group of 16,384",
         [](auto& key, auto& copy) {
             std::mt19937 rng(5);
             key = Fill(5, kKeyLetters, rng);
             copy = Joined(Fill(kCap, kOtherLetters, rng));
         }},
        {"one-group-against-fives", "one group of 16,384 letters against 2,730 five-letter groups",
         [](auto& key, auto& copy) {
             std::mt19937 rng(6);
             key = Fill(kCap, kKeyLetters, rng);
             copy = Joined(Fill(5, kOtherLetters, rng));
         }},
        {"fives-random", "2,730 five-letter groups against others of the same letters",
         [](auto& key, auto& copy) {
             std::mt19937 rng(7);
             key = Fill(5, kKeyLetters, rng);
             copy = Joined(Fill(5, kKeyLetters, rng));
         }},
    };
    return inputs;
}

// The time per score, and the most heap the scoring held at once: that of
// the last score, the inputs excluded.
void BM_ScoreWorst(benchmark::State& state, const Worst& worst) {
    std::vector<std::string> key;
    std::string copy;
    worst.make(key, copy);
    std::size_t peak = 0;
    for (auto _ : state) {
        gHeapPeak = gHeapInUse.load();
        const std::size_t before = gHeapInUse;
        const ScoreResult r = ScoreCopy(key, copy);
        benchmark::DoNotOptimize(r.Groups.data());
        peak = gHeapPeak - before;
    }
    state.counters["heap_peak_MB"] = static_cast<double>(peak) / 1e6;
}

int PeakMemory(std::string_view name) {
    for (const auto& worst : WorstInputs()) {
        if (name != worst.name) continue;
        std::vector<std::string> key;
        std::string copy;
        worst.make(key, copy);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long before = usage.ru_maxrss;
        gHeapPeak = gHeapInUse.load();
        const std::size_t heapBefore = gHeapInUse;
        const auto start = std::chrono::steady_clock::now();
        const ScoreResult r = ScoreCopy(key, copy);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        getrusage(RUSAGE_SELF, &usage);
        std::printf(
            "%s (%s): %.3f s, heap peak %.1f MB, peak resident %.1f MB (%.1f MB before "
            "scoring); %d right, %d substituted, %d missed, %d extra\n",
            worst.name, worst.what, seconds, static_cast<double>(gHeapPeak - heapBefore) / 1e6,
            static_cast<double>(usage.ru_maxrss) / 1024, static_cast<double>(before) / 1024,
            r.Right, r.Substituted, r.Missed, r.Extra);
        return 0;
    }
    std::fprintf(stderr, "no worst input named %.*s (see --list)\n", static_cast<int>(name.size()),
                 name.data());
    return 2;
}

}  // namespace

// A good copy: about 2% of the characters wrong, lost, ? or extra, and a
// few groups lost or stray.
static void BM_Score255GroupsFewErrors(benchmark::State& state) { ScoreWithErrors(state, 5); }
BENCHMARK(BM_Score255GroupsFewErrors)->Unit(benchmark::kMicrosecond);

// A poor copy: about a fifth of the characters wrong, and many groups out of
// place, so the alignment has to search far off the diagonal.
static void BM_Score255GroupsManyErrors(benchmark::State& state) { ScoreWithErrors(state, 50); }
BENCHMARK(BM_Score255GroupsManyErrors)->Unit(benchmark::kMicrosecond);

// Nothing in common: the worst case for the search.
static void BM_Score255GroupsUnrelatedCopy(benchmark::State& state) {
    std::mt19937 rng(7);
    const auto key = DrawKey(rng);
    const auto other = DrawKey(rng);
    std::string copy;
    for (const auto& g : other) copy += g + ' ';
    for (auto _ : state) benchmark::DoNotOptimize(ScoreCopy(key, copy).Groups.data());
}
BENCHMARK(BM_Score255GroupsUnrelatedCopy)->Unit(benchmark::kMicrosecond);

static void BM_FormatReport255Groups(benchmark::State& state) {
    std::mt19937 rng(20240611);
    const auto key = DrawKey(rng);
    const ScoreResult r = ScoreCopy(key, TypeCopy(key, rng, 5));
    for (auto _ : state) benchmark::DoNotOptimize(FormatScoreReport(r));
}
BENCHMARK(BM_FormatReport255Groups)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) return PeakMemory(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const auto& worst : WorstInputs()) std::printf("%-26s %s\n", worst.name, worst.what);
        return 0;
    }
    for (const auto& worst : WorstInputs()) {
        benchmark::RegisterBenchmark((std::string("BM_ScoreWorst/") + worst.name).c_str(),
                                     BM_ScoreWorst, std::cref(worst))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
