#include "platform/drive/dos_drive.h"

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

#include "platform/drive/dos_names.h"
#include "platform/drive/host_tree.h"
#include "platform/retry.h"

namespace nw {

namespace {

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

// The files we have open, by handle: a table indexed by the handle itself, as the system
// hands out small numbers, lowest first.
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
    // The directory the last file name resolved lay in, kept while no table changed and the
    // working directory stayed: the pages of a run lie in one directory, so it is walked once.
    struct ResolvedDirectory {
        bool valid = false;
        std::string dosPrefix;  // the full name up to its last backslash (C:\HOME\ME\SITE\)
        std::string hostPath;   // /home/me/site
        bool working = false;   // hostPath is the working directory: its files are opened by name
        unsigned long generation = 0;
    } resolved;
    // The host path of the file being opened, when it is needed whole (its room is kept).
    std::string pathText;

    // Resolves the directory part of a full name (up to its last backslash) into resolved;
    // last receives the rest ("" when the name ends in a backslash or is the root).
    DosError resolveParent(std::string_view fullName, std::string_view& last);
    // Makes the file last in the host directory, named hostLastPart (last lower-cased when
    // empty), empty, and lets go of it.
    DosError createIn(const std::string& directory, std::string_view last, std::string_view hostLastPart);
    // Opens the host entry name of the resolved directory.
    DosError openEntry(const std::string& name, Access access, int& handle);
    const std::string& pathOf(const std::string& name) {
        if (name.empty()) return resolved.hostPath;
        assignChildPath(pathText, resolved.hostPath, name);
        return pathText;
    }
    void releaseLock(int fd, OpenFile& file);
};

DosError DosDrive::Impl::resolveParent(std::string_view fullName, std::string_view& last) {
    if (fullName.size() < 3 || (fullName[0] != 'C' && fullName[0] != 'c') || fullName[1] != ':' ||
        !isSeparator(fullName[2]))
        return DosError::kPathNotFound;
    std::size_t cut = 2;
    for (std::size_t i = 3; i < fullName.size(); ++i)
        if (isSeparator(fullName[i])) cut = i;
    std::string_view prefix = fullName.substr(0, cut + 1);
    last = fullName.substr(cut + 1);
    if (resolved.valid && resolved.generation == tree.generation() && resolved.dosPrefix == prefix)
        return DosError::kNone;
    resolved.valid = false;
    std::string directory(1, '/');
    for (std::string_view part : splitNameParts(prefix.substr(3))) {
        const std::string* host = nullptr;
        DosError error = tree.lookup(directory, part, host);
        if (error == DosError::kFileNotFound) return DosError::kPathNotFound;
        if (error != DosError::kNone) return error;
        directory = childPath(directory, *host);
    }
    const std::string* working = tree.knownWorkingDirectory();
    resolved.dosPrefix.assign(prefix);
    resolved.hostPath = std::move(directory);
    resolved.working = working && *working == resolved.hostPath;
    resolved.generation = tree.generation();
    resolved.valid = true;
    return DosError::kNone;
}

DosError DosDrive::Impl::createIn(const std::string& directory, std::string_view last, std::string_view hostLastPart) {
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
    tree.noteMade(directory, name, upperCased(last), before);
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
    const std::string* dosPath = impl_->tree.currentDosPathText();
    return dosPath ? dosPath->substr(2) : std::string("\\");
}

DosError DosDrive::nameFile(std::string_view typedName, DosFileName& name) {
    DosError answer = fullNameOf(typedName, name);
    if (answer != DosError::kInvalidName) return answer;
    // Refused by the rules, the name may still spell out host entries that exist: each such
    // part stands for its entry's short name. A name that names nothing keeps the rules' answer.
    std::string spelled, lastHostName;
    if (!spelledByHostNames(typedName, spelled, lastHostName)) return answer;
    if (fullNameOf(spelled, name) != DosError::kNone) return answer;
    if (!lastHostName.empty() && !name.typedLastPart.empty()) name.typedLastPart = std::move(lastHostName);
    return DosError::kNone;
}

DosError DosDrive::fullNameOf(std::string_view typedName, DosFileName& name) {
    if (typedName.empty()) return DosError::kEmptyName;
    std::string_view here = "\\";
    std::string_view rest = typedName.size() >= 2 && typedName[1] == ':' ? typedName.substr(2) : typedName;
    if (rest.empty() || !isSeparator(rest[0])) {
        const std::string* dosPath = impl_->tree.currentDosPathText();  // C:\HOME\ME
        if (!dosPath) return DosError::kInvalidDrive;
        here = std::string_view(*dosPath).substr(2);
    }
    FullName full = normaliseName(typedName, here);
    switch (full.fault) {
        case NameFault::kNone: break;
        case NameFault::kEmpty: return DosError::kEmptyName;
        case NameFault::kNoDrive: return DosError::kInvalidDrive;
        case NameFault::kBadName: return DosError::kInvalidName;
    }
    if (full.pattern) return DosError::kInvalidName;
    name.full = std::move(full.fullName);
    name.typedLastPart = std::move(full.typedLastPart);
    return DosError::kNone;
}

bool DosDrive::spelledByHostNames(std::string_view typedName, std::string& spelled, std::string& lastHostName) {
    std::size_t at = typedName.size() >= 2 && typedName[1] == ':' ? 2 : 0;
    if (at == 2 && typedName[0] != 'C' && typedName[0] != 'c') return false;
    spelled.assign(typedName.substr(0, at));
    bool replaced = false;
    while (at < typedName.size()) {
        if (isSeparator(typedName[at])) {
            spelled += typedName[at++];
            continue;
        }
        std::size_t end = at;
        while (end < typedName.size() && !isSeparator(typedName[end])) ++end;
        std::string_view part = typedName.substr(at, end - at);
        at = end;
        lastHostName.clear();
        std::string cut;
        if (part == "." || part == ".." || cutNamePart(part, true, cut)) {
            spelled += part;
            continue;
        }
        // The directory the part lies in, as the parts before it name it (already spelled in
        // short names, so the rules take them).
        std::string hostDirectory, dosDirectory;
        DosFileName before;
        std::string_view prefix = spelled;
        if (prefix.size() > 2 || (!prefix.empty() && prefix.back() != ':')) {
            if (fullNameOf(prefix, before) != DosError::kNone) return false;
            prefix = before.full;
        }
        if (resolveNamedDirectory(prefix, hostDirectory, dosDirectory) != DosError::kNone) return false;
        const std::string* host = nullptr;
        if (impl_->tree.lookup(hostDirectory, part, host) != DosError::kNone) return false;
        // a name the table still holds for an entry that has gone names nothing
        struct stat st;
        std::string hostPath = childPath(hostDirectory, *host);
        if (retryInterrupted([&] { return lstat(hostPath.c_str(), &st); }) != 0) return false;
        spelled += impl_->tree.shortNameOf(hostDirectory, *host);
        lastHostName = *host;
        replaced = true;
    }
    return replaced;
}

DosError DosDrive::resolveFile(std::string_view fullName, std::string& hostPath) {
    std::string_view last;
    if (DosError error = impl_->resolveParent(fullName, last); error != DosError::kNone) return error;
    const std::string& directory = impl_->resolved.hostPath;
    if (last.empty()) {
        hostPath = directory;
        return DosError::kNone;
    }
    const std::string* host = nullptr;
    DosError error = impl_->tree.lookup(directory, last, host);
    if (error == DosError::kNone) assignChildPath(hostPath, directory, *host);
    if (error == DosError::kFileNotFound) assignChildPath(hostPath, directory, lowerCased(last));
    return error;
}

DosError DosDrive::open(std::string_view typedName, Access access, int& handle) {
    DosFileName name;
    if (DosError error = nameFile(typedName, name); error != DosError::kNone) return error;
    return open(name, access, IfMissing::kFail, handle);
}

DosError DosDrive::open(const DosFileName& name, Access access, IfMissing missing, int& handle, Creation* creation) {
    if (creation) *creation = Creation::kNone;
    std::string_view last;
    if (DosError error = impl_->resolveParent(name.full, last); error != DosError::kNone) return error;
    if (last.empty()) return impl_->openEntry(std::string(), access, handle);  // the directory itself
    const std::string* host = nullptr;
    DosError found = impl_->tree.lookup(impl_->resolved.hostPath, last, host);
    // (a name still in the table whose file is gone is missing too)
    if (found == DosError::kNone) found = impl_->openEntry(*host, access, handle);
    if (found != DosError::kFileNotFound || missing == IfMissing::kFail) return found;
    // Made empty, let go of, and opened again: it stays on disk whatever follows.
    DosError made = impl_->createIn(impl_->resolved.hostPath, last, name.typedLastPart);
    if (creation) *creation = made == DosError::kNone ? Creation::kMade : Creation::kRefused;
    if (made != DosError::kNone) return made;
    if (DosError error = impl_->resolveParent(name.full, last); error != DosError::kNone) return error;
    found = impl_->tree.lookup(impl_->resolved.hostPath, last, host);
    if (found == DosError::kNone) found = impl_->openEntry(*host, access, handle);
    return found;
}

DosError DosDrive::Impl::openEntry(const std::string& entry, Access access, int& handle) {
    // A file right in the working directory is opened by its name alone (the system need not
    // walk the whole path); the whole host path is made only where it is needed.
    const bool byName = resolved.working && !entry.empty();
    const std::string& hostPath = byName && !tree.hasFaultHook() ? entry : pathOf(entry);
    const char* openName = byName ? entry.c_str() : hostPath.c_str();
    int flags = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
    // Not blocking, so a pipe is never waited on (on a regular file the flag changes nothing).
    // A file to write is never reached through a link: it could lead out of the directory, or
    // to a file that has another name here.
    flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (access != Access::kRead) flags |= O_NOFOLLOW;
    int fd = retryInterrupted([&] {
        if (int injected = tree.injectedFault("open", hostPath)) {
            errno = injected;
            return -1;
        }
        return ::open(openName, flags);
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
    auto writer = writers.find(file.key);
    bool ours = writer != writers.end();
    bool refused = false;
    if (!ours) refused = access == Access::kRead ? lockedByAnother(fd) : !takeWriteLock(fd);
    if (refused) {
        ::close(fd);
        return DosError::kSharingViolation;
    }
    if (access != Access::kRead) {
        file.locked = !ours;
        if (!ours) writer = writers.emplace(file.key, Writer{0, st.st_size}).first;
        ++writer->second.handles;
    }
    files.add(fd, file);
    handle = fd;
    return DosError::kNone;
}

DosError DosDrive::create(std::string_view fullName, std::string_view hostLastPart) {
    std::string_view last;
    if (DosError error = impl_->resolveParent(fullName, last); error != DosError::kNone) return error;
    return impl_->createIn(impl_->resolved.hostPath, last, hostLastPart);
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
        ssize_t n = retryInterrupted([&] {
            return pread(handle, data + got, count - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        });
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
    long written = retryInterrupted([&] { return impl_->writeCall(handle, data, count, offset); });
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
    const std::string* existing = nullptr;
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
    impl_->resolved.valid = false;  // it may have been the working directory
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

DosError DosDrive::resolveNamedDirectory(std::string_view typedPath, std::string& hostPath, std::string& dosPath) {
    DosFileName named;
    if (typedPath.empty() || nameFile(typedPath, named) != DosError::kNone)
        return resolveDirectory(typedPath, hostPath, dosPath);
    // Below the current directory the walk starts from it, which the drive knows already.
    std::string_view full = named.full;
    if (const std::string* here = impl_->tree.currentDosPathText();
        here && full.compare(0, here->size(), *here) == 0 &&
        (full.size() == here->size() || full[here->size()] == '\\' || here->back() == '\\')) {
        std::string_view below = full.substr(here->size());
        while (!below.empty() && below.front() == '\\') below.remove_prefix(1);
        return resolveDirectory(below, hostPath, dosPath);
    }
    return resolveDirectory(full, hostPath, dosPath);
}

DosError DosDrive::list(const std::string& hostDirectory, std::vector<DirEntry>& entries,
                        std::string* unreadEntry) {
    return impl_->tree.list(hostDirectory, entries, unreadEntry);
}

DosError DosDrive::lookAt(const std::string& hostDirectory, const std::string& hostName, EntryLook& look) {
    look = EntryLook{};
    const std::string path = hostDirectory.empty() || hostDirectory.back() == '/' ? hostDirectory + hostName
                                                                                  : hostDirectory + "/" + hostName;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return dosErrorFromErrno(errno);
    look.link = S_ISLNK(st.st_mode);
    if (look.link && ::stat(path.c_str(), &st) != 0) return DosError::kNone;  // a link that leads nowhere
    look.regular = S_ISREG(st.st_mode);
    look.writable = (st.st_mode & S_IWUSR) != 0;
    if (!look.regular) return DosError::kNone;
    // Opened for reading only, and never waiting: a look changes nothing, not even what a
    // watcher of writes would see.
    const int fd = retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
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

void DosDrive::setWriteCall(WriteCall call) { impl_->writeCall = call ? std::move(call) : WriteCall(hostWrite); }

void DosDrive::setFaultHook(FaultHook hook) { impl_->tree.setFaultHook(std::move(hook)); }

}  // namespace nw
