/*
 * Produces a directory listing in fixed DOS columns and writes it to a file on the drive. runDir
 * prepares the output file first, then collects a ListingContent, either from the drive or as a
 * not-found one, and has it turned into lines, joined and written in one call. The formatting
 * works on the collected content alone, so it can be run without a drive. Failures show only as
 * printed messages; the returned outcome keeps its defaults on every path.
 */
#include "platform/dir_listing.h"

#include <cstdio>

#include "platform/copy_command.h"
#include "platform/dos_names.h"
#include "platform/host_clock.h"
#include "platform/host_files.h"
#include "platform/host_tree.h"

namespace nw {

namespace {

constexpr std::string_view kVolumeLine = " Volume in drive C has no label";
constexpr std::string_view kFileNotFound = "File not found";
constexpr std::string_view kCreationError = "File creation error";

// Cuts as well as pads, so the result has exactly the given width and the columns after it stay in
// place.
std::string padded(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

// Unlike padded, this never cuts: a number too wide for its column pushes the rest of the line
// right rather than losing digits.
std::string rightAligned(std::string_view text, std::size_t width) {
    if (text.size() >= width) return std::string(text);
    return std::string(width - text.size(), ' ') + std::string(text);
}

std::string dateAndTime(std::int64_t modified) {
    HostTime t = hostTimeOf(modified);
    // Midnight and noon both show as 12: hour 0 gives 12 with "a", hour 12 gives 12 with "p", and
    // hour 13 gives 1 with "p".
    int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char text[48];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", t.month, t.day, t.year % 100, hour12,
                  t.minute, t.hour < 12 ? 'a' : 'p');
    return text;
}

// Host names may hold any byte; a line end among them would split the entry's line.
std::string shownHostName(std::string_view name) {
    std::string shown(name);
    // The cast matters where char is signed: bytes from 128 up would compare as negative and turn
    // into question marks.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32) c = '?';
    return shown;
}

// The extension columns 10 to 12 stay blank even for "..", whose dots all belong to the name
// column; entryLine would split it at the first dot.
std::string directoryEntryLine(std::string_view name, std::int64_t modified) {
    return padded(name, 8) + " " + padded("", 3) + " " + padded("<DIR>", 13) + " " + dateAndTime(modified);
}

std::string countLine(int files, std::int64_t bytes) {
    char text[96];
    std::snprintf(text, sizeof text, "%9d file(s) %14s bytes", files, withThousands(bytes).c_str());
    return text;
}

std::string freeLine(std::int64_t bytes) { return rightAligned(withThousands(bytes), 32) + " bytes free"; }

// The listing of a directory the drive resolved.
ListingContent contentOf(DosDrive& drive, const std::string& host, const std::string& dos) {
    ListingContent content;
    content.dosPath = dos;
    content.root = host == "/";
    content.dotModified = hostModified(host);
    content.dotDotModified = hostModified(childPath(host, ".."));
    content.freeBytes = hostFreeBytes(host);
    // A failed listing is shown as not found; listingLines then ignores whatever the entries hold.
    if (drive.list(host, content.entries) != DosError::kNone) content.found = false;
    return content;
}

// A directory that is not there: the heading shows it as typed.
ListingContent missingContent(std::string_view typed) {
    // With found false, listingLines gives only the heading and the not-found line, so the times
    // and free space are left unset.
    ListingContent content;
    content.found = false;
    std::string shown;
    for (char c : typed) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (static_cast<unsigned char>(c) < 32) c = '?';
        shown += c;
    }
    content.dosPath = shown;
    return content;
}

// The last line gets its CR LF too, so the file ends with a line end.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace

// A comma goes before a digit when the digits left, itself included, are a multiple of three:
// 1234567 gets them at indexes 1 and 4, giving 1,234,567. The test on i keeps 123 from starting
// with one.
std::string withThousands(std::int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

// README.TXT puts README in columns 1 to 8 and TXT in 10 to 12, with blanks in 9 and 13. Without a
// dot the whole name is the base and the extension stays blank.
std::string entryLine(const DirEntry& entry) {
    std::string_view name = entry.shortName;
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    std::string size = entry.directory ? padded("<DIR>", 13) : rightAligned(withThousands(entry.size), 13);
    std::string line = padded(base, 8) + " " + padded(extension, 3) + " " + size + " " + dateAndTime(entry.modified);
    // The comparison is exact, so a host name differing only in case, such as readme.txt for
    // README.TXT, is still appended.
    if (entry.hostName != entry.shortName) line += " " + shownHostName(entry.hostName);
    return line;
}

std::vector<std::string> listingLines(const ListingContent& content) {
    std::vector<std::string> lines{std::string(kVolumeLine), " Directory of " + content.dosPath, ""};
    // The root has no "." and ".." lines, so an empty root has nothing to show, while any other
    // empty directory still lists those two.
    bool anything = content.found && (!content.root || !content.entries.empty());
    if (!anything) {
        lines.emplace_back(kFileNotFound);
        return lines;
    }
    if (!content.root) {
        lines.push_back(directoryEntryLine(".", content.dotModified));
        lines.push_back(directoryEntryLine("..", content.dotDotModified));
    }
    // Directories count in neither total, and neither do the "." and ".." lines.
    int files = 0;
    std::int64_t bytes = 0;
    for (const DirEntry& entry : content.entries) {
        lines.push_back(entryLine(entry));
        if (!entry.directory) {
            ++files;
            bytes += entry.size;
        }
    }
    lines.push_back(countLine(files, bytes));
    lines.push_back(freeLine(content.freeBytes));
    return lines;
}

CommandOutcome runDir(DosDrive& drive, std::string_view directoryText, std::string_view fileText,
                      const LinePrinter& print) {
    CommandOutcome outcome;
    FullName file = normaliseName(fileText, drive.currentDirectory());
    // The output must be one definite file, so a name with wildcards is refused like a faulty one.
    if (file.fault != NameFault::kNone || file.pattern) {
        print(kCreationError);
        return outcome;
    }
    std::string fileHost;
    DosError found = drive.resolveFile(file.fullName, fileHost);
    // Only a missing file is created; another error stays in found. The result of create replaces
    // it, and the next test skips open unless it succeeded.
    if (found == DosError::kFileNotFound) found = drive.create(file.fullName, file.typedLastPart);
    int handle = -1;
    if (found != DosError::kNone || drive.open(file.fullName, Access::kWrite, handle) != DosError::kNone) {
        print(kCreationError);
        return outcome;
    }
    // Emptied before the listing is taken, so the file lists itself as the new, empty file.
    DosError written = drive.truncate(handle, 0);

    std::string directory = directoryArgument(directoryText);
    std::string host, dos;
    ListingContent content = drive.resolveDirectory(directory, host, dos) == DosError::kNone
                                 ? contentOf(drive, host, dos)
                                 : missingContent(directory);
    std::string text = joinedLines(listingLines(content));
    // written keeps the first failure: a failed truncate skips the write, but the handle is closed
    // regardless, and an error from close counts only if nothing failed earlier.
    if (written == DosError::kNone) written = drive.write(handle, 0, text.data(), text.size());
    DosError closed = drive.close(handle);
    if (written == DosError::kNone) written = closed;
    if (written == DosError::kDiskFull) print("Insufficient disk space");
    else if (written != DosError::kNone) print("Write failure");
    return outcome;
}

}  // namespace nw
