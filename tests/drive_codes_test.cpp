#include "services/drive_codes.h"

#include <gtest/gtest.h>

#include "services/errors.h"

namespace nw {
namespace {

// A device-level answer raises the same code whatever the operation was: an invalid drive is
// "Device unavailable" for a file and for a directory alike.
TEST(DriveCodes, DeviceAnswersAreOneCodeForEveryOperation) {
    struct Case {
        DosError answer;
        int code;
    };
    for (Case c : {Case{DosError::kWriteProtect, kPermissionDenied}, Case{DosError::kUnitUnknown, kDeviceUnavailable},
                   Case{DosError::kInvalidDrive, kDeviceUnavailable}, Case{DosError::kNotReady, kDiskNotReady},
                   Case{DosError::kWriteFault, kDeviceFault}, Case{DosError::kGeneralFailure, kDeviceIoError}}) {
        for (FileMode mode : {FileMode::kInput, FileMode::kOutput, FileMode::kBinary}) {
            EXPECT_EQ(openCode(c.answer, mode), c.code) << static_cast<int>(c.answer);
            EXPECT_EQ(createCode(c.answer, mode), c.code) << static_cast<int>(c.answer);
        }
        EXPECT_EQ(transferCode(c.answer), c.code) << static_cast<int>(c.answer);
        EXPECT_EQ(directoryCode(c.answer), c.code) << static_cast<int>(c.answer);
        EXPECT_EQ(nameCode(c.answer), c.code) << static_cast<int>(c.answer);
    }
}

// What each kind of operation makes of the answers that are not device-level.
TEST(DriveCodes, EachOperationJudgesItsRefusals) {
    struct Case {
        DosError answer;
        int input, output, binary;  // open
        int directory, transfer, command, size;
    };
    for (Case c : {Case{DosError::kFileNotFound, 53, 53, 53, 76, 75, 57, 63},
                   Case{DosError::kPathNotFound, 76, 76, 76, 76, 75, 57, 63},
                   Case{DosError::kAccessDenied, 75, 75, 75, 75, 75, 75, 63},
                   Case{DosError::kSharingViolation, 70, 70, 70, 76, 70, 70, 63},
                   Case{DosError::kLockViolation, 70, 70, 70, 76, 70, 70, 63},
                   Case{DosError::kNotPermitted, 53, 67, 75, 70, 75, 57, 63},
                   Case{DosError::kDiskFull, 53, 67, 75, 76, 61, 61, 63},
                   Case{DosError::kNoHandle, 53, 67, 75, 76, 75, 57, 63},
                   Case{DosError::kSymbolicLink, 75, 75, 75, 76, 75, 57, 63},
                   // a directory, pipe or device where a file was wanted is refused as access is
                   Case{DosError::kNotRegularFile, 75, 75, 75, 76, 75, 75, 63}}) {
        const int answer = static_cast<int>(c.answer);
        EXPECT_EQ(openCode(c.answer, FileMode::kInput), c.input) << answer;
        EXPECT_EQ(openCode(c.answer, FileMode::kOutput), c.output) << answer;
        EXPECT_EQ(openCode(c.answer, FileMode::kBinary), c.binary) << answer;
        EXPECT_EQ(directoryCode(c.answer), c.directory) << answer;
        EXPECT_EQ(transferCode(c.answer), c.transfer) << answer;
        EXPECT_EQ(commandCode(c.answer), c.command) << answer;
        EXPECT_EQ(sizeCode(c.answer), c.size) << answer;
    }
    EXPECT_EQ(createCode(DosError::kNoDirectoryEntry, FileMode::kBinary), kTooManyFiles);
    EXPECT_EQ(nameCode(DosError::kEmptyName), kBadFileNameOrNumber);
    EXPECT_EQ(nameCode(DosError::kInvalidDrive), kDeviceUnavailable);
    EXPECT_EQ(nameCode(DosError::kInvalidName), kBadFileName);
    // the working directory could not be walked: a directory on its way gone, or not read
    EXPECT_EQ(nameCode(DosError::kPathNotFound), kPathNotFound);
    EXPECT_EQ(nameCode(DosError::kNoHandle), kTooManyFiles);
}

}  // namespace
}  // namespace nw
