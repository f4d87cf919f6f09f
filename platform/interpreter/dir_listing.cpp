#include "platform/interpreter/dir_listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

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

constexpr std::size_t kDateRoom = 48;

// Writes the date and time text into out (room for kDateRoom bytes) and gives its length.
std::size_t writeDateAndTime(std::int64_t modified, char* out) {
    HostTime t = hostTimeOf(modified);
    int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    int length = std::snprintf(out, kDateRoom, "%02d-%02d-%02d  %2d:%02d%c", t.month, t.day, t.year % 100, hour12,
                               t.minute, t.hour < 12 ? 'a' : 'p');
    if (length < 0) return 0;
    return std::min(static_cast<std::size_t>(length), kDateRoom - 1);
}

// The date and time texts of the last few times asked for, each made once while it stays:
// the entries of one directory mostly share a few times, and pages written together lie
// seconds apart, each second in a place of its own.
class DateTexts {
public:
    // The text is the first length bytes of kDateRoom that may all be copied.
    std::string_view of(std::int64_t modified) {
        Text& kept = texts_[static_cast<std::uint64_t>(modified) % kKept];
        if (!kept.valid || modified != kept.time) {
            kept.length = writeDateAndTime(modified, kept.text);
            kept.time = modified;
            kept.valid = true;
        }
        return {kept.text, kept.length};
    }

private:
    static constexpr std::size_t kKept = 16;
    struct Text {
        bool valid = false;
        std::int64_t time = 0;
        std::size_t length = 0;
        char text[kDateRoom] = {};
    };
    Text texts_[kKept];
};

// Host names may hold any byte; a line end among them would split the entry's line.
char shownByte(char c) { return static_cast<unsigned char>(c) < 32 ? '?' : c; }

std::string shownHostName(std::string_view name) {
    std::string shown(name);
    for (char& c : shown) c = shownByte(c);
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

// Writes value with thousands separators so that it ends just before end; gives where it
// starts (at most 26 bytes before end). The digits are put in from the right.
char* writeThousands(std::int64_t value, char* end) {
    char* at = end;
    std::uint64_t rest = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // three digits to a group, without counting them
    for (;;) {
        *--at = static_cast<char>('0' + rest % 10);
        if ((rest /= 10) == 0) break;
        *--at = static_cast<char>('0' + rest % 10);
        if ((rest /= 10) == 0) break;
        *--at = static_cast<char>('0' + rest % 10);
        if ((rest /= 10) == 0) break;
        *--at = ',';
    }
    if (value < 0) *--at = '-';
    return at;
}

}  // namespace

std::string withThousands(std::int64_t value) {
    char text[32];
    const char* at = writeThousands(value, text + sizeof text);
    return std::string(at, static_cast<std::size_t>(text + sizeof text - at));
}

