// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// The save through the Windows calls, run under Wine: the forms a path takes
// on Windows, the failures Windows has, and what each leaves behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>

#include "core/IoError.h"
#include "core/SafeSave.h"
#include "tests/windows/WinTestSupport.h"

using namespace keyquill;
using namespace wintest;

namespace {

// The working folder, changed for as long as this lives.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    ~InFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

std::optional<IoError> SaveError(const std::string& path, const std::string& bytes) {
    try {
        SaveFileReplacing(path, bytes);
    } catch (const IoError& e) {
        return e;
    }
    return std::nullopt;
}

const std::string kOldBytes = "the old text\r\n\x1a and what follows Ctrl+Z";

std::string FolderUtf8(const ScratchFolder& folder) { return Utf8(folder.path().wstring()); }

}  // namespace

// Each form a Windows path can take reaches the same file, new or replaced,
// with every byte as given and no temporary file beside it.
TEST(SafeSaveWin, EveryPathFormWritesAndReplacesTheFile) {
    ScratchFolder folder;
    fs::create_directory(folder / L"sub");
    const std::wstring longName(100, L'd');
    fs::path deep = folder.Extended();
    for (int i = 0; i < 3; ++i) {
        deep /= longName;
        ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr));
    }

    struct Form {
        const char* name;
        std::string path;  // UTF-8, as the program has it
        fs::path file;     // where it must land
    };
    std::string forward = FolderUtf8(folder);
    std::replace(forward.begin(), forward.end(), '\\', '/');
    std::string lowerDrive = FolderUtf8(folder);
    lowerDrive[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerDrive[0])));
    const std::string deepPath = FolderUtf8(folder) + "\\" + Utf8(longName) + "\\" + Utf8(longName) + "\\" +
                                 Utf8(longName) + "\\long.txt";
    const std::vector<Form> forms = {
        {"a bare name", "bare.txt", folder / L"bare.txt"},
        {"a relative path with dots", "sub/../dots.txt", folder / L"dots.txt"},
        {"slashes", forward + "/sub/forward.txt", folder / L"sub" / L"forward.txt"},
        {"backslashes", FolderUtf8(folder) + "\\sub\\back.txt", folder / L"sub" / L"back.txt"},
        {"both separators", forward + "\\sub/mixed.txt", folder / L"sub" / L"mixed.txt"},
        {"a lower-case drive letter", lowerDrive + "\\lower.txt", folder / L"lower.txt"},
        {"the root of the current drive", FolderUtf8(folder).substr(2) + "\\rooted.txt", folder / L"rooted.txt"},
        {"a Cyrillic name", FolderUtf8(folder) + "\\Урок 1 — Ёлка.txt", folder / L"Урок 1 — Ёлка.txt"},
        {"the \\\\?\\ prefix", "\\\\?\\" + FolderUtf8(folder) + "\\prefixed.txt", folder / L"prefixed.txt"},
        {"a path longer than MAX_PATH", deepPath, deep / L"long.txt"},
    };
    ASSERT_GT(deepPath.size(), static_cast<std::size_t>(MAX_PATH));

    InFolder here(folder.path());
    const std::string first = AllByteValues(3);
    const std::string second = "second\n" + AllByteValues();
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const fs::path parent = form.file.parent_path();
        auto expected = Listing(parent);
        expected.push_back(form.file.filename().wstring());
        std::sort(expected.begin(), expected.end());

        ASSERT_NO_THROW(SaveFileReplacing(form.path, first));
        EXPECT_EQ(ReadBytes(form.file), first);
        EXPECT_EQ(Listing(parent), expected);
        ASSERT_NO_THROW(SaveFileReplacing(form.path, second));
        EXPECT_EQ(ReadBytes(form.file), second);
        EXPECT_EQ(Listing(parent), expected);
    }
}

