/*
 * Makes the drive's host file calls, with two ways for a test to step in. Opening, looking up,
 * making or changing directories and flushing ask the fault hook inside the retried step, and an
 * injected error goes back as -1 or nullptr with errno set, just as a system failure would.
 * Writing and closing skip both the hook and the retry and go through replaceable functions
 * instead. The one thing opens learn from each other is whether O_NOATIME was refused.
 */
#include "platform/drive/host_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/retry.h"

namespace nw {

namespace {

long hostWrite(int fd, const char* data, std::size_t count, std::int64_t offset) {
    return static_cast<long>(pwrite(fd, data, count, static_cast<off_t>(offset)));
}

int hostClose(int fd) { return ::close(fd); }

}  // namespace

HostCalls::HostCalls() : writeCall_(hostWrite), closeCall_(hostClose) {}

// Relaxed order is enough, as the flag guards no other data: a thread that still reads false only
// makes one extra refused open.
int HostCalls::flagsFor(int flags) const {
    return (flags & O_NOATIME) != 0 && accessTimeRefused_.load(std::memory_order_relaxed) ? flags & ~O_NOATIME : flags;
}

int HostCalls::open(const char* openName, const std::string& hostPath, int flags) const {
    flags = flagsFor(flags);
    return retryInterrupted([&] {
        if (int error = injected(HostCall::kOpen, hostPath)) {
            errno = error;
            return -1;
        }
        int fd = ::open(openName, flags);
        // An injected refusal never gets here: it stays the answer, as for any other open. A
        // file that refuses for another reason (append-only, say) refuses the second open too.
        if (fd < 0 && errno == EPERM && (flags & O_NOATIME) != 0) {
            // Only the local attempt drops the flag. If this open is interrupted, the retried step
            // begins again with the hook and O_NOATIME.
            fd = ::open(openName, flags & ~O_NOATIME);
            if (fd >= 0) accessTimeRefused_.store(true, std::memory_order_relaxed);
        }
        return fd;
    });
}

DIR* HostCalls::openDirectory(const std::string& hostPath) const {
    // The return type is spelled out because nullptr and DIR* would otherwise be deduced as two
    // different types.
    return retryInterrupted([&]() -> DIR* {
        if (int error = injected(HostCall::kReadDirectory, hostPath)) {
            errno = error;
            return nullptr;
        }
        return opendir(hostPath.c_str());
    });
}

int HostCalls::statEntry(int directoryFd, const std::string& directory, const std::string& name, struct stat& st,
                         bool followLinks) const {
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    // the whole path is made only when someone asks about it
    auto whole = [&] { return !directory.empty() && directory.back() == '/' ? directory + name : directory + "/" + name; };
    return retryInterrupted([&] {
        // Tested here rather than through injected, whose path argument would be built even with
        // no hook set.
        if (faultHook_) {
            if (int error = faultHook_(followLinks ? HostCall::kStat : HostCall::kStatLink, whole())) {
                errno = error;
                return -1;
            }
        }
        // A name in "/" becomes "/a", not "//a", when the whole path is used.
        if (directoryFd >= 0) return fstatat(directoryFd, name.c_str(), &st, flags);
        return fstatat(AT_FDCWD, whole().c_str(), &st, flags);
    });
}

int HostCalls::makeDirectory(const std::string& hostPath) const {
    return retryInterrupted([&] {
        if (int error = injected(HostCall::kMakeDirectory, hostPath)) {
            errno = error;
            return -1;
        }
        // The process's umask still takes bits away from 0777.
        return mkdir(hostPath.c_str(), 0777);
    });
}

int HostCalls::changeDirectory(const std::string& hostPath) const {
    return retryInterrupted([&] {
        if (int error = injected(HostCall::kChangeDirectory, hostPath)) {
            errno = error;
            return -1;
        }
        return chdir(hostPath.c_str());
    });
}

int HostCalls::flush(int fd) const {
    return retryInterrupted([&] {
        if (int error = injected(HostCall::kFlush, std::string())) {
            errno = error;
            return -1;
        }
        return fdatasync(fd);
    });
}

long HostCalls::write(int fd, const char* data, std::size_t count, std::int64_t offset) const {
    return writeCall_(fd, data, count, offset);
}

// An empty call puts the system's write back, so writeCall_ can always be called; an empty
// std::function would throw.
void HostCalls::setWriteCall(WriteCall call) { writeCall_ = call ? std::move(call) : WriteCall(hostWrite); }

int HostCalls::close(int fd) const { return closeCall_(fd); }

void HostCalls::setCloseCall(CloseCall call) { closeCall_ = call ? std::move(call) : CloseCall(hostClose); }

}  // namespace nw
