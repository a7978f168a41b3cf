#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/Scoring.h"

using namespace keyquill;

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
BENCHMARK_MAIN();
