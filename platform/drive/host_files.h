#pragma once
// Host file work of our own interpreter that the drive does not offer: copying one host file
// into another, the free space of a file system, and the DOS answer for a host error.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_types.h"

namespace nw {

// Copies the bytes, the mode and the modification time of the host file source, followed if
// it is a link, into a new host file destination. The copy gets the page's owner and group
// where the process may give them, and its mode exactly (no bit added); a setuid or setgid bit
// only with the page's owner or group. An older copy is removed first, whatever its mode,
// unless another process holds a lock on it (a sharing or lock violation); a link in the
// copy's place is never written through or removed (kSymbolicLink), nor is anything but a
// regular file (access denied). A source that is gone is kFileNotFound; one that is not a
// regular file is access denied, and is never waited on; one another process holds a lock on
// is a sharing (flock) or lock (record lock) violation. A write that comes up short is
// kDiskFull. On any failure after the destination was created, it is removed: a copy is
// complete or not there; when that removal fails too, leftBehind (if given) is set.
DosError copyHostFile(const std::string& source, const std::string& destination, bool* leftBehind = nullptr);

// The file system that holds a host directory, held from before files are written there until
// they are flushed, so that a write-back failure in between is the flush's answer too.
class FileSystemFlush {
public:
    explicit FileSystemFlush(const std::string& hostDirectory);
    ~FileSystemFlush();
    FileSystemFlush(const FileSystemFlush&) = delete;
    FileSystemFlush& operator=(const FileSystemFlush&) = delete;
    // Puts everything written to that file system on disk in one call (files, their names and
    // the directories that hold them); the answer says why not (the directory could not be
    // opened, a write-back failed, the disk is full). A directory that may not be read is
    // flushed with every other file system, with no answer but kNone.
    DosError flush();

private:
    int fd_ = -1;
    int openError_ = 0;
};

// True when both host paths name one and the same existing file.
bool sameHostFile(const std::string& first, const std::string& second);

// Bytes free for an unprivileged user on the file system holding the host directory; 0 when
// unknown.
std::int64_t hostFreeBytes(const std::string& hostDirectory);

// The modification time of a host path in seconds since the epoch; 0 when unknown.
std::int64_t hostModified(const std::string& hostPath);

// Puts into realPath the host path with every link, "." and ".." on its way resolved; when it
// cannot be, answers why (a part missing, not to be searched, or the disk failing under it).
DosError hostRealPath(const std::string& hostPath, std::string& realPath);

// True when the host path is a regular file itself (not a link to one).
bool isHostRegularFile(const std::string& hostPath);

// True when the regular file at the host path (followed if it is a link) ends with the bytes
// end, which are not empty; false when it cannot be read, and for a pipe, never waited on.
bool hostFileEndsWith(const std::string& hostPath, std::string_view end);

}  // namespace nw
