// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The save on Windows: the promise of SafeSave.h kept with the calls Windows
// has for it.
//
// Paths are UTF-8 in the program and UTF-16 at every Windows call. A path is
// made absolute first (drive letters, \\server\share, / and \ alike; Wine's
// ReplaceFileW fails on a bare file name) and given the \\?\ prefix, so that
// a path longer than MAX_PATH works like any other.
//
// The new bytes go into a temporary file made exclusively in the target's
// folder. While write() fills it, it is marked for deletion, so that a
// program that is killed or ends with Ctrl+C leaves nothing behind; once it
// is complete and flushed to the disk, the mark is taken off and the file
// takes the old one's place in one step: ReplaceFileW for an existing file,
// which gives it the old file's attributes and access rights, or
// MoveFileExW for a new one. On any failure the old file keeps its bytes and
// no temporary is left.
//
// Devices (NUL, CON, COM1, \\.\...) are opened and written in place. Folders
// and read-only files give kAccessDenied, as does a file that another program
// holds open without letting others write or delete it.
//
// write() gets a descriptor of the C runtime over the Windows handle, in
// binary mode: the bytes reach the file unchanged. IoError::SystemErrno()
// holds the Windows error code (GetLastError) of a failed Windows call, or
// the C runtime's errno of a failed write.
#include "core/SafeSave.h"
#include "core/Utf16Win.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <io.h>

namespace keyquill {

namespace {

// Not in MinGW's winerror.h.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;

// Windows error codes onto the coded messages, as IoCodeFromErrno does for
// POSIX.
int IoCodeFromWindowsError(DWORD err) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NO_UNICODE_TRANSLATION: return kInvalidFilename;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_DELETE_PENDING:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: return kAccessDenied;
    case ERROR_TOO_MANY_OPEN_FILES: return kTooManyOpenFiles;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kErrorDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE: return kDiskFull;
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_CRC: return kWriteFault;
    default: break;
    }
    return RawIoCode(err);
}

[[noreturn]] void Fail(DWORD err) { throw IoError(IoCodeFromWindowsError(err), static_cast<int>(err)); }
[[noreturn]] void FailLast() { Fail(::GetLastError()); }

// ---- Paths ---------------------------------------------------------------

std::wstring Widen(const std::string& utf8) {
    if (utf8.size() > INT_MAX) Fail(ERROR_FILENAME_EXCED_RANGE);
    std::optional<std::wstring> wide = WideFromUtf8(utf8);
    if (!wide) Fail(ERROR_NO_UNICODE_TRANSLATION);
    return std::move(*wide);
}

std::wstring FullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) FailLast();
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);
    }
}

bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// \\.\NUL, \\.\COM1, \\.\pipe\...: what GetFullPathNameW makes of NUL, CON,
// COM1 and the like.
bool IsDevicePath(const std::wstring& full) { return StartsWith(full, L"\\\\.\\"); }

// An absolute path in the form that lifts the MAX_PATH limit.
std::wstring Extended(const std::wstring& full) {
    if (StartsWith(full, L"\\\\?\\")) return full;
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring Folder(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

// The file a symbolic link or junction leads to; other files are themselves.
std::wstring FinalPath(const std::wstring& path) {
    const HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) FailLast();
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = 0;
    for (;;) {
        n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
        if (n == 0 || n < final.size()) break;
        final.resize(n);
    }
    const DWORD err = ::GetLastError();
    ::CloseHandle(h);
    if (n == 0) Fail(err);
    final.resize(n);
    return final;
}

std::wstring UniqueName(const std::wstring& folder, const wchar_t* suffix) {
    static volatile LONG counter = 0;
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    std::uint64_t x = (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
                      static_cast<std::uint64_t>(now.QuadPart) ^
                      (static_cast<std::uint64_t>(::InterlockedIncrement(&counter)) * 0x9E3779B97F4A7C15ull);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    std::wstring name = folder + L"\\.keyquill-";
    for (int i = 0; i < 8; ++i, x /= 36) name += L"abcdefghijklmnopqrstuvwxyz0123456789"[x % 36];
    return name + suffix;
}

// ---- Descriptors ---------------------------------------------------------

// A descriptor of the C runtime that owns handle h (closed with it); a full
// descriptor table closes h and throws.
int DescriptorFor(HANDLE h) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
    if (fd < 0) {
        const int err = errno;
        ::CloseHandle(h);
        throw IoError::FromErrno(err);
    }
    return fd;
}

void CloseDescriptor(int fd) {
    if (::_close(fd) != 0) throw IoError::FromErrno(errno);
}

void WriteDevice(const std::wstring& path, const std::function<void(int)>& write) {
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) FailLast();
    const int fd = DescriptorFor(h);
    try {
        write(fd);
    } catch (...) {
        ::_close(fd);
        throw;
    }
    CloseDescriptor(fd);
}

void KeepOnClose(HANDLE h) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = FALSE;
    if (!::SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info)) FailLast();
}

