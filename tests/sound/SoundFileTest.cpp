// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The sound files as another program sees them: read back with libsndfile,
// and every way their save can fail.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>

#include "core/BandConditions.h"
#include "tests/sound/SoundTestSupport.h"

using namespace keyquill;
using namespace soundtest;
namespace fs = std::filesystem;

namespace {

struct SoundFile {
    SF_INFO Info{};
    std::vector<std::int16_t> Samples;
    std::string Title, Software, Comment;
};

std::optional<SoundFile> ReadSound(const std::string& path) {
    SoundFile file;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &file.Info);
    if (f == nullptr) return std::nullopt;
    std::vector<std::int16_t> block(65536);
    for (sf_count_t n; (n = sf_read_short(f, block.data(), static_cast<sf_count_t>(block.size()))) > 0;)
        file.Samples.insert(file.Samples.end(), block.begin(), block.begin() + n);
    const auto tag = [&](int type) {
        const char* s = sf_get_string(f, type);
        return std::string(s != nullptr ? s : "");
    };
    file.Title = tag(SF_STR_TITLE);
    file.Software = tag(SF_STR_SOFTWARE);
    file.Comment = tag(SF_STR_COMMENT);
    sf_close(f);
    return file;
}

// Mean magnitude per millisecond: the keying, without the tone.
std::vector<double> Envelope(std::span<const std::int16_t> samples, int rate) {
    const std::size_t bin = static_cast<std::size_t>(rate / 1000);
    std::vector<double> env(samples.size() / bin);
    for (std::size_t i = 0; i < env.size(); ++i)
        for (std::size_t k = 0; k < bin; ++k)
            env[i] += std::abs(static_cast<double>(samples[i * bin + k])) / static_cast<double>(bin);
    return env;
}

// The best correlation of two keyings within maxLag bins of each other, and
// the lag it is found at. A lossy codec may shift the sound by its delay.
std::pair<double, int> KeyingMatch(const std::vector<double>& a, const std::vector<double>& b, int maxLag) {
    std::pair<double, int> best{-1.0, 0};
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const auto j = static_cast<std::ptrdiff_t>(i) + lag;
            if (j < 0 || j >= static_cast<std::ptrdiff_t>(b.size())) continue;
            const double x = a[i], y = b[static_cast<std::size_t>(j)];
            sa += x, sb += y, saa += x * x, sbb += y * y, sab += x * y, n += 1;
        }
        const double r = (n * sab - sa * sb) / std::sqrt((n * saa - sa * sa) * (n * sbb - sb * sb));
        if (r > best.first) best = {r, lag};
    }
    return best;
}

MorseSettings Settings(int rate, int wpm = 30, int effective = 30) {
    MorseSettings s;
    s.SampleRate = rate;
    s.Wpm = wpm;
    s.EffectiveWpm = effective;
    return s;
}

}  // namespace