namespace {

constexpr std::size_t kNameColumns = 13;  // base, blank, extension, blank
constexpr std::size_t kSizeColumns = 13;
constexpr std::int64_t kWidestFitting = 9'999'999'999;  // "9,999,999,999" fills the size columns
// An entry's line but its host name: the name columns, the widest size text, a blank and the date.
constexpr std::size_t kHeadRoom = kNameColumns + 32 + 1 + kDateRoom;

// Base name in columns 1 to 8, extension in 10 to 12, each cut to its columns.
void writeNameColumns(std::string_view base, std::string_view extension, char* out) {
    if (base.size() == 8 && extension.size() == 3) {
        // copies of fixed length, without a library call
        std::memcpy(out, base.data(), 8);
        out[8] = ' ';
        std::memcpy(out + 9, extension.data(), 3);
        out[12] = ' ';
        return;
    }
    std::memset(out, ' ', kNameColumns);
    // an empty part may have no bytes at all to copy from
    if (!base.empty()) std::memcpy(out, base.data(), std::min<std::size_t>(base.size(), 8));
    if (!extension.empty()) std::memcpy(out + 9, extension.data(), std::min<std::size_t>(extension.size(), 3));
}

// The size right-aligned in columns 14 to 26 (or <DIR> for none); a size wider than its
// columns runs on to the right. Gives the length written.
std::size_t writeSizeColumns(const DirEntry* file, char* out) {
    if (file == nullptr) {
        std::memcpy(out, "<DIR>        ", kSizeColumns);
        return kSizeColumns;
    }
    if (file->size >= 0 && file->size <= kWidestFitting) {
        std::memset(out, ' ', kSizeColumns);
        writeThousands(file->size, out + kSizeColumns);
        return kSizeColumns;
    }
    char text[32];
    const char* at = writeThousands(file->size, text + sizeof text);
    std::size_t length = static_cast<std::size_t>(text + sizeof text - at);
    std::size_t blanks = length < kSizeColumns ? kSizeColumns - length : 0;
    std::memset(out, ' ', blanks);
    std::memcpy(out + blanks, at, length);
    return blanks + length;
}

// The one layout of an entry's line: base name in columns 1 to 8, extension in 10 to 12, the
// size right-aligned (or <DIR>) in 14 to 26, then the date and time, and the host name when
// it differs from the short name. The listing walk reads its columns 9 to 13. This writes all
// but the host name into head (kHeadRoom bytes) and gives its length; date.data() must hold
// kDateRoom bytes, copied whole, as a copy of fixed length costs less than its length.
std::size_t writeEntryHead(char* head, std::string_view base, std::string_view extension, const DirEntry* file,
                           std::string_view date) {
    writeNameColumns(base, extension, head);
    std::size_t at = kNameColumns + writeSizeColumns(file, head + kNameColumns);
    head[at++] = ' ';
    std::memcpy(head + at, date.data(), kDateRoom);
    return at + date.size();
}

// Where the listing's lines go, in order (a sink): it takes a whole line by line(text), and an
// entry's line in place: room(n) gives n bytes to write it into, made(length) ends it.

// Writes one entry's line into the sink in place.
template <typename Sink>
void emitEntryLine(const DirEntry& entry, DateTexts& dates, Sink& sink) {
    std::string_view name = entry.shortName;
    // a name that fills both its columns, as a page's often does, needs no search for its dot
    std::size_t dot = name.size() == 12 && name[8] == '.' ? 8 : name.find('.');
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    bool hostShown = !entry.hostName.empty() && entry.hostName != entry.shortName;
    char* line = sink.room(kHeadRoom + (hostShown ? 1 + entry.hostName.size() : 0));
    std::size_t length = writeEntryHead(line, name.substr(0, dot), extension, entry.directory ? nullptr : &entry,
                                        dates.of(entry.modified));
    if (hostShown) {
        line[length++] = ' ';
        for (char c : entry.hostName) line[length++] = shownByte(c);
    }
    sink.made(length);
}

// The "." and ".." entries, whose names are no base and extension.
template <typename Sink>
void emitDirectoryEntryLine(std::string_view name, std::int64_t modified, Sink& sink) {
    char date[kDateRoom] = {};
    std::size_t dateLength = writeDateAndTime(modified, date);
    sink.made(writeEntryHead(sink.room(kHeadRoom), name, {}, nullptr, {date, dateLength}));
}

// Hands every line of the listing to sink, in order, without keeping them.
template <typename Sink>
void emitListing(const ListingContent& content, Sink& sink) {
    sink.line(kVolumeLine);
    sink.line(" Directory of " + content.dosPath);
    sink.line("");
    bool anything = content.found && (!content.root || !content.entries.empty());
    if (!anything) {
        sink.line(kFileNotFound);
        return;
    }
    if (!content.root) {
        emitDirectoryEntryLine(".", content.dotModified, sink);
        emitDirectoryEntryLine("..", content.dotDotModified, sink);
    }
    int files = 0;
    std::int64_t bytes = 0;
    DateTexts dates;
    for (const DirEntry& entry : content.entries) {
        emitEntryLine(entry, dates, sink);
        if (!entry.directory) {
            ++files;
            // a total past what the count can hold shows the most it can (sparse files may
            // each claim exabytes)
            bytes = entry.size > INT64_MAX - bytes ? INT64_MAX : bytes + entry.size;
        }
    }
    sink.line(countLine(files, bytes));
    sink.line(freeLine(content.freeBytes));
}

constexpr std::size_t kWritePiece = 64 * 1024;

// Writes the listing in pieces as its lines are made in them, each line ended by CR LF. A
// piece that does not fit empties the file again, as a listing written in one go would have
// been put back; after a failed piece the rest is made but goes nowhere.
class PieceWriter {
public:
    // Not zeroed: only what the lines fill is touched (a small listing's few hundred bytes,
    // where the whole piece zeroed cost 16 page faults).
    PieceWriter(DosDrive& drive, int handle)
        : drive_(drive), handle_(handle), piece_(std::make_unique_for_overwrite<char[]>(kWritePiece)) {}

    void line(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        made(text.size());
    }

    char* room(std::size_t bytes) {
        if (used_ + bytes + 2 > size_) {
            flush();
            if (bytes + 2 > size_) {
                piece_ = std::make_unique_for_overwrite<char[]>(bytes + 2);
                size_ = bytes + 2;
            }
        }
        return piece_.get() + used_;
    }

    void made(std::size_t length) {
        char* end = piece_.get() + used_ + length;
        end[0] = '\r';
        end[1] = '\n';
        used_ += length + 2;
    }

    // Writes what is made and gives the first failure.
    DosError finish() {
        flush();
        return written_;
    }
    // The bytes written so far.
    std::int64_t length() const { return offset_; }

private:
    void flush() {
        if (written_ == DosError::kNone && used_ > 0) {
            written_ = drive_.files().write(handle_, offset_, piece_.get(), used_);
            // the drive put back only this piece; the ones before it go too
            if (written_ == DosError::kDiskFull && offset_ > 0 && drive_.files().truncate(handle_, 0) != DosError::kNone)
                written_ = DosError::kWriteFault;
            offset_ += static_cast<std::int64_t>(used_);
        }
        used_ = 0;
    }

