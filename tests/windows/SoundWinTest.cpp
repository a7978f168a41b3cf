// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Sound files on Windows: keyquill_sndfile.dll loaded beside the program,
// WAV written through the Windows save, read back with libsndfile, and the
// formats this build lacks refused before anything is written.
#include <gtest/gtest.h>

#include <windows.h>

#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/IoError.h"
#include "core/Morse.h"
#include "sound/Sound.h"
#include "tests/windows/WinTestSupport.h"

using namespace keyquill;
using namespace wintest;

namespace {

// A WAV file's bytes, as libsndfile reads them.
struct Decoded {
    SF_INFO Info{};
    std::vector<std::int16_t> Samples;
};

struct Memory {
    const std::string* Bytes;
    sf_count_t Pos = 0;
};

std::optional<Decoded> Decode(const std::string& bytes) {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) { return static_cast<sf_count_t>(static_cast<Memory*>(user)->Bytes->size()); };
    io.seek = [](sf_count_t offset, int whence, void* user) {
        auto& m = *static_cast<Memory*>(user);
        const sf_count_t size = static_cast<sf_count_t>(m.Bytes->size());
        m.Pos = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.Pos : size) + offset;
        return m.Pos;
    };
    io.read = [](void* ptr, sf_count_t count, void* user) {
        auto& m = *static_cast<Memory*>(user);
        const sf_count_t size = static_cast<sf_count_t>(m.Bytes->size());
        const sf_count_t n = m.Pos >= size ? 0 : std::min(count, size - m.Pos);
        std::memcpy(ptr, m.Bytes->data() + m.Pos, static_cast<std::size_t>(n));
        m.Pos += n;
        return n;
    };
    io.write = [](const void*, sf_count_t, void*) { return sf_count_t{0}; };
    io.tell = [](void* user) { return static_cast<Memory*>(user)->Pos; };
    Memory memory{&bytes};
    Decoded decoded;
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &decoded.Info, &memory);
    if (file == nullptr) return std::nullopt;
    decoded.Samples.resize(static_cast<std::size_t>(decoded.Info.frames * decoded.Info.channels));
    sf_read_short(file, decoded.Samples.data(), static_cast<sf_count_t>(decoded.Samples.size()));
    sf_close(file);
    return decoded;
}

std::vector<std::int16_t> RenderAll(MorseRenderer renderer) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(renderer.TotalSamples()));
    renderer.Render(0, samples);
    return samples;
}

MorseSettings Settings(int sampleRate = 22050) {
    MorseSettings settings;
    settings.SampleRate = sampleRate;
    return settings;
}

const std::string kText = " VVV   VVV  PARIS 12345 .SOFT BY QQ0QQ TU";

}  // namespace

// The module comes from the program's own folder; the WAV under a Cyrillic
// name holds exactly the renderer's samples.
TEST(SoundWin, WavHoldsTheRenderedSamples) {
    ScratchFolder folder;
    const fs::path file = folder / L"Урок 1.wav";
    MorseRenderer renderer(kText, Settings());
    ASSERT_NO_THROW(WriteSoundFile(Utf8(file.wstring()), renderer));
    EXPECT_TRUE(SoundModuleLoaded());
    EXPECT_EQ(SoundModuleFolders(), std::vector<std::string>{Utf8(SelfPath().parent_path().wstring())});

    const auto decoded = Decode(ReadBytes(file));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->Info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(decoded->Info.samplerate, 22050);
    EXPECT_EQ(decoded->Info.channels, 1);
    EXPECT_EQ(decoded->Samples, RenderAll(MorseRenderer(kText, Settings())));
    EXPECT_EQ(Listing(folder.path()), std::vector<std::wstring>{file.filename().wstring()});
}

// This build's libsndfile has no external codecs: the other four formats are
// refused before anything is written, with a message that says why.
TEST(SoundWin, FormatsWithoutCodecsAreNotAvailable) {
    ScratchFolder folder;
    for (const char* extension : {".flac", ".ogg", ".opus", ".mp3"}) {
        SCOPED_TRACE(extension);
        const std::string path = Utf8(folder.path().wstring()) + "\\practice" + extension;
        const std::string expected = std::string(extension) + " files are not available in this build: use .wav";
        EXPECT_EQ(CheckSoundTarget(path, 48000), expected);
        MorseRenderer renderer(kText, Settings(48000));
        try {
            WriteSoundFile(path, renderer);
            ADD_FAILURE() << "written";
        } catch (const SoundTargetError& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
    EXPECT_TRUE(Listing(folder.path()).empty());
    EXPECT_EQ(CheckSoundTarget("practice.aiff", 48000), "unknown sound file type \"practice.aiff\": use .wav");
}

// A disk that fills in the middle of a long WAV: "Disk full", the old file
// byte for byte, no temporary. Needs the small drive of test-windows.sh.
TEST(SoundWin, FullDiskInTheMiddleKeepsTheOldFile) {
    const std::wstring drive = SmallDrive();
    if (drive.empty()) GTEST_SKIP() << "no small drive: KEYQUILL_SMALL_DRIVE is set by scripts/test-windows.sh";
    SmallDriveLock lock;
    ScratchFolder folder(drive + L"\\");
    const fs::path old = folder / L"old.wav";
    WriteBytes(old, "old sound");
    DiskFiller filler(folder.path(), 64 * 1024);
    const auto before = Listing(folder.path());

    // Two minutes of sound at 8 kHz: some two megabytes.
    std::string text;
    for (int i = 0; i < 10; ++i) text += "PARIS ";
    MorseSettings settings = Settings(8000);
    settings.Wpm = settings.EffectiveWpm = 5;
    MorseRenderer renderer(text, settings);
    ASSERT_GT(renderer.TotalSamples() * 2, 1024 * 1024);
    try {
        WriteSoundFile(Utf8(old.wstring()), renderer);
        ADD_FAILURE() << "written";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Code(), kDiskFull);
        EXPECT_STREQ(e.what(), "Disk full");
    }
    EXPECT_EQ(ReadBytes(old), "old sound");
    EXPECT_EQ(Listing(folder.path()), before);
}