TEST(SoundFileFormats, EachFormatReadsBackWithItsRateLengthKeyingAndTags) {
    struct Case {
        std::string Name;
        int Rate;
        int Type;
        int Codec;
        bool Lossless;
        std::int64_t Padding;  // frames an encoder may add at the end
    };
    const Case cases[] = {
        {"practice.wav", 44100, SF_FORMAT_WAV, SF_FORMAT_PCM_16, true, 0},
        {"practice.flac", 22050, SF_FORMAT_FLAC, SF_FORMAT_PCM_16, true, 0},
        {"practice.ogg", 48000, SF_FORMAT_OGG, SF_FORMAT_VORBIS, false, 0},
        {"practice.opus", 48000, SF_FORMAT_OGG, SF_FORMAT_OPUS, false, 0},
        {"practice.mp3", 32000, SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, false, 3 * 1152},
    };
    ScratchDir dir;
    const std::string text = DrawnText(2);
    const SoundTags tags{"Урок 3: К М Р", "Morse code, 30 WPM, tone 600 Hz"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MorseRenderer renderer(text, Settings(c.Rate));
        ASSERT_EQ(WriteError(dir / c.Name, renderer, tags), "saved");
        const auto file = ReadSound(dir / c.Name);
        ASSERT_TRUE(file) << sf_strerror(nullptr);
        const std::vector<std::int16_t> rendered = RenderAll(renderer);

        EXPECT_EQ(file->Info.samplerate, c.Rate);
        EXPECT_EQ(file->Info.channels, 1);
        EXPECT_EQ(file->Info.format & SF_FORMAT_TYPEMASK, c.Type);
        EXPECT_EQ(file->Info.format & SF_FORMAT_SUBMASK, c.Codec);
        const auto frames = static_cast<std::int64_t>(file->Samples.size());
        EXPECT_EQ(file->Info.frames, frames);
        EXPECT_GE(frames, renderer.TotalSamples());
        EXPECT_LE(frames, renderer.TotalSamples() + c.Padding);

        if (c.Lossless) {
            EXPECT_TRUE(file->Samples == rendered);
        } else {
            // The same dots and dashes at the same loudness, give or take the codec.
            const auto [match, lag] = KeyingMatch(Envelope(rendered, c.Rate), Envelope(file->Samples, c.Rate), 40);
            EXPECT_GT(match, 0.97);
            EXPECT_LE(std::abs(lag), 30);
            const auto peak = [](const std::vector<std::int16_t>& s) {
                return std::accumulate(s.begin(), s.end(), 0, [](int m, std::int16_t v) { return std::max(m, std::abs(v)); });
            };
            EXPECT_NEAR(peak(file->Samples), peak(rendered), peak(rendered) * 0.15);
        }

        EXPECT_EQ(file->Title, tags.Title);
        EXPECT_EQ(file->Comment, tags.Comment);
        EXPECT_TRUE(file->Software.starts_with("Keyquill")) << file->Software;
    }
}

// A sound saved for elsewhere comes at -1 dBFS at its loudest, whatever the
// volume set for the loudspeaker, under every band condition, and never
// above; playback keeps the volume. Stopped while measuring, there is no
// renderer.
TEST(SoundFileLevels, SavedAtMinusOneDbfsWhateverTheVolume) {
    ScratchDir dir;
    const std::string text = DrawnText(4);
    const double limit = kFilePeakPercent / 100 * 32767;
    const auto peakOf = [](std::span<const std::int16_t> s) {
        int m = 0;
        for (std::int16_t v : s) m = std::max(m, std::abs(static_cast<int>(v)));
        return m;
    };
    const auto dbfs = [](double peak) { return 20 * std::log10(peak / 32767); };
    for (const BandPreset& preset : BandPresets()) {
        for (int volume : {9, 100}) {
            SCOPED_TRACE(std::string(preset.Id) + ", volume " + std::to_string(volume));
            MorseSettings settings = Settings(48000);
            settings.VolumePercent = volume;
            std::int64_t measured = 0;
            std::optional<BandRenderer> saved =
                FileRenderer(text, settings, preset.Settings, 7, MorseSigns::Extended,
                             [&](std::int64_t done, std::int64_t total) {
                                 EXPECT_LE(done, total);
                                 measured = done;
                                 return true;
                             });
            ASSERT_TRUE(saved);
            EXPECT_EQ(measured, preset.Id == "clean" ? 0 : saved->TotalSamples());  // the clean tone needs no measuring
            const std::string path = dir / (std::string(preset.Id) + std::to_string(volume) + ".wav");
            WriteSoundFile(path, *saved);
            const auto file = ReadSound(path);
            ASSERT_TRUE(file);
            const int peak = peakOf(file->Samples);
            std::printf("saved %-12s at volume %3d %%: peak %5d, %.3f dBFS; the bound on the sum at volume %d: "
                        "%.1f %%\n",
                        std::string(preset.Id).c_str(), volume, peak, dbfs(peak), volume,
                        BandRenderer(text, settings, preset.Settings, 7).Levels().PeakPercent);
            EXPECT_LE(peak, std::lround(limit));
            EXPECT_GE(peak, limit - 8);

            BandRenderer played(text, settings, preset.Settings, 7, MorseSigns::Extended);
            std::vector<std::int16_t> live(static_cast<std::size_t>(played.TotalSamples()));
            played.Render(0, live);
            EXPECT_LE(peakOf(live), std::lround(played.Levels().PeakPercent / 100 * 32767));
            if (preset.Id == "clean") {
                EXPECT_NEAR(peakOf(live), volume / 100.0 * 32767, 1.0);
            }
        }
    }
    const BandSettings noisy = BandPresets()[1].Settings;
    EXPECT_FALSE(FileRenderer(text, Settings(48000), noisy, 7, MorseSigns::Basic,
                              [](std::int64_t done, std::int64_t) { return done == 0; }));
    EXPECT_THROW(MorseRenderer(text, Settings(48000), MorseSigns::Basic, 0.0), std::invalid_argument);
    EXPECT_THROW(BandRenderer(text, Settings(48000), noisy, 7, MorseSigns::Basic, 101.0), std::invalid_argument);
}

