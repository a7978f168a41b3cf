// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the sound tests share: drawn texts, whole renders, child processes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Generator.h"
#include "core/Morse.h"
#include "core/PracticeText.h"
#include "sound/Sound.h"
#include "tests/core/ChildProcess.h"
#include "tests/core/TestFiles.h"

namespace soundtest {

// A practice text as the program writes it: the prefix, groups of Latin
// letters drawn from a fixed seed, the sign-off.
inline std::string DrawnText(int groups) {
    keyquill::TextGenerator generator([] { return 20240601u; });
    generator.Generate(groups, keyquill::SetChoice{});
    return generator.Text().WithPrefix(true).FileBytes();
}

inline std::vector<std::int16_t> RenderAll(keyquill::MorseRenderer renderer) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(renderer.TotalSamples()));
    renderer.Render(0, samples);
    return samples;
}

// The message of the failure, or "saved".
inline std::string WriteError(const std::string& path, keyquill::MorseRenderer& renderer,
                              const keyquill::SoundTags& tags = {}) {
    try {
        keyquill::WriteSoundFile(path, renderer, tags);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "saved";
}

inline std::size_t EntryCount(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

inline bool IsRoot() { return ::geteuid() == 0; }

}  // namespace soundtest
