#include "platform/interpreter/dir_listing.h"

#include <cstdio>

#include "platform/interpreter/copy_command.h"
#include "platform/drive/dos_names.h"
#include "platform/host_clock.h"
#include "platform/drive/host_tree.h"

namespace nw {

namespace {

constexpr std::string_view kVolumeLine = " Volume in drive C has no label";
constexpr std::string_view kFileNotFound = "File not found";
constexpr std::string_view kCreationError = "File creation error";

std::string rightAligned(std::string_view text, std::size_t width) {
    if (text.size() >= width) return std::string(text);
    return std::string(width - text.size(), ' ') + std::string(text);
}

std::string dateAndTime(std::int64_t modified) {
    HostTime t = hostTimeOf(modified);
    int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char text[48];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", t.month, t.day, t.year % 100, hour12,
                  t.minute, t.hour < 12 ? 'a' : 'p');
    return text;
}

// The date and time text of the last time asked for, kept while the next entry has the same
// time: the entries of one directory mostly share a few.
class DateTexts {
public:
    const std::string& of(std::int64_t modified) {
        if (!valid_ || modified != time_) {
            text_ = dateAndTime(modified);
            time_ = modified;
            valid_ = true;
        }
        return text_;
    }

private:
    bool valid_ = false;
    std::int64_t time_ = 0;
    std::string text_;
};

void appendPadded(std::string& out, std::string_view text, std::size_t width) {
    text = text.substr(0, width);
    out += text;
    out.append(width - text.size(), ' ');
}

// Host names may hold any byte; a line end among them would split the entry's line.
std::string shownHostName(std::string_view name) {
    std::string shown(name);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32) c = '?';
    return shown;
}


std::string countLine(int files, std::int64_t bytes) {
    char text[96];
    std::snprintf(text, sizeof text, "%9d file(s) %14s bytes", files, withThousands(bytes).c_str());
    return text;
}

std::string freeLine(std::int64_t bytes) { return rightAligned(withThousands(bytes), 32) + " bytes free"; }

// The listing of a directory the drive resolved. A directory gone meanwhile is listed as not
// found; one that cannot be read, or an entry that cannot be looked at, is the answer
// (unreadEntry names the entry).
DosError contentOf(DosDrive& drive, const std::string& host, const std::string& dos, ListingContent& content,
                   std::string& unreadEntry) {
    content.dosPath = dos;
    content.root = host == "/";
    content.dotModified = drive.directories().modified(host);
    content.dotDotModified = drive.directories().modified(childPath(host, ".."));
    content.freeBytes = drive.directories().freeBytes(host);
    DosError listed = drive.directories().list(host, content.entries, &unreadEntry);
    if (listed == DosError::kPathNotFound || listed == DosError::kFileNotFound) content.found = false;
    else if (listed != DosError::kNone) return listed;
    return DosError::kNone;
}

// A directory that is not there: the heading shows it as typed.
ListingContent missingContent(std::string_view typed) {
    ListingContent content;
    content.found = false;
    std::string shown;
    for (char c : typed) {
        c = upperByte(c);
        if (static_cast<unsigned char>(c) < 32) c = '?';
        shown += c;
    }
    content.dosPath = shown;
    return content;
}

}  // namespace

std::string withThousands(std::int64_t value) {
    // the digits and separators are put in from the right, in a buffer of their own
    char text[32];
    char* at = text + sizeof text;
    std::uint64_t rest = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    int digits = 0;
    do {
        if (digits > 0 && digits % 3 == 0) *--at = ',';
        *--at = static_cast<char>('0' + rest % 10);
        rest /= 10;
        ++digits;
    } while (rest != 0);
    if (value < 0) *--at = '-';
    return std::string(at, static_cast<std::size_t>(text + sizeof text - at));
}

namespace {

// What one entry's line shows.
struct EntryColumns {
    std::string_view base;
    std::string_view extension;
    const DirEntry* file = nullptr;  // its size, or none for <DIR>
    std::string_view date;           // date and time
    std::string_view hostName;       // shown after the time, or empty
};

// The one layout of an entry's line: base name in columns 1 to 8, extension in 10 to 12, the
// size right-aligned (or <DIR>) in 14 to 26, then the date and time, and the host name when
// it differs from the short name. The listing walk reads its columns 9 to 13.
void appendEntryLine(std::string& line, const EntryColumns& entry) {
    appendPadded(line, entry.base, 8);
    line += ' ';
    appendPadded(line, entry.extension, 3);
    line += ' ';
    if (entry.file == nullptr) {
        appendPadded(line, "<DIR>", 13);
    } else {
        std::string size = withThousands(entry.file->size);
        if (size.size() < 13) line.append(13 - size.size(), ' ');
        line += size;
    }
    line += ' ';
    line += entry.date;
    if (!entry.hostName.empty()) {
        line += ' ';
        line += entry.hostName;
    }
}

void appendEntryLine(std::string& line, const DirEntry& entry, DateTexts& dates) {
    std::string_view name = entry.shortName;
    std::size_t dot = name.find('.');
    const std::string hostName = entry.hostName != entry.shortName ? shownHostName(entry.hostName) : std::string();
    appendEntryLine(line, {name.substr(0, dot), dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1),
                           entry.directory ? nullptr : &entry, dates.of(entry.modified), hostName});
}

