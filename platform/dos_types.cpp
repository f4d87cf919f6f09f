/*
 * Maps the errno of a failed system call to a DOS error, keeping no state.
 */
#include "platform/dos_types.h"

#include <cerrno>

namespace nw {

DosError dosErrorFromErrno(int error) {
    switch (error) {
        case 0: return DosError::kNone;
        // A missing parent gives ENOENT too, so makeDirectory turns this answer into
        // kPathNotFound.
        case ENOENT: return DosError::kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        // DosDrive::open answers kSymbolicLink for a refused link before asking here.
        case ELOOP: return DosError::kPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EEXIST: return DosError::kAccessDenied;
        case ETXTBSY:
        case EBUSY: return DosError::kSharingViolation;
        case EAGAIN: return DosError::kLockViolation;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return DosError::kDiskFull;
        case EROFS: return DosError::kWriteProtect;
        case EMFILE:
        case ENFILE: return DosError::kNoHandle;
        // Any errno not listed, such as EIO, ends here.
        default: return DosError::kGeneralFailure;
    }
}

}  // namespace nw
