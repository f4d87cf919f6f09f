#pragma once
// Where drive C: is: the one owner of the working directory (the drive's current directory), the
// short-name table of each host directory (built at first use and kept for the run), their
// generation, and the directory the last file name resolved in; and the walk from DOS parts to
// host paths.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos_types.h"
#include "platform/drive/host_calls.h"
#include "platform/drive/short_names.h"

namespace nw {

// Joins a host directory and a name with one slash.
std::string childPath(const std::string& directory, std::string_view name);
// The same into path, whose room is kept from call to call.
void assignChildPath(std::string& path, const std::string& directory, std::string_view name);

// Enough of a directory's status to tell that its entries changed since it was last read.
struct DirStamp {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    nlink_t links = 0;
    long modifiedSeconds = 0, modifiedNanoseconds = 0;
    long changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const DirStamp&) const = default;
};

DirStamp stampOf(const std::string& hostPath);

// A directory path walked so far: host names and their short names, root first.
struct WalkedPath {
    std::vector<std::string> hostParts;
    std::vector<std::string> shortParts;
    std::string hostPath() const;  // "/" at the root
    std::string dosPath() const;   // "C:\" at the root
};

// A directory the system failed to read while a name was made or resolved through it: its
// host path, and the failure (never a directory that is not there).
struct UnreadDirectory {
    std::string hostPath;
    DosError failure = DosError::kNone;
};

// The order of the last listing made, kept when it is large, for opening its pages ahead.
struct ListingOrder {
    std::string directory;                 // the host directory listed ("" when none is kept)
    std::vector<const NamePair*> entries;  // its entries in the listing's order, in the table
    unsigned long serial = 0;              // counts the listings made
};

// The directory a file name lies in, resolved.
struct ResolvedDirectory {
    std::string hostPath;  // /home/me/site
    bool working = false;  // hostPath is the working directory: its files are opened by name
};

class HostTree {
public:
    // The size (as the system gives a directory's) from which the working directory's table is
    // watched: a few thousand entries.
    static constexpr off_t kWatchedFrom = 64 * 1024;

    // Host calls go through calls, which must outlive the tree.
    explicit HostTree(const HostCalls& calls) : calls_(calls) {}
    ~HostTree();                         // lets go of the watch on the working directory
    HostTree(const HostTree&) = delete;  // it points into its own tables
    HostTree& operator=(const HostTree&) = delete;

    // The working directory, part by part (asked of the system once after each change, then
    // kept). kGeneralFailure when the system cannot give it; the failure to read a directory on
    // its way (the short name of each part is given from its directory's reading, never made
    // up), and then the walk is tried again at the next call.
    DosError currentDirectory(WalkedPath& walked);
    // The same as a DOS path ("C:\" at the root) into text, as the tree keeps it (valid until
    // the next call); text is nullptr on failure, with the answer of currentDirectory.
    DosError currentDosPathText(const std::string*& text);
    // Makes a walked directory the working directory. The process's working directory is moved
    // only here while a tree exists. Refused for permission: kAccessDenied; else kPathNotFound.
    DosError changeWorkingDirectory(const WalkedPath& target);
    // Resolves the directory part of a full file name (C:\..., up to its last backslash),
    // part by part through the tables; last receives the rest ("" when the name ends in a
    // backslash or is the root). The directory resolved last is kept while no table changes
    // and the working directory stays: the pages of a run lie in one directory, so it is
    // walked once. directory is valid until the next call. A missing directory: kPathNotFound.
    DosError resolveFileDirectory(std::string_view fullName, std::string_view& last,
                                  const ResolvedDirectory*& directory);
    // Walks a directory path handed over unchanged ("\" and "/" separate, parts without case,
    // "." and "..", an optional "C:"); relative paths start at the working directory.
    DosError walkDirectory(std::string_view path, WalkedPath& walked);
    // The same walk, giving the host path and the DOS full name (C:\HOME\ME\SITE).
    DosError resolveDirectory(std::string_view path, std::string& hostPath, std::string& dosPath);
    // The host entry a part names in a host directory, or kFileNotFound / kPathNotFound (the
    // directory itself is missing or not a directory). A part the name rules refuse names the
    // entry of that name byte for byte, or else the only one that is it ignoring case.
    // hostName points into the directory's table, valid until the tables change.
    DosError lookup(const std::string& hostDirectory, std::string_view part, const std::string*& hostName);
    // The short name of a host entry that lookup gave for hostDirectory.
    const std::string& shortNameOf(const std::string& hostDirectory, const std::string& hostName) const {
        return *tables_.at(hostDirectory).names.shortOf(hostName);
    }
    // Records an entry the program itself just made in hostDirectory under the DOS name
    // dosPart; stampBefore is the directory's stamp taken just before making it.
    void noteMade(const std::string& hostDirectory, const std::string& hostName, const std::string& dosPart,
                  const DirStamp& stampBefore);
    // The visible entries of the host directory as it is now (as DriveDirectories::list): read
    // afresh, or taken from its table when the directory provably holds just those names.
    DosError list(const std::string& hostDirectory, std::vector<DirEntry>& entries,
                  std::string* unreadEntry = nullptr);
    // The directory whose failed reading answered the last call of the tree (the working
    // directory's walk, a resolve, a lookup, a listing), or nullptr when that call did not fail
    // on a reading on its way (a listing's own directory is the listing's answer, not this);
    // valid until the next call.
    const UnreadDirectory* unreadDirectory() const {
        return unread_.failure == DosError::kNone ? nullptr : &unread_;
    }
    // The order of the last listing made (valid until the next one).
    const ListingOrder& lastListing() const { return listing_; }
    // Counts every change to a table.
    unsigned long generation() const { return generation_; }
    // Test seam: watches the working directory's table from this size on (0: at any size).
    void setWatchedFrom(off_t bytes) { watchedFrom_ = bytes; }

private:
    struct Table {
        ShortNameTable names;
        bool readable = true;
        DirStamp stamp;
        // True while it is proven that the directory's visible names are the table's, no more
        // and no fewer: it was watched for changes to its names before it was read, and every
        // change seen since was one the drive made itself (see drainChanges).
        bool whole = false;
        int watch = -1;                 // the watch's number, or -1
        std::vector<std::string> made;  // made here by the drive since, not yet seen as changes
    };
    DosError tableFor(const std::string& hostDirectory, Table*& table);
    // A call begins: no reading of it has failed yet.
    void forgetUnread() { unread_.failure = DosError::kNone; }
    // error, the answer of reading hostDirectory on the way, kept as unread_ unless the
    // directory is not there.
    DosError unreadAt(const std::string& hostDirectory, DosError error);
    // Reads the directory again and names the entries that appeared since the table was built;
    // present and shorts (when given) receive every visible name and its pair in the table, in
    // the same order.
    DosError rescan(const std::string& hostDirectory, Table& table, std::vector<std::string>* present,
                    std::vector<const NamePair*>* shorts);
    bool findInTable(const Table& table, std::string_view part, const std::string*& hostName) const;
    // Looks for the entry on the host under part as typed (and, unless exactOnly, in lower and
    // upper case) and names it in the table.
    bool probe(const std::string& hostDirectory, Table& table, std::string_view part, bool exactOnly,
               const std::string*& hostName);
    // The working directory walked: asked of the system and walked once after each change.
    // nullptr when it cannot be walked, current_.failure saying why.
    const WalkedPath* walkedCurrentDirectory() {
        return current_.known && current_.valid ? &current_.walked : walkCurrentDirectory();
    }
    // walkedCurrentDirectory when it is not walked yet: out of line, with its large frame.
    const WalkedPath* walkCurrentDirectory();
    // The host path of a directory to list: a relative one (or none) below the working directory.
    DosError listedDirectory(const std::string& hostDirectory, std::string& directory);
    // Looks at each entry of present (named shorts) into entries; an entry that is gone is left
    // out (of shorts too), one that cannot be looked at is the answer (its name in unreadEntry, when given).
    DosError lookAtEntries(const std::string& directory, std::vector<std::string>& present,
                           std::vector<const NamePair*>& shorts, std::vector<DirEntry>& entries,
                           std::string* unreadEntry) const;

