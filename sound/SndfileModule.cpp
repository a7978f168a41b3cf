// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// keyquill_sndfile: the only code that touches libsndfile. It is a module
// loaded on the first sound file, so that a run that only writes text never
// maps libsndfile and its codecs.
//
// libsndfile writes through our own virtual I/O on the descriptor rather
// than through sf_open_fd: its own file layer loses the errno of a failed
// write behind its error codes, and a full disk must read "Disk full" here
// just as it does for the text.
#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include "sound/PosixIoWin.h"
#define KQ_SOUND_EXPORT __declspec(dllexport)
#else
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>
#define KQ_SOUND_EXPORT __attribute__((visibility("default")))
#endif

#include "sound/SoundModule.h"

namespace {

// The output file as libsndfile sees it. Positions are kept here: pwrite
// leaves the descriptor's own offset alone, and libsndfile never has to ask
// the kernel where it is. Its file starts at Base: where the descriptor
// stood (one the user handed over may be part-way into a file), plus the
// length of the tag we write in front of an MP3 stream.
struct Output {
    int Fd;
    bool Seekable;
    off_t Base = 0;
    sf_count_t Pos = 0;
    sf_count_t End = 0;
    int Errno = 0;  // the first failure; after it nothing more is written
};

Output& Out(void* user) { return *static_cast<Output*>(user); }

sf_count_t Length(void* user) { return Out(user).End; }

sf_count_t Tell(void* user) { return Out(user).Pos; }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    Output& out = Out(user);
    const sf_count_t base = whence == SEEK_CUR ? out.Pos : whence == SEEK_END ? out.End : 0;
    const sf_count_t target = base + offset;
    if (target < 0) return -1;
    if (!out.Seekable && target != out.Pos) {
        // libsndfile does not check every seek before it writes; a header
        // meant for the start must not land at the end instead.
        if (out.Errno == 0) out.Errno = ESPIPE;
        return -1;
    }
    out.Pos = target;
    return target;
}

sf_count_t Read(void* ptr, sf_count_t count, void* user) {
    Output& out = Out(user);
    if (!out.Seekable || out.Errno != 0) return 0;
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(out.Fd, static_cast<char*>(ptr) + done, static_cast<size_t>(count - done),
                                  out.Base + static_cast<off_t>(out.Pos));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
        out.Pos += n;
    }
    return done;
}

// After a failure the rest is swallowed and reported as written, so that
// libsndfile goes on along its ordinary path (its error paths leak the
// encoders); the caller looks at Errno after every call and stops there.
sf_count_t Write(const void* ptr, sf_count_t count, void* user) {
    Output& out = Out(user);
    if (out.Errno != 0) return count;
    sf_count_t done = 0;
    while (done < count) {
        const char* from = static_cast<const char*>(ptr) + done;
        const size_t size = static_cast<size_t>(count - done);
        const ssize_t n = out.Seekable ? ::pwrite(out.Fd, from, size, out.Base + static_cast<off_t>(out.Pos))
                                       : ::write(out.Fd, from, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.Errno = errno;
            break;
        }
        if (n == 0) {  // no progress and no reason: the device is full
            out.Errno = ENOSPC;
            break;
        }
        done += n;
        out.Pos += n;
    }
    if (out.Pos > out.End) out.End = out.Pos;
    return out.Errno != 0 ? count : done;
}

