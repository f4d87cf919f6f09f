#pragma once
// The interpreter's COPY of files matching a pattern into a directory.
#include <string>
#include <string_view>

#include "platform/drive/dos_drive.h"
#include "platform/interpreter/command_outcome.h"

namespace nw {

// Copies every file (not directory) whose short name matches pattern (* and ?, an optional
// directory part before it) into the directory destination, each under its own host name with
// its bytes, permission bits and modification time. Prints each short name, then the count
// line; "File not found - " and the pattern when nothing matches. A pipe, socket or device is
// passed over with a line that says so, and so, silently, is a file gone since the listing. A
// file that cannot be copied gets a line saying why, is left complete or not there, and the
// copy goes on; the first such failure is reported in copyFailure. Before the count line the
// copies are flushed to disk; a flush that fails is said and is a failure too. A listing that
// cannot be read, or a missing destination, stops the command at once. A file that ends with
// keptEnd (when it is not empty) and has a copy in the destination already leaves that copy as
// it is, with a line that says so: the copy holds the file from before it got those bytes.
// With onDisk false the copies are not flushed: the caller puts them on disk with others,
// through a flush it holds from before the first of them (DriveDirectories::holdFileSystem).
CommandOutcome runCopy(DosDrive& drive, std::string_view pattern, std::string_view destination,
                       const LinePrinter& print, std::string_view keptEnd = {}, bool onDisk = true);

// A directory argument as the drive takes it: trailing separators dropped, except the one
// that names a root ("\", "C:\").
std::string directoryArgument(std::string_view text);

}  // namespace nw
