#pragma once
// The codes the drive's answers raise: one translation for each kind of operation, all here.
#include <string>

#include "platform/dos_types.h"
#include "services/files.h"

namespace nw {

class DosDrive;

// True for a refusal: access denied, a sharing or a lock violation, no regular file.
bool isDenied(DosError answer);

// A failure the system reports at device level, whatever the operation: write protect 70,
// unknown unit or invalid drive 68, not ready 71, write fault 25, general failure 57; 0 for
// any other answer.
int deviceCode(DosError answer);

// A file name the drive could not make: empty 52, refused 64, on no drive it knows 68. Else
// the working directory could not be found: a device-level failure as deviceCode has it, a
// directory on its way gone 76, no descriptor left to read one 67, any other failure 57.
int nameCode(DosError answer);

// The open table's verdict on an answer other than "opened" (a missing file is made for
// output and binary access before this is asked): path not found 76, a sharing or lock
// violation 70, another refusal (a symbolic link that is not followed included) 75, file not
// found 53, anything else 53, 67 or 75 by mode.
int openCode(DosError answer, FileMode mode);

// Making a missing file failed: no directory entry 67, a sharing or lock violation 70,
// another refusal 75, file not found 53, anything else 67 for output and 75 for binary access.
int createCode(DosError answer, FileMode mode);

// A refused transfer, length or close: disk full 61, a sharing or lock violation 70, any
// other refusal 75.
int transferCode(DosError answer);

// A file's length could not be had (the system refusing to move in the file): 63, whatever
// the answer.
int sizeCode(DosError answer);

// A make or change of directory: the name exists already (access denied) 75, refused for
// permission 70, every other refusal 76.
int directoryCode(DosError answer);

// A COPY or dir that failed, so that a backup that was not made, or a listing that was not
// read, never passes for one that was: disk full 61, a sharing or lock violation or write
// protect 70, access denied or no regular file 75, anything else 57.
int commandCode(DosError answer);

// The line naming the directory the drive failed to read on the way of its last naming or
// resolve ("Error reading directory - /home/me", "Access denied - /home/me" when refused; its
// controls shown as '?'), or "" when that did not fail on a reading.
std::string unreadDirectoryLine(const DosDrive& drive);

// Raises code for the drive's last answer, with the line of unreadDirectoryLine to be shown
// before the failure's own report.
[[noreturn]] void raiseForDrive(const DosDrive& drive, int code);

}  // namespace nw