// An ID3v2.3 tag in UTF-16, which players of every age read. libsndfile
// hands MP3 tags to LAME, which takes them as Latin-1 and so garbles any
// Cyrillic title; this tag goes in front of the stream instead.
class Id3Tag {
public:
    Id3Tag(const char* title, const char* software, const char* comment) {
        // A UTF-8 byte gives at most one UTF-16 unit: two bytes each, with
        // frame headers, encodings, BOMs, the language and terminators.
        const size_t most = 10 + 3 * 24 + 2 * (std::strlen(title) + std::strlen(software) + std::strlen(comment));
        data_ = static_cast<unsigned char*>(std::malloc(most));
        if (data_ == nullptr) return;
        size_ = 10;
        Frame("TIT2", nullptr, title);
        Frame("TSSE", nullptr, software);
        Frame("COMM", "eng", comment);
        std::memcpy(data_, "ID3\x03\x00\x00", 6);
        const size_t body = size_ - 10;
        for (int i = 0; i < 4; ++i) data_[6 + i] = static_cast<unsigned char>((body >> (7 * (3 - i))) & 0x7f);
    }
    Id3Tag(const Id3Tag&) = delete;
    Id3Tag& operator=(const Id3Tag&) = delete;
    ~Id3Tag() { std::free(data_); }
    const unsigned char* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    void Frame(const char id[4], const char* language, const char* utf8) {
        if (*utf8 == 0) return;  // players show an empty frame as a blank tag
        const size_t start = size_;
        size_ += 10;
        Byte(1);  // UTF-16 with a byte order mark
        if (language != nullptr) {
            for (int i = 0; i < 3; ++i) Byte(static_cast<unsigned char>(language[i]));
            Unit(0xfeff);  // an empty description
            Unit(0);
        }
        Unit(0xfeff);
        Utf16(reinterpret_cast<const unsigned char*>(utf8));
        const size_t body = size_ - start - 10;
        std::memcpy(data_ + start, id, 4);
        for (int i = 0; i < 4; ++i) data_[start + 4 + static_cast<size_t>(i)] = static_cast<unsigned char>(body >> (8 * (3 - i)));
        data_[start + 8] = data_[start + 9] = 0;
    }

    // Malformed UTF-8 becomes U+FFFD, one for each byte that starts nothing.
    void Utf16(const unsigned char* s) {
        while (*s != 0) {
            unsigned cp = *s;
            int extra = cp < 0x80 ? 0 : (cp >> 5) == 0x6 ? 1 : (cp >> 4) == 0xe ? 2 : (cp >> 3) == 0x1e ? 3 : -1;
            if (extra > 0) cp &= 0x3fu >> extra;
            int i = 1;
            for (; extra > 0 && i <= extra && (s[i] & 0xc0) == 0x80; ++i) cp = (cp << 6) | (s[i] & 0x3fu);
            const unsigned lowest[] = {0, 0x80, 0x800, 0x10000};
            if (extra < 0 || i <= extra || cp < lowest[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp < 0xe000)) {
                cp = 0xfffd;
                i = 1;
            }
            s += i;
            if (cp >= 0x10000) {
                Unit(0xd800 + ((cp - 0x10000) >> 10));
                Unit(0xdc00 + ((cp - 0x10000) & 0x3ff));
            } else {
                Unit(cp);
            }
        }
    }

    void Unit(unsigned u) {
        Byte(static_cast<unsigned char>(u & 0xff));
        Byte(static_cast<unsigned char>(u >> 8));
    }
    void Byte(unsigned char b) { data_[size_++] = b; }

    unsigned char* data_ = nullptr;
    size_t size_ = 0;
};

int SndfileFormat(int format) {
    switch (format) {
    case KQ_SOUND_WAV: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case KQ_SOUND_RF64: return SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    case KQ_SOUND_FLAC: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case KQ_SOUND_OGG: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case KQ_SOUND_OPUS: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case KQ_SOUND_MP3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    default: return 0;
    }
}

// WAV and FLAC fill in their lengths, MP3 its LAME tag, by going back to the
// start once the sound is done; Ogg streams need no going back.
bool NeedsSeeking(int format) { return format != KQ_SOUND_OGG && format != KQ_SOUND_OPUS; }

class Job {
public:
    Job(const KqSoundJob& job, KqSoundResult& result) : job_(job), result_(result) {}
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() {
        if (file_ != nullptr) sf_close(file_);
    }

