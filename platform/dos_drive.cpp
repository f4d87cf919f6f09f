#include "platform/dos_drive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <vector>
#include <utility>

#include "platform/dos_names.h"
#include "platform/host_tree.h"
#include "platform/retry.h"

namespace nw {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

long hostWrite(int fd, const char* data, std::size_t count, std::int64_t offset) {
    return static_cast<long>(pwrite(fd, data, count, static_cast<off_t>(offset)));
}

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

// Our own lock while writing: a flock for other runs, an open-file lock for programs that use
// record locks. Either attempt fails when another process holds a lock of that kind, so taking
// them is also the test for one. Closing the file lets go of both.
bool takeWriteLock(int fd) {
    if (retryInterrupted([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (retryInterrupted([&] { return fcntl(fd, F_OFD_SETLK, &lock); }) != 0 && errno != EINVAL) {
        retryInterrupted([&] { return flock(fd, LOCK_UN); });
        return false;
    }
    return true;
}

// A regular file, and writable by its owner when access asks for writing.
bool isWritableFile(const struct stat& st, Access access) {
    return S_ISREG(st.st_mode) && (access == Access::kRead || (st.st_mode & S_IWUSR) != 0);
}

struct FileKey {
    dev_t device;
    ino_t inode;
    bool operator<(const FileKey& other) const {
        return std::pair(device, inode) < std::pair(other.device, other.inode);
    }
};

struct OpenFile {
    Access access;
    FileKey key;
    nlink_t links = 0;
    bool locked = false;  // this handle carries our write lock on the file
};

// A file we have open with write access. No one else writes it while we hold the lock, so its
// length is known without asking the system each time.
struct Writer {
    int handles = 0;
    std::int64_t size = -1;  // -1: not known (a put-back that failed), ask the system
};

// The files we have open, by handle. Handles are small numbers the system hands out lowest
// first, so a table indexed by them is looked up every transfer without hashing or a node.
class OpenFiles {
public:
    OpenFile* find(int fd) {
        auto at = static_cast<std::size_t>(fd);
        return fd >= 0 && at < slots_.size() && slots_[at] ? &*slots_[at] : nullptr;
    }
    void add(int fd, const OpenFile& file) {
        auto at = static_cast<std::size_t>(fd);
        if (at >= slots_.size()) slots_.resize(at + 1);
        slots_[at] = file;
    }
    void remove(int fd) { slots_[static_cast<std::size_t>(fd)].reset(); }
    template <typename Visit>
    void forEach(Visit&& visit) {
        for (std::size_t fd = 0; fd < slots_.size(); ++fd)
            if (slots_[fd] && visit(static_cast<int>(fd), *slots_[fd])) return;
    }

private:
    std::vector<std::optional<OpenFile>> slots_;
};

}  // namespace

struct DosDrive::Impl {
    HostTree tree;
    OpenFiles files;
    std::map<FileKey, Writer> writers;  // files we have open with write access
    WriteCall writeCall = hostWrite;
    // The directory part of the last full name walked (up to its last backslash) and where it
    // led, while no table changed: every page of a run lies in one directory.
    struct ParentWalk {
        bool valid = false;
        std::string prefix;
        unsigned long generation = 0;
        std::string directory;
    } lastParent;
    // Scratch texts of resolving a name and opening it, kept so that a page's open makes none.
    std::string directoryText, lastText, hostText, openPath;

    // The host directory holding the last part of a full name, and that part ("" when the name
    // ends in a backslash or is the root).
    DosError walkToParent(std::string_view fullName, std::string& directory, std::string& last);
    void releaseLock(int fd, OpenFile& file);
};

DosError DosDrive::Impl::walkToParent(std::string_view fullName, std::string& directory, std::string& last) {
    if (fullName.size() < 3 || (fullName[0] != 'C' && fullName[0] != 'c') || fullName[1] != ':' ||
        !isSeparator(fullName[2]))
        return DosError::kPathNotFound;
    std::size_t cut = 2;
    for (std::size_t i = 3; i < fullName.size(); ++i)
        if (isSeparator(fullName[i])) cut = i;
    std::string_view prefix = fullName.substr(0, cut + 1);
    last = fullName.substr(cut + 1);
    if (lastParent.valid && lastParent.generation == tree.generation() && lastParent.prefix == prefix) {
        directory = lastParent.directory;
        return DosError::kNone;
    }
    directory.assign(1, '/');  // (assigning the literal trips a false -Wrestrict in GCC 12)
    for (std::string_view part : splitNameParts(prefix.substr(3))) {
        std::string host;
        DosError error = tree.lookup(directory, part, host);
        if (error == DosError::kFileNotFound) return DosError::kPathNotFound;
        if (error != DosError::kNone) return error;
        directory = childPath(directory, host);
    }
    lastParent = ParentWalk{true, std::string(prefix), tree.generation(), directory};
    return DosError::kNone;
}

void DosDrive::Impl::releaseLock(int fd, OpenFile& file) {
    if (file.access == Access::kRead) return;
    auto writer = writers.find(file.key);
    if (writer != writers.end() && --writer->second.handles == 0) writers.erase(writer);
    if (!file.locked) return;
    file.locked = false;
    // Another handle of ours still writes the file: the lock moves to it (closing this one
    // lets go of it first).
    files.forEach([&](int otherFd, OpenFile& other) {
        if (otherFd == fd || other.access == Access::kRead || other.locked || other.key < file.key ||
            file.key < other.key)
            return false;
        struct flock unlock {};
        unlock.l_type = F_UNLCK;
        unlock.l_whence = SEEK_SET;
        retryInterrupted([&] { return fcntl(fd, F_OFD_SETLK, &unlock); });
        retryInterrupted([&] { return flock(fd, LOCK_UN); });
        other.locked = takeWriteLock(otherFd);
        return true;
    });
}

DosDrive::DosDrive() : impl_(std::make_unique<Impl>()) {}

DosDrive::~DosDrive() {
    impl_->files.forEach([](int fd, OpenFile&) {
        ::close(fd);
        return false;
    });
}

std::string DosDrive::currentDirectory() {
    std::string path;
    return currentDirectory(path) == DosError::kNone ? path : std::string("\\");
}

DosError DosDrive::currentDirectory(std::string& path) {
    const std::string* dosPath = impl_->tree.currentDosPathText();
    if (!dosPath) return DosError::kGeneralFailure;
    path.assign(*dosPath, 2);
    return DosError::kNone;
}

DosError DosDrive::resolveFile(std::string_view fullName, std::string& hostPath) {
    std::string& directory = impl_->directoryText;
    std::string& last = impl_->lastText;
    if (DosError error = impl_->walkToParent(fullName, directory, last); error != DosError::kNone) return error;
    if (last.empty()) {
        hostPath = directory;
        return DosError::kNone;
    }
    std::string& host = impl_->hostText;
    DosError error = impl_->tree.lookup(directory, last, host);
    if (error == DosError::kFileNotFound) host = lowerCased(last);
    if (error == DosError::kNone || error == DosError::kFileNotFound) assignChildPath(hostPath, directory, host);
    return error;
}

DosError DosDrive::open(std::string_view fullName, Access access, int& handle) {
    std::string& hostPath = impl_->openPath;
    if (DosError error = resolveFile(fullName, hostPath); error != DosError::kNone) return error;
    int flags = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
    // Not blocking, so a pipe is never waited on (on a regular file the flag changes nothing).
    // A file to write is never reached through a link: it could lead out of the directory, or
    // to a file that has another name here.
    flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (access != Access::kRead) flags |= O_NOFOLLOW;
    const char* name = impl_->tree.fromWorkingDirectory(hostPath);
    int fd = retryInterrupted([&] {
        if (int injected = impl_->tree.injectedFault("open", hostPath)) {
            errno = injected;
            return -1;
        }
        return ::open(name, flags);
    });
    struct stat st;
    if (fd < 0) {
        int error = errno;
        if (error == ELOOP && (flags & O_NOFOLLOW) != 0 &&
            retryInterrupted([&] { return lstat(hostPath.c_str(), &st); }) == 0 && S_ISLNK(st.st_mode))
            return DosError::kSymbolicLink;
        // A pipe without a reader, a socket or a device refuse in their own ways: what is not a
        // regular file, or is read-only, is denied whatever the open said.
        if (error != ENOENT && retryInterrupted([&] { return stat(hostPath.c_str(), &st); }) == 0 &&
            !isWritableFile(st, access))
            return DosError::kAccessDenied;
        return dosErrorFromErrno(error);
    }
    // Directories, pipes and devices are not files to open; a clear owner write bit is the
    // read-only attribute, refused even to root.
    if (retryInterrupted([&] { return fstat(fd, &st); }) != 0) {
        int error = errno;
        ::close(fd);
        return dosErrorFromErrno(error);
    }
    if (!isWritableFile(st, access)) {
        ::close(fd);
        return DosError::kAccessDenied;
    }
    OpenFile file{access, FileKey{st.st_dev, st.st_ino}, st.st_nlink};
    // Our own write lock would look like another's: a file we write already is ours to open.
    auto writer = impl_->writers.find(file.key);
    bool ours = writer != impl_->writers.end();
    bool refused = false;
    if (!ours) refused = access == Access::kRead ? lockedByAnother(fd) : !takeWriteLock(fd);
    if (refused) {
        ::close(fd);
        return DosError::kSharingViolation;
    }
    if (access != Access::kRead) {
        file.locked = !ours;
        if (!ours) writer = impl_->writers.emplace(file.key, Writer{0, st.st_size}).first;
        ++writer->second.handles;
    }
    impl_->files.add(fd, file);
    handle = fd;
    return DosError::kNone;
}

DosError DosDrive::create(std::string_view fullName, std::string_view hostLastPart) {
    std::string directory, last;
    if (DosError error = impl_->walkToParent(fullName, directory, last); error != DosError::kNone) return error;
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
    impl_->tree.noteMade(directory, name, upperCased(last), before);
    return DosError::kNone;
}

DosError DosDrive::identify(int handle, FileIdentity& identity) {
    OpenFile* found = impl_->files.find(handle);
    if (!found) return DosError::kGeneralFailure;
    identity = FileIdentity{static_cast<std::uint64_t>(found->key.device), static_cast<std::uint64_t>(found->key.inode),
                            static_cast<std::uint64_t>(found->links)};
    return DosError::kNone;
}

DosError DosDrive::close(int handle) {
    OpenFile* found = impl_->files.find(handle);
    if (!found) return DosError::kGeneralFailure;
    impl_->releaseLock(handle, *found);
    impl_->files.remove(handle);
    // the handle is gone whatever close answers
    if (::close(handle) != 0) {
        int error = errno;
        // The descriptor's state after a failed close is unspecified: our locks must not outlive
        // it, or the page could not be opened again to see what it holds.
        struct flock unlock {};
        unlock.l_type = F_UNLCK;
        unlock.l_whence = SEEK_SET;
        fcntl(handle, F_OFD_SETLK, &unlock);
        flock(handle, LOCK_UN);
        if (error != EINTR) return dosErrorFromErrno(error);
    }
    return DosError::kNone;
}

DosError DosDrive::read(int handle, std::int64_t offset, char* data, std::size_t count, std::size_t& got) {
    got = 0;
    OpenFile* found = impl_->files.find(handle);
    if (!found) return DosError::kGeneralFailure;
    if (found->access == Access::kWrite) return DosError::kAccessDenied;
    while (got < count) {
        ssize_t n = pread(handle, data + got, count - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return dosErrorFromErrno(errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return DosError::kNone;
}

DosError DosDrive::write(int handle, std::int64_t offset, const char* data, std::size_t count) {
    OpenFile* found = impl_->files.find(handle);
    if (!found) return DosError::kGeneralFailure;
    if (found->access == Access::kRead) return DosError::kAccessDenied;
    if (count == 0) return DosError::kNone;
    Writer& writer = impl_->writers.at(found->key);
    if (writer.size < 0) {
        struct stat st;
        if (retryInterrupted([&] { return fstat(handle, &st); }) != 0) return dosErrorFromErrno(errno);
        writer.size = st.st_size;
    }
    long written;
    do {
        written = impl_->writeCall(handle, data, count, offset);
    } while (written < 0 && errno == EINTR);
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

DosError DosDrive::size(int handle, std::int64_t& bytes) {
    OpenFile* found = impl_->files.find(handle);
    if (found && found->access != Access::kRead) {
        if (std::int64_t known = impl_->writers.at(found->key).size; known >= 0) {
            bytes = known;
            return DosError::kNone;
        }
    }
    struct stat st;
    if (retryInterrupted([&] { return fstat(handle, &st); }) != 0) return dosErrorFromErrno(errno);
    bytes = st.st_size;
    return DosError::kNone;
}

DosError DosDrive::truncate(int handle, std::int64_t length) {
    OpenFile* found = impl_->files.find(handle);
    if (!found) return DosError::kGeneralFailure;
    if (found->access == Access::kRead) return DosError::kAccessDenied;
    Writer& writer = impl_->writers.at(found->key);
    if (retryInterrupted([&] { return ftruncate(handle, static_cast<off_t>(length)); }) != 0) {
        writer.size = -1;
        return dosErrorFromErrno(errno);
    }
    writer.size = length;
    return DosError::kNone;
}

DosError DosDrive::makeDirectory(std::string_view path) {
    while (!path.empty() && isSeparator(path.back()) && path.size() > 1) path.remove_suffix(1);
    std::size_t cut = path.find_last_of("\\/");
    std::size_t lastStart = cut == std::string_view::npos ? (path.size() >= 2 && path[1] == ':' ? 2 : 0) : cut + 1;
    std::string_view last = path.substr(lastStart);
    std::string_view parentPath = path.substr(0, lastStart);
    if (last.empty()) return DosError::kAccessDenied;  // the root, or a drive alone: it exists
    if (last == "." || last == "..") return DosError::kAccessDenied;
    WalkedPath parent;
    if (DosError error = impl_->tree.walkDirectory(parentPath, parent); error != DosError::kNone) return error;
    std::string directory = parent.hostPath();
    std::string existing;
    DosError found = impl_->tree.lookup(directory, last, existing);
    if (found == DosError::kNone) return DosError::kAccessDenied;
    if (found != DosError::kFileNotFound) return DosError::kPathNotFound;
    std::string name;  // named as typed, case kept, cut to 8.3
    if (!cutNamePart(last, false, name)) return DosError::kPathNotFound;
    DirStamp before = stampOf(directory);
    std::string hostPath = childPath(directory, name);
    if (retryInterrupted([&] {
            if (int injected = impl_->tree.injectedFault("mkdir", hostPath)) {
                errno = injected;
                return -1;
            }
            return mkdir(hostPath.c_str(), 0777);
        }) != 0) {
        // Refused for want of permission is not the name existing already.
        if (errno == EACCES || errno == EPERM || errno == EROFS) return DosError::kNotPermitted;
        DosError error = dosErrorFromErrno(errno);
        return error == DosError::kFileNotFound ? DosError::kPathNotFound : error;
    }
    impl_->tree.noteMade(directory, name, upperCased(name), before);
    return DosError::kNone;
}

DosError DosDrive::changeDirectory(std::string_view path) {
    if (path.empty()) return DosError::kNone;
    WalkedPath target;
    if (DosError error = impl_->tree.walkDirectory(path, target); error != DosError::kNone) return error;
    impl_->tree.forgetWorkingDirectory();
    std::string hostPath = target.hostPath();
    if (retryInterrupted([&] {
            if (int injected = impl_->tree.injectedFault("chdir", hostPath)) {
                errno = injected;
                return -1;
            }
            return chdir(hostPath.c_str());
        }) != 0)
        return errno == EACCES || errno == EPERM ? DosError::kAccessDenied : DosError::kPathNotFound;
    return DosError::kNone;
}

DosError DosDrive::resolveDirectory(std::string_view path, std::string& hostPath, std::string& dosPath) {
    WalkedPath walked;
    if (DosError error = impl_->tree.walkDirectory(path, walked); error != DosError::kNone) return error;
    hostPath = walked.hostPath();
    dosPath = walked.dosPath();
    return DosError::kNone;
}

DosError DosDrive::list(const std::string& hostDirectory, std::vector<DirEntry>& entries) {
    return impl_->tree.list(hostDirectory, entries);
}

void DosDrive::setWriteCall(WriteCall call) { impl_->writeCall = call ? std::move(call) : WriteCall(hostWrite); }

void DosDrive::setFaultHook(FaultHook hook) { impl_->tree.setFaultHook(std::move(hook)); }

}  // namespace nw
