#pragma once
// The directories of drive C:: making one, changing into one, resolving one to the host, its
// entries; and the host work of a copy between them. Directory paths are handed over unchanged
// (no name rules): "\" and "/" separate parts, parts resolve case-insensitively through the
// short-name tables, an empty path is the current directory. Nothing here raises.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"
#include "platform/drive/host_calls.h"
#include "platform/drive/host_files.h"
#include "platform/drive/host_tree.h"
#include "platform/drive/drive_gate.h"

namespace nw {

class DriveDirectories {
public:
    // Directories resolve through tree, host calls go through calls, and every operation here
    // passes gate first (a directory operation, or a listing); all must outlive this.
    DriveDirectories(HostTree& tree, const HostCalls& calls, DriveGate& gate) : tree_(tree), calls_(calls), gate_(gate) {}

    // Makes the directory, its last part named as typed, cut to 8.3. Exists already:
    // kAccessDenied; refused for permission or on a read-only file system: kNotPermitted.
    DosError makeDirectory(std::string_view path);
    // Makes in the directory parentPath a directory of the same host name as the directory
    // modelPath (one there already is taken as it is, so a second run finds the first's), and
    // gives its short name there in madePart: a copy of a tree keeps its directories' names.
    // A file of that name there: kAccessDenied; otherwise as makeDirectory.
    DosError makeDirectoryLike(std::string_view parentPath, std::string_view modelPath, std::string& madePart);
    // Makes it the current directory (the process's working directory). Empty: nothing
    // changes, kNone.
    DosError changeDirectory(std::string_view path);
    // The host path of a directory path, and its DOS full name (C:\HOME\ME\SITE).
    DosError resolveDirectory(std::string_view path, std::string& hostPath, std::string& dosPath);
    // The host path of a directory path with every link on its way followed to where it leads
    // (/home/me/site for a link site2 to it): the directory itself, however it is reached.
    DosError realDirectory(std::string_view path, std::string& realHostPath);
    // The visible entries of a host directory with their short names, sorted by short name
    // (hidden dot files left out). Links are followed; one whose target cannot be reached (a
    // loop, a file on the way, a name too long, no right to search, nothing there) is listed
    // as itself. An entry that vanished while it was read is left out; a failure to read the
    // directory, or to look at an entry itself, is the answer, with no entries, and
    // unreadEntry (when given) receives that entry's host name ("" for the directory).
    DosError list(const std::string& hostDirectory, std::vector<DirEntry>& entries,
                  std::string* unreadEntry = nullptr);
    // The directories of that listing alone, as the same listing has them, links[i] set for
    // directories[i] reached through a symbolic link. An entry the reading of the directory
    // says is a file is not looked at (so its looks cannot fail this listing), but the first
    // entry always is: a directory whose entries may not be looked at fails as list does.
    DosError listDirectories(const std::string& hostDirectory, std::vector<DirEntry>& directories,
                             std::vector<bool>& links, std::string* unreadEntry = nullptr);

    // The host work of a copy, between host paths of entries listed above (see host_files.h):
    // one file copied whole or not at all, whether two paths are one file, the free bytes of
    // a directory's file system and a path's modification time (0 when unknown).
    DosError copyFile(const std::string& source, const std::string& destination, bool* leftBehind = nullptr);
    bool sameFile(const std::string& first, const std::string& second);
    std::int64_t freeBytes(const std::string& hostDirectory);
    std::int64_t modified(const std::string& hostPath);
    // True when destination is a regular file already and source (a page, followed if it is a
    // link) ends with keptEnd: the copy there is from before the page got keptEnd, and stays.
    bool keepsOlderCopy(const std::string& source, const std::string& destination, std::string_view keptEnd);
    // The file system of a host directory, held from now (before the copies are written) until
    // its flush puts them on disk (see FileSystemFlush).
    FileSystemFlush holdFileSystem(const std::string& hostDirectory);

private:
    HostTree& tree_;
    const HostCalls& calls_;
    DriveGate& gate_;
};

}  // namespace nw
