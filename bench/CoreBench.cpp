// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/Generator.h"
#include "core/PracticeText.h"
#include "core/SafeSave.h"

using namespace keyquill;

// The largest text: 255 groups, 1275 entries.
static void BM_Generate255Groups(benchmark::State& state) {
    // The seed source returns a constant, so separate runs time the same draws.
    TextGenerator g([] { return 123456u; });
    const SetChoice russianMixed{Alphabet::Russian, CharSet::LettersAndDigits, false, kNoLesson, ""};
    for (auto _ : state) {
        g.Generate(kMaxGroups, russianMixed);
        benchmark::DoNotOptimize(g.DrawnChars().data());
    }
    // Counts entries, not texts, so the reported rate is entries per second: 1000 iterations give
    // 1,275,000 items.
    state.SetItemsProcessed(state.iterations() * kMaxGroups * kGroupSize);
}
BENCHMARK(BM_Generate255Groups);

static void BM_FormatText(benchmark::State& state) {
    // Drawn once, before the loop, so that only the formatting in FileBytes is timed.
    const PracticeText text = DrawPracticeText(kMaxGroups, {}, [] { return 1u; }).WithPrefix(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.FileBytes());
    }
}
BENCHMARK(BM_FormatText);

// The whole save: format, temporary file, fsync, rename, folder sync.
static void BM_SaveFile255Groups(benchmark::State& state) {
    const PracticeText text = DrawPracticeText(kMaxGroups, {}, [] { return 1u; }).WithPrefix(true);
    // One fixed name, so each iteration after the first replaces the file left by the one before.
    // The figures depend on the disk that holds the temporary folder.
    const auto path = std::filesystem::temp_directory_path() / "keyquill-bench.txt";
    for (auto _ : state) {
        SaveFileReplacing(path.string(), text.FileBytes());
    }
    // Outside the loop, so the removal is not timed.
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveFile255Groups)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
