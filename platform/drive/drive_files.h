#pragma once
// The files of drive C: by handle: opening a named file (making a missing one), our write locks
// on what we write, transfers at an offset and the lengths of the files we write. Answers come
// back as DOS would give them; nothing here raises.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_types.h"
#include "platform/drive/drive_names.h"
#include "platform/drive/host_calls.h"
#include "platform/drive/host_tree.h"
#include "platform/drive/drive_gate.h"

namespace nw {

// What an open does about a file that is not there.
enum class IfMissing { kFail, kCreate };

// What an open with IfMissing::kCreate did about a missing file.
enum class Creation {
    kNone,     // the file was there, or the open failed before it was known
    kMade,     // it was missing and was made now, empty, named as typed
    kRefused,  // it was missing and could not be made: the answer says why
};

// What reading an opened file does to its access time.
enum class AccessTime {
    kMarked,  // marked as read, as for any reader: the fix file, the listing, the log
    kKept,    // left as it was: a page the drive only checks, appends to or cuts back
};

class DriveFiles {
public:
    // Names resolve through tree, host calls go through calls, and every operation passes gate,
    // which may have the pages of a large listing opened ahead; all must outlive the files.
    DriveFiles(HostTree& tree, const HostCalls& calls, DriveGate& gate) : tree_(tree), calls_(calls), gate_(gate) {}
    ~DriveFiles();  // closes every handle still open
    DriveFiles(const DriveFiles&) = delete;
    DriveFiles& operator=(const DriveFiles&) = delete;

    // Opens the regular file a name names, never waiting on it: its directory resolved part by
    // part through the short-name tables (the last directory resolved is kept while no table
    // changes), then its last part. A missing file is kFileNotFound, or with kCreate it is made
    // empty under its name as typed, let go, and opened (creation, when given, says which).
    // A directory that is missing is kPathNotFound. A clear owner write bit denies write
    // access; another process's lock is a sharing violation; a directory, pipe, socket or
    // device is kNotRegularFile. Write access never follows a symbolic link (kSymbolicLink);
    // reading does. While open with write access the drive holds a lock on it. With
    // AccessTime::kKept our reads leave the file's access time as it was, where the system
    // allows it (we own the file or are privileged); elsewhere they mark it as any read does.
    // A page of the last listing (read-write, in the directory listed) may have been opened
    // ahead; the answer and the file are the same.
    DosError open(const DosFileName& name, Access access, IfMissing missing, int& handle,
                  Creation* creation = nullptr, AccessTime time = AccessTime::kMarked);
    // The identity of the file an open handle stands for.
    DosError identify(int handle, FileIdentity& identity);
    // Looks at the entry hostName of a host directory without changing it: the entry itself,
    // then for a regular file (links followed) whether this process may write it, an open for
    // reading, its identity and whether another process holds a lock on it (the test reads
    // make); its access time kept where the system allows it. kNone, or the answer for the
    // errno of the first look.
    DosError lookAt(const std::string& hostDirectory, const std::string& hostName, EntryLook& look);
    // What the file of an open handle is now (asked of the system each time).
    DosError stamp(int handle, FileStamp& stamp);
    // Lets go of a handle (and of our lock with the last one of a file); it is gone whatever
    // the answer.
    DosError close(int handle);
    // Transfers at a byte offset. A short write puts the file back to its length before the
    // write and answers kDiskFull.
    DosError read(int handle, std::int64_t offset, char* data, std::size_t count, std::size_t& got);
    DosError write(int handle, std::int64_t offset, const char* data, std::size_t count);
    // The length of an open file (known without asking the system for a file we write).
    DosError size(int handle, std::int64_t& bytes);
    DosError truncate(int handle, std::int64_t length);
    // Puts the bytes written to the open file on disk (its data and length; the rest of what
    // the system keeps about it may wait).
    DosError flush(int handle);

private:
    struct FileKey {
        dev_t device;
        ino_t inode;
        bool operator<(const FileKey& other) const {
            return device != other.device ? device < other.device : inode < other.inode;
        }
        bool operator==(const FileKey&) const = default;
    };
    struct OpenFile {
        Access access;
        FileKey key;
        nlink_t links = 0;
        bool locked = false;  // this handle carries our write lock on the file
        bool closeLater = false;  // prepared ahead on a file system whose close never fails
    };
    // A file we have open with write access. No one else writes it while we hold the lock, so
    // its length is known without asking the system each time.
    struct Writer {
        int handles = 0;
        std::int64_t size = -1;  // -1: not known (a put-back that failed), ask the system
    };

    // The open file of a handle of ours, or nullptr.
    OpenFile* find(int fd);
    // Makes the file last in the host directory, named hostLastPart (last lower-cased when
    // empty), empty, and lets go of it.
    DosError createIn(const std::string& directory, std::string_view last, std::string_view hostLastPart);
    // Opens the host entry name of the resolved directory ("" for the directory itself); pair:
    // its pair in the directory's table, when the lookup gave one.
    DosError openEntry(const ResolvedDirectory& directory, const std::string& name, const NamePair* pair,
                       Access access, AccessTime time, int& handle);
    // The open flags for an access.
    static int openFlags(Access access, AccessTime time);
    // The file opened as fd (its status in opened_, our lock already on it when locked) made
    // one of ours under handle; a lock refused closes it.
    DosError opened(int fd, bool locked, Access access, int& handle);
    // The descriptor prepared ahead for the page entry, its status in opened_; false when
    // there is none to take (the page is opened afresh).
    bool takePrepared(const ResolvedDirectory& directory, const std::string& entry, int& fd);
    // The whole host path of an entry of the directory (its room is kept from call to call).
    const std::string& pathOf(const ResolvedDirectory& directory, const std::string& name);
    // Our lock on the file moves to another handle of ours that still writes it, if any; true
    // when it stays on fd (the last handle of ours that writes the file), to be let go of
    // just before fd's close.
    bool releaseLock(int fd, OpenFile& file);
    // The file we write under key, or nullptr.
    Writer* writerOf(const FileKey& key);

    HostTree& tree_;
    const HostCalls& calls_;
    DriveGate& gate_;
    struct stat opened_ {};  // the status of the file being opened
    // The files we have open, by handle: a table indexed by the handle itself, as the system
    // hands out small numbers, lowest first.
    std::vector<std::optional<OpenFile>> open_;
    // The files we have open with write access, a few at a time: searched in turn, and an
    // open and close make and free no node.
    std::vector<std::pair<FileKey, Writer>> writers_;
    std::string pathText_;
};

}  // namespace nw
