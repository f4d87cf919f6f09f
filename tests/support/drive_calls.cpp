/*
 * Calls the drive's directory, name and file services in short sequences and passes their DosError
 * back. openTyped leaves the opened handle to its caller, while createFile and resolveFile close
 * theirs before returning. resolveFile gets from a DOS name to a host name by letting the drive
 * open the file and then finding which directory entry is that same file.
 */
#include "support/drive_calls.h"

#include <sys/stat.h>

#include <vector>

#include "platform/drive/dos_names.h"

namespace nw::test {

std::string currentDirectory(DosDrive& drive) {
    std::string hostPath, dosPath;
    if (drive.directories().resolveDirectory("", hostPath, dosPath) != DosError::kNone) return "\\";
    // Drops the drive letter and colon, so C:\TMP becomes \TMP.
    return dosPath.substr(2);
}

DosError openTyped(DosDrive& drive, std::string_view typedName, Access access, int& handle, AccessTime time) {
    DosFileName name;
    if (DosError error = drive.names().nameFile(typedName, name); error != DosError::kNone) return error;
    return drive.files().open(name, access, IfMissing::kFail, handle, nullptr, time);
}

DosError createFile(DosDrive& drive, std::string_view fullName, std::string_view hostLastPart) {
    int handle = -1;
    Creation creation = Creation::kNone;
    DosError answer = drive.files().open(DosFileName{std::string(fullName), std::string(hostLastPart)}, Access::kRead,
                                         IfMissing::kCreate, handle, &creation);
    if (answer == DosError::kNone) drive.files().close(handle);
    // A file that was made counts as success whatever open answered; otherwise its answer stands.
    return creation == Creation::kMade ? DosError::kNone : answer;
}

DosError resolveFile(DosDrive& drive, std::string_view fullName, std::string& hostPath) {
    std::string dosPath;
    if (drive.directories().resolveDirectory(fullName, hostPath, dosPath) == DosError::kNone) return DosError::kNone;
    std::size_t cut = fullName.find_last_of('\\');
    // The backslash after the drive sits at index 2, so C:\A.TXT passes with cut 2 and directory
    // C:\.
    if (cut == std::string_view::npos || cut < 2) return DosError::kPathNotFound;
    std::string directory;
    if (drive.directories().resolveDirectory(fullName.substr(0, cut + 1), directory, dosPath) != DosError::kNone)
        return DosError::kPathNotFound;
    std::string_view last = fullName.substr(cut + 1);
    int handle = -1;
    DosError opened = drive.files().open(DosFileName{std::string(fullName), {}}, Access::kRead, IfMissing::kFail, handle);
    if (opened == DosError::kFileNotFound) hostPath = directory + "/" + lowerCased(last);
    if (opened != DosError::kNone) return opened;
    // the entry of the directory that is the file opened
    FileIdentity identity;
    drive.files().identify(handle, identity);
    drive.files().close(handle);
    std::vector<DirEntry> entries;
    drive.directories().list(directory, entries);
    for (const DirEntry& entry : entries) {
        struct stat st {};
        std::string candidate = directory + "/" + entry.hostName;
        // Device and inode together identify a file, so the match does not depend on how the DOS
        // name was formed from the host name.
        if (::stat(candidate.c_str(), &st) == 0 && st.st_dev == identity.device && st.st_ino == identity.inode) {
            hostPath = candidate;
            return DosError::kNone;
        }
    }
    return DosError::kFileNotFound;
}

}  // namespace nw::test
