#pragma once
// The interpreter's directory command with its output redirected into a file, and the
// layout of the listing it writes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive/dos_drive.h"
#include "platform/interpreter/command_outcome.h"

namespace nw {

// Lists the directory named by directoryText (empty: the current directory) into the file
// fileText. The file is created through the drive first, so the listing shows it. A file name
// the name rules refuse, or one whose directory is missing, prints an error and writes
// nothing; a directory that does not exist gives a listing saying "File not found". A
// directory that cannot be read, or an entry of it that cannot be looked at (other than one
// gone meanwhile), prints why, leaves the file empty and is reported in listingFailure; so is
// a listing file that cannot be made or opened for writing in a directory that exists, and a
// listing that could not be written whole (the file is then left empty).
CommandOutcome runDir(DosDrive& drive, std::string_view directoryText, std::string_view fileText,
                      const LinePrinter& print);

// What one listing shows; the lines come out of listingLines.
struct ListingContent {
    std::string dosPath;              // " Directory of " line; C:\WEB
    bool found = true;                // false: the directory does not exist
    bool root = false;                // no "." and ".." entries at the root
    std::int64_t dotModified = 0;     // the directory's own time, for "."
    std::int64_t dotDotModified = 0;  // its parent's, for ".."
    std::vector<DirEntry> entries;    // sorted by short name
    std::int64_t freeBytes = 0;
};

// The listing's lines, without line ends: headings, a blank line, one line per entry (base
// name in columns 1 to 8, extension in 10 to 12, then size or <DIR>, date MM-DD-YY, time
// H:MMa/p and the host name when it differs), then the count lines. No line but an entry's
// can pass the listing walk's entry test.
std::vector<std::string> listingLines(const ListingContent& content);

// A byte count with thousands separators: 1,234,567.
std::string withThousands(std::int64_t value);

}  // namespace nw