TEST(SoundFileFormats, EmptyTagsTakeTheFileNameAndTheSettings) {
    ScratchDir dir;
    MorseRenderer renderer("PARIS", Settings(16000, 20, 10));
    ASSERT_EQ(WriteError(dir / "Lesson 3.flac", renderer), "saved");
    const auto file = ReadSound(dir / "Lesson 3.flac");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Title, "Lesson 3");
    EXPECT_EQ(file->Comment, "Morse code, 20 WPM, effective 10 WPM, tone 600 Hz");
    EXPECT_TRUE(file->Software.starts_with("Keyquill")) << file->Software;
}

// A name that is only an extension is a name: its title is the whole name,
// and no tag goes out empty (libsndfile refuses an empty one).
TEST(SoundFileFormats, NameThatIsOnlyAnExtensionIsWritten) {
    ScratchDir dir;
    fs::create_directory(dir.path() / "dir");
    MorseRenderer renderer("PARIS", Settings(48000, 20, 10));
    for (const std::string name : {".wav", "dir/.flac", ".ogg", ".opus", ".mp3"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(WriteError(dir / name, renderer), "saved");
        const auto file = ReadSound(dir / name);
        ASSERT_TRUE(file);
        EXPECT_GE(static_cast<std::int64_t>(file->Samples.size()), renderer.TotalSamples());
        if (!name.ends_with(".mp3")) {
            EXPECT_EQ(file->Title, fs::path(name).filename().string());
        }
    }
}

TEST(SoundTarget, LengthPastWhatTheFormatCountsIsRefusedOrKeptInRf64) {
    const std::int64_t hour = 3600;
    struct Case {
        SoundFormat Format;
        int Rate;
        std::int64_t Samples;
        bool Rf64;
        std::string Problem;  // empty: none
    };
    const Case cases[] = {
        {SoundFormat::Wav, 44100, 44100 * hour, false, ""},
        // 6.5 hours at 96 kHz: 4.5 GB of samples, past the 32-bit RIFF sizes.
        {SoundFormat::Wav, 96000, 13 * 96000 * hour / 2, true, ""},
        {SoundFormat::Wav, 96000, 6 * 96000 * hour, false, ""},
        {SoundFormat::Wav, 8000, 0x7FFF8000LL, true, ""},
        {SoundFormat::Wav, 8000, 0x7FFF7FFFLL, false, ""},
        {SoundFormat::OggVorbis, 96000, 4000 * 96000 * hour, false, ""},
        {SoundFormat::Opus, 48000, 4000 * 48000 * hour, false, ""},
        {SoundFormat::Flac, 96000, (std::int64_t{1} << 36) - 1, false, ""},
        {SoundFormat::Flac, 96000, std::int64_t{1} << 36, false,
         "a .flac file holds at most 198 h 50 min of sound at 96000 Hz, this one lasts 198 h 50 min: use "},
        {SoundFormat::Flac, 8000, 3000 * 8000 * hour, false,
         "a .flac file holds at most 2386 h 5 min of sound at 8000 Hz, this one lasts 3000 h 0 min: use "},
        {SoundFormat::Mp3, 48000, 29 * 48000 * hour, false, ""},
        {SoundFormat::Mp3, 48000, 30 * 48000 * hour, false,
         "an .mp3 file holds at most 29 h 49 min of sound at 48000 Hz, this one lasts 30 h 0 min: use "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Samples) + " at " + std::to_string(c.Rate));
        const SoundLayout layout = SoundLayoutFor(c.Format, c.Samples, c.Rate);
        EXPECT_EQ(layout.Rf64, c.Rf64);
        EXPECT_EQ(layout.Problem.value_or("").substr(0, c.Problem.size()), c.Problem);
        EXPECT_EQ(layout.Problem.has_value(), !c.Problem.empty());
    }
}

