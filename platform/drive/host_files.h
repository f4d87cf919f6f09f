#pragma once
// Host file work of our own interpreter that the drive does not offer: copying one host file
// into another, the free space of a file system, and the DOS answer for a host error.
#include <cstdint>
#include <string>

#include "platform/dos_types.h"

namespace nw {

// Copies the bytes, the permission bits (with the owner's write bit) and the modification
// time of the host file source, followed if it is a link, into the host file destination,
// replacing an older copy. A source that is gone is kFileNotFound; one that is not a regular
// file is access denied, and is never waited on. A file another process holds a lock on is a
// sharing (flock) or lock (record lock) violation; an older copy whose owner write bit is
// clear is access denied, even for root; a link in the copy's place is never written through
// (kSymbolicLink); a write that comes up short is kDiskFull. On any
// failure after the destination was created or emptied, the destination is removed: a copy
// is complete or not there; when that removal fails too, leftBehind (if given) is set.
DosError copyHostFile(const std::string& source, const std::string& destination, bool* leftBehind = nullptr);

// True when both host paths name one and the same existing file.
bool sameHostFile(const std::string& first, const std::string& second);

// Bytes free for an unprivileged user on the file system holding the host directory; 0 when
// unknown.
std::int64_t hostFreeBytes(const std::string& hostDirectory);

// The modification time of a host path in seconds since the epoch; 0 when unknown.
std::int64_t hostModified(const std::string& hostPath);

}  // namespace nw
