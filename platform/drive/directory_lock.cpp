#include "platform/drive/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/retry.h"

namespace nw {

namespace {

// The descriptors left to the rest of the run (its files, the pages, the listing, another
// program's pipes) however many directories it holds.
constexpr std::size_t kSpareDescriptors = 64;

// The soft limit on open descriptors, raised to the hard one when fewer than wanted are allowed.
// A tree of many directories keeps one descriptor for each it holds.
std::size_t descriptorLimit(std::size_t wanted) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
    if (limit.rlim_cur < wanted && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY ? wanted : static_cast<std::size_t>(limit.rlim_cur);
}

int openDirectory(const std::string& hostPath) {
    // Close-on-exec: an outside program started later must not keep the lock after the run.
    return retryInterrupted([&] { return ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY); });
}

}  // namespace

DirectoryLocks::~DirectoryLocks() { releaseAll(); }

DosError DirectoryLocks::hold(const std::string& hostPath) {
    // one more held must leave the spare descriptors to the run (the limit is asked again only
    // when the last answer does not allow it)
    std::size_t wanted = held_.size() + 1 + kSpareDescriptors;
    if (limit_ < wanted) limit_ = descriptorLimit(wanted);
    if (limit_ < wanted) return DosError::kNoHandle;
    int fd = openDirectory(hostPath);
    if (fd < 0) return dosErrorFromErrno(errno);
    struct stat st;
    if (retryInterrupted([&] { return fstat(fd, &st); }) != 0) {
        int error = errno;
        ::close(fd);
        return dosErrorFromErrno(error);
    }
    const std::pair<std::uint64_t, std::uint64_t> identity{static_cast<std::uint64_t>(st.st_dev),
                                                          static_cast<std::uint64_t>(st.st_ino)};
    if (identities_.count(identity) != 0) {
        // A second lock of ours on another descriptor would refuse us: the first one holds it.
        ::close(fd);
        return DosError::kNone;
    }
    if (retryInterrupted([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? DosError::kSharingViolation : dosErrorFromErrno(error);
    }
    held_.push_back(Held{fd, identity.first, identity.second});
    identities_.insert(identity);
    return DosError::kNone;
}

void DirectoryLocks::releaseAll() {
    // closing the descriptor lets go of its lock
    for (const Held& held : held_) ::close(held.fd);
    held_.clear();
    identities_.clear();
}

}  // namespace nw
