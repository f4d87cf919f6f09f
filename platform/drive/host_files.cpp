#include "platform/drive/host_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "platform/drive/host_tree.h"
#include "platform/retry.h"

namespace nw {

namespace {

// Closes the descriptor it holds on every way out.
class HostFd {
public:
    explicit HostFd(int fd) : fd_(fd) {}
    ~HostFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    int get() const { return fd_; }
    // Closes now and answers whether the close went through (some file systems report a
    // full disk only here).
    bool closeNow() {
        int fd = fd_;
        fd_ = -1;
        // An interrupted close has let go of the file all the same, and what was written is
        // written: it is not a failure.
        return ::close(fd) == 0 || errno == EINTR;
    }

private:
    int fd_;
};

// Another process's lock on the file, as DOS would refuse a file in use. While the copy runs
// it holds the flock it takes here itself.
DosError lockAnswer(int fd, bool forWriting) {
    if (retryInterrupted([&] { return ::flock(fd, (forWriting ? LOCK_EX : LOCK_SH) | LOCK_NB); }) != 0 &&
        errno == EWOULDBLOCK)
        return DosError::kSharingViolation;
    struct flock probe {};
    probe.l_type = forWriting ? F_WRLCK : F_RDLCK;
    probe.l_whence = SEEK_SET;
    if (retryInterrupted([&] { return ::fcntl(fd, F_GETLK, &probe); }) == 0 && probe.l_type != F_UNLCK)
        return DosError::kLockViolation;
    return DosError::kNone;
}

DosError writeAll(int fd, const char* data, std::size_t count) {
    while (count > 0) {
        ssize_t put = retryInterrupted([&] { return ::write(fd, data, count); });
        if (put < 0) return dosErrorFromErrno(errno);
        if (put == 0) return DosError::kDiskFull;
        data += put;
        count -= static_cast<std::size_t>(put);
    }
    return DosError::kNone;
}

DosError copyBytes(int from, int to) {
    std::array<char, 65536> buffer;
    for (;;) {
        ssize_t got = retryInterrupted([&] { return ::read(from, buffer.data(), buffer.size()); });
        if (got < 0) return dosErrorFromErrno(errno);
        if (got == 0) return DosError::kNone;
        if (DosError e = writeAll(to, buffer.data(), static_cast<std::size_t>(got)); e != DosError::kNone)
            return e;
    }
}

// Makes way for a new copy: an older one is removed, whatever its mode (the directory's write
// permission is enough), never a file a link in its place leads to, and never one another
// process holds a lock on.
DosError clearOlderCopy(const std::string& destination) {
    struct stat older {};
    if (retryInterrupted([&] { return ::lstat(destination.c_str(), &older); }) != 0)
        return errno == ENOENT ? DosError::kNone : dosErrorFromErrno(errno);
    if (S_ISLNK(older.st_mode)) return DosError::kSymbolicLink;
    if (!S_ISREG(older.st_mode)) return DosError::kAccessDenied;
    // One we may not even read cannot be asked about locks; it goes all the same.
    HostFd held(retryInterrupted(
        [&] { return ::open(destination.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY); }));
    if (held.get() >= 0) {
        if (DosError locked = lockAnswer(held.get(), true); locked != DosError::kNone) return locked;
    }
    if (retryInterrupted([&] { return ::unlink(destination.c_str()); }) != 0 && errno != ENOENT)
        return dosErrorFromErrno(errno);
    return DosError::kNone;
}

// The page's own owner where the process may give it, and its mode exactly; a setuid or setgid
// bit only where the copy has the page's owner or group, so that no one runs a copy with
// rights its page never gave. Set after the bytes, since writing clears those bits.
DosError takePagePermissions(int fd, const struct stat& page) {
    struct stat copy {};
    if (retryInterrupted([&] { return ::fstat(fd, &copy); }) != 0) return dosErrorFromErrno(errno);
    if (copy.st_uid != page.st_uid || copy.st_gid != page.st_gid) {
        if (retryInterrupted([&] { return ::fchown(fd, page.st_uid, page.st_gid); }) == 0) {
            copy.st_uid = page.st_uid;
            copy.st_gid = page.st_gid;
        } else if (copy.st_gid != page.st_gid &&
                   retryInterrupted([&] { return ::fchown(fd, static_cast<uid_t>(-1), page.st_gid); }) == 0) {
            // the owner is not ours to give, a group of ours may be
            copy.st_gid = page.st_gid;
        }
    }
    mode_t mode = page.st_mode & 07777;
    if (copy.st_uid != page.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
    if (copy.st_gid != page.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
    if (retryInterrupted([&] { return ::fchmod(fd, mode); }) != 0) return dosErrorFromErrno(errno);
    return DosError::kNone;
}

// True when the copy is gone (or was never there).
bool removeCopy(const std::string& destination) {
    return retryInterrupted([&] { return ::unlink(destination.c_str()); }) == 0 || errno == ENOENT;
}

}  // namespace

DosError copyHostFile(const std::string& source, const std::string& destination, bool* leftBehind) {
    // Not blocking, so a pipe is never waited on; what is not a regular file is not copied.
    HostFd in(retryInterrupted([&] { return ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
    if (in.get() < 0) return dosErrorFromErrno(errno);
    struct stat from {};
    if (retryInterrupted([&] { return ::fstat(in.get(), &from); }) != 0) return dosErrorFromErrno(errno);
    if (!S_ISREG(from.st_mode)) return DosError::kAccessDenied;
    if (DosError held = lockAnswer(in.get(), false); held != DosError::kNone) return held;

    if (DosError e = clearOlderCopy(destination); e != DosError::kNone) return e;
    // A new file every time, open to its owner only until it gets the page's own permissions:
    // nothing is ever written into a file that was there before.
    HostFd out(retryInterrupted(
        [&] { return ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600); }));
    if (out.get() < 0) return errno == EEXIST ? DosError::kAccessDenied : dosErrorFromErrno(errno);
    // A copy that failed is removed; one that cannot be is said to be left behind.
    auto discard = [&](DosError failure) {
        if (!removeCopy(destination) && leftBehind) *leftBehind = true;
        return failure;
    };
    DosError result = copyBytes(in.get(), out.get());
    if (result == DosError::kNone) result = takePagePermissions(out.get(), from);
    if (result == DosError::kNone) {
        const timespec times[2] = {{0, UTIME_OMIT}, from.st_mtim};
        if (retryInterrupted([&] { return ::futimens(out.get(), times); }) != 0) result = dosErrorFromErrno(errno);
    }
    if (!out.closeNow() && result == DosError::kNone) result = dosErrorFromErrno(errno);
    return result == DosError::kNone ? result : discard(result);
}

FileSystemFlush::FileSystemFlush(const std::string& hostDirectory) {
    fd_ = retryInterrupted([&] { return ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd_ < 0) openError_ = errno;
}

FileSystemFlush::~FileSystemFlush() {
    if (fd_ >= 0) ::close(fd_);
}

DosError FileSystemFlush::flush() {
    // A directory we may write but not read cannot be opened: every file system is put on
    // disk instead, which tells of no failure but leaves nothing waiting.
    if (fd_ < 0 && (openError_ == EACCES || openError_ == EPERM)) {
        ::sync();
        return DosError::kNone;
    }
    if (fd_ < 0) return dosErrorFromErrno(openError_);
    // One call for the whole file system: much cheaper than a flush of each file and of its
    // directory, which waits on the disk once per file.
    if (retryInterrupted([&] { return ::syncfs(fd_); }) != 0) return dosErrorFromErrno(errno);
    return DosError::kNone;
}

bool sameHostFile(const std::string& first, const std::string& second) {
    struct stat a {}, b {};
    if (retryInterrupted([&] { return ::stat(first.c_str(), &a); }) != 0 ||
        retryInterrupted([&] { return ::stat(second.c_str(), &b); }) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::int64_t hostFreeBytes(const std::string& hostDirectory) {
    struct statvfs fs {};
    if (retryInterrupted([&] { return ::statvfs(hostDirectory.c_str(), &fs); }) != 0) return 0;
    return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

std::int64_t hostModified(const std::string& hostPath) {
    struct stat st {};
    if (retryInterrupted([&] { return ::stat(hostPath.c_str(), &st); }) != 0) return 0;
    return static_cast<std::int64_t>(st.st_mtime);
}

DosError hostRealPath(const std::string& hostPath, std::string& realPath) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(hostPath.c_str(), nullptr), &std::free);
    if (!real) return dosErrorFromErrno(errno);
    realPath = real.get();
    return DosError::kNone;
}

bool isHostRegularFile(const std::string& hostPath) {
    struct stat st {};
    return retryInterrupted([&] { return ::lstat(hostPath.c_str(), &st); }) == 0 && S_ISREG(st.st_mode);
}

bool hostFileEndsWith(const std::string& hostPath, std::string_view end) {
    if (end.empty()) return false;
    HostFd in(retryInterrupted([&] { return ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
    if (in.get() < 0) return false;
    struct stat st {};
    if (retryInterrupted([&] { return ::fstat(in.get(), &st); }) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto size = static_cast<std::size_t>(end.size());
    if (st.st_size < static_cast<off_t>(size)) return false;
    std::string last(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = retryInterrupted([&] {
            return ::pread(in.get(), last.data() + got, size - got, st.st_size - static_cast<off_t>(size - got));
        });
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return last == end;
}

}  // namespace nw
