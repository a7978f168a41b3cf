// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for band conditions; run by hand from a release build, never as a
// test.
//   keyquill_band_bench
//       render speed of a 50-group text at 20 WPM, 48 kHz, as a multiple of
//       real time: clean, each effect alone and all at once, the runs taken
//       in turn so that whatever else the machine does falls on all alike;
//       each against the clean render of the same run
//   keyquill_band_bench mp3 [FOLDER]
//       one hour of sound (255 groups at 5 WPM) written as MP3, clean and
//       with every effect, in turn; FOLDER (default /tmp) takes the file
//   keyquill_band_bench --peak-memory GROUPS [clean|all]
//       render GROUPS groups at 5 WPM block by block and print the process's
//       peak memory; run it for 5 and for 255 groups and compare
//   keyquill_band_bench live
//       the band that goes on, as the callsign run plays it: ten minutes
//       at 48000 Hz (two stretches and the fade between them) in blocks of
//       4096 samples, a call keyed in every three seconds; processor time
//       per second of sound, the slowest block against the time it plays
//       for, and what making the band takes
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/BandConditions.h"
#include "core/LiveBand.h"
#include "core/Generator.h"
#include "core/PracticeText.h"
#include "sound/Sound.h"

using namespace keyquill;
using Clock = std::chrono::steady_clock;

namespace {

std::string PracticeBytes(int groups) {
    TextGenerator generator([] { return 20240601u; });
    generator.Generate(groups, SetChoice{});
    return generator.Text().WithPrefix(true).FileBytes();
}

// Every effect at once, each at a setting that costs the most: the widest
// filter, the most stations, frequent crashes.
BandSettings Everything() {
    BandSettings b;
    b.SnrDb = 0;
    b.FilterHz = 2400;
    b.FadingKind = Fading::Qsb;
    b.FadingHz = 0.5;
    b.FadingDepthPercent = 100;
    b.QrnPerMinute = 30;
    b.QrmStations = 3;
    b.Fist = FistStyle::StraightKey;
    b.DashDotRatio = 3.5;
    b.JitterPercent = 10;
    b.WeightPercent = 10;
    b.ChirpHz = 30;
    b.HardKeying = true;
    return b;
}

std::vector<std::pair<std::string, BandSettings>> Cases() {
    std::vector<std::pair<std::string, BandSettings>> cases;
    const auto add = [&](std::string name, auto change) {
        BandSettings b;
        change(b);
        cases.emplace_back(std::move(name), b);
    };
    add("clean", [](BandSettings&) {});
    add("noise 0 dB, 500 Hz", [](BandSettings& b) { b.SnrDb = 0; });
    add("noise 0 dB, 2400 Hz", [](BandSettings& b) { b.SnrDb = 0, b.FilterHz = 2400; });
    add("QSB 0.3 Hz", [](BandSettings& b) { b.FadingKind = Fading::Qsb, b.FadingHz = 0.3; });
    add("flutter 20 Hz", [](BandSettings& b) { b.FadingKind = Fading::Flutter, b.FadingHz = 20; });
    add("QRN 30 a minute", [](BandSettings& b) { b.QrnPerMinute = 30; });
    add("QRM 3 stations", [](BandSettings& b) { b.QrmStations = 3; });
    add("straight key 10 %", [](BandSettings& b) { b.Fist = FistStyle::StraightKey, b.JitterPercent = 10; });
    add("chirp 30 Hz", [](BandSettings& b) { b.ChirpHz = 30; });
    add("hard keying", [](BandSettings& b) { b.HardKeying = true; });
    for (const BandPreset& p : BandPresets())
        if (p.Id != "clean") cases.emplace_back("preset " + std::string(p.Id), p.Settings);
    cases.emplace_back("every effect", Everything());
    return cases;
}

double RenderSeconds(BandRenderer& r, std::vector<std::int16_t>& block, std::int64_t& check) {
    const std::clock_t start = std::clock();
    for (std::int64_t pos = 0; pos < r.TotalSamples(); pos += static_cast<std::int64_t>(block.size())) {
        const std::size_t n = r.Render(pos, block);
        check += block[n / 2];
    }
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int Speed() {
    const std::string text = PracticeBytes(50);
    const MorseSettings settings;
    const auto cases = Cases();
    std::vector<BandRenderer> renderers;
    for (const auto& [name, band] : cases) renderers.emplace_back(text, settings, band, 12345);
    const double seconds = static_cast<double>(renderers[0].TotalSamples()) / settings.SampleRate;
    std::printf("50 groups at 20 WPM, 48000 Hz: %.1f s of sound; processor time, median of 7 runs in turn\n",
                seconds);
    std::vector<std::vector<double>> times(cases.size());
    std::vector<std::int16_t> block(8192);
    std::int64_t check = 0;
    for (int run = 0; run < 7; ++run)
        for (std::size_t i = 0; i < cases.size(); ++i) times[i].push_back(RenderSeconds(renderers[i], block, check));
    const double clean = Median(times[0]);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const double t = Median(times[i]);
        std::printf("%-24s %8.4f s = %7.0fx real time, %5.2fx the clean render's time\n", cases[i].first.c_str(),
                    t, seconds / t, t / clean);
    }
    std::printf("(check %lld)\n", static_cast<long long>(check));
    return 0;
}

int Mp3(const std::string& folder) {
    const std::string text = PracticeBytes(kMaxGroups);
    MorseSettings settings;
    settings.Wpm = settings.EffectiveWpm = 5;
    BandRenderer clean(text, settings, BandSettings{}, 12345);
    BandRenderer all(text, settings, Everything(), 12345);
    const double seconds = static_cast<double>(clean.TotalSamples()) / settings.SampleRate;
    std::printf("%d groups at 5 WPM, 48000 Hz: %.1f min of sound as MP3; medians of 3 runs in turn\n", kMaxGroups,
                seconds / 60);
    LoadSoundModule();
    const std::string path = folder + "/keyquill-band-bench.mp3";
    std::vector<double> cleanWall, allWall, cleanCpu, allCpu;
    const auto once = [&](BandRenderer& r, std::vector<double>& wall, std::vector<double>& cpu) {
        const auto start = Clock::now();
        const std::clock_t startCpu = std::clock();
        WriteSoundFile(path, r);
        cpu.push_back(static_cast<double>(std::clock() - startCpu) / CLOCKS_PER_SEC);
        wall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    };
    for (int run = 0; run < 3; ++run) {
        once(clean, cleanWall, cleanCpu);
        once(all, allWall, allCpu);
    }
    std::remove(path.c_str());
    std::printf("clean        wall %6.2f s, cpu %6.2f s\n", Median(cleanWall), Median(cleanCpu));
    std::printf("every effect wall %6.2f s, cpu %6.2f s\n", Median(allWall), Median(allCpu));
    std::printf("every effect / clean: wall %.3fx, cpu %.3fx\n", Median(allWall) / Median(cleanWall),
                Median(allCpu) / Median(cleanCpu));
    return 0;
}

int PeakMemory(int groups, bool everything) {
    MorseSettings settings;
    settings.Wpm = settings.EffectiveWpm = 5;
    BandRenderer r(PracticeBytes(groups), settings, everything ? Everything() : BandSettings{}, 12345);
    std::vector<std::int16_t> block(65536);
    std::int64_t check = 0;
    RenderSeconds(r, block, check);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%3d groups at 5 WPM, %s: %6.1f min of sound (%7.1f MB as a whole), peak memory %ld KB "
                "(check %lld)\n",
                groups, everything ? "every effect" : "clean", static_cast<double>(r.TotalSamples()) / 48000 / 60,
                static_cast<double>(r.TotalSamples()) * 2 / 1e6, usage.ru_maxrss, static_cast<long long>(check));
    return 0;
}

