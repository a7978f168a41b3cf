// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SafeSave.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace keyquill {

namespace {

[[noreturn]] void Fail(int err) { throw IoError::FromErrno(err); }

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now and reports the close's own error; EINTR still closed it.
    void Close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) Fail(errno);
    }

private:
    int fd_;
};

// ---- Signals -------------------------------------------------------------
//
// A named temporary must not outlive a signal that kills the program. The
// handler may only use async-signal-safe calls, so each such name sits in a
// fixed slot: its folder's descriptor is published after the name is written
// and withdrawn before the slot is reused.

struct PendingName {
    std::atomic<int> dir{-1};
    char name[32] = {};
};

constexpr std::array kFatalSignals = {SIGINT, SIGTERM, SIGHUP};

std::array<PendingName, 8> g_pending;
std::mutex g_signalMutex;  // guards everything below
std::array<bool, g_pending.size()> g_pendingUsed{};
int g_activeSaves = 0;
std::array<bool, kFatalSignals.size()> g_caught{};
std::array<struct sigaction, kFatalSignals.size()> g_previous{};
struct sigaction g_previousXfsz {};

void RemovePendingAndDie(int sig) {
    const int savedErrno = errno;
    for (auto& pending : g_pending) {
        const int dir = pending.dir.load(std::memory_order_acquire);
        if (dir >= 0) ::unlinkat(dir, pending.name, 0);
    }
    // SA_RESETHAND has put the default action back: die of the signal as if
    // nothing had caught it.
    ::raise(sig);
    errno = savedErrno;
}

// For the duration of the saves in progress: the fatal signals remove named
// temporaries first, and a file-size limit makes a write fail with EFBIG
// instead of killing the program. Signals the program ignores or handles
// itself are left to it: they do not end it in the middle of a save.
class SignalScope {
public:
    SignalScope() {
        std::lock_guard lock(g_signalMutex);
        if (g_activeSaves++ > 0) return;
        for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
            g_caught[i] = false;
            if (::sigaction(kFatalSignals[i], nullptr, &g_previous[i]) != 0) continue;
            if ((g_previous[i].sa_flags & SA_SIGINFO) != 0 || g_previous[i].sa_handler != SIG_DFL) continue;
            struct sigaction act {};
            act.sa_handler = RemovePendingAndDie;
            sigemptyset(&act.sa_mask);
            act.sa_flags = SA_RESETHAND;
            g_caught[i] = ::sigaction(kFatalSignals[i], &act, nullptr) == 0;
        }
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        g_previousXfsz = {};
        g_previousXfsz.sa_handler = SIG_DFL;
        ::sigaction(SIGXFSZ, &ignore, &g_previousXfsz);
    }
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;
    ~SignalScope() {
        std::lock_guard lock(g_signalMutex);
        if (--g_activeSaves > 0) return;
        for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
            if (g_caught[i]) ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
        ::sigaction(SIGXFSZ, &g_previousXfsz, nullptr);
    }
};

