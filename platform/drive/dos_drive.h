#pragma once
// Drive C: over the host file system. C:\ is "/", its current directory is the process's
// working directory, and every host entry is seen under a unique 8.3 short name, given out once
// per directory per run. Answers come back as DOS would give them; nothing here raises.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"

namespace nw {

// A file name the drive made from a typed one by the name rules.
struct DosFileName {
    std::string full;           // C:\HOME\ME\SITE\INDEX.HTM
    std::string typedLastPart;  // index.htm: the host name a file made under this name gets
};

// What an open does about a file that is not there.
enum class IfMissing { kFail, kCreate };

// What an open with IfMissing::kCreate did about a missing file.
enum class Creation {
    kNone,     // the file was there, or the open failed before it was known
    kMade,     // it was missing and was made now, empty, named as typed
    kRefused,  // it was missing and could not be made: the answer says why
};

class DosDrive {
public:
    DosDrive();
    ~DosDrive();
    DosDrive(const DosDrive&) = delete;
    DosDrive& operator=(const DosDrive&) = delete;

    // The current directory as a DOS path without the drive: "\HOME\ME\PUBLIC~1", "\" also when
    // the system cannot give the working directory. The process's working directory is moved
    // only through changeDirectory while a drive exists: the drive asks the system for it once
    // after each change and keeps it.
    std::string currentDirectory();

    // The full name typedName stands for, by the name rules against the drive's own current
    // directory ("site/index.htm" in \HOME\ME: C:\HOME\ME\SITE\INDEX.HTM). kEmptyName for an
    // empty name; kInvalidDrive for a relative name on another drive, or when the system cannot
    // give the working directory; kInvalidName for a name the rules refuse or one with a
    // wildcard, which names no single file. A part the rules refuse that names an existing host
    // entry as typed (byte for byte, or else the only entry that is it ignoring case) stands
    // for that entry: "www.example.com/index.htm" is C:\HOME\ME\WWWEXA~1.COM\INDEX.HTM.
    DosError nameFile(std::string_view typedName, DosFileName& name);

    // Opens the regular file a name names, never waiting on it: its directory resolved part by
    // part through the short-name tables (the last directory resolved is kept while no table
    // changes), then its last part. A missing file is kFileNotFound, or with kCreate it is made
    // empty under its name as typed, let go, and opened (creation, when given, says which).
    // A directory that is missing is kPathNotFound. A clear owner write bit denies write
    // access; another process's lock is a sharing violation; a directory, pipe, socket or
    // device is access denied. Write access never follows a symbolic link (kSymbolicLink);
    // reading does. While open with write access the drive holds a lock on it.
    DosError open(const DosFileName& name, Access access, IfMissing missing, int& handle,
                  Creation* creation = nullptr);
    // The same for a typed name (made full by nameFile first), never creating it.
    DosError open(std::string_view typedName, Access access, int& handle);
    // The identity of the file an open handle stands for.
    DosError identify(int handle, FileIdentity& identity);
    // Creates the file of a full name (C:\...) empty (replacing nothing: it does not exist),
    // with the last part named as typed (hostLastPart), and releases it at once.
    DosError create(std::string_view fullName, std::string_view hostLastPart);
    DosError close(int handle);
    // Transfers at a byte offset. A short write puts the file back to its length before the
    // write and answers kDiskFull.
    DosError read(int handle, std::int64_t offset, char* data, std::size_t count, std::size_t& got);
    DosError write(int handle, std::int64_t offset, const char* data, std::size_t count);
    DosError size(int handle, std::int64_t& bytes);
    DosError truncate(int handle, std::int64_t length);

    // Directory paths are handed over unchanged (no name rules): "\" and "/" separate parts,
    // parts resolve case-insensitively through the short-name tables. An empty path is the
    // current directory.
    // Exists already: kAccessDenied; refused for permission or on a read-only file system:
    // kNotPermitted.
    DosError makeDirectory(std::string_view path);
    DosError changeDirectory(std::string_view path);  // empty: nothing changes, kNone

    // The host path of a directory path as above, and its DOS full name (C:\HOME\ME\SITE).
    DosError resolveDirectory(std::string_view path, std::string& hostPath, std::string& dosPath);
    // The same for a directory named by the name rules, as a file is: "nodir/../site" is SITE
    // whether NODIR exists or not. Empty: the current directory. A text the rules refuse (a
    // refused byte, a part they cannot cut, over 129 characters) is walked as typed, as above.
    DosError resolveNamedDirectory(std::string_view typedPath, std::string& hostPath, std::string& dosPath);
    // Resolves a full file name (C:\...) to a host path; kFileNotFound when only the last part
    // is missing (hostPath then names it as it would be created), kPathNotFound when a directory is.
    DosError resolveFile(std::string_view fullName, std::string& hostPath);
    // The visible entries of a host directory with their short names, sorted by short name
    // (hidden dot files left out). Links are followed; one whose target cannot be reached (a
    // loop, a file on the way, a name too long, no right to search, nothing there) is listed
    // as itself. An entry that vanished while it was read is left out; a failure to read the
    // directory, or to look at an entry itself, is the answer, with no entries, and
    // unreadEntry (when given) receives that entry's host name ("" for the directory).
    DosError list(const std::string& hostDirectory, std::vector<DirEntry>& entries,
                  std::string* unreadEntry = nullptr);

    // Looks at the entry hostName of a host directory without changing it: lstat, then for a
    // regular file (links followed) an open for reading, its identity and whether another
    // process holds a lock on it (the test the drive's reads make). kNone, or the answer for
    // the errno of the entry's lstat.
    DosError lookAt(const std::string& hostDirectory, const std::string& hostName, EntryLook& look);

    // Test seam: replaces the write call (fd, data, count, offset) -> bytes written or -1.
    using WriteCall = std::function<long(int, const char*, std::size_t, std::int64_t)>;
    void setWriteCall(WriteCall call);
    // Test seam: see FaultHook.
    void setFaultHook(FaultHook hook);

private:
    // nameFile by the rules alone.
    DosError fullNameOf(std::string_view typedName, DosFileName& name);
    // typedName with each part the rules refuse that names an existing host entry of its
    // directory replaced by the entry's short name; lastHostName is that entry's host name when
    // the replaced part ends the name. False when some refused part names no entry.
    bool spelledByHostNames(std::string_view typedName, std::string& spelled, std::string& lastHostName);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nw
