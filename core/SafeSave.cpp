#include "core/SafeSave.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keyquill {

namespace {

[[noreturn]] void Fail(int err) { throw IoError::FromErrno(err); }

// Closes a descriptor when it goes out of scope, unless released.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the close's own error; EINTR still closed it.
    void Close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) Fail(errno);
    }

private:
    int fd_;
};

// Removes the temporary file unless the rename has taken it over.
class TempGuard {
public:
    explicit TempGuard(std::string path) : path_(std::move(path)) {}
    TempGuard(const TempGuard&) = delete;
    TempGuard& operator=(const TempGuard&) = delete;
    ~TempGuard() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    void Release() { path_.clear(); }

private:
    std::string path_;
};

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

// Follows symbolic links to the path of the file they name, which may not
// exist yet. lstat's own errors (no such folder, a file used as a folder,
// too long) come out as IoError.
std::string ResolveLinks(std::string path, std::optional<struct stat>& target) {
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) Fail(errno);
            // A missing file is fine as long as its folder exists; the
            // temporary file's creation tells which it is.
            target.reset();
            return path;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = st;
            return path;
        }
        if (hops >= 40) Fail(ELOOP);
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) Fail(errno);
        link.resize(static_cast<std::size_t>(n));
        path = link.starts_with('/') ? link : DirName(path) + "/" + link;
    }
}

mode_t CurrentUmask() {
    // /proc tells without changing it; the umask() round trip is the fallback.
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Umask:") {
            std::string value;
            status >> value;
            return static_cast<mode_t>(std::strtoul(value.c_str(), nullptr, 8));
        }
        status.ignore(INT_MAX, '\n');
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

void WriteCharacterDevice(const std::string& path, const std::function<void(int)>& write) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) Fail(errno);
    write(fd.get());
    fd.Close();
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
    std::optional<struct stat> old;
    const std::string target = ResolveLinks(path, old);

    if (old) {
        if (S_ISCHR(old->st_mode)) return WriteCharacterDevice(target, write);
        if (!S_ISREG(old->st_mode)) throw IoError(kAccessDenied);
        // Renaming only needs the folder to be writable; a file the user may
        // not write must stay as it is all the same.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) Fail(errno);
    }

    const std::string dir = DirName(target);
    std::string tempPath = dir + "/." + BaseName(target) + ".XXXXXX";
    if (BaseName(target).size() > NAME_MAX - 8) tempPath = dir + "/.keyquill.XXXXXX";
    Fd fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (fd.get() < 0) Fail(errno);
    TempGuard guard(tempPath);

    const mode_t mode = old ? (old->st_mode & 07777) : (0666 & ~CurrentUmask());
    if (old && ::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
        // Only the owner's group may be kept; an unprivileged user cannot give
        // a file away, so fall back to what we can.
        (void)::fchown(fd.get(), static_cast<uid_t>(-1), old->st_gid);
    }
    if (::fchmod(fd.get(), mode) != 0) Fail(errno);

    write(fd.get());
    if (::fsync(fd.get()) != 0) Fail(errno);
    fd.Close();

    if (::rename(tempPath.c_str(), target.c_str()) != 0) Fail(errno);
    guard.Release();

    // The rename is done; a folder that cannot be synced loses nothing we own.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
}

}  // namespace keyquill
