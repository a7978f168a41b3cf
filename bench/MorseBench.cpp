// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the Morse renderer; run by hand, never as a test.
//   MorseBench                      render speed as a multiple of real time
//   MorseBench --peak-memory N      render N groups at 5 WPM block by block and
//                                   print the process's peak memory; run it
//                                   for 5 and for 255 groups and compare
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/Morse.h"
#include "core/PracticeText.h"

using namespace keyquill;

namespace {

// A practice text as the file holds it: prefix, groups of five, sign-off.
std::string PracticeBytes(int groups) {
    constexpr std::string_view set = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint32_t seed = 12345;
    std::string text(kTuningPrefix);
    for (int g = 0; g < groups; ++g) {
        for (int i = 0; i < 5; ++i) {
            seed = seed * 134775813u + 1;
            text += set[(std::uint64_t{seed} * set.size()) >> 32];
        }
        text += ' ';
    }
    text += kSignOff;
    return text;
}

constexpr std::size_t kBlock = 65536;

std::int64_t RenderThrough(MorseRenderer& r, std::vector<std::int16_t>& block) {
    std::int64_t sum = 0;
    for (std::int64_t pos = 0; pos < r.TotalSamples();
         pos += static_cast<std::int64_t>(block.size())) {
        const std::size_t n = r.Render(pos, block);
        sum += block[n / 2];
    }
    return sum;
}

// The whole sound of a 50-group text at 20 WPM, 48 kHz, in blocks of the
// given size, as the sound-file writer pulls it.
void BM_RenderRealTime(benchmark::State& state) {
    MorseSettings s;
    MorseRenderer r(PracticeBytes(50), s);
    std::vector<std::int16_t> block(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(RenderThrough(r, block));
    const double seconds = static_cast<double>(r.TotalSamples()) / s.SampleRate;
    state.counters["x_real_time"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["sound_s"] = seconds;
}
BENCHMARK(BM_RenderRealTime)->Arg(1024)->Arg(kBlock)->Unit(benchmark::kMillisecond);

// Setting up the largest text: the table walk that fixes the length.
void BM_Prepare255Groups(benchmark::State& state) {
    const std::string text = PracticeBytes(255);
    MorseSettings s;
    s.Wpm = s.EffectiveWpm = 5;
    for (auto _ : state) {
        MorseRenderer r(text, s);
        benchmark::DoNotOptimize(r.TotalSamples());
    }
}
BENCHMARK(BM_Prepare255Groups)->Unit(benchmark::kMicrosecond);

int PeakMemory(int groups) {
    MorseSettings s;
    s.Wpm = s.EffectiveWpm = 5;
    MorseRenderer r(PracticeBytes(groups), s);
    std::vector<std::int16_t> block(kBlock);
    const std::int64_t check = RenderThrough(r, block);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double minutes = static_cast<double>(r.TotalSamples()) / s.SampleRate / 60;
    std::printf("%3d groups at 5 WPM: %7.1f min of sound, %11lld samples (%7.1f MB as a whole), "
                "peak memory %ld KB (check %lld)\n",
                groups, minutes, static_cast<long long>(r.TotalSamples()),
                static_cast<double>(r.TotalSamples()) * 2 / 1e6, usage.ru_maxrss,
                static_cast<long long>(check));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) {
        return PeakMemory(std::atoi(argv[2]));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
