// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the sound files; run by hand from a release build, never as a
// test.
//   keyquill_sound_bench [FOLDER]
//       render and render+write speed as a multiple of real time, for a
//       255-group text at 20 WPM, 48 kHz, in every format; FOLDER (default
//       /tmp) takes the files.
//   keyquill_sound_bench write TEXT OUT [WPM] [RATE]
//       writes the sound of the Windows-1251 text file TEXT to OUT, once:
//       the process that SoundBench.sh times against ebook2cw.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/Generator.h"
#include "core/Morse.h"
#include "core/PracticeText.h"
#include "sound/Sound.h"

using namespace keyquill;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Times {
    double Wall;
    double Cpu;  // this process's processor time: steadier on a busy machine
};

// The medians of the wall and the processor time of runs calls.
template <typename F>
Times MedianSeconds(int runs, F&& body) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const std::clock_t startCpu = std::clock();
        body();
        cpu.push_back(static_cast<double>(std::clock() - startCpu) / CLOCKS_PER_SEC);
        wall.push_back(Seconds(Clock::now() - start));
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

int WriteOnce(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s write TEXT OUT [WPM] [RATE]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    MorseSettings settings;
    settings.Wpm = settings.EffectiveWpm = argc > 4 ? std::atoi(argv[4]) : 20;
    settings.SampleRate = argc > 5 ? std::atoi(argv[5]) : 48000;
    try {
        MorseRenderer renderer(text, settings);
        WriteSoundFile(argv[3], renderer);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "write") return WriteOnce(argc, argv);
    const std::string folder = argc > 1 ? argv[1] : "/tmp";

    TextGenerator generator([] { return 20240601u; });
    generator.Generate(kMaxGroups, SetChoice{});
    const std::string text = generator.Text().WithPrefix(true).FileBytes();
    const MorseSettings settings;  // 20 WPM, 48000 Hz
    MorseRenderer renderer(text, settings);
    const double soundSeconds = static_cast<double>(renderer.TotalSamples()) / settings.SampleRate;
    std::printf("%d groups at %d WPM, %d Hz: %.1f s of sound, %lld samples\n", kMaxGroups, settings.Wpm,
                settings.SampleRate, soundSeconds, static_cast<long long>(renderer.TotalSamples()));

    std::vector<std::int16_t> block(8192);
    const Times render = MedianSeconds(5, [&] {
        for (std::int64_t pos = 0; pos < renderer.TotalSamples(); pos += static_cast<std::int64_t>(block.size()))
            renderer.Render(pos, block);
    });
    std::printf("%-22s wall %7.3f s = %6.0fx real time, cpu %7.3f s = %6.0fx\n", "render only (blocks)", render.Wall,
                soundSeconds / render.Wall, render.Cpu, soundSeconds / render.Cpu);

    LoadSoundModule();  // its one-off cost belongs to the process, not to a write
    for (const char* ext : {".wav", ".flac", ".ogg", ".opus", ".mp3"}) {
        const std::string path = folder + "/keyquill-sound-bench" + ext;
        const Times write = MedianSeconds(ext == std::string(".wav") ? 5 : 3, [&] { WriteSoundFile(path, renderer); });
        struct stat st {};
        ::stat(path.c_str(), &st);
        std::printf("%-22s wall %7.3f s = %6.0fx real time, cpu %7.3f s = %6.0fx, %4.0f kbit/s\n",
                    ("render + write " + std::string(ext)).c_str(), write.Wall, soundSeconds / write.Wall, write.Cpu,
                    soundSeconds / write.Cpu, static_cast<double>(st.st_size) * 8 / soundSeconds / 1000);
        std::remove(path.c_str());
    }
    return 0;
}
