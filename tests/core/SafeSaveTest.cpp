// Every way a save can fail here, each with a file that must survive it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/core/TestFiles.h"
#include "core/SafeSave.h"

using namespace keyquill;
namespace fs = std::filesystem;

namespace {

const std::string kOld = "the previous practice text";
const std::string kNew = std::string(20000, 'K') + ".SOFT BY QQ0QQ TU";

std::string SaveError(const std::string& path, const std::string& bytes = kNew) {
    try {
        SaveFileReplacing(path, bytes);
    } catch (const IoError& e) {
        return e.what();
    }
    return "saved";
}

// Runs body in a child process (so it may change its user or mount
// namespace) and returns what the body returned.
std::string InChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("exception: ") + e.what();
        }
        (void)!::write(fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return result;
}

std::size_t EntryCount(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

bool IsRoot() { return ::geteuid() == 0; }

}  // namespace

TEST(SafeSaveFailures, BadTargetsAreRefusedAndLeaveEverythingAsItWas) {
    ScratchDir dir;
    WriteBytes(dir / "file.txt", kOld);
    fs::create_directory(dir.path() / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_symlink("loop-b", dir.path() / "loop-a");
    fs::create_symlink("loop-a", dir.path() / "loop-b");

    const std::pair<std::string, std::string> cases[] = {
        {dir / "file.txt/out.txt", "Invalid filename"},  // a file used as a folder
        {dir / "missing/out.txt", "Invalid filename"},
        {dir / std::string(300, 'n'), "Invalid filename"},
        {dir / "loop-a", "Invalid filename"},
        {"", "Invalid filename"},
        {dir / "folder", "File access denied"},
        {dir / "fifo", "File access denied"},  // never opened, so this cannot block
    };
    for (const auto& [path, message] : cases) EXPECT_EQ(SaveError(path), message) << path;

    EXPECT_EQ(ReadBytes(dir / "file.txt"), kOld);
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo"));
    EXPECT_EQ(EntryCount(dir.path()), 5u);  // no temporary file left anywhere
}

TEST(SafeSaveFailures, CharacterDeviceIsWrittenInPlace) {
    EXPECT_EQ(SaveError("/dev/full"), "Disk full");
    EXPECT_EQ(SaveError("/dev/null"), "saved");
}

TEST(SafeSaveFailures, NoFreeDescriptorKeepsTheFile) {
    ScratchDir dir;
    WriteBytes(dir / "old.txt", kOld);
    const std::string result = InChild([&] {
        // The sanitizer runtime checks an exception's type the first time
        // with the help of a descriptor of its own; let it do so now.
        SaveError(dir / "old.txt/x");
        const rlimit low{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return std::string("setrlimit failed");
        while (::dup(0) >= 0) {
        }
        return SaveError(dir / "old.txt");
    });
    EXPECT_EQ(result, "Too many open files");
    EXPECT_EQ(ReadBytes(dir / "old.txt"), kOld);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(SafeSaveFailures, UnprivilegedUserCannotReplaceOrCreate) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    ScratchDir dir;
    fs::create_directory(dir.path() / "open");
    fs::create_directory(dir.path() / "closed");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((dir / "open").c_str(), 0777);  // anyone may rename over files in it...
    ::chmod((dir / "closed").c_str(), 0755);
    WriteBytes(dir / "open/old.txt", kOld);
    ::chmod((dir / "open/old.txt").c_str(), 0644);  // ...but this file is root's

    const std::string result = InChild([&] {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            return std::string("could not drop privileges");
        return SaveError(dir / "open/old.txt") + "|" + SaveError(dir / "closed/new.txt");
    });
    EXPECT_EQ(result, "File access denied|File access denied");
    EXPECT_EQ(ReadBytes(dir / "open/old.txt"), kOld);
    EXPECT_EQ(EntryCount(dir.path() / "open"), 1u);
    EXPECT_EQ(EntryCount(dir.path() / "closed"), 0u);
}

TEST(SafeSaveFailures, ReplacementKeepsTheOwner) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to give a file away";
    ScratchDir dir;
    WriteBytes(dir / "theirs.txt", kOld);
    ASSERT_EQ(::chown((dir / "theirs.txt").c_str(), 65534, 65534), 0);
    ::chmod((dir / "theirs.txt").c_str(), 0600);
    ASSERT_EQ(SaveError(dir / "theirs.txt", "new"), "saved");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "theirs.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(SafeSaveFailures, ReadOnlyMountKeepsTheFile) {
    if (!IsRoot()) GTEST_SKIP() << "needs root for a private mount namespace";
    ScratchDir dir;
    WriteBytes(dir / "old.txt", kOld);
    const std::string result = InChild([&] {
        const std::string d = dir.path().string();
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(d.c_str(), d.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, d.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("mount failed");
        return SaveError(dir / "old.txt") + "|" + SaveError(dir / "new.txt");
    });
    EXPECT_EQ(result, "File access denied|File access denied");
    EXPECT_EQ(ReadBytes(dir / "old.txt"), kOld);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(SafeSaveFailures, FullDiskKeepsThePreviousFile) {
    if (!IsRoot()) GTEST_SKIP() << "needs root for a private mount namespace";
    ScratchDir dir;
    const std::string result = InChild([&] {
        const std::string d = dir.path().string();
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", d.c_str(), "tmpfs", 0, "size=64k") != 0)
            return std::string("mount failed");
        WriteBytes(dir / "old.txt", kOld);
        // Leave less room than the new text needs, so the write fails part-way.
        WriteBytes(dir / "filler", std::string(64 * 1024 - 3 * 4096 - 4096, 'f'));
        const std::string error = SaveError(dir / "old.txt");
        return error + "|" + ReadBytes(dir / "old.txt") + "|" + std::to_string(EntryCount(dir.path()));
    });
    EXPECT_EQ(result, "Disk full|" + kOld + "|2");
}

TEST(SafeSaveFailures, ImmutableFileIsLeftAlone) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to mark a file immutable";
    ScratchDir dir;
    WriteBytes(dir / "locked.txt", kOld);
    const std::string cmd = "chattr +i '" + (dir / "locked.txt") + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "this file system has no immutable flag";
    EXPECT_EQ(SaveError(dir / "locked.txt"), "File access denied");
    EXPECT_EQ(ReadBytes(dir / "locked.txt"), kOld);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
    std::system(("chattr -i '" + (dir / "locked.txt") + "'").c_str());
}
