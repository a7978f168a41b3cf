// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
// Every way a save can fail here, each with a file that must survive it.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "tests/core/ChildProcess.h"
#include "tests/core/TestFiles.h"
#include "core/SafeSave.h"

using namespace keyquill;
namespace fs = std::filesystem;

namespace {

// Both texts are compared whole after a save, so a file holding part of either counts as changed.
const std::string kOld = "the previous practice text";
// 20017 bytes: more than the 4096-byte file-size limit and the nearly full tmpfs below can take,
// yet less than a default Linux pipe holds (65536), so one process can write it into a pipe and
// read it back afterwards.
const std::string kNew = std::string(20000, 'K') + ".SOFT BY QQ0QQ TU";

// Turns the outcome into a string, the IoError's message or "saved", so that a child process can
// hand it back and two outcomes can be joined with "|". An exception of another type passes
// through.
std::string SaveError(const std::string& path, const std::string& bytes = kNew) {
    try {
        SaveFileReplacing(path, bytes);
    } catch (const IoError& e) {
        return e.what();
    }
    return "saved";
}

// Looks at one level and leaves out "." and "..", but counts hidden names, so a temporary file
// left behind under any name shows up in the total.
std::size_t EntryCount(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

bool IsRoot() { return ::geteuid() == 0; }

// Groups go first and the user id last: once the user id is no longer root's, the process may not
// change its groups. Real, effective and saved ids are all set, so there is no way back, and it
// has to be called in a child. Returns "" on success.
std::string BecomeNobody() {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0)
        return "could not drop privileges";
    return "";
}

// What a file carries besides its bytes.
struct Carried {
    ino_t ino = 0;
    nlink_t links = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    std::map<std::string, std::string> xattrs;
};

// Follows symbolic links, and gives the all-zero value if the path cannot be examined. The mode
// keeps the setuid, setgid and sticky bits but not the file type.
Carried CarriedBy(const std::string& path) {
    Carried c;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return c;
    c = {st.st_ino, st.st_nlink, st.st_uid, st.st_gid, st.st_mode & 07777, {}};
    std::string names(4096, '\0');
    const ssize_t n = ::listxattr(path.c_str(), names.data(), names.size());
    // The kernel returns the names one after another, each ended by a zero byte: "user.comment"
    // takes 13 bytes, so at goes from 0 to 13 and, with n at 13, the loop ends. An error (-1) or a
    // file without attributes (0) skips the loop.
    for (std::size_t at = 0; n > 0 && at < static_cast<std::size_t>(n);) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        std::string value(4096, '\0');
        const ssize_t size = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        // Cut to the length the kernel reported, because a value may itself contain zero bytes.
        // One that cannot be read is recorded as empty rather than left out.
        value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
        c.xattrs[name] = value;
    }
    return c;
}

