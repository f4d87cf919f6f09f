/*
 * Carries out the drive's directory operations and answers with DOS error codes. Each public
 * operation passes the gate before it touches the host, either directly or through the method it
 * calls first. Operations on typed DOS paths then have the tree walk the path to a host directory,
 * while the copy, flush, comparison and file queries take host paths as they stand. The two that
 * make directories also stamp the parent before the change and report the new name to the tree
 * afterwards, so its table of short names can follow the change.
 */
#include "platform/drive/drive_directories.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/drive/dos_names.h"
#include "platform/drive/host_files.h"
#include "platform/retry.h"

namespace nw {

// The parent must already exist, since only the last part is made. "C:\WEB\NewDirectory" is split
// into "C:\WEB\" and "NewDirectory", and the host directory is then named "NewDirec.tor": eight
// characters, a dot put in, three more, the rest dropped.
DosError DriveDirectories::makeDirectory(std::string_view path) {
    gate_.pass(DriveOperation::kDirectory);
    while (!path.empty() && isSeparator(path.back()) && path.size() > 1) path.remove_suffix(1);
    std::size_t cut = path.find_last_of("\\/");
    // With no separator, a drive prefix still belongs to the parent: "C:NEW" gives the parent "C:"
    // and the last part "NEW". "C:\" has lost its backslash by now, so its last part comes out
    // empty and is refused below.
    std::size_t lastStart = cut == std::string_view::npos ? (path.size() >= 2 && path[1] == ':' ? 2 : 0) : cut + 1;
    std::string_view last = path.substr(lastStart);
    std::string_view parentPath = path.substr(0, lastStart);
    if (last.empty()) return DosError::kAccessDenied;  // the root, or a drive alone: it exists
    if (last == "." || last == "..") return DosError::kAccessDenied;
    WalkedPath parent;
    if (DosError error = tree_.walkDirectory(parentPath, parent); error != DosError::kNone) return error;
    std::string directory = parent.hostPath();
    const std::string* existing = nullptr;
    DosError found = tree_.lookup(directory, last, existing);
    if (found == DosError::kNone) return DosError::kAccessDenied;
    // a directory that could not be read is that failure, never taken for one that is missing
    if (found != DosError::kFileNotFound) return found;
    std::string name;  // named as typed, case kept, cut to 8.3
    // This fails for a leading dot, a second dot or a refused byte, as in ".git", "A.B.C" or
    // "A+B".
    if (!cutNamePart(last, false, name)) return DosError::kPathNotFound;
    // Taken before the host call, because making the entry changes the directory itself.
    DirStamp before = stampOf(directory);
    std::string hostPath = childPath(directory, name);
    if (calls_.makeDirectory(hostPath) != 0) {
        // Refused for want of permission is not the name existing already.
        if (errno == EACCES || errno == EPERM || errno == EROFS) return DosError::kNotPermitted;
        DosError error = dosErrorFromErrno(errno);
        // The last part was just found to be missing, so "not found" from making it can only
        // concern the directories above it.
        return error == DosError::kFileNotFound ? DosError::kPathNotFound : error;
    }
    // The cut name is already 8.3, so upper-casing it gives its short name: "NewDirec.tor" is
    // noted as "NEWDIREC.TOR".
    tree_.noteMade(directory, name, upperCased(name), before);
    return DosError::kNone;
}

// Makes a directory under parentPath with the host name of the model's last part, uncut, so a long
// host name stays long. Unlike makeDirectory, it accepts a directory that is already there.
// madePart receives the short name within the new parent, which may differ from the model's, and
// is written only on success.
DosError DriveDirectories::makeDirectoryLike(std::string_view parentPath, std::string_view modelPath,
                                            std::string& madePart) {
    gate_.pass(DriveOperation::kDirectory);
    WalkedPath model, parent;
    if (DosError error = tree_.walkDirectory(modelPath, model); error != DosError::kNone) return error;
    if (model.hostParts.empty()) return DosError::kAccessDenied;  // the root has no name to give
    if (DosError error = tree_.walkDirectory(parentPath, parent); error != DosError::kNone) return error;
    const std::string& name = model.hostParts.back();
    std::string directory = parent.hostPath();
    DirStamp before = stampOf(directory);
    std::string hostPath = childPath(directory, name);
    bool made = true;
    if (calls_.makeDirectory(hostPath) != 0) {
        if (errno != EEXIST) {
            if (errno == EACCES || errno == EPERM || errno == EROFS) return DosError::kNotPermitted;
            DosError error = dosErrorFromErrno(errno);
            return error == DosError::kFileNotFound ? DosError::kPathNotFound : error;
        }
        // An entry of that name exists, but it may be a file, so its kind is checked once the
        // short name is known.
        made = false;
    }
    // Its short name comes from its directory's table, as a reading after the change names it
    // (the table is read again only when something else changed the directory too). No entry
    // but the one made is looked at: a copy directory holds many.
    const std::string* shortName = nullptr;
    if (DosError error = tree_.nameMade(directory, name, before, shortName); error != DosError::kNone) return error;
    if (!made) {
        // one found there must be a directory (or lead to one)
        struct stat st;
        // stat follows links, so a link to a directory passes, and one that leads nowhere gives
        // ENOENT and is answered as a missing path.
        if (retryInterrupted([&] { return stat(hostPath.c_str(), &st); }) != 0)
            return errno == ENOENT || errno == ENOTDIR ? DosError::kPathNotFound : dosErrorFromErrno(errno);
        if (!S_ISDIR(st.st_mode)) return DosError::kAccessDenied;
    }
    madePart = *shortName;
    return DosError::kNone;
}

// An empty path succeeds and moves nothing. Otherwise the working directory changes only once the
// whole path has been walked, so a path that fails to resolve leaves it where it was.
DosError DriveDirectories::changeDirectory(std::string_view path) {
    gate_.pass(DriveOperation::kDirectory);
    if (path.empty()) return DosError::kNone;
    WalkedPath target;
    if (DosError error = tree_.walkDirectory(path, target); error != DosError::kNone) return error;
    return tree_.changeWorkingDirectory(target);
}

DosError DriveDirectories::resolveDirectory(std::string_view path, std::string& hostPath, std::string& dosPath) {
    gate_.pass(DriveOperation::kDirectory);
    return tree_.resolveDirectory(path, hostPath, dosPath);
}

// Passes the gate through resolveDirectory, which must therefore stay the first call. The DOS path
// it also yields is dropped.
DosError DriveDirectories::realDirectory(std::string_view path, std::string& realHostPath) {
    std::string hostPath, dosPath;
    if (DosError error = resolveDirectory(path, hostPath, dosPath); error != DosError::kNone) return error;
    return hostRealPath(hostPath, realHostPath);
}

DosError DriveDirectories::list(const std::string& hostDirectory, std::vector<DirEntry>& entries,
                                std::string* unreadEntry) {
    // Listings are announced to the gate as their own kind of operation, and everything else here
    // as kDirectory.
    gate_.pass(DriveOperation::kListing);
    return tree_.list(hostDirectory, entries, unreadEntry);
}

DosError DriveDirectories::listDirectories(const std::string& hostDirectory, std::vector<DirEntry>& directories,
                                           std::vector<bool>& links, std::string* unreadEntry) {
    gate_.pass(DriveOperation::kListing);
    return tree_.listDirectories(hostDirectory, directories, links, unreadEntry);
}

DosError DriveDirectories::copyFile(const std::string& source, const std::string& destination, bool* leftBehind) {
    gate_.pass(DriveOperation::kDirectory);
    return copyHostFile(source, destination, leftBehind);
}

// The flush object is handed to the caller, whose keeping of it decides how long it lives.
FileSystemFlush DriveDirectories::holdFileSystem(const std::string& hostDirectory) {
    gate_.pass(DriveOperation::kDirectory);
    return FileSystemFlush(hostDirectory);
}

bool DriveDirectories::sameFile(const std::string& first, const std::string& second) {
    gate_.pass(DriveOperation::kDirectory);
    return sameHostFile(first, second);
}

std::int64_t DriveDirectories::freeBytes(const std::string& hostDirectory) {
    gate_.pass(DriveOperation::kDirectory);
    return hostFreeBytes(hostDirectory);
}

bool DriveDirectories::keepsOlderCopy(const std::string& source, const std::string& destination,
                                      std::string_view keptEnd) {
    gate_.pass(DriveOperation::kDirectory);
    // The tests run from cheapest on: an empty keptEnd answers false without looking at either
    // file, and the source is examined only when the destination is a regular file.
    return !keptEnd.empty() && isHostRegularFile(destination) && hostFileEndsWith(source, keptEnd);
}

std::int64_t DriveDirectories::modified(const std::string& hostPath) {
    gate_.pass(DriveOperation::kDirectory);
    return hostModified(hostPath);
}

}  // namespace nw
