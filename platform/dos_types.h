#pragma once
// The words the drive and everything above it speak: DOS answers, access modes, a directory's
// entries, the host file an open handle stands for, and the DOS answer for a host errno.
#include <cstdint>
#include <string>
#include <string_view>

namespace nw {

// Three answers share their names with error codes of the services (kFileNotFound,
// kPathNotFound, kDiskFull); a scoped enumerator is always written DosError::kFileNotFound, so
// that is no shadowing, whichever is declared first, whatever -Wshadow says.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class DosError {
    kNone,
    kFileNotFound,
    kPathNotFound,
    kAccessDenied,
    kSharingViolation,
    kLockViolation,
    kNoHandle,          // too many open files
    kNoDirectoryEntry,  // the directory has no room for another entry
    kDiskFull,          // a write came up short (the drive has put the file back)
    kInvalidDrive,
    kSymbolicLink,      // a file to write is a symbolic link, which the drive never follows
    kNotRegularFile,    // a directory, pipe, socket or device where a file was wanted
    kNotPermitted,      // a directory may not be made there (permission, a read-only file system)
    kEmptyName,         // no name at all where a file's name was wanted
    kInvalidName,       // a name the name rules refuse, or a wildcard where one file is meant
    // device-level failures
    kWriteProtect,
    kUnitUnknown,
    kNotReady,
    kWriteFault,
    kGeneralFailure,    // any other device failure
};
#pragma GCC diagnostic pop

enum class Access { kRead, kWrite, kReadWrite };

// The host file an open handle stands for: two names of one file have the same device and
// inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t links = 0;  // its names in the file system when it was opened
    bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// What a file was at one moment, to tell whether it changed since: its length and the times of
// its last change of bytes and of its entry, to the nanosecond.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

struct DirEntry {
    std::string shortName;  // "INDEX.HTM", "PUBLIC~1"
    std::string hostName;   // "index.htm", "public_html"
    bool directory = false;
    bool special = false;  // a pipe, socket, device or a link that leads nowhere: not a file to copy or change
    bool readOnly = false;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // seconds since the epoch
};

// What a look at a directory entry finds, changing nothing (the dry run's view of a page).
struct EntryLook {
    bool link = false;       // the entry itself is a symbolic link
    bool regular = false;    // a regular file (through a link, what it leads to)
    bool writable = false;   // its owner write bit is set, and this process may write it
    bool readable = false;   // regular files: this process can open it for reading
    bool locked = false;     // another process holds a lock on it (regular files)
    FileIdentity identity;   // regular files: which file it is
};

// The DOS answer for a host errno (ENOENT is "file not found"; callers that know a directory
// is missing answer "path not found" themselves).
DosError dosErrorFromErrno(int error);

}  // namespace nw