// Holds the fatal signals back in this thread, so that a name is never
// created without being registered, and a signal that comes between naming
// and renaming waits until the new file is in place.
class BlockFatalSignals {
public:
    BlockFatalSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (const int sig : kFatalSignals) sigaddset(&set, sig);
        ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    BlockFatalSignals(const BlockFatalSignals&) = delete;
    BlockFatalSignals& operator=(const BlockFatalSignals&) = delete;
    ~BlockFatalSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

// Registers dir/name for removal by a fatal signal while it lives. With more
// saves at once than slots, the extra names go unregistered.
class PendingRemoval {
public:
    PendingRemoval(int dir, const std::string& name) {
        std::lock_guard lock(g_signalMutex);
        for (std::size_t i = 0; i < g_pending.size(); ++i) {
            if (g_pendingUsed[i]) continue;
            g_pendingUsed[i] = true;
            slot_ = static_cast<int>(i);
            std::snprintf(g_pending[i].name, sizeof g_pending[i].name, "%s", name.c_str());
            g_pending[i].dir.store(dir, std::memory_order_release);
            return;
        }
    }
    PendingRemoval(const PendingRemoval&) = delete;
    PendingRemoval& operator=(const PendingRemoval&) = delete;
    ~PendingRemoval() {
        if (slot_ < 0) return;
        const auto i = static_cast<std::size_t>(slot_);
        g_pending[i].dir.store(-1, std::memory_order_release);
        std::lock_guard lock(g_signalMutex);
        g_pendingUsed[i] = false;
    }

private:
    int slot_ = -1;
};

// ---- Paths ---------------------------------------------------------------

std::string DirName(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The descriptor of this process that a path such as /proc/self/fd/3 or
// /dev/fd/3 names, or -1. Opening such a path would open the file behind the
// descriptor anew (and a pipe or socket not at all), losing its offset and
// its append mode.
int DescriptorNamed(const std::string& path) {
    const std::string base = BaseName(path);
    int fd = -1;
    const auto [end, ec] = std::from_chars(base.data(), base.data() + base.size(), fd);
    if (base.empty() || ec != std::errc() || end != base.data() + base.size() || fd < 0) return -1;
    char real[PATH_MAX];
    if (::realpath(DirName(path).c_str(), real) == nullptr) return -1;
    const std::string self = "/proc/" + std::to_string(::getpid());
    if (real == self + "/fd" || real == self + "/task/" + std::to_string(::gettid()) + "/fd") return fd;
    return -1;
}

struct Target {
    std::string path;               // the file itself, no longer a link
    std::optional<struct stat> st;  // empty when it does not exist yet
    int descriptor = -1;            // set when the path names an open descriptor
};

// Follows symbolic links to the file they name, which may not exist yet, or
// to a descriptor. lstat's own errors (no such folder, a file used as a
// folder, too long) come out as IoError.
Target Resolve(std::string path) {
    for (int hops = 0;; ++hops) {
        if (const int fd = DescriptorNamed(path); fd >= 0) return {path, std::nullopt, fd};
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) Fail(errno);
            // A missing file is fine as long as its folder exists; opening the
            // folder tells which it is.
            return {path, std::nullopt, -1};
        }
        if (!S_ISLNK(st.st_mode)) return {path, st, -1};
        if (hops >= 40) Fail(ELOOP);
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) Fail(errno);
        link.resize(static_cast<std::size_t>(n));
        path = link.starts_with('/') ? link : DirName(path) + "/" + link;
    }
}

// ---- Writing in place ----------------------------------------------------

void PWriteAll(int fd, const char* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
}

void WriteCharacterDevice(const std::string& path, const std::function<void(int)>& write) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) Fail(errno);
    write(fd.get());
    fd.Close();
}

void WriteThroughDescriptor(int descriptor, const std::function<void(int)>& write) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0) throw IoError(kFileNotFound, errno);
    if ((flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY) throw IoError(kAccessDenied, EBADF);
    // A copy shares the offset and the append mode, and write() may close it.
    Fd fd(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    if (fd.get() < 0) Fail(errno);
    write(fd.get());
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::fsync(fd.get()) != 0 && errno != EINVAL)
        Fail(errno);
    fd.Close();
}

