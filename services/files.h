#pragma once
// Numbered files: binary access, output and sequential line input over the DOS drive, each
// failure raising its code.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_types.h"
#include "services/page_kinds.h"

namespace nw {

class DosDrive;
struct DosFileName;

enum class FileMode { kInput = 1, kOutput = 2, kBinary = 32 };

inline constexpr int kBufferSize = 512;
// Input refills grow from kBufferSize to this.
inline constexpr std::size_t kLargestRefill = 65536;
inline constexpr std::size_t kMaxString = 32767;
// An input refill refused for a moment (a lock violation) is asked again this often.
inline constexpr int kRefillAttempts = 4;

// What a record holds of its file besides its two texts: made afresh for every open, while
// the texts keep their memory from one file to the next under the record's number.
struct FileFacts {
    bool open = false;           // the number is in use; a closed record keeps its memory
    int number = 0;
    FileMode mode = FileMode::kInput;
    int handle = -1;             // the drive's handle
    bool endReached = false;     // the end-of-file flag: set once a read finds the end
    bool emptyOnFirstWrite = false;
    std::int64_t position = 0;   // binary: offset of the next transfer; input/output: file offset
    std::size_t bufferIndex = 0; // input: next byte to hand out
    std::size_t refillSize = kBufferSize;  // input: the size of the next refill
    bool writeThrough = false;   // output: each statement reaches the file at its end
    bool endInBuffer = false;    // input: the buffer holds the last bytes handed out (a Ctrl-Z
                                 // or the end of the file was met): no further refill
    bool page = false;           // opened by openPage
    std::optional<FileStamp> openedAs;  // input: the file as it was when opened, when known
    FileIdentity identity;       // pages: the host file
};

// A numbered file: its facts and its two texts.
struct FileRecord : FileFacts {
    std::string fullName;
    std::string buffer;          // output: up to 512 bytes; input: the last refill
};

class Files {
public:
    explicit Files(DosDrive& drive);
    ~Files();

    // Opens name as number in mode (the open table: create-then-reopen for output and binary).
    void open(std::string_view name, int number, FileMode mode);
    // Opens an existing page for binary access, to append to it. Unlike open it never creates
    // the file (a missing page is 53), and refuses with 75 a symbolic link, an entry that is no
    // regular file and a second name of a file a binary write of this run has changed already.
    // pageKind then says what the entry is. Our reads of a page leave its access time as it was
    // (where the system allows it).
    void openPage(std::string_view name, int number);
    // Opens an existing file for binary access to look at it: for reading only, never made when
    // missing (53), no lock kept, so that nothing about it changes, its access time included
    // where the system allows it (the dry run).
    void openToLook(std::string_view name, int number);
    // What the last openPage found its entry to be: kPage for a page it opened to change, else
    // why it is left as it is (a page opened for reading only is kReadOnly, one another program
    // holds kInUse), whether the open failed or not.
    PageKind pageKind() const { return pageKind_; }
    // kSameFile: the name the file was changed under. Empty otherwise.
    const std::string& sameAs() const { return sameAs_; }
    // Size in bytes, after writing out a waiting output buffer.
    std::int64_t byteLength(int number);
    // Overwrites var's bytes from the current position; a short read fills with zero bytes.
    void binaryRead(int number, std::string& var);
    // Writes data at the 1-based position; a write that would pass 2,147,483,647 is refused
    // with 63 before anything is written. A short write leaves the file as it was, closes it
    // and raises 61.
    void binaryWrite(int number, std::int64_t position, std::string_view data);
    // Binary files: true when the file ends with data starting at the 0-based offset, that is
    // its length is offset plus data's and those bytes are data's. Transfer codes on failure.
    bool endsWith(int number, std::int64_t offset, std::string_view data);
    // Binary files: true when the file's last bytes are data (never for an empty data): one read
    // of data's length at the end, whose place the length known since the open gives.
    // Transfer codes on failure.
    bool endsWithData(int number, std::string_view data);
    // Binary files: how many copies of data, one after another, the file ends with (0 when it
    // does not end with data): one read of data's length per copy, from the end back.
    std::int64_t trailingCopies(int number, std::string_view data);
    // Binary files: cuts the file to length bytes (a page put back as it was).
    void setLength(int number, std::int64_t length);
    // One print statement directed at the file: the item texts, then CR LF.
    void printToFile(int number, std::initializer_list<std::string_view> items);
    // True (-1) at the end of the file; 57 for an input file changed since its open, as readLine.
    bool atEnd(int number);
    // The next line, without its terminator, into line (its memory kept from line to line);
    // 62 at the end. line is empty after a failure. An input file that is no longer what it
    // was when opened (another length, or its bytes or entry changed) raises 57 at its end
    // instead of ending: what was read may not be the whole of one file.
    void readLine(int number, std::string& line);
    // Writes out what waits and puts the file's bytes on disk; the file stays open. 52 when
    // the number is not open, a transfer code when the disk refuses.
    void saveToDisk(int number);
    // Closes the listed numbers; numbers not open are passed over.
    void close(std::initializer_list<int> numbers);
    // Closes every open file, writing out what waits.
    void closeAll();
    bool isOpen(int number) const {
        return number >= 1 && number <= 255 && records_[static_cast<std::size_t>(number)].open;
    }
    // Output files: every print statement is written out at its end (the log).
    void setWriteThrough(int number, bool on);

private:
    DosDrive& drive_;
    // The files in place, by number (1 to 255): opening and closing one makes and frees no
    // node, and a number's texts keep their memory.
    std::array<FileRecord, 256> records_;
    std::unique_ptr<DosFileName> name_;  // the last name the drive made for an open
    std::size_t openCount_ = 0;
    std::string pageName_;  // the name the last page was opened under
    PageKind pageKind_ = PageKind::kPage;
    std::string sameAs_;
    std::string endBytes_;  // a page's last bytes as read, in memory kept from page to page
    // The pages with more than one name that a binary write changed, and the name each was
    // opened under.
    ChangedPages changedPages_;

