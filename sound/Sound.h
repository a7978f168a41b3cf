// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The practice text as a sound file: WAV, FLAC, Ogg Vorbis, Opus or MP3,
// chosen by the file's extension.
//
// This library has no libsndfile in it. The writer that has it is the module
// keyquill_sndfile, loaded the first time a sound file is written (or when
// LoadSoundModule asks for it), so that writing text alone, and the window
// until it first needs sound, never map libsndfile and its codecs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/BandConditions.h"
#include "core/IoError.h"
#include "core/Morse.h"

namespace keyquill {

enum class SoundFormat { Wav, Flac, OggVorbis, Opus, Mp3 };

// The format that the extension of the path's last component asks for:
// .wav, .flac, .ogg, .opus or .mp3 in any case. Nothing for another one.
std::optional<SoundFormat> SoundFormatFromPath(std::string_view path);

// Whether this build can write format: Debian's libsndfile writes all five;
// one built without its external codecs (as for Windows) writes WAV only.
bool SoundFormatBuilt(SoundFormat format);

// Whether a sound file can be written to path at this sample rate, to be
// asked before anything is drawn or written: nothing when it can, otherwise
// a message starting in lower case, ready to follow "--audio: ", e.g.
//   unknown sound file type "x.aiff": use .wav, .flac, .ogg, .opus or .mp3
//   an .opus file needs a sample rate of 48000 Hz, not 44100
// MP3 takes the MPEG rates only (8000 to 48000: 8000, 11025, 12000, ...).
std::optional<std::string> CheckSoundTarget(const std::string& path, int sampleRate);

// How a sound of this many samples is kept in a file of format: nothing
// when it fits the format's own layout; for WAV past the 4 GiB that its
// sizes can count, RF64 (the same samples with 64-bit sizes, which players
// read as WAV) is used instead. Otherwise a message ready to follow
// "--audio: ", e.g.
//   a .flac file holds at most 198 h 50 min of sound at 96000 Hz, this one lasts 400 h 0 min: use .wav, .ogg or .opus
// Ogg Vorbis and Opus count in 64 bits and take any length.
struct SoundLayout {
    bool Rf64 = false;
    std::optional<std::string> Problem;
};
SoundLayout SoundLayoutFor(SoundFormat format, std::int64_t samples, int sampleRate);

// The longest sound written, whatever the format: a day. Every format holds
// more (WAV as RF64, Ogg in 64 bits; FLAC's 36-bit count is 397 h at
// 48000 Hz, MP3's 32-bit byte count some 29 h), but a longer sound is a
// mistake in the options (255 radiograms at 1 WPM last ten days) that would
// take its hours and gigabytes before anyone noticed.
inline constexpr int kMaxSoundHours = 24;

// Nothing when a sound of this many samples is within kMaxSoundHours, else
// a message ready to follow "--audio: ", e.g.
//   this sound lasts 246 h 30 min, and a sound file holds at most 24 h
std::optional<std::string> CheckSoundLength(std::int64_t samples, int sampleRate);

// A sound's length as people say it: "42 s", "3 min 20 s", "246 h 30 min".
std::string SoundDuration(std::int64_t samples, int sampleRate);

// Tags of the file, UTF-8. The software tag is always "Keyquill".
struct SoundTags {
    std::string Title;    // empty: the file's name without its extension
    std::string Comment;  // empty: SoundComment of the renderer's settings
};

// The speeds and the tone, as the comment tag gives them:
// "Morse code, 20 WPM, effective 10 WPM, tone 600 Hz".
std::string SoundComment(const MorseSettings& settings);

// The same with the band conditions and the tone's level when any effect is
// on: "Morse code, 20 WPM, effective 20 WPM, tone 600 Hz; SNR 6 dB in 500 Hz,
// filter 500 Hz, ...; tone at 12.5 % of full scale".
std::string SoundComment(const BandRenderer& renderer);

// Told now and then how far a write has come, in samples of total; false
// stops the write, which then throws SoundWriteCancelled.
using SoundProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// A write stopped through its SoundProgress. The file that was there stays
// byte for byte, and no temporary file is left.
class SoundWriteCancelled : public std::runtime_error {
public:
    SoundWriteCancelled() : std::runtime_error("the sound file was not written: cancelled") {}
};

// A path or sample rate that CheckSoundTarget refuses.
class SoundTargetError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The sound module cannot be found or loaded: sound files cannot be written
// at all, but everything else works.
class SoundModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// libsndfile failed without a system error behind it. It reads like every
// other write failure ("I/O error 29"); Detail() keeps libsndfile's words.
class SoundLibraryError : public IoError {
public:
    explicit SoundLibraryError(std::string detail) : IoError(kWriteFault), detail_(std::move(detail)) {}
    const std::string& Detail() const { return detail_; }

private:
    std::string detail_;
};

// Writes the whole sound of renderer to path, block by block (the sound is
// never in memory as a whole), through the safe save: on any failure the
// file that was there stays byte for byte and no temporary file is left.
// Throws SoundTargetError before anything is written (also for a sound too
// long for its format, see SoundLayoutFor, or longer than kMaxSoundHours),
// SoundModuleError when the module is missing, and IoError with the same
// codes as a text's save ("Disk full", "File access denied", ...). A
// character device, or a path naming one of the program's descriptors
// (/dev/stdout, /proc/self/fd/N, a link to one), is written in place, from
// the descriptor's offset on, and the offset is left after the sound.
// One that cannot seek or that appends (a terminal, a pipe, a file opened
// with >>) gets a stream that never goes back: Ogg Vorbis and Opus as they
// always are, and on POSIX systems a WAV whose header is written once with
// the sound's length, known before the first sample (RF64 past 4 GiB). FLAC
// and MP3 go back to their start to finish, so there they throw
// SoundTargetError before writing a byte (on Windows WAV too, with "I/O
// error 29"). The renderer's cursor moves; the sound is rendered from its
// start.
void WriteSoundFile(const std::string& path, MorseRenderer& renderer, const SoundTags& tags = {},
                    const SoundProgress& progress = {});

// The same for a sound under band conditions; with no effect on, the file is
// the clean renderer's, byte for byte.
void WriteSoundFile(const std::string& path, BandRenderer& renderer, const SoundTags& tags = {},
                    const SoundProgress& progress = {});

// The same to an open descriptor (standard output, for one), in format, from
// its offset on, as a descriptor path is written; it is not closed. The
// title is left out unless tags gives one.
void WriteSoundTo(int fd, SoundFormat format, MorseRenderer& renderer, const SoundTags& tags = {},
                  const SoundProgress& progress = {});
void WriteSoundTo(int fd, SoundFormat format, BandRenderer& renderer, const SoundTags& tags = {},
                  const SoundProgress& progress = {});

// The extension of format, with its dot: ".wav", ".flac", ...
std::string_view SoundExtension(SoundFormat format);

// The folders where the module is looked for, in order:
//  1. the running program's own folder;
//  2. the installed place relative to it, <bindir>/../<libdir>/keyquill
//     (set by the build from CMAKE_INSTALL_BINDIR and CMAKE_INSTALL_LIBDIR);
//     the build tree has the same layout, so programs and tests run from it
//     find the module there too.
std::vector<std::string> SoundModuleFolders();

// The module's file name in those folders.
std::string_view SoundModuleFileName();

// Loads the module now, from the first of folders that holds it; nothing
// happens when it is loaded already. Throws SoundModuleError naming the
// folders or the loader's complaint, and IoError "Too many open files" when
// there is no descriptor left to open it with.
void LoadSoundModule(const std::vector<std::string>& folders = SoundModuleFolders());

// Whether the module (and so libsndfile) is in the process.
bool SoundModuleLoaded();

}  // namespace keyquill