// The kernel's form of an access ACL: a version, then (tag, permissions, id)
// entries sorted by tag and id.
std::string AccessAcl(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
    // Five entries give 4 + 5 * 8 = 44 bytes. The id counts just for named users and groups; the
    // other tags carry ~0u, the kernel's "undefined" id.
    std::string bytes;
    // The argument's type decides how many bytes are written, which is why tag and permissions are
    // narrowed to 16 bits at the calls. Bytes go out in host order, which has to be little-endian
    // to match the kernel's layout.
    const auto put = [&](auto v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(std::uint32_t{2});
    for (const auto& [tag, perm, id] : entries) {
        put(static_cast<std::uint16_t>(tag));
        put(static_cast<std::uint16_t>(perm));
        put(id);
    }
    return bytes;
}

// Makes this process see a file system without O_TMPFILE, as on NFS or FAT.
bool RefuseUnnamedFiles() {
#if defined(__x86_64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    // Jump counts are relative to the next instruction. Another architecture is allowed at once,
    // since its call numbers differ; a call other than openat skips 3 to the final ALLOW. For
    // openat, args[2] holds the flags. O_TMPFILE includes the O_DIRECTORY bit, which is masked
    // out, or listing a folder, as EntryCount does, would be refused as well. Adding an
    // instruction means recounting the jumps.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // Without no_new_privs an unprivileged process may not install a filter. Neither setting can
    // be undone, so this belongs in a child process, before the saves it is meant to affect.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

}  // namespace

TEST(SafeSaveFailures, BadTargetsAreRefusedAndLeaveEverythingAsItWas) {
    ScratchDir dir;
    WriteBytes(dir / "file.txt", kOld);
    fs::create_directory(dir.path() / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    // The two links point at each other, so resolving either one fails with ELOOP. Their targets
    // are relative to the scratch folder.
    fs::create_symlink("loop-b", dir.path() / "loop-a");
    fs::create_symlink("loop-a", dir.path() / "loop-b");

    // The 300-character name is over NAME_MAX (255), so the name itself is refused, not the folder
    // it would be in.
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
    // file.txt, folder, fifo and the two links.
    EXPECT_EQ(EntryCount(dir.path()), 5u);  // no temporary file left anywhere
}

// /dev/full fails each write with ENOSPC, so "Disk full" shows that the bytes were sent to the
// device itself. A new file renamed over it would have reported "saved", and as root would have
// destroyed the device node.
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
        // The hard limit is lowered too, and a low number keeps the loop below short: dup takes
        // one free number after another until none under 64 is left.
        const rlimit low{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return std::string("setrlimit failed");
        while (::dup(0) >= 0) {
        }
        return SaveError(dir / "old.txt");
    });
    EXPECT_EQ(result, "Too many open files");
    EXPECT_EQ(ReadBytes(dir / "old.txt"), kOld);
    // Counted in the parent, because listing a folder takes a descriptor and the child had none to
    // spare.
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

    // The folder's mode would let this user rename a new file over old.txt, although the file's
    // own mode denies writing to it. The save has to respect the file's mode. The second path
    // covers a folder in which nothing can be created.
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

// A file newly created by root belongs to root, so a replacement has to be given the old owner,
// group and mode explicitly.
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
        // The order matters. The private namespace, with propagation switched off, keeps the
        // mounts away from the rest of the system; binding the folder onto itself makes it a mount
        // point; and a second call is needed because a plain bind ignores MS_RDONLY. Root passes
        // permission checks, but not a read-only mount.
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

// The new text does not fit, whether the file is replaced or, having a
// second link, written in place: the old bytes stay and nothing is left over.
TEST(SafeSaveFailures, FullDiskKeepsThePreviousFile) {
    const auto writeOldFiles = [](const ScratchDir& dir) {
        WriteBytes(dir / "old.txt", kOld);
        WriteBytes(dir / "linked.txt", kOld);
        fs::create_hard_link(dir / "linked.txt", dir / "other.txt");
    };
    // A way of running out of room. impose also writes the old files, since where and when they
    // are written differs between the two.
    struct Limit {
        const char* what;
        bool needsRoot;
        std::function<std::string(const ScratchDir&)> impose;  // "" once in force
    };
    const Limit limits[] = {
        {"full tmpfs", true,
         [&](const ScratchDir& dir) {
             const std::string d = dir.path().string();
             if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount("tmpfs", d.c_str(), "tmpfs", 0, "size=64k") != 0)
                 return std::string("mount failed");
             // Has to follow the mount, which would otherwise hide the files. With 4096-byte pages
             // the tmpfs holds 16: the filler takes 12 and the two old files one each (other.txt
             // shares linked.txt's), leaving 2. The new text needs 5, more than is free even when
             // linked.txt's own page is reused.
             writeOldFiles(dir);
             // Leave less room than the new text needs, so the write fails part-way.
             WriteBytes(dir / "filler", std::string(64 * 1024 - 3 * 4096 - 4096, 'f'));
             return std::string();
         }},
        {"file-size limit", false,
         [&](const ScratchDir& dir) {
             writeOldFiles(dir);
             // Set after the old files are written. Writing past the limit raises SIGXFSZ, which
             // by default ends the process, so getting a message back also shows that the save
             // survived the signal.
             const rlimit small{4096, 4096};
             return ::setrlimit(RLIMIT_FSIZE, &small) == 0 ? std::string() : std::string("setrlimit failed");
         }},
    };
    for (const auto& limit : limits) {
        if (limit.needsRoot && !IsRoot()) continue;
        ScratchDir dir;
        const std::string result = InChild([&] {
            // Setup errors travel as the result string, because a failure recorded by the test
            // framework inside the child would not reach the parent.
            if (std::string failed = limit.impose(dir); !failed.empty()) return failed;
            // Taken once the setup is done, as the number differs: 4 entries with the filler, 3
            // without.
            const std::size_t entries = EntryCount(dir.path());
            std::string r = SaveError(dir / "old.txt") + "|" + SaveError(dir / "linked.txt");
            // Checked inside the child, since the tmpfs exists in its mount namespace and the
            // parent sees an empty folder there. other.txt is the second name of linked.txt and
            // must show the old bytes too.
            for (const char* name : {"old.txt", "linked.txt", "other.txt"})
                r += ReadBytes(dir / name) == kOld ? "|kept" : "|changed";
            return r + (EntryCount(dir.path()) == entries ? "|no leftovers" : "|leftovers");
        });
        EXPECT_EQ(result, "Disk full|Disk full|kept|kept|kept|no leftovers") << limit.what;
    }
}

