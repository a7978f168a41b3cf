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

// Runs body in a child process (so that it may lower its limits or change
// its mount namespace) and returns what the body returned.
inline std::string InChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("exception: ") + e.what();
        }
        (void)!::write(fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return result;
}

}  // namespace soundtest
