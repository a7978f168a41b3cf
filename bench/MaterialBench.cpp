// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the other material: reading the callsign list (the command
// line reads it on every run), parsing a word list (once a run) and the
// draws of a whole text of each kind.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/Callsigns.h"
#include "core/Course.h"
#include "core/Qso.h"
#include "core/Radiogram.h"
#include "core/Words.h"

namespace keyquill {
// Compiled in from data/words (cmake/EmbedData.cmake).
std::string_view EnglishWordData();
}  // namespace keyquill

using namespace keyquill;

namespace {

SeedSource Fixed(std::uint32_t seed) {
    return [seed] { return seed; };
}

// The installed list, or one of the same size made by the rules.
std::filesystem::path CallListFile() {
    if (const auto installed = DefaultCallListPath(); installed && std::filesystem::exists(*installed))
        return *installed;
    const auto path = std::filesystem::temp_directory_path() / "keyquill-bench-MASTER.SCP";
    std::ofstream out(path, std::ios::binary);
    out << "# made for the benchmark\n";
    RandomSource random(1);
    for (int i = 0; i < 85000; ++i) out << MakeAnyCall(random).Call << "\n";
    return path;
}

}  // namespace

static void BM_LoadCallList(benchmark::State& state) {
    const auto path = CallListFile();
    std::size_t calls = 0;
    for (auto _ : state) {
        const CallListLoad load = LoadCallList(path);
        calls = load.List ? load.List->Calls.size() : 0;
        benchmark::DoNotOptimize(calls);
    }
    state.counters["calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_LoadCallList)->Unit(benchmark::kMillisecond);

static void BM_ParseEnglishWords(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ParseWordList(EnglishWordData(), "bench").Words.size());
}
BENCHMARK(BM_ParseEnglishWords)->Unit(benchmark::kMicrosecond);

static void BM_Draw255BuiltInCalls(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(DrawCalls(255, Alphabet::English, nullptr, Fixed(1)).Items.size());
}
BENCHMARK(BM_Draw255BuiltInCalls)->Unit(benchmark::kMicrosecond);

// The pool is filtered anew for each text: lesson 12 of the Latin course.
static void BM_Draw255WordsOfALesson(benchmark::State& state) {
    const WordFilter filter{FindCourse("latin")->Lesson(12).Chars, 2, 8};
    (void)Words(Alphabet::English);  // parsed once, before the timing
    for (auto _ : state) benchmark::DoNotOptimize(DrawWords(255, Alphabet::English, filter, Fixed(1)).Items.size());
}
BENCHMARK(BM_Draw255WordsOfALesson)->Unit(benchmark::kMicrosecond);

static void BM_DrawOneQso(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(DrawQsos(1, Alphabet::Russian, Fixed(1)).Items.size());
}
BENCHMARK(BM_DrawOneQso)->Unit(benchmark::kMicrosecond);

static void BM_DrawTwoRadiograms(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawRadiograms(2, Alphabet::Russian, RadiogramKind::Alternating, Fixed(1)).Items.size());
}
BENCHMARK(BM_DrawTwoRadiograms)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
