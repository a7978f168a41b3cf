// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The boundary between keyquill_sound and the module that holds libsndfile.
// Only plain C types cross it: the module is loaded with dlopen, and the
// program may carry its own static copy of the C++ library while the module
// uses the shared one, so no C++ object or exception may pass.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum KqSoundFormat {
    KQ_SOUND_WAV = 1,   // PCM 16-bit
    KQ_SOUND_FLAC = 2,  // 16-bit
    KQ_SOUND_OGG = 3,   // Ogg Vorbis
    KQ_SOUND_OPUS = 4,  // Ogg Opus, 48000 Hz
    KQ_SOUND_MP3 = 5,   // MPEG-1/2 Layer III
    KQ_SOUND_RF64 = 6,  // PCM 16-bit WAV with 64-bit sizes, for sounds past 4 GiB
};

enum KqSoundStatus {
    KQ_SOUND_OK = 0,
    KQ_SOUND_SYSTEM_ERROR = 1,   // a system call failed: SysErrno tells which way
    KQ_SOUND_LIBRARY_ERROR = 2,  // libsndfile refused without a system error: Detail
    KQ_SOUND_SOURCE_ERROR = 3,   // Pull reported a failure of its own
};

// Fills out with up to count samples that follow the previous ones and
// returns how many it gave: 0 at the end of the sound, -1 on a failure that
// the caller keeps for itself.
typedef int64_t (*KqSoundPull)(void* context, int16_t* out, int64_t count);

typedef struct KqSoundJob {
    int Fd;  // open for writing; the sound goes from its offset on. Never closed here
    int Format;  // KqSoundFormat
    int SampleRate;
    const char* Title;  // UTF-8 tags
    const char* Software;
    const char* Comment;
    KqSoundPull Pull;  // mono 16-bit samples
    void* Context;
} KqSoundJob;

typedef struct KqSoundResult {
    int Status;  // KqSoundStatus
    int SysErrno;
    char Detail[256];  // libsndfile's own words, for KQ_SOUND_LIBRARY_ERROR
} KqSoundResult;

// The one entry point. Its name carries the version of these structures, so
// that a module left over from another build is refused by name instead of
// being called with the wrong layout.
typedef int (*KqWriteSoundFn)(const KqSoundJob* job, KqSoundResult* result);
#define KQ_WRITE_SOUND_SYMBOL "keyquill_write_sound_v1"

#ifdef __cplusplus
}
#endif
