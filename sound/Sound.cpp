// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/Sound.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <exception>
#include <functional>
#include <filesystem>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

#ifdef _WIN32
#include "sound/ModuleLoaderWin.h"
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/SafeSave.h"
#include "sound/SoundModule.h"

namespace keyquill {

namespace {

struct FormatInfo {
    std::string_view Extension;
    SoundFormat Format;
    int ModuleFormat;
};

constexpr std::array<FormatInfo, 5> kFormats{{
    {".wav", SoundFormat::Wav, KQ_SOUND_WAV},
    {".flac", SoundFormat::Flac, KQ_SOUND_FLAC},
    {".ogg", SoundFormat::OggVorbis, KQ_SOUND_OGG},
    {".opus", SoundFormat::Opus, KQ_SOUND_OPUS},
    {".mp3", SoundFormat::Mp3, KQ_SOUND_MP3},
}};

// The rates an MPEG Layer III stream can carry.
constexpr std::array<int, 9> kMp3Rates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr int kOpusRate = 48000;

const FormatInfo& Info(SoundFormat format) {
    return *std::find_if(kFormats.begin(), kFormats.end(), [&](const FormatInfo& f) { return f.Format == format; });
}

std::string_view FileName(std::string_view path) {
#ifdef _WIN32
    const auto slash = path.find_last_of("/\\:");
#else
    const auto slash = path.rfind('/');
#endif
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The module, once loaded; never unloaded, since codec libraries do not all
// take kindly to it.
std::mutex gModuleMutex;
std::atomic<KqWriteSoundFn> gWrite{nullptr};

KqWriteSoundFn Module() {
    if (KqWriteSoundFn write = gWrite.load()) return write;
    LoadSoundModule();
    return gWrite.load();
}

// What the module pulls the samples through: either renderer, block by block.
struct Source {
    std::function<void(std::int64_t, std::span<std::int16_t>)> Render;
    std::int64_t Total = 0;
    std::int64_t Pos = 0;
    std::exception_ptr Failure;
    const SoundProgress* Progress = nullptr;
};

std::int64_t Pull(void* context, std::int16_t* out, std::int64_t count) noexcept {
    auto& source = *static_cast<Source*>(context);
    try {
        const std::int64_t n = std::min(count, source.Total - source.Pos);
        if (n <= 0) return 0;
        source.Render(source.Pos, std::span<std::int16_t>(out, static_cast<std::size_t>(n)));
        source.Pos += n;
        if (source.Progress != nullptr && *source.Progress && !(*source.Progress)(source.Pos, source.Total))
            throw SoundWriteCancelled();
        return n;
    } catch (...) {
        source.Failure = std::current_exception();
        return -1;
    }
}

}  // namespace

std::optional<SoundFormat> SoundFormatFromPath(std::string_view path) {
    const std::string_view name = FileName(path);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string extension = Lower(name.substr(dot));
    for (const FormatInfo& f : kFormats)
        if (f.Extension == extension) return f.Format;
    return std::nullopt;
}

bool SoundFormatBuilt(SoundFormat format) {
    // KEYQUILL_SOUND_FORMATS: what the libsndfile built with can write, e.g.
    // ".wav, .flac, .ogg, .opus or .mp3".
    const std::string_view built = KEYQUILL_SOUND_FORMATS;
    const std::string_view extension = Info(format).Extension;
    const auto at = built.find(extension);
    const auto after = at + extension.size();
    return at != std::string_view::npos && (after == built.size() || built[after] < 'a' || built[after] > 'z');
}

std::optional<std::string> CheckSoundTarget(const std::string& path, int sampleRate) {
    const auto format = SoundFormatFromPath(path);
    const std::string built = KEYQUILL_SOUND_FORMATS;
    if (!format) return "unknown sound file type \"" + path + "\": use " + built;
    if (!SoundFormatBuilt(*format))
        return std::string(Info(*format).Extension) + " files are not available in this build: use " + built;
    const std::string notRate = " Hz, not " + std::to_string(sampleRate);
    if (*format == SoundFormat::Opus && sampleRate != kOpusRate)
        return "an .opus file needs a sample rate of " + std::to_string(kOpusRate) + notRate;
    if (*format == SoundFormat::Mp3 && std::find(kMp3Rates.begin(), kMp3Rates.end(), sampleRate) == kMp3Rates.end()) {
        std::string rates;
        for (std::size_t i = 0; i < kMp3Rates.size(); ++i)
            rates += (i == 0 ? "" : i + 1 == kMp3Rates.size() ? " or " : ", ") + std::to_string(kMp3Rates[i]);
        return "an .mp3 file needs a sample rate of " + rates + notRate;
    }
    return std::nullopt;
}

namespace {

std::string HoursMinutes(std::int64_t samples, int sampleRate) {
    const std::int64_t minutes = samples / sampleRate / 60;
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

}  // namespace

std::string SoundDuration(std::int64_t samples, int sampleRate) {
    const std::int64_t seconds = samples / sampleRate;
    if (seconds >= 3600) return HoursMinutes(samples, sampleRate);
    if (seconds >= 60) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    return std::to_string(seconds) + " s";
}

std::optional<std::string> CheckSoundLength(std::int64_t samples, int sampleRate) {
    if (samples <= std::int64_t{kMaxSoundHours} * 3600 * sampleRate) return std::nullopt;
    return "this sound lasts " + SoundDuration(samples, sampleRate) + ", and a sound file holds at most " +
           std::to_string(kMaxSoundHours) + " h";
}

std::string_view SoundExtension(SoundFormat format) { return Info(format).Extension; }

SoundLayout SoundLayoutFor(SoundFormat format, std::int64_t samples, int sampleRate) {
    // What the format's own length fields can count, in samples of 16-bit
    // mono. A WAV's RIFF and data sizes are 32 bits: the header and the tags
    // share them with the samples, so a margin is kept for those.
    constexpr std::int64_t kWavBytes = 0xFFFFFFFFLL - 64 * 1024;
    // FLAC counts the samples of its stream in 36 bits.
    constexpr std::int64_t kFlacSamples = (std::int64_t{1} << 36) - 1;
    // The header of a variable-rate MP3 (Xing/LAME) counts its bytes in 32
    // bits; at the highest rate, 320 kbit/s, that is 40,000 bytes a second.
    constexpr std::int64_t kMp3Bytes = 0xFFFFFFFFLL;
    constexpr std::int64_t kMp3BytesPerSecond = 320000 / 8;

    SoundLayout layout;
    std::int64_t most = 0;
    switch (format) {
    case SoundFormat::Wav:
        layout.Rf64 = samples > kWavBytes / 2;
        return layout;
    case SoundFormat::OggVorbis:
    case SoundFormat::Opus:
        return layout;
    case SoundFormat::Flac:
        most = kFlacSamples;
        break;
    case SoundFormat::Mp3:
        most = kMp3Bytes / kMp3BytesPerSecond * sampleRate;
        break;
    }
    if (samples <= most) return layout;
    const std::string_view built = KEYQUILL_SOUND_FORMATS;
    const bool ogg = built.find(".ogg") != std::string_view::npos;
    layout.Problem = (format == SoundFormat::Mp3 ? "an " : "a ") + std::string(Info(format).Extension) + " file holds at most " + HoursMinutes(most, sampleRate) +
                     " of sound at " + std::to_string(sampleRate) + " Hz, this one lasts " +
                     HoursMinutes(samples, sampleRate) + ": use " + (ogg ? ".wav, .ogg or .opus" : ".wav");
    return layout;
}

std::string SoundComment(const MorseSettings& settings) {
    return "Morse code, " + std::to_string(settings.Wpm) + " WPM, effective " + std::to_string(settings.EffectiveWpm) +
           " WPM, tone " + std::to_string(settings.ToneHz) + " Hz";
}

std::string SoundComment(const BandRenderer& renderer) {
    std::string comment = SoundComment(renderer.Settings());
    if (!HasEffects(renderer.Band())) return comment;
    char level[64];
    std::snprintf(level, sizeof level, "; tone at %.1f %% of full scale", renderer.Levels().TonePercent);
    return comment + "; " + BandSummary(renderer.Band()) + level;
}

#ifndef _WIN32  // ModuleLoaderWin.cpp: beside the program
std::vector<std::string> SoundModuleFolders() {
    std::vector<std::string> folders;
    const auto add = [&](const std::filesystem::path& folder) {
        std::string f = folder.lexically_normal().string();
        while (f.size() > 1 && f.ends_with('/')) f.pop_back();
        if (!f.empty() && std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
    };
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        add(exe.parent_path());
        add(exe.parent_path() / KEYQUILL_SOUND_MODULE_INSTALLED_DIR);
    }
    return folders;
}
#endif

std::string_view SoundModuleFileName() { return KEYQUILL_SOUND_MODULE_FILE; }

bool SoundModuleLoaded() { return gWrite.load() != nullptr; }

void LoadSoundModule(const std::vector<std::string>& folders) {
    const std::lock_guard lock(gModuleMutex);
    if (gWrite.load() != nullptr) return;
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + std::string(SoundModuleFileName());
#ifdef _WIN32
        if (const KqWriteSoundFn entry = OpenSoundModule(path)) {
            gWrite.store(entry);
            return;
        }
#else
        if (::access(path.c_str(), F_OK) != 0) continue;
        // The loader's message would bury an exhausted descriptor table in
        // its own words; opening the file first tells it apart.
        const int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (probe < 0 && (errno == EMFILE || errno == ENFILE)) throw IoError::FromErrno(errno);
        if (probe >= 0) ::close(probe);
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const int err = errno;
            if (err == EMFILE || err == ENFILE) throw IoError::FromErrno(err);
            throw SoundModuleError(std::string("Sound files cannot be written: ") + ::dlerror());
        }
        void* entry = ::dlsym(handle, KQ_WRITE_SOUND_SYMBOL);
        if (entry == nullptr) {
            ::dlclose(handle);
            throw SoundModuleError("Sound files cannot be written: " + path +
                                   " is not the sound writer of this version of Keyquill");
        }
        gWrite.store(reinterpret_cast<KqWriteSoundFn>(entry));
        return;
#endif
    }
    std::string where;
    for (const std::string& folder : folders) where += (where.empty() ? "" : ", ") + folder;
    throw SoundModuleError("Sound files cannot be written: " + std::string(SoundModuleFileName()) +
                           " is not in " + (where.empty() ? std::string("any folder") : where));
}

namespace {

#ifndef _WIN32
// Whether the writer may go back on fd: a descriptor that cannot seek (a
// pipe, a terminal) or that appends (pwrite included) may not.
bool CanGoBack(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return ::lseek(fd, 0, SEEK_CUR) >= 0 && flags >= 0 && (flags & O_APPEND) == 0;
}

void WriteAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw IoError::FromErrno(errno);
        if (n == 0) throw IoError::FromErrno(ENOSPC);  // no progress and no reason: the device is full
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Little-endian fields of a RIFF header.
struct Riff {
    std::string Bytes;
    void Tag(std::string_view four) { Bytes += four; }
    void U16(unsigned v) {
        for (int i = 0; i < 2; ++i) Bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void U32(std::uint64_t v) {
        for (int i = 0; i < 4; ++i) Bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void U64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) Bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
};

// A WAV for an output that cannot go back: its length is known before the
// first sample, so the header is written once, at the start, with the real
// sizes, as every player reads it; the tags go in a LIST chunk before the
// samples. Past what 32-bit sizes count it is RF64, whose ds64 chunk holds
// the sizes and whose 32-bit fields then read 0xFFFFFFFF.
void StreamWav(int fd, bool rf64, int sampleRate, const std::string& title, const std::string& comment,
               Source& source) {
    Riff info;
    const auto text = [&info](std::string_view id, const std::string& value) {
        if (value.empty()) return;  // as libsndfile, no empty tag
        info.Tag(id);
        info.U32(value.size() + 1);
        info.Bytes += value;
        info.Bytes += '\0';
        if ((value.size() + 1) % 2 != 0) info.Bytes += '\0';
    };
    text("INAM", title);
    text("ISFT", "Keyquill");
    text("ICMT", comment);

    const std::uint64_t data = static_cast<std::uint64_t>(source.Total) * 2;
    const std::uint64_t riff = 4 + (rf64 ? 8 + 28 : 0) + 8 + 16 + 8 + 4 + info.Bytes.size() + 8 + data;
    Riff head;
    head.Tag(rf64 ? "RF64" : "RIFF");
    head.U32(rf64 ? 0xFFFFFFFFu : riff);
    head.Tag("WAVE");
    if (rf64) {
        head.Tag("ds64");
        head.U32(28);
        head.U64(riff);
        head.U64(data);
        head.U64(static_cast<std::uint64_t>(source.Total));
        head.U32(0);  // no table of other chunks' sizes
    }
    head.Tag("fmt ");
    head.U32(16);
    head.U16(1);  // PCM
    head.U16(1);  // mono
    head.U32(static_cast<std::uint32_t>(sampleRate));
    head.U32(static_cast<std::uint32_t>(sampleRate) * 2);
    head.U16(2);
    head.U16(16);
    head.Tag("LIST");
    head.U32(4 + info.Bytes.size());
    head.Tag("INFO");
    head.Bytes += info.Bytes;
    head.Tag("data");
    head.U32(rf64 ? 0xFFFFFFFFu : data);
    WriteAll(fd, head.Bytes.data(), head.Bytes.size());

    std::vector<std::int16_t> block(8192);
    std::vector<char> bytes(block.size() * 2);
    for (;;) {
        const std::int64_t n = Pull(&source, block.data(), static_cast<std::int64_t>(block.size()));
        if (n < 0) std::rethrow_exception(source.Failure);
        if (n == 0) break;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            const auto v = static_cast<std::uint16_t>(block[i]);
            bytes[2 * i] = static_cast<char>(v & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(v >> 8);
        }
        WriteAll(fd, bytes.data(), static_cast<std::size_t>(n) * 2);
    }
}
#endif

// Whether a sound of this many samples can be written in format at all:
// the layout it takes, or SoundTargetError.
SoundLayout CheckedLayout(SoundFormat format, std::int64_t samples, int sampleRate) {
    const SoundLayout layout = SoundLayoutFor(format, samples, sampleRate);
    if (layout.Problem) throw SoundTargetError(*layout.Problem);
    if (auto problem = CheckSoundLength(samples, sampleRate)) throw SoundTargetError(*problem);
    return layout;
}

// Writes the sound to fd, which SaveFileWith or the caller opened.
template <class Renderer>
void WriteOn(int fd, const FormatInfo& format, const SoundLayout& layout, KqWriteSoundFn write, Renderer& renderer,
             const std::string& title, const std::string& comment, const SoundProgress& progress) {
    Source source{[&renderer](std::int64_t start, std::span<std::int16_t> out) { renderer.Render(start, out); },
                  renderer.TotalSamples(), 0, nullptr, &progress};
#ifndef _WIN32
    if (!CanGoBack(fd)) {
        if (format.Format == SoundFormat::Wav) return StreamWav(fd, layout.Rf64, renderer.SampleRate(), title, comment, source);
        if (format.Format == SoundFormat::Flac || format.Format == SoundFormat::Mp3) {
            throw SoundTargetError((format.Format == SoundFormat::Mp3 ? "an " : "a ") +
                                   std::string(format.Extension) +
                                   " file cannot go to a pipe or a terminal: it goes back to its start to finish, "
                                   "which they cannot; use .wav, .ogg or .opus there, or a file");
        }
    }
#endif
    const int moduleFormat = layout.Rf64 ? KQ_SOUND_RF64 : format.ModuleFormat;
    const KqSoundJob job{fd, moduleFormat, renderer.SampleRate(), title.c_str(), "Keyquill", comment.c_str(), Pull,
                         &source};
    KqSoundResult result{};
    switch (write(&job, &result)) {
    case KQ_SOUND_OK: return;
    case KQ_SOUND_SYSTEM_ERROR: throw IoError::FromErrno(result.SysErrno);
    case KQ_SOUND_SOURCE_ERROR:
        if (source.Failure) std::rethrow_exception(source.Failure);
        throw SoundLibraryError("the samples could not be rendered");
    default: throw SoundLibraryError(std::string(result.Detail, strnlen(result.Detail, sizeof result.Detail)));
    }
}

template <class Renderer>
void WriteSound(const std::string& path, Renderer& renderer, const SoundTags& tags, const SoundProgress& progress,
                const std::string& defaultComment) {
    if (auto problem = CheckSoundTarget(path, renderer.SampleRate())) throw SoundTargetError(*problem);
    // Loaded before the save starts, so that a missing module leaves not
    // even a temporary file behind.
    const KqWriteSoundFn write = Module();
    const FormatInfo& format = Info(*SoundFormatFromPath(path));
    // The length is known before the first byte: a sound its format cannot
    // count is refused here, not written with sizes that wrap.
    const SoundLayout layout = CheckedLayout(format.Format, renderer.TotalSamples(), renderer.SampleRate());

    std::string title = tags.Title;
    if (title.empty()) {
        // ".wav" alone is a name too; its title is then the whole name.
        const std::string_view name = FileName(path);
        const auto dot = name.rfind('.');
        title = std::string(dot == 0 ? name : name.substr(0, dot));
    }
    const std::string comment = tags.Comment.empty() ? defaultComment : tags.Comment;
    SaveFileWith(path, [&](int fd) { WriteOn(fd, format, layout, write, renderer, title, comment, progress); });
}

template <class Renderer>
void WriteSoundToFd(int fd, SoundFormat format, Renderer& renderer, const SoundTags& tags,
                    const SoundProgress& progress, const std::string& defaultComment) {
    const FormatInfo& info = Info(format);
    if (auto problem = CheckSoundTarget(std::string(info.Extension), renderer.SampleRate()))
        throw SoundTargetError(*problem);
    const KqWriteSoundFn write = Module();
    const SoundLayout layout = CheckedLayout(format, renderer.TotalSamples(), renderer.SampleRate());
    const std::string comment = tags.Comment.empty() ? defaultComment : tags.Comment;
    WriteOn(fd, info, layout, write, renderer, tags.Title, comment, progress);
}

}  // namespace

void WriteSoundFile(const std::string& path, MorseRenderer& renderer, const SoundTags& tags,
                    const SoundProgress& progress) {
    WriteSound(path, renderer, tags, progress, SoundComment(renderer.Settings()));
}

void WriteSoundFile(const std::string& path, BandRenderer& renderer, const SoundTags& tags,
                    const SoundProgress& progress) {
    WriteSound(path, renderer, tags, progress, SoundComment(renderer));
}

void WriteSoundTo(int fd, SoundFormat format, MorseRenderer& renderer, const SoundTags& tags,
                  const SoundProgress& progress) {
    WriteSoundToFd(fd, format, renderer, tags, progress, SoundComment(renderer.Settings()));
}

void WriteSoundTo(int fd, SoundFormat format, BandRenderer& renderer, const SoundTags& tags,
                  const SoundProgress& progress) {
    WriteSoundToFd(fd, format, renderer, tags, progress, SoundComment(renderer));
}

}  // namespace keyquill