TEST(SafeSaveFailures, ImmutableFileIsLeftAlone) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to mark a file immutable";
    ScratchDir dir;
    WriteBytes(dir / "locked.txt", kOld);
    const std::string cmd = "chattr +i '" + (dir / "locked.txt") + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "this file system has no immutable flag";
    // EXPECT and not ASSERT: a failure must not leave the test before the flag is cleared at the
    // end. Until then not even root can delete the file.
    EXPECT_EQ(SaveError(dir / "locked.txt"), "File access denied");
    EXPECT_EQ(ReadBytes(dir / "locked.txt"), kOld);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
    std::system(("chattr -i '" + (dir / "locked.txt") + "'").c_str());
}

// Each target has something a new file renamed over it would lose; after a
// save it has the new text and still everything it had. Some can keep that
// only by being written in place.
TEST(SafeSaveKeeps, WhatTheOldFileCarried) {
    // One kind of old file. inPlace says which way the save must go: true if the same inode has to
    // hold the new text, false if a new file must have taken its place.
    struct Row {
        const char* what;
        std::function<std::string(const ScratchDir&)> make;  // the old file's path
        bool asNobody;  // and set up by root
        bool inPlace;
    };
    // Sets the mode with chmod after writing, so the umask has no say in it. EXPECT is used
    // because ASSERT cannot appear in a function that returns a value.
    const auto file = [](const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
        WriteBytes(path, kOld);
        EXPECT_EQ(::chown(path.c_str(), uid, gid), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    };
    const auto folder = [](const ScratchDir& dir, const std::string& name, mode_t mode) {
        fs::create_directory(dir / name);
        ::chmod((dir / name).c_str(), mode);
        return dir / name;
    };
    // Rows that run as the current user give the file to that same user, which needs no privilege,
    // so they also run without root.
    const uid_t me = ::geteuid();
    const gid_t myGroup = ::getegid();
    const Row rows[] = {
        {"ACL with a mask", [&](const ScratchDir& dir) {
             const std::string path = file(dir / "acl.txt", me, myGroup, 0640);
             // u::rw, u:nobody:rw, g::r, m::rw, o::-  (setfacl -m u:nobody:rw)
             const std::string acl = AccessAcl({{0x01, 6, ~0u}, {0x02, 6, 65534}, {0x04, 4, ~0u},
                                                {0x10, 6, ~0u}, {0x20, 0, ~0u}});
             // Setting the ACL changes the mode as well: with a mask, the group bits show the
             // mask, so 0640 becomes 0660 while the group's own entry stays read-only. Copying the
             // mode alone would therefore lose the difference.
             EXPECT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
             return path;
         }, false, false},
        {"extended attribute", [&](const ScratchDir& dir) {
             const std::string path = file(dir / "comment.txt", me, myGroup, 0644);
             EXPECT_EQ(::setxattr(path.c_str(), "user.comment", "lesson 3", 8, 0), 0);
             return path;
         }, false, false},
        {"hard link", [&](const ScratchDir& dir) {
             // Renaming over one name would leave the other with the old text and bring the link
             // count from 2 down to 1.
             const std::string path = file(dir / "linked.txt", me, myGroup, 0644);
             fs::create_hard_link(path, dir / "other-name.txt");
             return path;
         }, false, true},
        {"group-writable file of another user", [&](const ScratchDir& dir) {
             // The user may write here through the group, and the folder lets them rename, but an
             // unprivileged user cannot give a new file to root. Replacing it would change the
             // owner.
             return file(folder(dir, "shared", 0777) + "/theirs.txt", 0, 65534, 0664);
         }, true, true},
        {"writable file in a closed folder", [&](const ScratchDir& dir) {
             // Here the file is the user's own but the folder is not: no temporary can be created
             // beside it and nothing renamed over it.
             return file(folder(dir, "closed", 0755) + "/mine.txt", 65534, 65534, 0644);
         }, true, true},
        {"own file of an unprivileged user", [&](const ScratchDir& dir) {
             const std::string path = file(folder(dir, "home", 0777) + "/own.txt", 65534, 65534, 0600);
             EXPECT_EQ(::setxattr(path.c_str(), "user.comment", "lesson 4", 8, 0), 0);
             return path;
         }, true, false},
        {"attribute only root may set", [&](const ScratchDir& dir) {
             // Setting an attribute in the security namespace needs a privilege this user lacks,
             // so a new file could not be given the label.
             const std::string path = file(folder(dir, "open", 0777) + "/labelled.txt", 65534, 65534, 0644);
             EXPECT_EQ(::setxattr(path.c_str(), "security.keyquill", "label", 5, 0), 0);
             return path;
         }, true, true},
    };
    for (const auto& row : rows) {
        if (row.asNobody && !IsRoot()) continue;
        ScratchDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const std::string path = row.make(dir);
        const Carried before = CarriedBy(path);
        // Counted in the file's own folder, which for some rows lies below the scratch folder; a
        // temporary would be missed one level up.
        const std::size_t entries = EntryCount(fs::path(path).parent_path());

        const std::string result = InChild([&] {
            if (row.asNobody)
                if (std::string failed = BecomeNobody(); !failed.empty()) return failed;
            return SaveError(path);
        });
        ASSERT_EQ(result, "saved") << row.what;
        EXPECT_EQ(ReadBytes(path), kNew) << row.what;
        const Carried after = CarriedBy(path);
        // Checks both directions. The old file still exists while its replacement is being
        // written, so the two cannot share an inode number.
        EXPECT_EQ(after.ino == before.ino, row.inPlace) << row.what;
        EXPECT_EQ(after.links, before.links) << row.what;
        EXPECT_EQ(after.uid, before.uid) << row.what;
        EXPECT_EQ(after.gid, before.gid) << row.what;
        EXPECT_EQ(after.mode, before.mode) << row.what;
        EXPECT_EQ(after.xattrs, before.xattrs) << row.what;
        EXPECT_EQ(EntryCount(fs::path(path).parent_path()), entries) << row.what;
    }
}

// A path that names an open descriptor is written through it: appended
// where it appends, into a pipe where it is one, never replaced.
TEST(SafeSaveKeeps, DescriptorPathsWriteThroughTheOpenDescriptor) {
    ScratchDir dir;
    WriteBytes(dir / "log.txt", "earlier\n");
    fs::create_symlink("/proc/self/fd/1", dir.path() / "to-stdout");
    const std::string result = InChild([&] {
        const int log = ::open((dir / "log.txt").c_str(), O_WRONLY | O_APPEND);
        // Descriptors 1, 2 and 7 all refer to one open file in append mode, so the five paths
        // below end up in the same log.
        if (log < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0 || ::dup2(log, 7) < 0) return std::string("setup failed");
        std::string r;
        const std::string appended[] = {"/dev/stdout", "/dev/stderr", "/dev/fd/7", "/proc/self/fd/7", dir / "to-stdout"};
        char letter = 'A';
        // A different letter per path makes the log show which saves arrived and in what order:
        // "ABCDE" after the earlier line. Truncating or replacing the file would lose "earlier".
        for (const auto& path : appended) r += SaveError(path, std::string(1, letter++)) + "|";

        int pipeFds[2];
        if (::pipe(pipeFds) != 0 || ::dup2(pipeFds[1], 1) < 0) return std::string("pipe failed");
        ::close(pipeFds[1]);
        // Nobody reads yet; the text has to fit into the pipe's buffer or this would block.
        // Afterwards descriptor 1, the last write end, is closed, and that is what lets the read
        // loop see the end.
        r += SaveError("/dev/stdout") + "|";
        ::close(1);
        std::string piped;
        char buf[4096];
        for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) piped.append(buf, static_cast<std::size_t>(n));
        r += piped == kNew ? "piped|" : "pipe got " + std::to_string(piped.size()) + " bytes|";

        // The log could be opened for writing by name, so being denied here shows that the
        // descriptor's own access mode counts.
        const int readOnly = ::open((dir / "log.txt").c_str(), O_RDONLY);
        // Duplicating and closing yields a number known to be unused at this point.
        const int closed = ::dup(0);
        ::close(closed);
        return r + SaveError("/proc/self/fd/" + std::to_string(readOnly)) + "|" +
               SaveError("/dev/fd/" + std::to_string(closed));
    });
    EXPECT_EQ(result, "saved|saved|saved|saved|saved|saved|piped|File access denied|File not found");
    EXPECT_EQ(ReadBytes(dir / "log.txt"), "earlier\nABCDE");
    EXPECT_EQ(EntryCount(dir.path()), 2u);
}

