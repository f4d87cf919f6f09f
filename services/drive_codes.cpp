#include "services/drive_codes.h"

#include "platform/drive/dos_drive.h"
#include "services/errors.h"
#include "services/shown_text.h"

namespace nw {

bool isDenied(DosError answer) {
    return answer == DosError::kAccessDenied || answer == DosError::kSharingViolation ||
           answer == DosError::kLockViolation || answer == DosError::kNotRegularFile;
}

namespace {

// "70 or 75": a sharing or lock violation is 70, any other refusal 75.
int deniedCode(DosError answer) {
    return answer == DosError::kSharingViolation || answer == DosError::kLockViolation ? kPermissionDenied
                                                                                      : kPathFileAccessError;
}

}  // namespace

int deviceCode(DosError answer) {
    switch (answer) {
        case DosError::kWriteProtect: return kPermissionDenied;
        case DosError::kUnitUnknown:
        case DosError::kInvalidDrive: return kDeviceUnavailable;
        case DosError::kNotReady: return kDiskNotReady;
        case DosError::kWriteFault: return kDeviceFault;
        case DosError::kGeneralFailure: return kDeviceIoError;
        default: return 0;
    }
}

int nameCode(DosError answer) {
    if (answer == DosError::kEmptyName) return kBadFileNameOrNumber;
    if (answer == DosError::kInvalidName) return kBadFileName;
    // The working directory could not be found: gone, or a directory on its way not read.
    if (int code = deviceCode(answer)) return code;
    if (answer == DosError::kPathNotFound) return kPathNotFound;
    return answer == DosError::kNoHandle ? kTooManyFiles : kDeviceIoError;
}

int openCode(DosError answer, FileMode mode) {
    if (int code = deviceCode(answer)) return code;
    if (answer == DosError::kPathNotFound) return kPathNotFound;
    // a link that is not followed is refused like any file the process may not open so
    if (isDenied(answer) || answer == DosError::kSymbolicLink) return deniedCode(answer);
    if (answer == DosError::kFileNotFound) return kFileNotFound;
    return mode == FileMode::kInput ? kFileNotFound : mode == FileMode::kOutput ? kTooManyFiles : kPathFileAccessError;
}

int createCode(DosError answer, FileMode mode) {
    if (int code = deviceCode(answer)) return code;
    if (answer == DosError::kNoDirectoryEntry) return kTooManyFiles;
    if (isDenied(answer)) return deniedCode(answer);
    if (answer == DosError::kFileNotFound) return kFileNotFound;
    return mode == FileMode::kOutput ? kTooManyFiles : kPathFileAccessError;
}

int transferCode(DosError answer) {
    if (int code = deviceCode(answer)) return code;
    if (answer == DosError::kDiskFull) return kDiskFull;
    return deniedCode(answer);
}

// Asking for a length is moving in the file, whatever the system answers and whichever
// question asks: the byte length and the end test agree.
int sizeCode(DosError /*answer*/) { return kBadRecordNumber; }

int directoryCode(DosError answer) {
    if (int code = deviceCode(answer)) return code;
    if (answer == DosError::kNotPermitted) return kPermissionDenied;
    return answer == DosError::kAccessDenied ? kPathFileAccessError : kPathNotFound;
}

int commandCode(DosError answer) {
    switch (answer) {
        case DosError::kDiskFull: return kDiskFull;
        case DosError::kSharingViolation:
        case DosError::kLockViolation:
        case DosError::kWriteProtect: return kPermissionDenied;
        case DosError::kAccessDenied:
        case DosError::kNotRegularFile: return kPathFileAccessError;
        default: return kDeviceIoError;
    }
}

std::string unreadDirectoryLine(const DosDrive& drive) {
    const UnreadDirectory* unread = drive.unreadDirectory();
    if (!unread) return {};
    // the words the listing command uses for a directory it could not read
    std::string line = unread->failure == DosError::kAccessDenied ? "Access denied - " : "Error reading directory - ";
    appendShown(line, unread->hostPath);
    return line;
}

void raiseForDrive(const DosDrive& drive, int code) { raiseError(code, unreadDirectoryLine(drive)); }

}  // namespace nw
