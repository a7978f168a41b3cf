// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// libsndfile stays out of the process until the first sound file. This test
// program links keyquill_sound as the command line and the window do, and
// not libsndfile, so its memory map shows when the library arrives.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/resource.h>

#include "tests/sound/SoundTestSupport.h"

using namespace keyquill;
using namespace soundtest;
namespace fs = std::filesystem;

namespace {

bool Mapped(std::string_view name) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream all;
    all << maps.rdbuf();
    return all.str().find(name) != std::string::npos;
}

std::string LoadError(const std::vector<std::string>& folders) {
    try {
        LoadSoundModule(folders);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "loaded";
}

}  // namespace

// One story in order, since the module never leaves once it is in.
TEST(SoundModule, LibsndfileArrivesWithTheFirstSoundFileOnly) {
    ASSERT_FALSE(SoundModuleLoaded());
    ASSERT_FALSE(Mapped("libsndfile"));

    // Everything short of writing leaves it out: checks, rendering, refusals.
    ScratchDir dir;
    MorseRenderer renderer(DrawnText(1), MorseSettings{});
    EXPECT_FALSE(CheckSoundTarget(dir / "a.ogg", renderer.SampleRate()));
    EXPECT_EQ(RenderAll(renderer).size(), static_cast<std::size_t>(renderer.TotalSamples()));
    EXPECT_NE(WriteError(dir / "a.aiff", renderer), "saved");

    // A folder without the module and one with a broken file of its name.
    const std::string module(SoundModuleFileName());
    fs::create_directory(dir.path() / "empty");
    fs::create_directory(dir.path() / "broken");
    WriteBytes(dir / ("broken/" + module), "not a shared object");
    EXPECT_EQ(LoadError({dir / "empty"}),
              "Sound files cannot be written: " + module + " is not in " + dir / "empty");
    const std::string broken = LoadError({dir / "empty", dir / "broken"});
    EXPECT_TRUE(broken.starts_with("Sound files cannot be written: " + dir / ("broken/" + module))) << broken;

    // With no descriptor left to open the module with, the message is the
    // one every save gives, not the loader's.
    const std::string exhausted = InChild([&] {
        // The sanitizer runtime checks a type the first time with a
        // descriptor of its own; let it see this one now.
        try {
            throw IoError::FromErrno(EMFILE);
        } catch (const std::exception& e) {
            (void)e.what();
        }
        const rlimit low{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return std::string("setrlimit failed");
        while (::dup(0) >= 0) {
        }
        return WriteError(dir / "child.wav", renderer);
    });
    EXPECT_EQ(exhausted, "Too many open files");

    EXPECT_FALSE(SoundModuleLoaded());
    EXPECT_FALSE(Mapped("libsndfile"));
    EXPECT_FALSE(Mapped(module));
    EXPECT_EQ(EntryCount(dir.path()), 2u);

    // The first sound file brings it in, found where the build put it.
    ASSERT_EQ(WriteError(dir / "first.wav", renderer), "saved");
    EXPECT_TRUE(SoundModuleLoaded());
    EXPECT_TRUE(Mapped("libsndfile"));
    EXPECT_TRUE(Mapped(module));
    EXPECT_TRUE(ReadBytes(dir / "first.wav").starts_with("RIFF"));
}
