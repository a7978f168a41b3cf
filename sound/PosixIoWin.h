// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The few POSIX calls of the sound module that MinGW lacks, on the Windows
// handle behind a C runtime descriptor. The module and the program share the
// C runtime (msvcrt.dll), and with it the descriptors.
//
// A failed call sets errno as POSIX would for the same failure, so that a
// full disk still reads "Disk full" on the program's side.
#pragma once

#include <windows.h>

#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <io.h>
#include <sys/types.h>
#include <unistd.h>

namespace posix_io_win {

inline int ErrnoOf(DWORD err) {
    switch (err) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
    }
}

inline HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// At most this much per call: ReadFile and WriteFile count in DWORDs.
constexpr std::size_t kChunk = 1u << 30;

// An explicit offset for ReadFile and WriteFile.
inline OVERLAPPED At(off_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    return at;
}

// One call moves at most kChunk bytes: a longer request gets a short count,
// as POSIX allows.
inline DWORD ChunkOf(std::size_t count) { return static_cast<DWORD>(count < kChunk ? count : kChunk); }

}  // namespace posix_io_win

// Reads at offset; for a synchronous handle Windows moves the file pointer
// too, which the module never relies on.
inline ssize_t pread(int fd, void* buf, std::size_t count, off_t offset) {
    const HANDLE h = posix_io_win::HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return errno = EBADF, -1;
    OVERLAPPED at = posix_io_win::At(offset);
    DWORD n = 0;
    const DWORD size = posix_io_win::ChunkOf(count);
    if (!::ReadFile(h, buf, size, &n, &at)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_HANDLE_EOF) return 0;
        return errno = posix_io_win::ErrnoOf(err), -1;
    }
    return static_cast<ssize_t>(n);
}

inline ssize_t pwrite(int fd, const void* buf, std::size_t count, off_t offset) {
    const HANDLE h = posix_io_win::HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return errno = EBADF, -1;
    OVERLAPPED at = posix_io_win::At(offset);
    DWORD n = 0;
    const DWORD size = posix_io_win::ChunkOf(count);
    if (!::WriteFile(h, buf, size, &n, &at)) return errno = posix_io_win::ErrnoOf(::GetLastError()), -1;
    return static_cast<ssize_t>(n);
}

// write() with POSIX's size_t count (MinGW's takes an unsigned int), through
// WriteFile for the same errno as above.
inline ssize_t write(int fd, const void* buf, std::size_t count) {
    const HANDLE h = posix_io_win::HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return errno = EBADF, -1;
    DWORD n = 0;
    const DWORD size = static_cast<DWORD>(count < posix_io_win::kChunk ? count : posix_io_win::kChunk);
    if (!::WriteFile(h, buf, size, &n, nullptr)) return errno = posix_io_win::ErrnoOf(::GetLastError()), -1;
    return static_cast<ssize_t>(n);
}

// Only F_GETFL, for O_APPEND. The C runtime keeps a descriptor's append mode
// to itself; the descriptors the program hands over never append.
#ifndef F_GETFL
#define F_GETFL 3
#endif
inline int fcntl(int fd, int cmd) {
    if (cmd != F_GETFL || posix_io_win::HandleOf(fd) == INVALID_HANDLE_VALUE) return errno = EBADF, -1;
    return O_WRONLY;
}