    // Every name in the directory but "." and "..", hidden ones included; errno on failure.
    // With watch given, a directory of watchedFrom_ bytes and more is first watched for
    // changes to its names where that can be relied on: *watch is then the watch's number,
    // else -1.
    int readNames(const std::string& hostDirectory, std::vector<std::string>& names, DirStamp& stamp,
                  int* watch = nullptr);
    // Watches the open directory dirFd for changes to its names: the watch's number, or -1
    // when the system cannot, or its file system may change without this system seeing it.
    int watchNames(int dirFd);
    // Takes the changes seen so far: a table stays whole only through changes the drive made
    // itself (entries it made, as noteMade recorded).
    void drainChanges();
    // Lets go of the table's watch, if any: it is whole no more.
    void unwatch(Table& table);
    // True when the table of the directory listed is whole and the path still names the
    // directory that was read (its device and inode).
    bool provenWhole(const std::string& directory, Table& table);

    const HostCalls& calls_;
    std::unordered_map<std::string, Table> tables_;
    // The watches on tables' directories (only the working directory's, when its table is
    // built and the directory is large): their descriptor (-1 before the first; -2 once the
    // system refused one; kept open once made) and the table of each watch.
    int changes_ = -1;
    std::vector<std::pair<int, Table*>> watched_;
    off_t watchedFrom_ = kWatchedFrom;
    // The table found last and its directory: the next lookup is nearly always there.
    std::string lastTableDirectory_;
    Table* lastTable_ = nullptr;
    // Counts every change to a table, so a remembered walk can tell it may be out of date.
    unsigned long generation_ = 0;
    // The directory the last file name resolved in, while no table changed (generation) and the
    // working directory stayed (changing it forgets this).
    struct ResolvedCache {
        bool valid = false;
        std::string dosPrefix;  // the full name up to its last backslash (C:\HOME\ME\SITE\)
        ResolvedDirectory directory;
        unsigned long generation = 0;
    } resolved_;
    // The working directory, the drive's current directory: the system is asked for it once
    // after each change (only changeWorkingDirectory makes one), and its short names, given out
    // then, are fixed for the run.
    struct CurrentWalk {
        bool known = false;    // hostPath is the working directory
        bool valid = false;    // walked and dosPath are its walk
        std::string hostPath;  // as the system gave it
        WalkedPath walked;
        std::string dosPath;
        DosError failure = DosError::kNone;  // why the last walk failed
    } current_;
    ListingOrder listing_;
    UnreadDirectory unread_;  // see unreadDirectory
};

}  // namespace nw