TEST(SafeSaveKeeps, PathsJustBelowTheLengthLimitWork) {
    ScratchDir dir;
    // PATH_MAX (4096) includes the terminating zero, so 4095 bytes is the longest usable path.
    // With a one-character name, a longer temporary name in the same folder would already make the
    // path too long.
    const std::pair<std::size_t, std::size_t> cases[] = {{1, 1}, {1, NAME_MAX}, {8, NAME_MAX}};  // below, name length
    for (const auto& [below, nameLength] : cases) {
        const std::size_t total = PATH_MAX - below;
        std::string folder = dir / ("d" + std::to_string(below) + "-" + std::to_string(nameLength));
        // What is left for the folder after the file name and the slash before it: 4095 - 1 - 255
        // = 3839 in the second case.
        const std::size_t folderLength = total - 1 - nameLength;
        while (folderLength - folder.size() > 250) folder += "/" + std::string(200, 'x');
        // The loop stops with 50 to 250 characters still missing, so after the slash this last
        // part is 49 to 249 long: never empty and within NAME_MAX.
        folder += "/" + std::string(folderLength - folder.size() - 1, 'y');
        fs::create_directories(folder);
        const std::string path = folder + "/" + std::string(nameLength, 'n');
        ASSERT_EQ(path.size(), total);

        EXPECT_EQ(SaveError(path, kOld), "saved") << below << " " << nameLength;  // a new file
        EXPECT_EQ(SaveError(path), "saved") << below << " " << nameLength;        // replacing it
        EXPECT_EQ(ReadBytes(path), kNew);
        EXPECT_EQ(EntryCount(folder), 1u);
    }
}

