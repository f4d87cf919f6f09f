#pragma once
// Calls on the drive that only tests make, built on the drive's own: its current directory, a
// typed name opened, a file made, a full name resolved to its host path.
#include <string>
#include <string_view>

#include "platform/drive/dos_drive.h"

namespace nw::test {

// The current directory as a DOS path without the drive ("\TMP\NWTEST~1"); "\" when the
// system cannot give it.
std::string currentDirectory(DosDrive& drive);
// Opens a typed name (made full by the name rules first), never creating it.
DosError openTyped(DosDrive& drive, std::string_view typedName, Access access, int& handle,
                   AccessTime time = AccessTime::kMarked);
// Makes the missing file of a full name (C:\...) empty, its last part named hostLastPart on the
// host, and lets go of it.
DosError createFile(DosDrive& drive, std::string_view fullName, std::string_view hostLastPart);
// The host path of a full name (C:\...): a directory, or a file the drive opens under it.
// kFileNotFound when only the last part is missing (hostPath then names it lower-cased, as it
// would be made), kPathNotFound when a directory is.
DosError resolveFile(DosDrive& drive, std::string_view fullName, std::string& hostPath);

}  // namespace nw::test