// Every format holds more than a day; the writer takes no more, whatever
// the format, and says how long the sound would have been.
TEST(SoundTarget, LengthPastADayIsRefusedInEveryFormatWithItsLength) {
    const std::int64_t hour = 3600;
    struct Case {
        std::int64_t Samples;
        int Rate;
        std::string Problem;  // empty: none
    };
    const Case cases[] = {
        {24 * hour * 8000, 8000, ""},
        {24 * hour * 96000, 96000, ""},
        {24 * hour * 96000 + 1, 96000, "this sound lasts 24 h 0 min, and a sound file holds at most 24 h"},
        {(246 * hour + 30 * 60) * 48000, 48000, "this sound lasts 246 h 30 min, and a sound file holds at most 24 h"},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckSoundLength(c.Samples, c.Rate).value_or(""), c.Problem) << c.Samples;

    const std::pair<std::int64_t, std::string> durations[] = {
        {0, "0 s"}, {59 * 8000 + 7999, "59 s"}, {60 * 8000, "1 min 0 s"}, {(59 * 60 + 59) * 8000, "59 min 59 s"},
        {hour * 8000, "1 h 0 min"}, {(25 * hour + 61) * 8000, "25 h 1 min"},
    };
    for (const auto& [samples, text] : durations) EXPECT_EQ(SoundDuration(samples, 8000), text);

    // Refused before the file is touched, in every format.
    ScratchDir dir;
    MorseSettings slow = Settings(8000, 5, 1);
    std::string text;
    for (int i = 0; i < 1600; ++i) text += "00000 ";
    MorseRenderer renderer(text, slow);
    ASSERT_GT(renderer.TotalSamples(), 24 * hour * 8000);
    for (const std::string ext : {".wav", ".flac", ".ogg"}) {
        WriteBytes(dir / ("old" + ext), "old");
        EXPECT_TRUE(WriteError(dir / ("old" + ext), renderer).starts_with("this sound lasts ")) << ext;
        EXPECT_EQ(ReadBytes(dir / ("old" + ext)), "old");
    }
    EXPECT_EQ(EntryCount(dir.path()), 3u);
}

TEST(SoundTarget, ExtensionAndRateAreCheckedBeforeAnythingElse) {
    const std::string unknown = ": use .wav, .flac, .ogg, .opus or .mp3";
    const std::string mp3Rates = "8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz";
    const std::pair<std::pair<std::string, int>, std::optional<std::string>> cases[] = {
        {{"a.wav", 8000}, std::nullopt},
        {{"dir/A.FLAC", 96000}, std::nullopt},
        {{"x.Ogg", 96000}, std::nullopt},
        {{"x.opus", 48000}, std::nullopt},
        {{"x.mp3", 11025}, std::nullopt},
        {{"x.mp3", 48000}, std::nullopt},
        {{"x.aiff", 48000}, "unknown sound file type \"x.aiff\"" + unknown},
        {{"practice", 48000}, "unknown sound file type \"practice\"" + unknown},
        {{"sound.wav/practice", 48000}, "unknown sound file type \"sound.wav/practice\"" + unknown},
        {{"x.wav.bak", 48000}, "unknown sound file type \"x.wav.bak\"" + unknown},
        {{"x.opus", 44100}, "an .opus file needs a sample rate of 48000 Hz, not 44100"},
        {{"x.mp3", 96000}, "an .mp3 file needs a sample rate of " + mp3Rates + ", not 96000"},
        {{"x.MP3", 10000}, "an .mp3 file needs a sample rate of " + mp3Rates + ", not 10000"},
    };
    for (const auto& [target, message] : cases)
        EXPECT_EQ(CheckSoundTarget(target.first, target.second), message) << target.first << " " << target.second;
}