// Overwrites the regular file at path, keeping its inode. The new bytes are
// gathered in memory first: only then is their length known, and it is
// reserved on disk before the first old byte changes.
void WriteInPlace(const std::string& path, const std::function<void(int)>& write) {
    Fd staged(::memfd_create("keyquill-save", MFD_CLOEXEC));
    if (staged.get() < 0) Fail(errno);
    write(staged.get());
    struct stat st {};
    if (::fstat(staged.get(), &st) != 0) Fail(errno);
    const off_t size = st.st_size;

    // O_NONBLOCK: should a FIFO have taken the file's place, do not wait for it.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) Fail(errno);
    if (::fstat(fd.get(), &st) != 0) Fail(errno);
    if (!S_ISREG(st.st_mode)) throw IoError(kAccessDenied);

    // fallocate rather than posix_fallocate: glibc's emulation of the latter
    // writes into the file, and KEEP_SIZE leaves the length alone should
    // anything fail. A file system without it is written unreserved.
    if (size > 0) {
        int r;
        while ((r = ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, size)) != 0 && errno == EINTR) {
        }
        if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS) Fail(errno);
    }

    std::array<char, 64 * 1024> buffer;
    for (off_t at = 0; at < size;) {
        const ssize_t n = ::pread(staged.get(), buffer.data(), buffer.size(), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        if (n == 0) break;
        PWriteAll(fd.get(), buffer.data(), static_cast<std::size_t>(n), at);
        at += n;
    }
    if (::ftruncate(fd.get(), size) != 0) Fail(errno);
    if (::fsync(fd.get()) != 0) Fail(errno);
    fd.Close();
}

// ---- Replacing -----------------------------------------------------------

using Xattrs = std::map<std::string, std::string>;

// All extended attributes (ACLs included) through list/get, which behave like
// listxattr/getxattr; empty where the file system has none, nullopt when one
// cannot be read.
template <class List, class Get>
std::optional<Xattrs> ReadXattrs(List list, Get get) {
    std::string names;
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0) return errno == ENOTSUP ? std::optional(Xattrs{}) : std::nullopt;
        names.resize(static_cast<std::size_t>(size));
        const ssize_t n = list(names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<std::size_t>(n));
            break;
        }
        if (errno != ERANGE) return std::nullopt;
    }
    Xattrs result;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        std::string value;
        for (;;) {
            const ssize_t size = get(name.c_str(), nullptr, 0);
            if (size < 0) return std::nullopt;
            value.resize(static_cast<std::size_t>(size));
            const ssize_t n = get(name.c_str(), value.data(), value.size());
            if (n >= 0) {
                value.resize(static_cast<std::size_t>(n));
                break;
            }
            if (errno != ERANGE) return std::nullopt;
        }
        result.emplace(name, std::move(value));
    }
    return result;
}

// Gives the temporary everything of the old file but its bytes: owner,
// group, ACL, extended attributes, mode. False when something cannot be
// given; the file must then be written in place.
bool CarryOver(const struct stat& old, const std::string& oldPath, int fd) {
    // An unprivileged user cannot give a file away, nor to a group not theirs.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) return false;

    const auto had = ReadXattrs(
        [&](char* list, std::size_t size) { return ::llistxattr(oldPath.c_str(), list, size); },
        [&](const char* name, void* value, std::size_t size) {
            return ::lgetxattr(oldPath.c_str(), name, value, size);
        });
    // The new file may have inherited some of its own (a default ACL, a label).
    const auto has = ReadXattrs([&](char* list, std::size_t size) { return ::flistxattr(fd, list, size); },
                                [&](const char* name, void* value, std::size_t size) {
                                    return ::fgetxattr(fd, name, value, size);
                                });
    if (!had || !has) return false;
    for (const auto& [name, value] : *has)
        if (!had->contains(name) && ::fremovexattr(fd, name.c_str()) != 0) return false;
    for (const auto& [name, value] : *had) {
        const auto same = has->find(name);
        if (same != has->end() && same->second == value) continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }

    // Last, as the ACL has set the group bits to its mask, which the old mode
    // holds too. The kernel drops set-group-ID silently where it may not stay.
    const mode_t mode = old.st_mode & 07777;
    struct stat now {};
    if (::fchmod(fd, mode) != 0 || ::fstat(fd, &now) != 0) Fail(errno);
    return (now.st_mode & 07777) == mode;
}

