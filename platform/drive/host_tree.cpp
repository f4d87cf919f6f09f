/*
 * Turns DOS paths into host paths part by part, each part looked up in the table of the directory
 * reached so far. Two results are kept between calls: the walked working directory and the
 * directory the last file name lay in. Changing the working directory drops both, and a new table
 * generation makes the second stale. Resolving, walking and listing calls first clear the noted
 * unread directory, and a failed reading on the way sets it again, so it speaks for that call
 * alone. Listings make their directory absolute, then go through the same tables.
 */
#include "platform/drive/host_tree.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/drive/dos_names.h"
#include "platform/retry.h"

namespace nw {

DosError HostTree::unreadAt(const std::string& hostDirectory, DosError error) {
    if (error != DosError::kPathNotFound) unread_ = UnreadDirectory{hostDirectory, error};
    return error;
}

DosError HostTree::lookup(const std::string& hostDirectory, std::string_view part, const std::string*& hostName,
                          const NamePair** entry) {
    forgetUnread();
    DosError error = tables_.lookup(hostDirectory, workingDirectory(), part, hostName, entry);
    // Any failure but a missing entry is that of reading the directory.
    return error == DosError::kNone || error == DosError::kFileNotFound ? error : unreadAt(hostDirectory, error);
}

void HostTree::noteMade(const std::string& hostDirectory, const std::string& hostName, const std::string& dosPart,
                        const DirStamp& stampBefore) {
    tables_.noteMade(hostDirectory, workingDirectory(), hostName, dosPart, stampBefore);
}

DosError HostTree::nameMade(const std::string& hostDirectory, const std::string& hostName,
                            const DirStamp& stampBefore, const std::string*& shortName) {
    forgetUnread();
    DosError error = tables_.nameMade(hostDirectory, workingDirectory(), hostName, stampBefore, shortName);
    // Unlike in lookup, kFileNotFound counts here as a failed reading and is noted against
    // hostDirectory.
    return error == DosError::kNone || error == DosError::kPathNotFound ? error : unreadAt(hostDirectory, error);
}

DosError HostTree::changeWorkingDirectory(const WalkedPath& target) {
    // Whatever the system answers, the working directory is asked again: a failed change may
    // still have moved it.
    current_ = CurrentWalk{};
    resolved_.valid = false;  // it may have been the working directory
    if (calls_.changeDirectory(target.hostPath()) != 0)
        return errno == EACCES || errno == EPERM ? DosError::kAccessDenied : DosError::kPathNotFound;
    // Only the working directory's table is watched: the one left is read again if listed.
    tables_.unwatchAll();
    // The new path is not stored: current_ stays unknown until a later call asks getcwd, whose
    // answer can differ from target's path where a symbolic link was crossed.
    return DosError::kNone;
}

DosError HostTree::resolveFileDirectory(std::string_view fullName, std::string_view& last,
                                        const ResolvedDirectory*& directory) {
    forgetUnread();
    if (fullName.size() < 3 || (fullName[0] != 'C' && fullName[0] != 'c') || fullName[1] != ':' ||
        !isSeparator(fullName[2]))
        return DosError::kPathNotFound;
    // the last separator after the root's, looked for from the end: the last part is short
    std::size_t cut = 2;
    // The size check above keeps size() - 1 from wrapping; for "C:\" itself the loop does not run
    // and cut stays 2.
    for (std::size_t i = fullName.size() - 1; i >= 3; --i) {
        if (isSeparator(fullName[i])) {
            cut = i;
            break;
        }
    }
    // The prefix keeps its separator: "C:\SITE\A.TXT" has cut 7, giving "C:\SITE\" and "A.TXT";
    // "C:\A.TXT" has cut 2, giving "C:\" and "A.TXT".
    std::string_view prefix = fullName.substr(0, cut + 1);
    last = fullName.substr(cut + 1);
    directory = &resolved_.directory;
    // The prefix is compared byte for byte, so the same directory spelled in another case is
    // simply walked again.
    if (resolved_.valid && resolved_.generation == tables_.generation() && resolved_.dosPrefix == prefix)
        return DosError::kNone;
    // Cleared before the walk, so a failure part way leaves nothing that a later call would take
    // as resolved.
    resolved_.valid = false;
    std::string walked(1, '/');
    for (std::string_view part : splitNameParts(prefix.substr(3))) {
        const std::string* host = nullptr;
        DosError error = lookup(walked, part, host);
        if (error == DosError::kFileNotFound) return DosError::kPathNotFound;
        if (error != DosError::kNone) return error;
        // The name is copied into walked before the next lookup, which may change the tables host
        // points into.
        walked = childPath(walked, *host);
    }
    resolved_.dosPrefix.assign(prefix);
    // Also false while the working directory is not known yet. The comparison must come before
    // walked is moved away.
    resolved_.directory.working = current_.known && current_.hostPath == walked;
    resolved_.directory.hostPath = std::move(walked);
    // Taken after the walk: a lookup that changes a table raises the generation, and an earlier
    // number would make this result stale at once.
    resolved_.generation = tables_.generation();
    resolved_.valid = true;
    return DosError::kNone;
}

const WalkedPath* HostTree::walkCurrentDirectory() {
    if (!current_.known) {
        char buffer[PATH_MAX];
        if (!retryInterrupted([&] { return getcwd(buffer, sizeof buffer); })) {
            // known stays false, so the next call asks the system again; a failure further down
            // leaves it true, and only the naming of the parts is retried.
            current_.failure = DosError::kGeneralFailure;
            return nullptr;
        }
        current_.hostPath = buffer;
        current_.known = true;
        current_.valid = false;
    }
    if (current_.valid) return &current_.walked;
    // Built apart from current_.walked, which is replaced only once each part has its short name.
    WalkedPath walked;
    std::string directory = "/";
    for (std::string_view part : splitNameParts(current_.hostPath)) {
        std::string host(part);
        // A short name comes from its directory's table, read whole (or from a table of a
        // directory that may not be read, where it is kept for the run). One made from the name
        // alone may be a sibling's once the directory is read: every file of the working
        // directory would then be opened in that sibling. So a failed reading fails the walk.
        const std::string* shortName = nullptr;
        if (DosError error = tables_.givenShortName(directory, workingDirectory(), host, shortName);
            error != DosError::kNone) {
            current_.failure = unreadAt(directory, error);
            return nullptr;
        }
        walked.hostParts.push_back(host);
        walked.shortParts.push_back(*shortName);
        // For "/home/me" the table of "/" names "home", then the table of "/home" names "me".
        directory = childPath(directory, host);
    }
    // Made before walked is moved from on the next line.
    current_.dosPath = walked.dosPath();
    current_.walked = std::move(walked);
    current_.valid = true;
    current_.failure = DosError::kNone;
    return &current_.walked;
}

DosError HostTree::currentDirectory(WalkedPath& walked) {
    forgetUnread();
    const WalkedPath* here = walkedCurrentDirectory();
    if (!here) {
        walked = WalkedPath{};
        return current_.failure;
    }
    // A copy, so that walkDirectory can add and drop parts without touching the kept walk.
    walked = *here;
    return DosError::kNone;
}

DosError HostTree::currentDosPathText(const std::string*& text) {
    forgetUnread();
    text = walkedCurrentDirectory() ? &current_.dosPath : nullptr;
    return text ? DosError::kNone : current_.failure;
}

DosError HostTree::walkDirectory(std::string_view path, WalkedPath& walked) {
    forgetUnread();
    std::string_view rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (rest[0] != 'C' && rest[0] != 'c') return DosError::kPathNotFound;
        rest.remove_prefix(2);
    }
    walked = WalkedPath{};
    // An empty rest, from "" or "C:", is relative too and gives the working directory itself.
    // "C:SUB" starts there as well, while "C:\SUB" starts at the root with no parts.
    if (rest.empty() || !isSeparator(rest[0])) {
        if (DosError error = currentDirectory(walked); error != DosError::kNone) return error;
    }
    for (std::string_view part : splitNameParts(rest)) {
        if (part == ".") continue;
        if (part == "..") {
            // Going above the root is an error, where a POSIX path would stay at the root.
            if (walked.hostParts.empty()) return DosError::kPathNotFound;
            // Both lists lose their last part together, as they must stay the same length. The
            // step works on the names alone: after a symbolic link it returns to the directory
            // holding the link, not to the parent of its target.
            walked.hostParts.pop_back();
            walked.shortParts.pop_back();
            continue;
        }
        std::string directory = walked.hostPath();
        const std::string* host = nullptr;
        // A directory that is not there is path not found; one the system fails to read is that
        // failure, never taken for one that is missing.
        DosError found = lookup(directory, part, host);
        if (found == DosError::kFileNotFound) return DosError::kPathNotFound;
        if (found != DosError::kNone) return found;
        struct stat st;
        std::string hostPath = childPath(directory, *host);
        // stat follows symbolic links, so a link to a directory can be walked through, and a
        // dangling one gives ENOENT and thus path not found.
        if (retryInterrupted([&] { return stat(hostPath.c_str(), &st); }) != 0)
            return errno == ENOENT || errno == ENOTDIR ? DosError::kPathNotFound : dosErrorFromErrno(errno);
        if (!S_ISDIR(st.st_mode)) return DosError::kPathNotFound;
        walked.shortParts.push_back(shortNameOf(directory, *host));
        walked.hostParts.push_back(*host);
    }
    return DosError::kNone;
}