TEST(SoundFileFailures, BadTargetsAreRefusedAndLeaveEverythingAsItWas) {
    ScratchDir dir;
    const std::string old = "RIFF the previous sound";
    WriteBytes(dir / "old.wav", old);
    WriteBytes(dir / "old.opus", old);
    fs::create_directory(dir.path() / "folder.wav");
    MorseRenderer renderer("PARIS", Settings(44100));

    const std::pair<std::string, std::string> cases[] = {
        {dir / "missing/out.wav", "Invalid filename"},
        {dir / "old.wav/out.wav", "Invalid filename"},  // a file used as a folder
        {dir / "folder.wav", "File access denied"},
        {dir / "old.opus", "an .opus file needs a sample rate of 48000 Hz, not 44100"},
        {dir / "old.wav.bak", "unknown sound file type \"" + dir / "old.wav.bak" + "\": use .wav, .flac, .ogg, .opus or .mp3"},
    };
    for (const auto& [path, message] : cases) EXPECT_EQ(WriteError(path, renderer), message) << path;

    EXPECT_EQ(ReadBytes(dir / "old.wav"), old);
    EXPECT_EQ(ReadBytes(dir / "old.opus"), old);
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder.wav"));
    EXPECT_EQ(EntryCount(dir.path()), 3u);  // no temporary file left anywhere
}

TEST(SoundFileFailures, CharacterDevicesAreWrittenInPlaceInEveryFormat) {
    ScratchDir dir;
    MorseRenderer renderer(DrawnText(1), Settings(48000));
    for (const std::string ext : {".wav", ".flac", ".ogg", ".opus", ".mp3"}) {
        fs::create_symlink("/dev/full", dir.path() / ("full" + ext));
        fs::create_symlink("/dev/null", dir.path() / ("null" + ext));
        EXPECT_EQ(WriteError(dir / ("full" + ext), renderer), "Disk full") << ext;
        EXPECT_EQ(WriteError(dir / ("null" + ext), renderer), "saved") << ext;
    }
    EXPECT_EQ(EntryCount(dir.path()), 10u);
}

// A terminal cannot seek: the Ogg streams and a WAV with its length in
// front go through, while FLAC and MP3, which go back to their start to
// finish, are refused before a byte, saying so.
TEST(SoundFileFailures, TerminalTakesOnlyTheStreamsThatNeverGoBack) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const int keepOpen = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);  // the master reads EIO without it
    ASSERT_GE(keepOpen, 0);
    termios raw{};
    ::tcgetattr(keepOpen, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(keepOpen, TCSANOW, &raw);

    std::atomic<bool> stop{false};
    std::atomic<std::size_t> received{0};
    std::thread reader([&] {
        char buf[4096];
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) received += static_cast<std::size_t>(n);
            }
        }
    });

    ScratchDir dir;
    MorseRenderer renderer(DrawnText(1), Settings(48000));
    std::string results;
    for (const std::string ext : {".wav", ".flac", ".ogg", ".opus", ".mp3"}) {
        fs::create_symlink(terminal, dir.path() / ("tty" + ext));
        const std::size_t before = received;
        const std::string result = WriteError(dir / ("tty" + ext), renderer);
        ::tcdrain(keepOpen);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        results += ext + ": " + result + (received > before ? " (written)" : "") + "\n";
    }
    stop = true;
    reader.join();
    ::close(keepOpen);
    ::close(master);
    const std::string refused = " file cannot go to a pipe or a terminal: it goes back to its start to finish, which "
                                "they cannot; use .wav, .ogg or .opus there, or a file\n";
    EXPECT_EQ(results,
              ".wav: saved (written)\n"
              ".flac: a .flac" + refused +
              ".ogg: saved (written)\n"
              ".opus: saved (written)\n"
              ".mp3: an .mp3" + refused);
}