// Every failure Windows can give before the write: its coded message, the
// old file byte for byte, and the folder as it was.
TEST(SafeSaveWin, FailuresKeepTheOldFileAndLeaveNoTemporary) {
    struct Recipe {
        const char* name;
        // Returns the path to save to; may hold a handle in held.
        std::function<std::string(const ScratchFolder&, const fs::path& old, HANDLE& held)> setup;
        int code;
    };
    const auto holdOpen = [](DWORD share) {
        return [share](const ScratchFolder&, const fs::path& old, HANDLE& held) {
            held = ::CreateFileW(old.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
            EXPECT_NE(held, INVALID_HANDLE_VALUE);
            return Utf8(old.wstring());
        };
    };
    const std::vector<Recipe> recipes = {
        {"a missing folder",
         [](const ScratchFolder& f, const fs::path&, HANDLE&) { return FolderUtf8(f) + "\\missing\\new.txt"; },
         kInvalidFilename},
        {"a name too long",
         [](const ScratchFolder& f, const fs::path&, HANDLE&) { return FolderUtf8(f) + "\\" + std::string(300, 'n'); },
         kInvalidFilename},
        {"characters Windows reserves",
         [](const ScratchFolder& f, const fs::path&, HANDLE&) { return FolderUtf8(f) + "\\a|b<c>.txt"; },
         kInvalidFilename},
        {"a name that is not UTF-8",
         [](const ScratchFolder& f, const fs::path&, HANDLE&) { return FolderUtf8(f) + "\\\xff\xfe.txt"; },
         kInvalidFilename},
        {"an empty name", [](const ScratchFolder&, const fs::path&, HANDLE&) { return std::string(); },
         kInvalidFilename},
        {"a folder",
         [](const ScratchFolder& f, const fs::path&, HANDLE&) {
             fs::create_directory(f / L"folder");
             return FolderUtf8(f) + "\\folder";
         },
         kAccessDenied},
        {"a read-only file",
         [](const ScratchFolder&, const fs::path& old, HANDLE&) {
             EXPECT_TRUE(::SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_READONLY));
             return Utf8(old.wstring());
         },
         kAccessDenied},
        {"a file held open without sharing", holdOpen(0), kAccessDenied},
        {"a file held open, shared but not for deleting", holdOpen(FILE_SHARE_READ | FILE_SHARE_WRITE),
         kAccessDenied},
    };
    for (const Recipe& recipe : recipes) {
        SCOPED_TRACE(recipe.name);
        ScratchFolder folder;
        const fs::path old = folder / L"old.txt";
        WriteBytes(old, kOldBytes);
        HANDLE held = INVALID_HANDLE_VALUE;
        const std::string path = recipe.setup(folder, old, held);
        const auto before = Listing(folder.path());

        const auto error = SaveError(path, AllByteValues());
        if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->Code(), recipe.code);
        EXPECT_STREQ(error->what(), IoErrorMessage(recipe.code).c_str());
        EXPECT_EQ(ReadBytes(old), kOldBytes);
        EXPECT_EQ(Listing(folder.path()), before);
    }
}

// A program that opens the file without sharing while the new text is being
// written makes ReplaceFileW itself fail: the temporary goes, the old stays.
TEST(SafeSaveWin, FileTakenDuringTheWriteStaysAsItWas) {
    ScratchFolder folder;
    const fs::path old = folder / L"old.txt";
    WriteBytes(old, kOldBytes);
    const auto before = Listing(folder.path());
    HANDLE held = INVALID_HANDLE_VALUE;
    try {
        SaveFileWith(Utf8(old.wstring()), [&](int fd) {
            WriteAllToDescriptor(fd, AllByteValues());
            held = ::CreateFileW(old.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        });
        ADD_FAILURE() << "the save went through a file held open without sharing";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Code(), kAccessDenied);
    }
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ::CloseHandle(held);
    EXPECT_EQ(ReadBytes(old), kOldBytes);
    EXPECT_EQ(Listing(folder.path()), before);
}

// A failure in the middle of the write is passed on as it was; the
// temporary is closed before it is deleted, or it could not be.
TEST(SafeSaveWin, FailedWriteLeavesNoTemporary) {
    ScratchFolder folder;
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "replacing" : "new file");
        const fs::path target = folder / L"target.txt";
        if (exists) WriteBytes(target, kOldBytes);
        const auto before = Listing(folder.path());
        try {
            SaveFileWith(Utf8(target.wstring()), [](int fd) {
                WriteAllToDescriptor(fd, AllByteValues(64));
                throw IoError(kWriteFault, EIO);
            });
            ADD_FAILURE() << "no error";
        } catch (const IoError& e) {
            EXPECT_EQ(e.Code(), kWriteFault);
            EXPECT_EQ(e.SystemErrno(), EIO);
        }
        if (exists) {
            EXPECT_EQ(ReadBytes(target), kOldBytes);
        }
        EXPECT_EQ(Listing(folder.path()), before);
    }
}

