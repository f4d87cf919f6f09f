#include "platform/drive/host_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>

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

// Opens the destination for writing; created tells whether this call made it. A new copy is
// made open to its owner only, until it gets the page's own permission bits.
DosError openDestination(const std::string& destination, int& fd, bool& created) {
    created = true;
    fd = retryInterrupted([&] { return ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
    if (fd >= 0) return DosError::kNone;
    if (errno != EEXIST) return dosErrorFromErrno(errno);
    created = false;
    // an older copy is replaced, never a file a link in its place leads to
    fd = retryInterrupted([&] { return ::open(destination.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW); });
    if (fd < 0) return errno == ELOOP ? DosError::kSymbolicLink : dosErrorFromErrno(errno);
    struct stat older {};
    if (retryInterrupted([&] { return ::fstat(fd, &older); }) == 0 &&
        (!S_ISREG(older.st_mode) || (older.st_mode & S_IWUSR) == 0)) {
        ::close(fd);
        fd = -1;
        return DosError::kAccessDenied;
    }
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

    int outFd = -1;
    bool created = false;
    if (DosError e = openDestination(destination, outFd, created); e != DosError::kNone) return e;
    HostFd out(outFd);
    // A copy that failed is removed; one that cannot be is said to be left behind.
    auto discard = [&](DosError failure) {
        if (!removeCopy(destination) && leftBehind) *leftBehind = true;
        return failure;
    };
    if (DosError held = lockAnswer(out.get(), true); held != DosError::kNone)
        return created ? discard(held) : held;

    // The copy gives no one more access than the page does. Its owner keeps the right to write
    // it, so that the next run's backup can replace it.
    const mode_t permissions = (from.st_mode & 0777) | S_IWUSR;
    if (retryInterrupted([&] { return ::fchmod(out.get(), permissions); }) != 0) {
        // an older copy is left as it was, whole
        DosError refused = dosErrorFromErrno(errno);
        return created ? discard(refused) : refused;
    }
    DosError result = DosError::kNone;
    if (retryInterrupted([&] { return ::ftruncate(out.get(), 0); }) != 0) result = dosErrorFromErrno(errno);
    if (result == DosError::kNone) result = copyBytes(in.get(), out.get());
    if (result == DosError::kNone) {
        const timespec times[2] = {{0, UTIME_OMIT}, from.st_mtim};
        if (retryInterrupted([&] { return ::futimens(out.get(), times); }) != 0) result = dosErrorFromErrno(errno);
    }
    if (!out.closeNow() && result == DosError::kNone) result = dosErrorFromErrno(errno);
    return result == DosError::kNone ? result : discard(result);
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

}  // namespace nw