// A signal that would end the program in the middle of a save removes the
// temporary first, be it unnamed (the usual case) or named (a file system
// without O_TMPFILE).
TEST(SafeSaveSignals, FatalSignalMidwayLeavesNoTemporary) {
    for (const bool unnamed : {true, false}) {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
            ScratchDir dir;
            WriteBytes(dir / "old.txt", kOld);
            // A child ended by a signal cannot return a string, so what it saw in the middle of
            // the save comes back through this pipe.
            int report[2];
            ASSERT_EQ(::pipe(report), 0);
            const std::string result = InChild([&] {
                if (!unnamed && !RefuseUnnamedFiles()) return std::string("seccomp failed");
                // An ignored signal is inherited, for instance SIGHUP under nohup, and would then
                // not end the child.
                std::signal(sig, SIG_DFL);
                // Shows that a save succeeds in this mode at all, with the filter in place if
                // there is one, and leaves a finished file that the interrupted save must not
                // disturb.
                if (SaveError(dir / "new.txt", "works") != "saved") return std::string("plain save failed");
                SaveFileWith(dir / "old.txt", [&](int fd) {
                    WriteAllToDescriptor(fd, "partial");
                    const std::string during = std::to_string(EntryCount(dir.path()));
                    (void)!::write(report[1], during.data(), during.size());
                    ::raise(sig);
                });
                // Reached if the signal did not end the process, which fails the comparison with
                // "signal N".
                return std::string("survived");
            });
            ::close(report[1]);
            // One byte is held back so the text stays zero-terminated. The parent's write end is
            // closed before reading; otherwise a child that reported nothing would leave the read
            // waiting forever.
            char during[16] = {};
            (void)!::read(report[0], during, sizeof during - 1);
            ::close(report[0]);

            const std::string what = std::string(unnamed ? "unnamed " : "named ") + strsignal(sig);
            // The child must still die of the very signal it was sent, so that whoever started the
            // program sees the true cause.
            EXPECT_EQ(result, "signal " + std::to_string(sig)) << what;
            EXPECT_STREQ(during, unnamed ? "2" : "3") << what;  // old.txt, new.txt and the temporary
            EXPECT_EQ(ReadBytes(dir / "old.txt"), kOld) << what;
            EXPECT_EQ(ReadBytes(dir / "new.txt"), "works") << what;
            EXPECT_EQ(EntryCount(dir.path()), 2u) << what;
        }
    }
}