    // open and openPage: the drive makes the full name, the number is checked and free, and
    // the handle is opened as openHandle has it.
    void openFile(std::string_view name, int number, FileMode mode, bool page, bool look = false);

    // kBadFileNameOrNumber when the number is not open. Inline: every read and print asks.
    FileRecord& openRecord(int number) {
        if (!isOpen(number)) raiseNotOpen();
        return records_[static_cast<std::size_t>(number)];
    }
    [[noreturn]] static void raiseNotOpen();  // kBadFileNameOrNumber
    // The handle opened by the open table for this mode, creating a missing file for output
    // and binary access other than a page's (page: a link and what is no regular file are
    // refused, and pageKind set); raises the table's code otherwise.
    int openHandle(const DosFileName& file, FileMode mode, bool page, bool look);
    // Writes out an output buffer, emptying the file first at the first write-out. Returns the
    // code of a failure, 0 when none; after a short write (61) the record must be freed.
    int writeOut(FileRecord& record);
    // The next input byte, taken or only looked at; false at the end of the file. Inline for a
    // byte already in the buffer, as nearly every one is.
    bool fetchByte(FileRecord& record, unsigned char& byte, bool take) {
        if (record.bufferIndex >= record.buffer.size()) return refillAndFetch(record, byte, take);
        byte = static_cast<unsigned char>(record.buffer[record.bufferIndex]);
        if (take) ++record.bufferIndex;
        return true;
    }
    // fetchByte with the buffer used up: reads the next part of the file first.
    bool refillAndFetch(FileRecord& record, unsigned char& byte, bool take);
    void putByte(FileRecord& record, unsigned char byte);
    // The end of an input file is met: raises 57 when the file changed since it was opened.
    void checkUnchanged(const FileRecord& record);
    // Binary files: true when the bytes at offset are data's (held receives what is there).
    bool holdsAt(const FileRecord& record, std::int64_t offset, std::string_view data, std::string& held);
    // readLine after its checks: appends the rest of the line to line.
    void takeLine(FileRecord& record, std::string& line);
    // Raises code unless it is 0; a full disk (61) first frees the number, as a short write has
    // closed the file.
    void raiseOnWriteFailure(int number, int code);
    // close and closeAll: closes every open one of numbers, the first failure raised after all.
    template <class Numbers>
    void closeEach(const Numbers& numbers);
    // Releases the handle and frees the number; the code of a failure, 0 when none.
    int release(int number);
};

}  // namespace nw
