#include "platform/interpreter/copy_command.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "platform/drive/dos_names.h"
#include "platform/drive/host_tree.h"

namespace nw {

namespace {

constexpr const char* kNotAFile = "Not a regular file, passed over";
constexpr const char* kNotOnDisk = "Copies could not be flushed to disk";
constexpr const char* kCopyKept = "Already has the fix, its copy kept";

std::string countLine(int copied) {
    char text[64];
    std::snprintf(text, sizeof text, "%9d file(s) copied", copied);
    return text;
}

const char* failureMessage(DosError failure) {
    switch (failure) {
        case DosError::kDiskFull: return "Insufficient disk space";
        case DosError::kAccessDenied: return "Access denied";
        case DosError::kSharingViolation:
        case DosError::kLockViolation: return "Sharing violation";
        case DosError::kWriteProtect: return "Write protect error";
        default: return "File creation error";
    }
}

struct PatternParts {
    std::string directory;  // as the drive takes it; empty: the current directory
    std::string name;       // the pattern proper, upper-cased
};

// The flush of the destination's file system, held from before the first copy.
struct HeldFlush {
    FileSystemFlush flush;
    HeldFlush(DosDrive& drive, const std::string& hostDirectory) : flush(drive.directories().holdFileSystem(hostDirectory)) {}
};

PatternParts splitPattern(std::string_view pattern) {
    std::size_t cut = pattern.find_last_of("\\/");
    if (cut == std::string_view::npos) {
        if (pattern.size() >= 2 && pattern[1] == ':')
            return {std::string(pattern.substr(0, 2)), upperCased(pattern.substr(2))};
        return {"", upperCased(pattern)};
    }
    return {directoryArgument(pattern.substr(0, cut + 1)), upperCased(pattern.substr(cut + 1))};
}

}  // namespace

std::string directoryArgument(std::string_view text) {
    std::size_t end = text.size();
    std::size_t rootEnd = (text.size() >= 2 && text[1] == ':') ? 2 : 0;
    while (end > rootEnd + 1 && isSeparator(text[end - 1])) --end;
    return std::string(text.substr(0, end));
}

CommandOutcome runCopy(DosDrive& drive, std::string_view pattern, std::string_view destination,
                       const LinePrinter& print, std::string_view keptEnd, bool onDisk) {
    CommandOutcome outcome;
    PatternParts parts = splitPattern(pattern);
    std::string sourceHost, sourceDos;
    std::vector<DirEntry> entries;
    // A source directory that is not there holds no file; one that could not be read (on the
    // way to it, too) fails the copy, as its listing failing does.
    std::string unreadEntry;
    DosError unread = drive.directories().resolveDirectory(parts.directory, sourceHost, sourceDos);
    if (unread == DosError::kPathNotFound) unread = DosError::kNone;
    else if (unread == DosError::kNone) unread = drive.directories().list(sourceHost, entries, &unreadEntry);
    if (unread != DosError::kNone) {
        print(unreadEntry.empty() ? std::string(failureMessage(unread))
                                  : failureMessage(unread) + std::string(" - ") + unreadEntry);
        print(countLine(0));
        outcome.copyFailure = unread;
        return outcome;
    }
    std::vector<const DirEntry*> matches;
    for (const DirEntry& entry : entries)
        if (!entry.directory && matchesPattern(parts.name, entry.shortName)) matches.push_back(&entry);
    if (matches.empty()) {
        print("File not found - " + std::string(pattern));
        print(countLine(0));
        return outcome;
    }

    // Without its directory the backup would silently not be there: that is a failure, not
    // a copy onto a file of that name.
    std::string destinationHost, destinationDos;
    if (drive.directories().resolveDirectory(directoryArgument(destination), destinationHost, destinationDos) != DosError::kNone) {
        print("Invalid directory");
        print(countLine(0));
        outcome.copyFailure = DosError::kPathNotFound;
        return outcome;
    }

    // Held from before the first copy, so that a write-back failure of any copy is the flush's.
    std::optional<HeldFlush> held;
    if (onDisk) held.emplace(drive, destinationHost);

    // One page that cannot be copied does not keep the others from their copies: each failure
    // is said under the page's name, and the first one is the command's.
    int copied = 0;
    auto fail = [&](const char* message, DosError failure) {
        print(message);
        if (outcome.copyFailure == DosError::kNone) outcome.copyFailure = failure;
    };
    for (const DirEntry* entry : matches) {
        print(entry->shortName);
        if (entry->special) {
            print(kNotAFile);
            continue;
        }
        std::string from = childPath(sourceHost, entry->hostName);
        std::string to = childPath(destinationHost, entry->hostName);
        if (drive.directories().sameFile(from, to)) {
            fail("File cannot be copied onto itself", DosError::kGeneralFailure);
            continue;
        }
        // A page that has the fix already would put the fixed page over the only copy of the
        // page as it was: that copy stays.
        if (drive.directories().keepsOlderCopy(from, to, keptEnd)) {
            print(kCopyKept);
            continue;
        }
        bool leftBehind = false;
        DosError e = drive.directories().copyFile(from, to, &leftBehind);
        // a page that is gone since the listing has nothing left to save
        if (e == DosError::kFileNotFound) continue;
        if (e != DosError::kNone) {
            fail(failureMessage(e), e);
            if (leftBehind) print("Incomplete copy could not be removed - " + to);
            continue;
        }
        ++copied;
    }
    // The copies are on disk before the command ends, and so before any page changes: after a
    // power cut a page must never hold its fix while its copy is still empty.
    if (held)
        if (DosError unsaved = held->flush.flush(); unsaved != DosError::kNone) fail(kNotOnDisk, unsaved);
    print(countLine(copied));
    return outcome;
}

}  // namespace nw