// The "." and ".." entries, whose names are no base and extension.
std::string directoryEntryLine(std::string_view name, std::int64_t modified) {
    std::string line;
    const std::string date = dateAndTime(modified);
    appendEntryLine(line, {name, {}, nullptr, date, {}});
    return line;
}

// Hands every line of the listing to emit, in order, without keeping them.
template <typename Emit>
void emitListing(const ListingContent& content, Emit&& emit) {
    emit(kVolumeLine);
    emit(" Directory of " + content.dosPath);
    emit("");
    bool anything = content.found && (!content.root || !content.entries.empty());
    if (!anything) {
        emit(kFileNotFound);
        return;
    }
    if (!content.root) {
        emit(directoryEntryLine(".", content.dotModified));
        emit(directoryEntryLine("..", content.dotDotModified));
    }
    int files = 0;
    std::int64_t bytes = 0;
    DateTexts dates;
    std::string line;
    for (const DirEntry& entry : content.entries) {
        line.clear();
        appendEntryLine(line, entry, dates);
        emit(line);
        if (!entry.directory) {
            ++files;
            bytes += entry.size;
        }
    }
    emit(countLine(files, bytes));
    emit(freeLine(content.freeBytes));
}

constexpr std::size_t kWritePiece = 64 * 1024;

// Writes the listing in pieces as its lines are made. A piece that does not fit empties the
// file again, as a listing written in one go would have been put back.
DosError writeListing(DosDrive& drive, int handle, const ListingContent& content) {
    std::string piece;
    piece.reserve(kWritePiece + 512);
    std::int64_t offset = 0;
    DosError written = DosError::kNone;
    auto flush = [&] {
        if (written != DosError::kNone || piece.empty()) return;
        written = drive.files().write(handle, offset, piece.data(), piece.size());
        // the drive put back only this piece; the ones before it go too
        if (written == DosError::kDiskFull && offset > 0 && drive.files().truncate(handle, 0) != DosError::kNone)
            written = DosError::kWriteFault;
        offset += static_cast<std::int64_t>(piece.size());
        piece.clear();
    };
    emitListing(content, [&](std::string_view line) {
        piece += line;
        piece += "\r\n";
        if (piece.size() >= kWritePiece) flush();
    });
    flush();
    return written;
}

}  // namespace

std::vector<std::string> listingLines(const ListingContent& content) {
    std::vector<std::string> lines;
    emitListing(content, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

CommandOutcome runDir(DosDrive& drive, std::string_view directoryText, std::string_view fileText,
                      const LinePrinter& print) {
    CommandOutcome outcome;
    DosFileName file;
    if (drive.names().nameFile(fileText, file) != DosError::kNone) {
        print(kCreationError);
        return outcome;
    }
    int handle = -1;
    Creation creation = Creation::kNone;
    DosError found = drive.files().open(file, Access::kWrite, IfMissing::kCreate, handle, &creation);
    if (found != DosError::kNone) {
        print(kCreationError);
        // Whatever is left under that name is not this listing: a file made here and left
        // empty would read as a listing of nothing, an older one or one reached through a link
        // as some other listing. Only a missing directory, which the walk meets in turn, is
        // left to the walk.
        if (found != DosError::kPathNotFound || creation == Creation::kMade) outcome.listingFailure = found;
        return outcome;
    }
    // Emptied before the listing is taken, so the file lists itself as the new, empty file.
    DosError written = drive.files().truncate(handle, 0);

    std::string directory = directoryArgument(directoryText);
    std::string host, dos, unreadEntry;
    ListingContent content;
    DosError unread = drive.names().resolveNamedDirectory(directory, host, dos);
    if (unread == DosError::kPathNotFound) {
        content = missingContent(directory);
        unread = DosError::kNone;
    } else if (unread == DosError::kNone) {
        unread = contentOf(drive, host, dos, content, unreadEntry);
    }
    if (unread != DosError::kNone) {
        // A listing that leaves out what could not be read would pass for a whole one: there is
        // none, and the command fails, naming the entry it could not look at.
        drive.files().close(handle);
        std::string why = unread == DosError::kAccessDenied ? "Access denied" : "Error reading directory";
        print(unreadEntry.empty() ? why : why + " - " + shownHostName(unreadEntry));
        outcome.listingFailure = unread;
        return outcome;
    }
    if (written == DosError::kNone) written = writeListing(drive, handle, content);
    DosError closed = drive.files().close(handle);
    if (written == DosError::kNone) written = closed;
    if (written == DosError::kDiskFull) print("Insufficient disk space");
    else if (written != DosError::kNone) print("Write failure");
    // the file holds no listing then: it must not be read as one of an empty directory
    outcome.listingFailure = written;
    return outcome;
}

}  // namespace nw