    DosDrive& drive_;
    int handle_;
    std::unique_ptr<char[]> piece_;
    std::size_t size_ = kWritePiece;
    std::size_t used_ = 0;
    std::int64_t offset_ = 0;
    DosError written_ = DosError::kNone;
};

// Writes the listing from the file's start; a file that held more is cut back to it.
DosError writeListing(DosDrive& drive, int handle, const ListingContent& content, bool emptied) {
    PieceWriter writer(drive, handle);
    emitListing(content, writer);
    DosError written = writer.finish();
    if (written == DosError::kNone && !emptied) written = drive.files().truncate(handle, writer.length());
    // no part of an older listing is left to pass for this one
    else if (written != DosError::kNone && !emptied) drive.files().truncate(handle, 0);
    return written;
}

// True when the full file name lies right in the directory of the DOS full name dosDirectory.
bool liesIn(std::string_view fullName, std::string_view dosDirectory) {
    std::size_t cut = fullName.find_last_of('\\');
    std::string_view directory = fullName.substr(0, cut == 2 ? 3 : cut);
    while (dosDirectory.size() > 3 && dosDirectory.back() == '\\') dosDirectory.remove_suffix(1);
    return directory == dosDirectory;
}

// Keeps every line, for a listing looked at whole.
class LineList {
public:
    explicit LineList(std::vector<std::string>& lines) : lines_(lines) {}
    void line(std::string_view text) { lines_.emplace_back(text); }
    char* room(std::size_t bytes) {
        made_.resize(bytes);
        return made_.data();
    }
    void made(std::size_t length) { lines_.emplace_back(made_.data(), length); }

private:
    std::vector<std::string>& lines_;
    std::string made_;
};

}  // namespace

std::vector<std::string> listingLines(const ListingContent& content) {
    std::vector<std::string> lines;
    LineList list(lines);
    emitListing(content, list);
    return lines;
}

CommandOutcome runDir(DosDrive& drive, std::string_view directoryText, std::string_view fileText,
                      const LinePrinter& print) {
    CommandOutcome outcome;
    DosFileName file;
    if (DosError named = drive.names().nameFile(fileText, file); named != DosError::kNone) {
        print(kCreationError);
        // A name the rules refuse, or one in a directory that is gone, names no file: the walk
        // that opens it says so. A directory on the way that could not be read may be read
        // then, and whatever file is there is not this listing.
        if (named != DosError::kInvalidName && named != DosError::kEmptyName && named != DosError::kInvalidDrive &&
            named != DosError::kPathNotFound)
            outcome.listingFailure = named;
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
    std::string directory = directoryArgument(directoryText);
    std::string host, dos, unreadEntry;
    ListingContent content;
    DosError unread = drive.names().resolveNamedDirectory(directory, host, dos);
    // In the directory listed, the file is emptied before the listing is taken, so that it
    // lists itself as the new, empty file. Elsewhere (a tree's listings of the directories
    // below its top) it is written over and cut back after: a file emptied and written again
    // is put on disk at its close by some file systems (ext4), which costs each listing a wait.
    const bool emptied = unread != DosError::kNone || liesIn(file.full, dos);
    // One made by this open and found empty when opened is that new, empty file already, times
    // and all: emptied again, it too would be put on disk at its close.
    DosError written = DosError::kNone;
    std::int64_t length = -1;
    if (emptied && (creation != Creation::kMade || drive.files().size(handle, length) != DosError::kNone || length != 0))
        written = drive.files().truncate(handle, 0);
    if (unread == DosError::kPathNotFound) {
        content = missingContent(directory);
        unread = DosError::kNone;
    } else if (unread == DosError::kNone) {
        unread = contentOf(drive, host, dos, content, unreadEntry);
    }
    if (unread != DosError::kNone) {
        // A listing that leaves out what could not be read would pass for a whole one: there is
        // none, and the command fails, naming the entry it could not look at.
        if (!emptied) drive.files().truncate(handle, 0);
        drive.files().close(handle);
        std::string why = unread == DosError::kAccessDenied ? "Access denied" : "Error reading directory";
        print(unreadEntry.empty() ? why : why + " - " + shownHostName(unreadEntry));
        outcome.listingFailure = unread;
        return outcome;
    }
    if (written == DosError::kNone) written = writeListing(drive, handle, content, emptied);
    DosError closed = drive.files().close(handle);
    if (written == DosError::kNone) written = closed;
    if (written == DosError::kDiskFull) print("Insufficient disk space");
    else if (written != DosError::kNone) print("Write failure");
    // the file holds no listing then: it must not be read as one of an empty directory
    outcome.listingFailure = written;
    return outcome;
}

}  // namespace nw
