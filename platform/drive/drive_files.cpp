#include "platform/drive/drive_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/drive/dos_names.h"
#include "platform/drive/open_ahead.h"
#include "platform/retry.h"

namespace nw {

namespace {

// True when a process other than this one holds a lock on the open file, either kind. Used
// for reading, where no lock is kept.
bool lockedByAnother(int fd) {
    if (retryInterrupted([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) return errno == EWOULDBLOCK;
    retryInterrupted([&] { return flock(fd, LOCK_UN); });
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    if (retryInterrupted([&] { return fcntl(fd, F_OFD_GETLK, &query); }) != 0) return false;
    return query.l_type != F_UNLCK;
}

// Why an entry cannot be opened for access whatever the open said: what is not a regular file
// is no file to open, and a clear owner write bit is the read-only attribute. kNone otherwise.
DosError refusalOf(const struct stat& st, Access access) {
    if (!S_ISREG(st.st_mode)) return DosError::kNotRegularFile;
    if (access != Access::kRead && (st.st_mode & S_IWUSR) == 0) return DosError::kAccessDenied;
    return DosError::kNone;
}

}  // namespace

DriveFiles::~DriveFiles() {
    // (the pages prepared ahead are the gate's: it lets go of them at the drive's end)
    for (std::size_t fd = 0; fd < open_.size(); ++fd)
        if (open_[fd]) ::close(static_cast<int>(fd));
}

DriveFiles::Writer* DriveFiles::writerOf(const FileKey& key) {
    for (auto& [writtenKey, writer] : writers_)
        if (writtenKey == key) return &writer;
    return nullptr;
}

DriveFiles::OpenFile* DriveFiles::find(int fd) {
    auto at = static_cast<std::size_t>(fd);
    return fd >= 0 && at < open_.size() && open_[at] ? &*open_[at] : nullptr;
}

const std::string& DriveFiles::pathOf(const ResolvedDirectory& directory, const std::string& name) {
    if (name.empty()) return directory.hostPath;
    assignChildPath(pathText_, directory.hostPath, name);
    return pathText_;
}

DosError DriveFiles::createIn(const std::string& directory, std::string_view last, std::string_view hostLastPart) {
    if (last.empty()) return DosError::kAccessDenied;
    std::string name = hostLastPart.empty() ? lowerCased(last) : std::string(hostLastPart);
    if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return DosError::kAccessDenied;
    DirStamp before = stampOf(directory);
    std::string hostPath = childPath(directory, name);
    int fd = retryInterrupted([&] {
        return ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    });
    if (fd < 0) {
        int error = errno;
        if (error == ENOSPC || error == EDQUOT) return DosError::kNoDirectoryEntry;
        if (error == ENOENT) return DosError::kPathNotFound;
        // made by someone else meanwhile: the open that follows judges it
        if (error != EEXIST) return dosErrorFromErrno(error);
    } else {
        ::close(fd);
    }
    tree_.noteMade(directory, name, upperCased(last), before);
    return DosError::kNone;
}

bool DriveFiles::releaseLock(int fd, OpenFile& file) {
    if (file.access == Access::kRead) return false;
    // counted with every handle of ours that writes the file (looked for all the same when the
    // file is not counted)
    bool othersWrite = true;
    for (std::size_t at = 0; at < writers_.size(); ++at) {
        if (!(writers_[at].first == file.key)) continue;
        othersWrite = --writers_[at].second.handles > 0;
        if (!othersWrite) {
            writers_[at] = writers_.back();
            writers_.pop_back();
        }
        break;
    }
    if (!file.locked) return false;
    file.locked = false;
    // The last handle of ours that writes the file: the lock goes just before its close.
    if (!othersWrite) return true;
    // Another handle of ours still writes the file: the lock moves to it.
    for (std::size_t at = 0; at < open_.size(); ++at) {
        int otherFd = static_cast<int>(at);
        if (!open_[at] || otherFd == fd) continue;
        OpenFile& other = *open_[at];
        if (other.access == Access::kRead || other.locked || other.key < file.key || file.key < other.key) continue;
        dropWriteLock(fd);
        other.locked = takeWriteLock(otherFd);
        return false;
    }
    return true;
}

DosError DriveFiles::open(const DosFileName& name, Access access, IfMissing missing, int& handle, Creation* creation,
                          AccessTime time) {
    if (creation) *creation = Creation::kNone;
    std::string_view last;
    const ResolvedDirectory* directory = nullptr;
    if (DosError error = tree_.resolveFileDirectory(name.full, last, directory); error != DosError::kNone)
        return error;
    if (last.empty()) return openEntry(*directory, std::string(), nullptr, access, time, handle);  // the directory itself
    const std::string* host = nullptr;
    const NamePair* pair = nullptr;
    DosError found = tree_.lookup(directory->hostPath, last, host, &pair);
    // (a name still in the table whose file is gone is missing too)
    if (found == DosError::kNone) found = openEntry(*directory, *host, pair, access, time, handle);
    if (found != DosError::kFileNotFound || missing == IfMissing::kFail) return found;
    // Made empty, let go of, and opened again: it stays on disk whatever follows.
    DosError made = createIn(directory->hostPath, last, name.typedLastPart);
    if (creation) *creation = made == DosError::kNone ? Creation::kMade : Creation::kRefused;
    if (made != DosError::kNone) return made;
    if (DosError error = tree_.resolveFileDirectory(name.full, last, directory); error != DosError::kNone)
        return error;
    found = tree_.lookup(directory->hostPath, last, host, &pair);
    if (found == DosError::kNone) found = openEntry(*directory, *host, pair, access, time, handle);
    return found;
}

int DriveFiles::openFlags(Access access, AccessTime time) {
    int flags = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
    // Not blocking, so a pipe is never waited on (on a regular file the flag changes nothing).
    // A file to write is never reached through a link: it could lead out of the directory, or
    // to a file that has another name here.
    flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (access != Access::kRead) flags |= O_NOFOLLOW;
    // A page's end read would otherwise mark it as read on every run (its access time is older
    // than the copy that made it, which even a relatime mount updates): a journalled change of
    // the page's inode just before the append changes it again. The fix file, the listing and
    // the log keep the ordinary marks: they are read, or read back, for what they hold.
    if (time == AccessTime::kKept) flags |= O_NOATIME;
    return flags;
}

DosError DriveFiles::openEntry(const ResolvedDirectory& directory, const std::string& entry, const NamePair* pair,
                               Access access, AccessTime time, int& handle) {
    // A file right in the working directory is opened by its name alone (the system need not
    // walk the whole path); the whole host path is made only where it is needed.
    const bool byName = directory.working && !entry.empty();
    const int flags = openFlags(access, time);
    // A page (an entry of a directory opened to be changed) may have been prepared ahead: the
    // gate says so, and lets go of what was for any other open.
    const bool page = gate_.opensPage(access, !entry.empty());
    if (int fd = -1; page && takePrepared(directory, entry, fd)) {
        if (DosError taken = opened(fd, true, access, handle); taken != DosError::kNone) return taken;
        open_[static_cast<std::size_t>(fd)]->closeLater = gate_.taken().closeNeverFails;
        gate_.pageOpened(directory, pair, flags);
        return DosError::kNone;
    }
    const std::string& hostPath = byName && !calls_.faulty() ? entry : pathOf(directory, entry);
    const char* openName = byName ? entry.c_str() : hostPath.c_str();
    int fd = calls_.open(openName, hostPath, flags);
    if (fd < 0) {
        int error = errno;
        struct stat st;
        if (error == ELOOP && (flags & O_NOFOLLOW) != 0 &&
            retryInterrupted([&] { return lstat(hostPath.c_str(), &st); }) == 0 && S_ISLNK(st.st_mode))
            return DosError::kSymbolicLink;
        // A pipe without a reader, a socket or a device refuse in their own ways: what is not a
        // regular file, or is read-only, is refused as such whatever the open said.
        if (error != ENOENT && retryInterrupted([&] { return stat(hostPath.c_str(), &st); }) == 0)
            if (DosError refusal = refusalOf(st, access); refusal != DosError::kNone) return refusal;
        return dosErrorFromErrno(error);
    }
    // Directories, pipes and devices are not files to open; a clear owner write bit is the
    // read-only attribute, refused even to root.
    if (retryInterrupted([&] { return fstat(fd, &opened_); }) != 0) {
        int error = errno;
        ::close(fd);
        return dosErrorFromErrno(error);
    }
    if (DosError refusal = refusalOf(opened_, access); refusal != DosError::kNone) {
        ::close(fd);
        return refusal;
    }
    DosError answer = opened(fd, false, access, handle);
    if (answer == DosError::kNone && page) gate_.pageOpened(directory, pair, flags);
    return answer;
}

bool DriveFiles::takePrepared(const ResolvedDirectory& directory, const std::string& entry, int& fd) {
    if (!gate_.takePage(directory, entry)) return false;
    fd = gate_.taken().fd;
    opened_ = gate_.taken().st;
    // A file we write already is opened as ours, without a lock of its own: that is the open
    // made afresh.
    if (writerOf(FileKey{opened_.st_dev, opened_.st_ino}) == nullptr) return true;
    gate_.giveBack();
    return false;
}

DosError DriveFiles::opened(int fd, bool locked, Access access, int& handle) {
    const struct stat& st = opened_;
    OpenFile file{access, FileKey{st.st_dev, st.st_ino}, st.st_nlink};
    // Our own write lock would look like another's: a file we write already is ours to open.
    Writer* writer = writerOf(file.key);
    bool ours = writer != nullptr;
    bool refused = false;
    if (!ours && !locked) refused = access == Access::kRead ? lockedByAnother(fd) : !takeWriteLock(fd);
    if (refused) {
        ::close(fd);
        return DosError::kSharingViolation;
    }
    if (access != Access::kRead) {
        file.locked = !ours;
        if (!ours) writer = &writers_.emplace_back(file.key, Writer{0, st.st_size}).second;
        ++writer->handles;
    }
    auto at = static_cast<std::size_t>(fd);
    if (at >= open_.size()) open_.resize(at + 1);
    open_[at] = file;
    handle = fd;
    return DosError::kNone;
}

DosError DriveFiles::lookAt(const std::string& hostDirectory, const std::string& hostName, EntryLook& look) {
    gate_.pass(DriveOperation::kOtherOpen);
    look = EntryLook{};
    struct stat st;
    if (calls_.statEntry(-1, hostDirectory, hostName, st, false) != 0) return dosErrorFromErrno(errno);
    look.link = S_ISLNK(st.st_mode);
    if (look.link && calls_.statEntry(-1, hostDirectory, hostName, st, true) != 0) return DosError::kNone;  // leads nowhere
    look.regular = S_ISREG(st.st_mode);
    look.writable = (st.st_mode & S_IWUSR) != 0;
    if (!look.regular) return DosError::kNone;
    const std::string path = hostDirectory.empty() || hostDirectory.back() == '/' ? hostDirectory + hostName
                                                                                  : hostDirectory + "/" + hostName;
    // The page's open is refused a file this process may not write (another's, or on a
    // read-only file system) as it is one of a clear write bit: the look says so too.
    if (look.writable && retryInterrupted([&] { return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS); }) != 0)
        look.writable = false;
    // Opened for reading only, and never waiting: a look changes nothing, not even what a
    // watcher of writes would see, nor the file's access time.
    const int fd = calls_.open(path.c_str(), path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOATIME);
    if (fd < 0) return DosError::kNone;
    look.readable = true;
    struct stat opened;
    if (::fstat(fd, &opened) == 0)
        look.identity = FileIdentity{static_cast<std::uint64_t>(opened.st_dev), static_cast<std::uint64_t>(opened.st_ino),
                                     static_cast<std::uint64_t>(opened.st_nlink)};
    look.locked = lockedByAnother(fd);
    ::close(fd);
    return DosError::kNone;
}

DosError DriveFiles::identify(int handle, FileIdentity& identity) {
    gate_.pass(DriveOperation::kTransfer);
    OpenFile* found = find(handle);
    if (!found) return DosError::kGeneralFailure;
    identity = FileIdentity{static_cast<std::uint64_t>(found->key.device), static_cast<std::uint64_t>(found->key.inode),
                            static_cast<std::uint64_t>(found->links)};
    return DosError::kNone;
}

DosError DriveFiles::stamp(int handle, FileStamp& stamp) {
    gate_.pass(DriveOperation::kTransfer);
    struct stat st;
    if (retryInterrupted([&] { return fstat(handle, &st); }) != 0) return dosErrorFromErrno(errno);
    auto ns = [](const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    stamp = FileStamp{static_cast<std::int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
    return DosError::kNone;
}

DosError DriveFiles::close(int handle) {
    OpenFile* found = find(handle);
    if (!found) return DosError::kGeneralFailure;
    const bool locked = releaseLock(handle, *found);
    const bool later = found->closeLater;
    open_[static_cast<std::size_t>(handle)].reset();
    // A page prepared ahead on a file system whose close never fails may be closed by the
    // helper; the number is the helper's from then.
    if (gate_.closing(handle, later)) return DosError::kNone;
    // Our locks go before the close, never after it: a close that fails and keeps the
    // descriptor (as a system may after an interrupt, and a tracer's failed close does) must
    // not leave the file locked, or it could not be opened again to see what it holds.
    if (locked) dropWriteLock(handle);
    // The handle is gone whatever close answers: the system lets go of the number even when it
    // reports an error. The number is not touched again, not even to retry: the open-ahead
    // helper may have it for the next page already. An interrupted close has let go of the
    // file all the same.
    if (calls_.close(handle) != 0 && errno != EINTR) return dosErrorFromErrno(errno);
    return DosError::kNone;
}

DosError DriveFiles::read(int handle, std::int64_t offset, char* data, std::size_t count, std::size_t& got) {
    gate_.pass(DriveOperation::kTransfer);
    got = 0;
    OpenFile* found = find(handle);
    if (!found) return DosError::kGeneralFailure;
    if (found->access == Access::kWrite) return DosError::kAccessDenied;
    if (found->access == Access::kReadWrite) {
        if (gate_.answerEndRead(handle, offset, count, data)) {
            got = count;
            return DosError::kNone;
        }
        // The walk reads the same length at the end of every page: the next pages read it with
        // their prepare.
        if (const Writer* writer = writerOf(found->key);
            writer && writer->size >= 0 && offset + static_cast<std::int64_t>(count) == writer->size)
            gate_.endReadSeen(count);
    }
    while (got < count) {
        ssize_t n = retryInterrupted([&] {
            return pread(handle, data + got, count - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        });
        if (n < 0) return dosErrorFromErrno(errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return DosError::kNone;
}

DosError DriveFiles::write(int handle, std::int64_t offset, const char* data, std::size_t count) {
    gate_.pass(DriveOperation::kTransfer);
    OpenFile* found = find(handle);
    if (!found) return DosError::kGeneralFailure;
    if (found->access == Access::kRead) return DosError::kAccessDenied;
    if (count == 0) return DosError::kNone;
    gate_.written();  // the page's end bytes may change
    Writer& writer = *writerOf(found->key);
    if (writer.size < 0) {
        struct stat st;
        if (retryInterrupted([&] { return fstat(handle, &st); }) != 0) return dosErrorFromErrno(errno);
        writer.size = st.st_size;
    }
    long written = retryInterrupted([&] { return calls_.write(handle, data, count, offset); });
    if (written >= 0 && static_cast<std::size_t>(written) == count) {
        writer.size = std::max(writer.size, offset + static_cast<std::int64_t>(count));
        return DosError::kNone;
    }
    int error = written < 0 ? errno : 0;
    DosError answer = DosError::kDiskFull;
    if (error != 0 && error != ENOSPC && error != EDQUOT && error != EFBIG) answer = dosErrorFromErrno(error);
    // Whatever came of it, the file is put back to the length it had, so a page never keeps
    // part of what was appended.
    if (retryInterrupted([&] { return ftruncate(handle, static_cast<off_t>(writer.size)); }) != 0) {
        writer.size = -1;
        if (answer == DosError::kDiskFull) answer = DosError::kWriteFault;
    }
    return answer;
}

DosError DriveFiles::size(int handle, std::int64_t& bytes) {
    gate_.pass(DriveOperation::kTransfer);
    OpenFile* found = find(handle);
    if (found && found->access != Access::kRead) {
        if (std::int64_t known = writerOf(found->key)->size; known >= 0) {
            bytes = known;
            return DosError::kNone;
        }
    }
    struct stat st;
    if (retryInterrupted([&] { return fstat(handle, &st); }) != 0) return dosErrorFromErrno(errno);
    bytes = st.st_size;
    return DosError::kNone;
}

DosError DriveFiles::truncate(int handle, std::int64_t length) {
    gate_.pass(DriveOperation::kTransfer);
    OpenFile* found = find(handle);
    if (!found) return DosError::kGeneralFailure;
    if (found->access == Access::kRead) return DosError::kAccessDenied;
    gate_.written();
    Writer& writer = *writerOf(found->key);
    if (retryInterrupted([&] { return ftruncate(handle, static_cast<off_t>(length)); }) != 0) {
        writer.size = -1;
        return dosErrorFromErrno(errno);
    }
    writer.size = length;
    return DosError::kNone;
}

DosError DriveFiles::flush(int handle) {
    gate_.pass(DriveOperation::kTransfer);
    if (!find(handle)) return DosError::kGeneralFailure;
    if (calls_.flush(handle) != 0) return dosErrorFromErrno(errno);
    return DosError::kNone;
}

}  // namespace nw
