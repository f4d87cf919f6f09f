#include "services/files.h"

#include <algorithm>
#include <climits>
#include <new>
#include <span>
#include <utility>

#include "platform/drive/dos_drive.h"
#include "services/byte_scan.h"
#include "services/drive_codes.h"
#include "services/errors.h"

namespace nw {

namespace {

constexpr std::int64_t kMaxPosition = INT32_MAX;

}  // namespace

Files::Files(DosDrive& drive) : drive_(drive), name_(std::make_unique<DosFileName>()) {}

Files::~Files() {
    // The end of the program closes everything first; this only lets go of what is left.
    for (auto& record : records_)
        if (record.open) drive_.files().close(record.handle);
}

void Files::raiseNotOpen() { raiseError(kBadFileNameOrNumber); }

void Files::setWriteThrough(int number, bool on) { openRecord(number).writeThrough = on; }

int Files::openHandle(const DosFileName& file, FileMode mode, bool page, bool look) {
    // What we only check or append to is not marked as read by us: pages and whatever the dry
    // run looks at (which changes nothing).
    const AccessTime time = page || look ? AccessTime::kKept : AccessTime::kMarked;
    if (look) {
        int handle = -1;
        DosError answer = drive_.files().open(file, Access::kRead, IfMissing::kFail, handle, nullptr, time);
        if (answer != DosError::kNone) raiseForDrive(drive_, openCode(answer, FileMode::kInput));
        return handle;
    }
    Access access = mode == FileMode::kInput    ? Access::kRead
                    : mode == FileMode::kOutput ? Access::kWrite
                                                : Access::kReadWrite;
    // A page is only ever appended to: one that is not there is not made.
    IfMissing missing = mode != FileMode::kInput && !page ? IfMissing::kCreate : IfMissing::kFail;
    int handle = -1;
    Creation creation = Creation::kNone;
    DosError answer = drive_.files().open(file, access, missing, handle, &creation, time);
    if (creation == Creation::kRefused) raiseForDrive(drive_, createCode(answer, mode));
    // The read-write open's answer says what the entry is; a link, and what is no regular
    // file, is not opened in any other way.
    if (page) pageKind_ = pageKindOf(answer);
    if (page && (answer == DosError::kSymbolicLink || answer == DosError::kNotRegularFile))
        raiseError(openCode(answer, mode));
    // Writing never goes through a link, reading does: a linked file opened for binary access
    // ends up open for reading.
    auto refused = [](DosError a) { return isDenied(a) || a == DosError::kSymbolicLink; };
    if (refused(answer) && mode == FileMode::kBinary) {
        for (Access fallback : {Access::kWrite, Access::kRead}) {
            answer = drive_.files().open(file, fallback, IfMissing::kFail, handle, nullptr, time);
            if (!refused(answer)) {
                // a page that may be written after all is one to change
                if (page && answer == DosError::kNone && fallback == Access::kWrite) pageKind_ = PageKind::kPage;
                break;
            }
        }
    }
    if (answer != DosError::kNone) raiseForDrive(drive_, openCode(answer, mode));
    return handle;
}

void Files::open(std::string_view name, int number, FileMode mode) { openFile(name, number, mode, false); }

void Files::openPage(std::string_view name, int number) {
    pageKind_ = PageKind::kPage;
    sameAs_.clear();
    openFile(name, number, FileMode::kBinary, true);
    FileRecord& record = records_[static_cast<std::size_t>(number)];
    if (drive_.files().identify(record.handle, record.identity) != DosError::kNone) record.identity = FileIdentity{};
    if (record.identity.links > 1) {
        if (const std::string* first = changedPages_.otherNameOf(record.identity, name)) {
            pageKind_ = PageKind::kSameFile;
            sameAs_ = *first;
            release(number);
            raiseError(kPathFileAccessError);
        }
        pageName_.assign(name);
    }
}

void Files::openToLook(std::string_view name, int number) { openFile(name, number, FileMode::kBinary, false, true); }

void Files::openFile(std::string_view name, int number, FileMode mode, bool page, bool look) {
    // The drive makes the full name, against its own current directory, in memory kept from
    // open to open.
    DosFileName& file = *name_;
    DosError named = drive_.names().nameFile(name, file);
    if (named != DosError::kNone) raiseForDrive(drive_, nameCode(named));
    if (number < 1 || number > 255) raiseError(kBadFileNameOrNumber);
    if (isOpen(number)) raiseError(kFileAlreadyOpen);
    if (mode == FileMode::kOutput)
        for (const auto& record : records_)
            if (record.open && record.fullName == file.full) raiseError(kFileAlreadyOpen);

    int handle = openHandle(file, mode, page, look);
    // A record keeps the memory of its texts from one file to the next under its number.
    FileRecord& record = records_[static_cast<std::size_t>(number)];
    static_cast<FileFacts&>(record) = FileFacts{};
    record.number = number;
    record.mode = mode;
    record.page = page;
    record.handle = handle;
    record.emptyOnFirstWrite = mode == FileMode::kOutput;
    if (FileStamp stamp; mode == FileMode::kInput && drive_.files().stamp(handle, stamp) == DosError::kNone)
        record.openedAs = stamp;
    record.buffer.clear();
    try {
        record.fullName.assign(file.full);
        if (mode != FileMode::kBinary) record.buffer.reserve(kBufferSize);
    } catch (const std::bad_alloc&) {
        drive_.files().close(handle);
        raiseError(kOutOfMemory);
    }
    record.open = true;
    ++openCount_;
}

int Files::writeOut(FileRecord& record) {
    if (record.emptyOnFirstWrite) {
        if (DosError answer = drive_.files().truncate(record.handle, 0); answer != DosError::kNone)
            return transferCode(answer);
        record.emptyOnFirstWrite = false;
        record.position = 0;
    }
    if (record.buffer.empty()) return 0;
    DosError answer = drive_.files().write(record.handle, record.position, record.buffer.data(), record.buffer.size());
    if (answer != DosError::kNone) return transferCode(answer);
    record.position += static_cast<std::int64_t>(record.buffer.size());
    record.buffer.clear();
    return 0;
}

int Files::release(int number) {
    FileRecord& record = records_[static_cast<std::size_t>(number)];
    DosError answer = drive_.files().close(record.handle);
    record.open = false;
    --openCount_;
    return answer == DosError::kNone ? 0 : transferCode(answer);
}

std::int64_t Files::byteLength(int number) {
    FileRecord& record = openRecord(number);
    if (record.mode == FileMode::kOutput) raiseOnWriteFailure(number, writeOut(record));
    std::int64_t bytes = 0;
    if (DosError answer = drive_.files().size(record.handle, bytes); answer != DosError::kNone) raiseError(sizeCode(answer));
    return bytes;
}

void Files::binaryRead(int number, std::string& var) {
    FileRecord& record = openRecord(number);
    if (record.mode != FileMode::kBinary) raiseError(kBadFileMode);
    if (var.empty()) return;
    std::size_t got = 0;
    DosError answer = drive_.files().read(record.handle, record.position, var.data(), var.size(), got);
    if (answer != DosError::kNone) raiseError(transferCode(answer));
    if (got < var.size()) {
        var.replace(got, var.size() - got, var.size() - got, '\0');
        record.endReached = true;
    }
    record.position += static_cast<std::int64_t>(got);
    if (record.position > kMaxPosition) raiseError(kBadRecordNumber);
}

void Files::binaryWrite(int number, std::int64_t position, std::string_view data) {
    FileRecord& record = openRecord(number);
    if (record.mode != FileMode::kBinary) raiseError(kBadFileMode);
    if (data.empty()) return;
    // Refused before anything is written, so a page is never changed by a failed write: a
    // page of 2 GiB and more is beyond what a position can address.
    if (position <= 0 || position > kMaxPosition) raiseError(kBadRecordNumber);
    record.position = position - 1;
    if (record.position + static_cast<std::int64_t>(data.size()) > kMaxPosition) raiseError(kBadRecordNumber);
    DosError answer = drive_.files().write(record.handle, record.position, data.data(), data.size());
    // on a full disk the drive has put the file back as it was
    if (answer != DosError::kNone) raiseOnWriteFailure(number, transferCode(answer));
    record.position += static_cast<std::int64_t>(data.size());
    if (record.page) changedPages_.note(record.identity, pageName_);
}

bool Files::endsWith(int number, std::int64_t offset, std::string_view data) {
    FileRecord& record = openRecord(number);
    if (record.mode != FileMode::kBinary) raiseError(kBadFileMode);
    std::int64_t bytes = 0;
    if (DosError answer = drive_.files().size(record.handle, bytes); answer != DosError::kNone) raiseError(sizeCode(answer));
    if (offset < 0 || bytes != offset + static_cast<std::int64_t>(data.size())) return false;
    return holdsAt(record, offset, data, endBytes_);
}

bool Files::holdsAt(const FileRecord& record, std::int64_t offset, std::string_view data, std::string& held) {
    held.resize(data.size());
    std::size_t got = 0;
    if (DosError answer = drive_.files().read(record.handle, offset, held.data(), held.size(), got); answer != DosError::kNone)
        raiseError(transferCode(answer));
    return got == data.size() && held == data;
}

void Files::saveToDisk(int number) {
    FileRecord& record = openRecord(number);
    if (record.mode == FileMode::kOutput) raiseOnWriteFailure(number, writeOut(record));
    // a flush that fails leaves the file open: nothing was cut short
    if (DosError answer = drive_.files().flush(record.handle); answer != DosError::kNone)
        raiseError(transferCode(answer));
}

bool Files::endsWithData(int number, std::string_view data) {
    FileRecord& record = openRecord(number);
    if (record.mode != FileMode::kBinary) raiseError(kBadFileMode);
    std::int64_t bytes = 0;
    if (DosError answer = drive_.files().size(record.handle, bytes); answer != DosError::kNone) raiseError(transferCode(answer));
    auto length = static_cast<std::int64_t>(data.size());
    if (data.empty() || bytes < length) return false;
    return holdsAt(record, bytes - length, data, endBytes_);
}

std::int64_t Files::trailingCopies(int number, std::string_view data) {
    FileRecord& record = openRecord(number);
    if (record.mode != FileMode::kBinary) raiseError(kBadFileMode);
    std::int64_t bytes = 0;
    if (DosError answer = drive_.files().size(record.handle, bytes); answer != DosError::kNone) raiseError(transferCode(answer));
    auto length = static_cast<std::int64_t>(data.size());
    if (data.empty()) return 0;
    std::int64_t copies = 0;
    while (bytes - (copies + 1) * length >= 0 && holdsAt(record, bytes - (copies + 1) * length, data, endBytes_))
        ++copies;
    return copies;
}

void Files::setLength(int number, std::int64_t length) {
    FileRecord& record = openRecord(number);
    if (record.mode != FileMode::kBinary) raiseError(kBadFileMode);
    if (DosError answer = drive_.files().truncate(record.handle, length); answer != DosError::kNone)
        raiseError(transferCode(answer));
}

void Files::raiseOnWriteFailure(int number, int code) {
    if (code == 0) return;
    // a write that came up short on a full disk closes the file and frees its number
    if (code == kDiskFull) release(number);
    raiseError(code);
}

void Files::putByte(FileRecord& record, unsigned char byte) {
    if (record.buffer.size() >= static_cast<std::size_t>(kBufferSize)) raiseOnWriteFailure(record.number, writeOut(record));
    record.buffer.push_back(static_cast<char>(byte));
}

void Files::printToFile(int number, std::initializer_list<std::string_view> items) {
    if (number < 1 || number > 255) raiseError(kBadFileNameOrNumber);
    FileRecord& record = openRecord(number);
    // a binary file takes the direction, but its first byte (at the latest the CR) fails
    if (record.mode != FileMode::kOutput) raiseError(kBadFileMode);
    // the line width of 255 means no wrapping: items go out as they are
    for (std::string_view item : items) {
        if (record.buffer.size() + item.size() > static_cast<std::size_t>(kBufferSize)) {
            for (char c : item) putByte(record, static_cast<unsigned char>(c));
            continue;
        }
        record.buffer.append(item);  // room for the whole item: it goes in at once
    }
    // the line's end in one go when it fits, as putByte would have put it
    if (record.buffer.size() + 2 <= static_cast<std::size_t>(kBufferSize)) {
        record.buffer.append("\r\n", 2);
    } else {
        putByte(record, 13);
        putByte(record, 10);
    }
    if (record.writeThrough) raiseOnWriteFailure(number, writeOut(record));
}

void Files::checkUnchanged(const FileRecord& record) {
    if (!record.openedAs) return;
    FileStamp now;
    if (DosError answer = drive_.files().stamp(record.handle, now); answer != DosError::kNone) raiseError(transferCode(answer));
    if (now != *record.openedAs) raiseError(kDeviceIoError);
}

bool Files::refillAndFetch(FileRecord& record, unsigned char& byte, bool take) {
    if (record.endReached) return false;
    if (record.endInBuffer) {
        // A file cut short or rewritten under the reader must not pass for its whole.
        checkUnchanged(record);
        record.endReached = true;
        return false;
    }
    // The first refill is 512 bytes and each one after it twice the last, up to 64 KiB: a
    // short file is read as before and a long listing in few calls.
    std::size_t size = record.refillSize;
    record.refillSize = std::min(size * 2, kLargestRefill);
    record.buffer.resize(size);
    std::size_t got = 0;
    DosError answer = drive_.files().read(record.handle, record.position, record.buffer.data(), size, got);
    // a refill refused for a moment (EAGAIN) is asked again before it counts as a failure
    for (int attempt = 1; attempt < kRefillAttempts && answer == DosError::kLockViolation; ++attempt)
        answer = drive_.files().read(record.handle, record.position, record.buffer.data(), size, got);
    if (answer != DosError::kNone) {
        record.buffer.clear();
        record.bufferIndex = 0;
        raiseError(transferCode(answer));
    }
    record.buffer.resize(got);
    record.bufferIndex = 0;
    record.position += static_cast<std::int64_t>(got);
    // a Ctrl-Z ends a disk file: it and whatever follows are never handed out
    std::size_t stop = record.buffer.find('\x1a');
    if (stop != std::string::npos) {
        record.buffer.resize(stop);
        record.endInBuffer = true;
    }
    if (got == 0) record.endInBuffer = true;
    if (record.buffer.empty()) {
        checkUnchanged(record);
        record.endReached = true;
        return false;
    }
    byte = static_cast<unsigned char>(record.buffer[record.bufferIndex]);
    if (take) ++record.bufferIndex;
    return true;
}

bool Files::atEnd(int number) {
    FileRecord& record = openRecord(number);
    if (record.endReached) return true;
    if (record.mode != FileMode::kInput) return false;
    unsigned char next;
    return !fetchByte(record, next, false);
}

void Files::readLine(int number, std::string& line) {
    line.clear();
    FileRecord& record = openRecord(number);
    if (record.mode != FileMode::kInput) raiseError(kBadFileMode);
    unsigned char next;
    if (!fetchByte(record, next, false)) raiseError(kInputPastEndOfFile);
    try {
        takeLine(record, line);
    } catch (const RaisedError&) {
        // a line that failed part way is no line: nothing of it is handed out
        line.clear();
        throw;
    }
}

void Files::takeLine(FileRecord& record, std::string& line) {
    // The line's only limit is the longest string. The bytes between the ones that end or
    // change the line (CR, LF, NUL) are taken from the buffer in one go.
    unsigned char next;
    bool afterLineFeed = false;
    while (fetchByte(record, next, false)) {
        const char* data = record.buffer.data();
        std::size_t end = record.buffer.size();
        std::size_t i = record.bufferIndex;
        std::size_t run = i;
        auto keep = [&](std::size_t upTo) {
            std::size_t room = kMaxString - line.size();
            if (upTo - run > room) {
                line.append(data + run, room);
                record.bufferIndex = run + room + 1;  // the byte that did not fit is taken
                raiseError(kIllegalFunctionCall);
            }
            line.append(data + run, upTo - run);
        };
        for (; i < end; ++i) {
            // most bytes are none of NUL, LF and CR, nor any other byte under 14
            std::size_t low = findLowByte(data, i, end);
            if (low != i) afterLineFeed = false;
            i = low;
            if (i == end) break;
            unsigned char byte = static_cast<unsigned char>(data[i]);
            if (byte == 13 && !afterLineFeed) {
                keep(i);
                record.bufferIndex = i + 1;
                if (fetchByte(record, next, false) && next == 10) fetchByte(record, next, true);
                return;
            }
            afterLineFeed = byte == 10;
            if (byte == 0) {
                keep(i);
                run = i + 1;
            }
        }
        keep(end);
        record.bufferIndex = end;
    }
}

template <class Numbers>
void Files::closeEach(const Numbers& numbers) {
    // Every listed file is closed and freed even after one fails; the first failure is raised.
    int firstCode = 0;
    for (int number : numbers) {
        if (!isOpen(number)) continue;
        FileRecord& record = records_[static_cast<std::size_t>(number)];
        int code = record.mode == FileMode::kOutput ? writeOut(record) : 0;
        int released = release(number);
        if (!firstCode) firstCode = code ? code : released;
    }
    if (firstCode) raiseError(firstCode);
}

void Files::close(std::initializer_list<int> numbers) { closeEach(numbers); }

void Files::closeAll() {
    std::array<int, 255> open{};
    std::size_t count = 0;
    for (int number = 1; number <= 255 && count < openCount_; ++number)
        if (isOpen(number)) open[count++] = number;
    closeEach(std::span<const int>(open.data(), count));
}

}  // namespace nw