// The C runtime's descriptor table is full: "Too many open files", and the
// temporary that was already made is gone again.
TEST(SafeSaveWin, NoDescriptorLeftGivesTooManyOpenFiles) {
    ScratchFolder folder;
    const fs::path old = folder / L"old.txt";
    WriteBytes(old, kOldBytes);
    const auto before = Listing(folder.path());

    std::vector<int> taken;
    for (int fd; taken.size() < 100000 && (fd = ::_wopen(L"NUL", _O_WRONLY | _O_BINARY)) >= 0;) taken.push_back(fd);
    const int err = errno;
    const auto error = SaveError(Utf8(old.wstring()), AllByteValues());
    for (const int fd : taken) ::_close(fd);

    ASSERT_TRUE(err == EMFILE || err == ENFILE) << err;  // Wine's C runtime says ENFILE
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Code(), kTooManyOpenFiles);
    EXPECT_EQ(ReadBytes(old), kOldBytes);
    EXPECT_EQ(Listing(folder.path()), before);
}

// NUL is a device, not a file in the working folder: written in place.
TEST(SafeSaveWin, DevicesAreWrittenInPlace) {
    ScratchFolder folder;
    InFolder here(folder.path());
    for (const char* device : {"NUL", "nul", "\\\\.\\NUL"}) {
        SCOPED_TRACE(device);
        bool wrote = false;
        EXPECT_NO_THROW(SaveFileWith(device, [&](int fd) {
            WriteAllToDescriptor(fd, AllByteValues(16));
            wrote = true;
        }));
        EXPECT_TRUE(wrote);
        EXPECT_TRUE(Listing(folder.path()).empty());
    }
}

// Killed in the middle of the write (TerminateProcess runs no destructor),
// the program leaves no temporary: Windows removes it with the last handle.
// The child is this program again, in the mode that Main.cpp starts.
TEST(SafeSaveWin, KilledWhileWritingLeavesNoTemporary) {
    ScratchFolder folder;
    const fs::path old = folder / L"old.txt";
    WriteBytes(old, kOldBytes);
    const auto before = Listing(folder.path());

    const std::wstring eventName = L"keyquill-test-written-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE written = ::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(written, nullptr);
    ::SetEnvironmentVariableW(L"KEYQUILL_TEST_HANG_SAVE", old.c_str());
    ::SetEnvironmentVariableW(L"KEYQUILL_TEST_HANG_EVENT", eventName.c_str());
    std::wstring line = Quoted(SelfPath().wstring());
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION child{};
    const BOOL started =
        ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &child);
    ::SetEnvironmentVariableW(L"KEYQUILL_TEST_HANG_SAVE", nullptr);
    ::SetEnvironmentVariableW(L"KEYQUILL_TEST_HANG_EVENT", nullptr);
    ASSERT_TRUE(started);

    const HANDLE either[] = {written, child.hProcess};
    const DWORD woke = ::WaitForMultipleObjects(2, either, FALSE, 30000);
    EXPECT_EQ(woke, WAIT_OBJECT_0) << "the child did not get to its write";
    // The temporary is there while the child lives.
    EXPECT_EQ(Listing(folder.path()).size(), before.size() + 1);
    ::TerminateProcess(child.hProcess, 9);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(written);

    EXPECT_EQ(ReadBytes(old), kOldBytes);
    EXPECT_EQ(Listing(folder.path()), before);
}

// A full disk, at the first byte or in the middle: "Disk full", the old file
// byte for byte, no temporary. Needs the small drive of test-windows.sh.
TEST(SafeSaveWin, FullDiskKeepsTheOldFile) {
    const std::wstring drive = SmallDrive();
    if (drive.empty()) GTEST_SKIP() << "no small drive: KEYQUILL_SMALL_DRIVE is set by scripts/test-windows.sh";
    SmallDriveLock lock;
    ScratchFolder folder(drive + L"\\");
    const fs::path old = folder / L"old.txt";
    WriteBytes(old, kOldBytes);
    for (const std::uint64_t free : {0u, 16384u}) {
        SCOPED_TRACE("free bytes: " + std::to_string(free));
        DiskFiller filler(folder.path(), free);
        const auto before = Listing(folder.path());
        for (const fs::path& target : {old, folder / L"new.txt"}) {
            const auto error = SaveError(Utf8(target.wstring()), AllByteValues(4096));
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->Code(), kDiskFull);
            EXPECT_STREQ(error->what(), "Disk full");
            EXPECT_EQ(ReadBytes(old), kOldBytes);
            EXPECT_EQ(Listing(folder.path()), before);
        }
    }
}