// Signals the program ignores stay ignored, and every disposition is back as
// it was once the save is over.
TEST(SafeSaveSignals, DispositionsAreLeftAsTheyWere) {
    ScratchDir dir;
    const std::string result = InChild([&] {
        // The four dispositions are set explicitly, because the test may itself have been started
        // with some of them changed.
        std::signal(SIGHUP, SIG_IGN);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGXFSZ, SIG_DFL);
        std::string r;
        try {
            SaveFileWith(dir / "new.txt", [](int fd) {
                ::raise(SIGHUP);  // as nohup would have it
                WriteAllToDescriptor(fd, kNew);
            });
            r = "saved";
        } catch (const IoError& e) {
            r = e.what();
        }
        // Passing no new action makes sigaction a pure query. "|caught" would mean that a handler
        // was still installed after the save.
        const auto handler = [](int sig) {
            struct sigaction act {};
            ::sigaction(sig, nullptr, &act);
            return act.sa_handler == SIG_IGN ? "|ignored" : act.sa_handler == SIG_DFL ? "|default" : "|caught";
        };
        return r + handler(SIGHUP) + handler(SIGTERM) + handler(SIGINT) + handler(SIGXFSZ);
    });
    EXPECT_EQ(result, "saved|ignored|default|default|default");
    EXPECT_EQ(ReadBytes(dir / "new.txt"), kNew);
}