// A path that names one of the program's descriptors (standard output, for
// one) is written where the descriptor stands, and left after the sound.
TEST(SoundFileFailures, DescriptorIsWrittenFromItsOffsetOrStreamedWhenItAppends) {
    ScratchDir dir;
    MorseRenderer renderer("PARIS", Settings(8000));
    const SoundTags tags{"PARIS", "Morse code"};
    ASSERT_EQ(WriteError(dir / "plain.wav", renderer, tags), "saved");
    const std::string plain = ReadBytes(dir / "plain.wav");

    const int fd = ::open((dir / "joined").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    const int appending = ::open((dir / "appended").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_GE(appending, 0);
    ASSERT_EQ(::write(fd, "HEAD", 4), 4);
    fs::create_symlink("/proc/self/fd/" + std::to_string(fd), dir.path() / "fd.wav");
    fs::create_symlink("/proc/self/fd/" + std::to_string(appending), dir.path() / "append.wav");
    fs::create_symlink("/proc/self/fd/" + std::to_string(appending), dir.path() / "append.ogg");

    EXPECT_EQ(WriteError(dir / "fd.wav", renderer, tags), "saved");
    EXPECT_EQ(ReadBytes(dir / "joined"), "HEAD" + plain);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(4 + plain.size()));

    // Appending, a WAV cannot go back for its lengths: it puts them in front
    // at once. An Ogg stream never goes back.
    EXPECT_EQ(WriteError(dir / "append.wav", renderer, tags), "saved");
    const auto wav = ReadSound(dir / "appended");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->Samples, RenderAll(renderer));
    ASSERT_EQ(::ftruncate(appending, 0), 0);
    EXPECT_EQ(WriteError(dir / "append.ogg", renderer, tags), "saved");
    const auto ogg = ReadSound(dir / "appended");
    ASSERT_TRUE(ogg);
    EXPECT_EQ(ogg->Info.frames, renderer.TotalSamples());
    ::close(fd);
    ::close(appending);
}

