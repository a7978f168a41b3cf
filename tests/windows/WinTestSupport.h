// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Scratch folders, files and child processes for the Windows tests, all by
// UTF-16 names, as Windows programs see them.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Utf16Win.h"

namespace wintest {

namespace fs = std::filesystem;

inline std::string Utf8(const std::wstring& wide) { return keyquill::Utf8FromWide(wide).value_or(std::string()); }

inline std::wstring Wide(const std::string& utf8) { return keyquill::WideFromUtf8(utf8).value_or(std::wstring()); }

// A folder of its own under the user's temporary folder, removed afterwards
// with everything in it (read-only files too).
class ScratchFolder {
public:
    explicit ScratchFolder(const fs::path& parent = fs::temp_directory_path()) {
        static int counter = 0;
        for (;;) {
            path_ = parent / (L"keyquill-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter));
            if (::CreateDirectoryW(path_.c_str(), nullptr)) break;
            if (::GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot make a scratch folder");
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(Extended(), ec))
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(Extended(), ec);
    }

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::wstring& name) const { return path_ / name; }
    // The same folder behind \\?\, for paths past MAX_PATH.
    fs::path Extended() const { return fs::path(L"\\\\?\\" + path_.wstring()); }

private:
    fs::path path_;
};

// The names in a folder, sorted: what a failed save must leave as it found.
// Windows' own calls, which take paths of any length.
inline std::vector<std::wstring> Listing(const fs::path& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder.wstring() + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot list " + Utf8(folder.wstring()));
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string ReadBytes(const fs::path& path) {
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "(cannot be opened)";
    std::string bytes;
    char buffer[65536];
    DWORD n = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
    ::CloseHandle(h);
    return bytes;
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every byte value, CR, LF and Ctrl+Z among them: a file opened in text mode
// would change or cut them.
inline std::string AllByteValues(std::size_t repeat = 1) {
    std::string bytes;
    for (std::size_t r = 0; r < repeat; ++r)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// One argument as the C runtime's command-line parser reads it back.
inline std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// This test program's own file.
inline fs::path SelfPath() {
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

struct Finished {
    DWORD Exit = 0;
    std::string Out;  // standard output, byte for byte
    std::string Err;
};

// Runs program with args, its standard output and error going to files,
// and waits for it.
inline Finished RunProgram(const fs::path& program, const std::vector<std::wstring>& args, const fs::path& workDir = {}) {
    ScratchFolder capture;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto open = [&](const wchar_t* name) {
        return ::CreateFileW((capture / name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    };
    const HANDLE out = open(L"out");
    const HANDLE err = open(L"err");
    const HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                    0, nullptr);
    std::wstring line = Quoted(program.wstring());
    for (const auto& arg : args) line += L" " + Quoted(arg);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in;
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                         workDir.empty() ? nullptr : workDir.c_str(), &start, &process);
    const DWORD startError = ::GetLastError();
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (!started) throw std::runtime_error("cannot start the program: error " + std::to_string(startError));
    ::WaitForSingleObject(process.hProcess, INFINITE);
    Finished done;
    ::GetExitCodeProcess(process.hProcess, &done.Exit);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    done.Out = ReadBytes(capture / L"out");
    done.Err = ReadBytes(capture / L"err");
    return done;
}

// keyquill-cli.exe, copied beside the test programs by the build.
inline fs::path CliPath() { return SelfPath().parent_path() / L"keyquill-cli.exe"; }

// The small drive that scripts/test-windows.sh maps to a tmpfs of its own
// (KEYQUILL_SMALL_DRIVE, e.g. "K:"), or empty.
inline std::wstring SmallDrive() {
    wchar_t drive[16] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"KEYQUILL_SMALL_DRIVE", drive, 16);
    return n > 0 && n < 16 ? std::wstring(drive) : std::wstring();
}

// The small drive is one for all test programs, which ctest runs side by
// side: whoever fills it holds this until it is empty again.
class SmallDriveLock {
public:
    SmallDriveLock() : mutex_(::CreateMutexW(nullptr, FALSE, L"keyquill-test-small-drive")) {
        ::WaitForSingleObject(mutex_, INFINITE);
    }
    SmallDriveLock(const SmallDriveLock&) = delete;
    SmallDriveLock& operator=(const SmallDriveLock&) = delete;
    ~SmallDriveLock() {
        ::ReleaseMutex(mutex_);
        ::CloseHandle(mutex_);
    }

private:
    HANDLE mutex_;
};

// Fills the disk that folder is on with a file of its own, leaving free
// bytes (rounded to the file system's blocks) free.
class DiskFiller {
public:
    DiskFiller(const fs::path& folder, std::uint64_t free) : path_(folder / L"filler") {
        const HANDLE h = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make the filler");
        const std::string block(4096, 'f');
        std::uint64_t size = 0;
        DWORD written = 0;
        while (::WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) && written > 0)
            size += written;
        LARGE_INTEGER end{};
        end.QuadPart = static_cast<LONGLONG>(size > free ? size - free : 0);
        ::SetFilePointerEx(h, end, nullptr, FILE_BEGIN);
        ::SetEndOfFile(h);
        ::CloseHandle(h);
    }
    DiskFiller(const DiskFiller&) = delete;
    DiskFiller& operator=(const DiskFiller&) = delete;
    ~DiskFiller() { ::DeleteFileW(path_.c_str()); }

private:
    fs::path path_;
};

}  // namespace wintest
