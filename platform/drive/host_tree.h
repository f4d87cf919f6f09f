#pragma once
// Where drive C: is: the one owner of the working directory (the drive's current directory), the
// short-name table of each host directory (built at first use and kept for the run, see
// name_tables.h), their generation, and the directory the last file name resolved in; the walk
// from DOS parts to host paths, and the listings (host_listing.h) made through it.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"
#include "platform/drive/host_calls.h"
#include "platform/drive/host_listing.h"
#include "platform/drive/host_paths.h"
#include "platform/drive/name_tables.h"

namespace nw {

// A directory the system failed to read while a name was made or resolved through it: its
// host path, and the failure (never a directory that is not there).
struct UnreadDirectory {
    std::string hostPath;
    DosError failure = DosError::kNone;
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
    static constexpr off_t kWatchedFrom = NameTables::kWatchedFrom;

    // Host calls go through calls, which must outlive the tree.
    explicit HostTree(const HostCalls& calls) : calls_(calls), tables_(calls) {}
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
    // hostName points into the directory's table, valid until the tables change; so does
    // entry, when given: the entry's pair in the table, which knows its place in the last
    // listing (nullptr on failure).
    DosError lookup(const std::string& hostDirectory, std::string_view part, const std::string*& hostName,
                    const NamePair** entry = nullptr);
    // The short name of a host entry that lookup gave for hostDirectory.
    const std::string& shortNameOf(const std::string& hostDirectory, const std::string& hostName) const {
        return tables_.shortNameOf(hostDirectory, hostName);
    }
    // Records an entry the program itself just made in hostDirectory under the DOS name
    // dosPart; stampBefore is the directory's stamp taken just before making it.
    void noteMade(const std::string& hostDirectory, const std::string& hostName, const std::string& dosPart,
                  const DirStamp& stampBefore);
    // Names an entry the program itself just made in hostDirectory, or found there when it
    // tried, as a reading of the directory would (NameTables::nameMade); stampBefore is the
    // directory's stamp taken just before.
    DosError nameMade(const std::string& hostDirectory, const std::string& hostName, const DirStamp& stampBefore,
                      const std::string*& shortName);
    // The visible entries of the host directory as it is now (as DriveDirectories::list): read
    // afresh, or taken from its table when the directory provably holds just those names.
    DosError list(const std::string& hostDirectory, std::vector<DirEntry>& entries,
                  std::string* unreadEntry = nullptr);
    // The directories alone of that listing (as DriveDirectories::listDirectories).
    DosError listDirectories(const std::string& hostDirectory, std::vector<DirEntry>& directories,
                             std::vector<bool>& links, std::string* unreadEntry = nullptr);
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
    unsigned long generation() const { return tables_.generation(); }
    // Test seam: watches the working directory's table from this size on (0: at any size).
    void setWatchedFrom(off_t bytes) { tables_.setWatchedFrom(bytes); }

private:
    // A call begins: no reading of it has failed yet.
    void forgetUnread() { unread_.failure = DosError::kNone; }
    // error, the answer of reading hostDirectory on the way, kept as unread_ unless the
    // directory is not there.
    DosError unreadAt(const std::string& hostDirectory, DosError error);
    // The working directory walked: asked of the system and walked once after each change.
    // nullptr when it cannot be walked, current_.failure saying why.
    const WalkedPath* walkedCurrentDirectory() {
        return current_.known && current_.valid ? &current_.walked : walkCurrentDirectory();
    }
    // walkedCurrentDirectory when it is not walked yet: out of line, with its large frame.
    const WalkedPath* walkCurrentDirectory();
    // The working directory's host path, or nullptr when it is not known yet.
    const std::string* workingDirectory() const { return current_.known ? &current_.hostPath : nullptr; }
    // The host path of a directory to list: a relative one (or none) below the working directory.
    DosError listedDirectory(const std::string& hostDirectory, std::string& directory);

    const HostCalls& calls_;
    NameTables tables_;  // the short-name tables of the host directories, and their watch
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