    int Run() {
        out_.Fd = job_.Fd;
        // A descriptor in append mode writes at the end whatever the offset
        // (pwrite included), so it counts as one that cannot go back.
        const off_t origin = ::lseek(job_.Fd, 0, SEEK_CUR);
        const int flags = ::fcntl(job_.Fd, F_GETFL);
        out_.Seekable = origin >= 0 && flags >= 0 && (flags & O_APPEND) == 0;
        out_.Base = out_.Seekable ? origin : 0;
        const int format = SndfileFormat(job_.Format);
        if (format == 0) return LibraryError("unknown format");
        if (!out_.Seekable && NeedsSeeking(job_.Format)) return SystemError(ESPIPE);

        SF_INFO info{};
        info.samplerate = job_.SampleRate;
        info.channels = 1;
        info.format = format;
        if (job_.Format == KQ_SOUND_MP3) {
            const Id3Tag tag(job_.Title, job_.Software, job_.Comment);
            if (tag.Data() == nullptr) return SystemError(ENOMEM);
            Write(tag.Data(), static_cast<sf_count_t>(tag.Size()), &out_);
            if (out_.Errno != 0) return SystemError(out_.Errno);
            out_.Base += static_cast<off_t>(tag.Size());
            out_.Pos = out_.End = 0;
        }

        SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
        file_ = sf_open_virtual(&io, SFM_WRITE, &info, &out_);
        if (file_ == nullptr || out_.Errno != 0) return Failure(sf_strerror(file_));
        if (!Configure(job_.Format)) return Failure(sf_strerror(file_));
        // Before the first sample, since the Ogg headers carry the tags.
        // libsndfile refuses an empty tag (and then says "No Error."), so
        // one with nothing in it is left out.
        if (job_.Format != KQ_SOUND_MP3) {
            const struct {
                int Kind;
                const char* Text;
            } tags[] = {{SF_STR_TITLE, job_.Title}, {SF_STR_SOFTWARE, job_.Software}, {SF_STR_COMMENT, job_.Comment}};
            for (const auto& tag : tags) {
                if (tag.Text != nullptr && tag.Text[0] != 0 && sf_set_string(file_, tag.Kind, tag.Text) != 0)
                    return Failure(sf_strerror(file_));
            }
        }

        short block[8192];
        for (;;) {
            const int64_t n = job_.Pull(job_.Context, block, static_cast<int64_t>(sizeof block / sizeof block[0]));
            if (n < 0) {
                result_.Status = KQ_SOUND_SOURCE_ERROR;
                return result_.Status;
            }
            if (n == 0) break;
            // Encoders buffer, so a failed write may surface only in out_.
            if (sf_write_short(file_, block, n) != n || out_.Errno != 0) return Failure(sf_strerror(file_));
        }

        // Closing flushes the encoders and rewrites the headers: the last
        // writes of the file happen here.
        const int closed = sf_close(file_);
        file_ = nullptr;
        if (closed != 0 || out_.Errno != 0) return Failure(sf_error_number(closed));
        // Leave the shared offset after the sound, as plain writes would.
        if (out_.Seekable && ::lseek(job_.Fd, out_.Base + static_cast<off_t>(out_.End), SEEK_SET) < 0)
            return SystemError(errno);
        result_.Status = KQ_SOUND_OK;
        return result_.Status;
    }

private:
    bool Configure(int format) {
        if (format == KQ_SOUND_OGG) {
            // Vorbis quality 0.4 (oggenc's default): one tone keyed on and
            // off comes out at about 13 kbit/s, and both higher and lower
            // qualities encode it more slowly.
            double level = 0.6;
            return sf_command(file_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE;
        }
        if (format == KQ_SOUND_MP3) {
            // Variable bit rate, LAME's V6: about 32 kbit/s for Morse, and
            // faster than a constant rate. The level first: a change of mode
            // re-reads it, and fails while it is unset.
            int mode = SF_BITRATE_MODE_VARIABLE;
            double level = 0.6;
            return sf_command(file_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE &&
                   sf_command(file_, SFC_SET_BITRATE_MODE, &mode, sizeof mode) == SF_TRUE;
        }
        return true;
    }

    // A failed write keeps its errno; only without one do libsndfile's own
    // words stand.
    int Failure(const char* detail) { return out_.Errno != 0 ? SystemError(out_.Errno) : LibraryError(detail); }

    int SystemError(int err) {
        result_.Status = KQ_SOUND_SYSTEM_ERROR;
        result_.SysErrno = err;
        return result_.Status;
    }

    int LibraryError(const char* detail) {
        result_.Status = KQ_SOUND_LIBRARY_ERROR;
        std::snprintf(result_.Detail, sizeof result_.Detail, "%s", detail != nullptr ? detail : "");
        return result_.Status;
    }

    const KqSoundJob& job_;
    KqSoundResult& result_;
    Output out_{};
    SNDFILE* file_ = nullptr;
};

}  // namespace

extern "C" KQ_SOUND_EXPORT int keyquill_write_sound_v1(const KqSoundJob* job, KqSoundResult* result) {
    std::memset(result, 0, sizeof *result);
    Job run(*job, *result);
    return run.Run();
}