int Live() {
    const MorseSettings settings;
    const double seconds = 600;
    const auto total = static_cast<std::int64_t>(seconds * settings.SampleRate);
    const std::int64_t every = 3 * settings.SampleRate;
    std::vector<std::int16_t> block(4096);
    const double blockMs = 4096.0 * 1000 / settings.SampleRate;
    std::printf("the band going on: %.0f s at %d Hz in blocks of 4096 samples (%.1f ms), a call keyed every 3 s\n",
                seconds, settings.SampleRate, blockMs);
    std::vector<std::pair<std::string, BandSettings>> cases;
    for (const BandPreset& p : BandPresets())
        if (p.Id != "clean") cases.emplace_back("preset " + std::string(p.Id), p.Settings);
    cases.emplace_back("every effect", Everything());
    std::int64_t check = 0;
    for (const auto& [name, band] : cases) {
        const auto made = Clock::now();
        LiveBand live(settings, band, 12345);
        const double makeMs = std::chrono::duration<double, std::milli>(Clock::now() - made).count();
        const std::clock_t start = std::clock();
        double slowest = 0;
        for (std::int64_t pos = 0; pos < total; pos += static_cast<std::int64_t>(block.size())) {
            if (pos % every < static_cast<std::int64_t>(block.size()))
                live.Key(pos, live.TextRenderer("K1ABC", settings, static_cast<std::uint64_t>(pos)));
            const auto one = Clock::now();
            live.Render(pos, block);
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(Clock::now() - one).count());
            check += block[block.size() / 2];
        }
        const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        std::printf("%-22s %6.2f ms a second of sound = %6.0fx real time; slowest block %6.2f ms (%4.1f %% of "
                    "its %.1f ms); made in %5.2f ms\n",
                    name.c_str(), cpu * 1000 / seconds, seconds / cpu, slowest, slowest / blockMs * 100, blockMs,
                    makeMs);
    }
    std::printf("(check %lld)\n", static_cast<long long>(check));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "live") == 0) return Live();
    if (argc >= 3 && std::strcmp(argv[1], "--peak-memory") == 0)
        return PeakMemory(std::atoi(argv[2]), !(argc > 3 && std::strcmp(argv[3], "clean") == 0));
    if (argc >= 2 && std::strcmp(argv[1], "mp3") == 0) return Mp3(argc > 2 ? argv[2] : "/tmp");
    return Speed();
}