std::string ShortTempName() {
    static std::atomic<std::uint64_t> counter{0};
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::uint64_t x = (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(ts.tv_nsec) ^
                      static_cast<std::uint64_t>(ts.tv_sec) ^ (++counter * 0x9E3779B97F4A7C15ull);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    // Short whatever the target's name: a path just below PATH_MAX still works.
    std::string name = ".keyquill-";
    for (int i = 0; i < 6; ++i, x /= 36) name += "abcdefghijklmnopqrstuvwxyz0123456789"[x % 36];
    return name;
}

// The new contents on their way in: an unnamed file that gets a name just
// before the rename, or where the file system cannot do that, a named one
// that an exception or a fatal signal removes.
class Temporary {
public:
    explicit Temporary(int dir) : dir_(dir) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (!name_.empty()) ::unlinkat(dir_, name_.c_str(), 0);
    }

    // Returns 0 or the errno that kept the file from being made.
    int Create(mode_t mode) {
        // An unnamed file can be named through /proc only; without it, only
        // a privileged process could.
        if (::access("/proc/self/fd", X_OK) == 0) {
            fd_.reset(::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            if (fd_.get() >= 0) return 0;
            if (errno != EOPNOTSUPP && errno != EISDIR) return errno;
        }
        for (int tries = 0; tries < 100; ++tries) {
            BlockFatalSignals block;
            const std::string name = ShortTempName();
            fd_.reset(::openat(dir_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode));
            if (fd_.get() >= 0) {
                name_ = name;
                pending_.emplace(dir_, name_);
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }

    int fd() const { return fd_.get(); }

    void Commit(const std::string& targetName) {
        if (::fsync(fd_.get()) != 0) Fail(errno);
        BlockFatalSignals block;
        if (name_.empty()) Name();
        fd_.Close();
        if (::renameat(dir_, name_.c_str(), dir_, targetName.c_str()) != 0) Fail(errno);
        name_.clear();
        pending_.reset();
    }

private:
    void Name() {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        for (int tries = 0; tries < 100; ++tries) {
            const std::string name = ShortTempName();
            if (::linkat(AT_FDCWD, self.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                name_ = name;
                pending_.emplace(dir_, name_);
                return;
            }
            if (errno != EEXIST) Fail(errno);
        }
        Fail(EEXIST);
    }

    int dir_;
    Fd fd_;
    std::string name_;
    std::optional<PendingRemoval> pending_;
};

void SyncFolder(int dir) {
    // The rename is done; a folder that cannot be synced loses nothing we own.
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void WriteAllToDescriptor(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void SaveFileReplacing(const std::string& path, std::string_view bytes) {
    SaveFileWith(path, [bytes](int fd) { WriteAllToDescriptor(fd, bytes); });
}

void SaveFileWith(const std::string& path, const std::function<void(int fd)>& write) {
    if (path.empty()) Fail(ENOENT);
    SignalScope signals;
    const Target target = Resolve(path);
    if (target.descriptor >= 0) return WriteThroughDescriptor(target.descriptor, write);

    const auto& old = target.st;
    if (old) {
        if (S_ISCHR(old->st_mode)) return WriteCharacterDevice(target.path, write);
        if (!S_ISREG(old->st_mode)) throw IoError(kAccessDenied);
        // Renaming only needs the folder to be writable; a file the user may
        // not write must stay as it is all the same.
        if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) Fail(errno);
        // A new file would take this name only, away from the other links.
        if (old->st_nlink > 1) return WriteInPlace(target.path, write);
    }

    // Everything from here is relative to the folder, so that the path's
    // length matters no more than it does for the target itself.
    Fd dir(::open(DirName(target.path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) Fail(errno);
    std::optional<Temporary> temp(std::in_place, dir.get());
    // A new file gets the umask or the folder's default ACL from the kernel.
    if (const int err = temp->Create(old ? 0600 : 0666); err != 0) {
        // A file the user may write in a folder they may not.
        if (old && (err == EACCES || err == EPERM)) return WriteInPlace(target.path, write);
        Fail(err);
    }
    if (old && !CarryOver(*old, target.path, temp->fd())) {
        temp.reset();
        return WriteInPlace(target.path, write);
    }

    write(temp->fd());
    temp->Commit(BaseName(target.path));
    SyncFolder(dir.get());
}

}  // namespace keyquill