// The new contents on their way in.
class Temporary {
public:
    explicit Temporary(const std::wstring& folder) {
        for (int tries = 0;; ++tries) {
            name_ = UniqueName(folder, L".tmp");
            handle_ = ::CreateFileW(name_.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ != INVALID_HANDLE_VALUE) break;
            const DWORD err = ::GetLastError();
            if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || tries >= 100) {
                name_.clear();
                Fail(err);
            }
        }
        // Should the program die from here on, closing its handles removes
        // the file. A file system that cannot do that still gets the
        // removal below on every failure the program lives through.
        FILE_DISPOSITION_INFO remove{};
        remove.DeleteFile = TRUE;
        pending_ = ::SetFileInformationByHandle(handle_, FileDispositionInfo, &remove, sizeof remove) != 0;
        try {
            fd_ = DescriptorFor(handle_);
        } catch (...) {
            ::DeleteFileW(name_.c_str());  // the handle is closed by now
            throw;
        }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        // The handle first: a file still open cannot be deleted.
        if (fd_ >= 0) ::_close(fd_);
        if (!name_.empty()) ::DeleteFileW(name_.c_str());
    }

    int fd() const { return fd_; }
    const std::wstring& name() const { return name_; }

    // Flushed to the disk and closed; kept from here on by whoever names it.
    void Finish() {
        if (!::FlushFileBuffers(handle_)) FailLast();
        if (pending_) KeepOnClose(handle_);
        const int fd = fd_;
        fd_ = -1;
        CloseDescriptor(fd);
    }

    // The file is where it belongs now.
    void Release() { name_.clear(); }

private:
    std::wstring name_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;  // owned by fd_
    int fd_ = -1;
    bool pending_ = false;
};

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// ReplaceFileW with a backup name: without one, a failure at its last step
// leaves the old file deleted (and Wine's, given no backup, copies the path
// into a MAX_PATH buffer). With one, the old file is at one of the two
// names whatever happens.
void Replace(const std::wstring& target, Temporary& temp) {
    const std::wstring backup = UniqueName(Folder(target), L".old");
    if (::ReplaceFileW(target.c_str(), temp.name().c_str(), backup.c_str(), 0, nullptr, nullptr)) {
        temp.Release();
        // The old file has served; a copy that cannot go stays harmlessly.
        ::DeleteFileW(backup.c_str());
        return;
    }
    const DWORD err = ::GetLastError();
    // The old file may have been moved to the backup name already.
    if (!Exists(target) && Exists(backup)) ::MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    Fail(err);
}

}  // namespace

// WriteFile itself rather than the C runtime's _write, whose errno has no
// code for some of the failures (a full disk can come out as EINVAL), and
// which would put a CR before every LF of a descriptor in text mode.
void WriteAllToDescriptor(int fd, std::string_view bytes) {
    const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) throw IoError::FromErrno(EBADF);
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(bytes.size() < (1u << 30) ? bytes.size() : (1u << 30));
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr)) FailLast();
        // No progress and no reason: the device is full.
        if (written == 0) Fail(ERROR_DISK_FULL);
        bytes.remove_prefix(written);
    }
}

void SaveFileReplacing(const std::string& path, std::string_view bytes) {
    SaveFileWith(path, [bytes](int fd) { WriteAllToDescriptor(fd, bytes); });
}

void SaveFileWith(const std::string& path, const std::function<void(int fd)>& write) {
    if (path.empty()) Fail(ERROR_PATH_NOT_FOUND);
    if (path.find('\0') != std::string::npos) Fail(ERROR_INVALID_NAME);
    const std::wstring full = FullPath(Widen(path));
    if (IsDevicePath(full)) return WriteDevice(full, write);
    std::wstring target = Extended(full);

    DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A missing file is fine as long as its folder exists; making the
        // temporary there tells which it is.
        if (const DWORD err = ::GetLastError(); err != ERROR_FILE_NOT_FOUND) Fail(err);
    } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // Replace the file a link leads to, and keep the link.
        target = FinalPath(target);
        attributes = ::GetFileAttributesW(target.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) FailLast();
    }
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;

    if (exists) {
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) Fail(ERROR_ACCESS_DENIED);
        // What ReplaceFileW will need, asked before anything is written: a
        // file that another program holds open without sharing, or that
        // this user may not change, stays as it is all the same.
        const HANDLE h = ::CreateFileW(target.c_str(), GENERIC_WRITE | DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) FailLast();
        const DWORD type = ::GetFileType(h);
        ::CloseHandle(h);
        // A device that the path does not show as one.
        if (type != FILE_TYPE_DISK) return WriteDevice(target, write);
    }

    Temporary temp(Folder(target));
    write(temp.fd());
    temp.Finish();
    if (exists) return Replace(target, temp);
    if (!::MoveFileExW(temp.name().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        FailLast();
    temp.Release();
}

}  // namespace keyquill