// Through a pipe, a WAV is written once from its start: the header holds
// the real sizes and the tags, the samples are those rendered, and what
// comes out is the same as the file a seekable target gets, sample for
// sample. Past 4 GiB the header is RF64's, its sizes in ds64.
TEST(SoundFileFailures, PipeGetsAWavWithItsLengthInFront) {
    const auto throughPipe = [](MorseRenderer& renderer, std::size_t keep) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        std::string received;
        std::thread reader([&] {
            char buf[65536];
            for (ssize_t n; received.size() < keep && (n = ::read(ends[0], buf, sizeof buf)) > 0;)
                received.append(buf, static_cast<std::size_t>(n));
            ::close(ends[0]);  // a writer past keep gets EPIPE
        });
        std::string result;
        try {
            WriteSoundTo(ends[1], SoundFormat::Wav, renderer, {"Pipe", "Morse code"});
            result = "saved";
        } catch (const std::exception& e) {
            result = e.what();
        }
        ::close(ends[1]);
        reader.join();
        return std::make_pair(result, received);
    };
    const auto oldPipe = ::signal(SIGPIPE, SIG_IGN);

    ScratchDir dir;
    MorseRenderer renderer(DrawnText(3), Settings(22050));
    const auto [result, bytes] = throughPipe(renderer, SIZE_MAX);
    EXPECT_EQ(result, "saved");
    WriteBytes(dir / "piped.wav", bytes);
    const auto piped = ReadSound(dir / "piped.wav");
    ASSERT_TRUE(piped);
    EXPECT_EQ(piped->Info.samplerate, 22050);
    EXPECT_EQ(piped->Info.channels, 1);
    EXPECT_EQ(piped->Info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(piped->Samples, RenderAll(renderer));
    EXPECT_EQ(piped->Title, "Pipe");
    EXPECT_EQ(piped->Software, "Keyquill");
    EXPECT_EQ(piped->Comment, "Morse code");
    // The sizes are the real ones: RIFF's counts everything after it.
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    };
    EXPECT_EQ(u32(4), bytes.size() - 8);
    EXPECT_EQ(u32(bytes.size() - 2 * piped->Samples.size() - 4), 2 * piped->Samples.size());

    // 6.5 hours at 96 kHz: only the header is read, then the pipe closes.
    std::string text;
    for (int i = 0; i < 330; ++i) text += "00000 ";
    MorseRenderer slow(text, Settings(96000, 5, 1));
    const auto samples = static_cast<std::uint64_t>(slow.TotalSamples());
    ASSERT_GT(2 * samples, std::uint64_t{1} << 32);
    const auto [failed, head] = throughPipe(slow, 64);
    EXPECT_EQ(failed, "I/O error 32");  // the reader went away
    ASSERT_GE(head.size(), 64u);
    EXPECT_EQ(head.substr(0, 16), std::string("RF64\xFF\xFF\xFF\xFFWAVEds64", 16));
    std::uint64_t data = 0, count = 0;
    for (int i = 7; i >= 0; --i) {
        data = data << 8 | static_cast<unsigned char>(head[28 + static_cast<std::size_t>(i)]);
        count = count << 8 | static_cast<unsigned char>(head[36 + static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(data, 2 * samples);
    EXPECT_EQ(count, samples);
    ::signal(SIGPIPE, oldPipe);
}

TEST(SoundFileFailures, NoFreeDescriptorKeepsTheFile) {
    ScratchDir dir;
    const std::string old = "RIFF the previous sound";
    WriteBytes(dir / "old.wav", old);
    const std::string result = InChild([&] {
        MorseRenderer renderer("PARIS", Settings(48000));
        // Loaded first, so that the failure is the save's and not the loader's
        // (the loader's own is tested with the loading); and the sanitizer
        // runtime checks an exception's type with a descriptor of its own the
        // first time, so let it do so now.
        LoadSoundModule();
        WriteError(dir / "old.wav/x.wav", renderer);
        const rlimit low{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return std::string("setrlimit failed");
        while (::dup(0) >= 0) {
        }
        return WriteError(dir / "old.wav", renderer);
    });
    EXPECT_EQ(result, "Too many open files");
    EXPECT_EQ(ReadBytes(dir / "old.wav"), old);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

// The case that matters most: an hour of practice at 5 WPM that fills the
// disk long before its end. The previous file must come through untouched.
TEST(SoundFileFailures, FullDiskInTheMiddleOfAnHourKeepsThePreviousFile) {
    if (!IsRoot()) GTEST_SKIP() << "needs root for a private mount namespace";
    const std::string text = DrawnText(kMaxGroups);
    MorseRenderer hour(text, Settings(48000, 5, 5));
    ASSERT_GT(hour.TotalSamples(), 48000 * 45 * 60);

    // Room for a few minutes of each format, none of them compressed to
    // nothing: the write fails part-way, well after the headers.
    const std::pair<std::string, const char*> cases[] = {
        {"practice.wav", "size=4m"},
        {"practice.flac", "size=1m"},
        {"practice.ogg", "size=256k"},
        {"practice.opus", "size=256k"},
        {"practice.mp3", "size=256k"},
    };
    for (const auto& [name, size] : cases) {
        ScratchDir dir;
        const std::string result = InChild([&, name = name, size = size] {
            const std::string d = dir.path().string();
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", d.c_str(), "tmpfs", 0, size) != 0)
                return std::string("mount failed");
            MorseRenderer yesterday("PARIS PARIS", Settings(48000));
            if (WriteError(dir / name, yesterday) != "saved") return std::string("the previous file failed");
            const std::string before = ReadBytes(dir / name);
            const std::string error = WriteError(dir / name, hour);
            return error + "|" + (ReadBytes(dir / name) == before ? "kept" : "changed") + "|" +
                   std::to_string(EntryCount(dir.path()));
        });
        EXPECT_EQ(result, "Disk full|kept|1") << name;
    }
}
