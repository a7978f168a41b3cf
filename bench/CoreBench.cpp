#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "Generator.h"
#include "TextFile.h"

using namespace keyquill;

// The largest text: 255 groups, 1275 entries.
static void BM_Generate255Groups(benchmark::State& state) {
    TextGenerator g([] { return 123456u; });
    const SetChoice russianMixed{1, 2, false, -1, ""};
    for (auto _ : state) {
        g.Generate(kMaxGroups, russianMixed);
        benchmark::DoNotOptimize(g.DrawnChars().data());
    }
    state.SetItemsProcessed(state.iterations() * kMaxGroups * kGroupSize);
}
BENCHMARK(BM_Generate255Groups);

static void BM_FormatText(benchmark::State& state) {
    TextGenerator g([] { return 1u; });
    g.Generate(kMaxGroups, {});
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatTrainingText(g.DrawnChars(), g.DrawnCount(), true));
    }
}
BENCHMARK(BM_FormatText);

// The whole save: format, temporary file, fsync, rename, folder sync.
static void BM_SaveFile255Groups(benchmark::State& state) {
    TextGenerator g([] { return 1u; });
    g.Generate(kMaxGroups, {});
    const auto path = std::filesystem::temp_directory_path() / "keyquill-bench.txt";
    for (auto _ : state) {
        SaveFileReplacing(path.string(), FormatTrainingText(g.DrawnChars(), g.DrawnCount(), true));
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveFile255Groups)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