DosError HostTree::resolveDirectory(std::string_view path, std::string& hostPath, std::string& dosPath) {
    WalkedPath walked;
    if (DosError error = walkDirectory(path, walked); error != DosError::kNone) return error;
    hostPath = walked.hostPath();
    dosPath = walked.dosPath();
    return DosError::kNone;
}

DosError HostTree::listedDirectory(const std::string& hostDirectory, std::string& directory) {
    directory = hostDirectory;
    // With /home/me as working directory, "" becomes /home/me and "pub" becomes /home/me/pub. An
    // absolute path skips the walk, so it does not depend on the working directory being readable.
    if (directory.empty() || directory[0] != '/') {
        WalkedPath here;
        if (DosError error = currentDirectory(here); error != DosError::kNone) return error;
        directory = directory.empty() ? here.hostPath() : childPath(here.hostPath(), directory);
    }
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    return DosError::kNone;
}

DosError HostTree::list(const std::string& hostDirectory, std::vector<DirEntry>& entries, std::string* unreadEntry) {
    entries.clear();
    if (unreadEntry) unreadEntry->clear();
    forgetUnread();
    std::string directory;
    if (DosError error = listedDirectory(hostDirectory, directory); error != DosError::kNone) return error;
    // workingDirectory() is asked only now because listedDirectory may just have made it known;
    // for an absolute path it can still be nullptr.
    return listEntries(calls_, tables_, std::move(directory), workingDirectory(), entries, unreadEntry, listing_);
}

DosError HostTree::listDirectories(const std::string& hostDirectory, std::vector<DirEntry>& directories,
                                   std::vector<bool>& links, std::string* unreadEntry) {
    directories.clear();
    links.clear();
    if (unreadEntry) unreadEntry->clear();
    forgetUnread();
    std::string directory;
    if (DosError error = listedDirectory(hostDirectory, directory); error != DosError::kNone) return error;
    return listDirectoryEntries(calls_, tables_, std::move(directory), workingDirectory(), directories, links,
                                unreadEntry);
}

}  // namespace nw
