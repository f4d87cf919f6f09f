#include "services/system.h"

#include <cstdio>
#include <utility>

#include "platform/drive/directory_lock.h"
#include "platform/drive/dos_drive.h"
#include "platform/drive/dos_names.h"
#include "platform/host_clock.h"
#include "platform/interpreter/interpreter.h"
#include "platform/interpreter/process.h"
#include "services/display.h"
#include "services/drive_codes.h"
#include "services/errors.h"
#include "services/shown_text.h"

namespace nw {

namespace {

constexpr std::string_view kComspecEntry = "COMSPEC=";
constexpr std::string_view kDefaultInterpreter = "\\COMMAND.COM";

std::string twoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// A directory that is not there (or may not be read at all) or a name the rules refuse: the
// step that names it says so. Anything else is a failure to read a directory.
bool leftToTheStep(DosError answer) {
    switch (answer) {
        case DosError::kFileNotFound:
        case DosError::kPathNotFound:
        case DosError::kAccessDenied:
        case DosError::kInvalidName:
        case DosError::kEmptyName:
        case DosError::kInvalidDrive: return true;
        default: return false;
    }
}

}  // namespace

LocalTime SystemClock::now() {
    HostTime host = hostTimeNow();
    return LocalTime{host.year, host.month, host.day, host.hour, host.minute, host.second, host.hundredths};
}

std::int64_t SystemClock::steadyMicroseconds() { return hostSteadyMicroseconds(); }

std::string dateText(const LocalTime& time) {
    std::string century = time.year < 2000 ? "19" : "20";
    int yearInCentury = ((time.year % 100) + 100) % 100;
    return twoDigits(time.month) + "-" + twoDigits(time.day) + "-" + century + twoDigits(yearInCentury);
}

std::string timeText(const LocalTime& time) {
    int hour = time.hour, minute = time.minute, second = time.second;
    if (time.hundredths >= 50) ++second;
    if (second >= 60) {
        second -= 60;
        ++minute;
    }
    // The carry stops at the hour: half a second before midnight shows as 24:00:00 on the
    // same date, which keeps the date and the time of one reading together.
    if (minute >= 60) {
        minute -= 60;
        ++hour;
    }
    return twoDigits(hour) + ":" + twoDigits(minute) + ":" + twoDigits(second);
}

std::string commandTailFrom(const std::vector<std::string>& arguments) {
    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += arguments[i];
    }
    std::size_t start = joined.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    std::string tail;
    for (std::size_t i = start; i < joined.size(); ++i) {
        char c = joined[i];
        if (c == '\r' || c == '\0') break;
        tail += upperByte(c);
    }
    return tail;
}

System::System(DosDrive& drive, Console& console, Display& display, Clock& clock,
               std::vector<std::string> arguments, std::vector<std::string> environment)
    : drive_(drive), console_(console), display_(display), clock_(clock),
      locks_(std::make_unique<DirectoryLocks>()), arguments_(std::move(arguments)),
      environment_(std::move(environment)) {}

System::~System() = default;

void System::makeDirectory(std::string_view path) {
    if (DosError answer = drive_.directories().makeDirectory(path); answer != DosError::kNone)
        raiseForDrive(drive_, directoryCode(answer));
}

void System::changeDirectory(std::string_view path) {
    if (path.empty()) return;
    if (DosError answer = drive_.directories().changeDirectory(path); answer != DosError::kNone)
        raiseForDrive(drive_, directoryCode(answer));
}

// The flush of a file system, held from before the copies it puts on disk.
struct HeldFlush {
    FileSystemFlush flush;
    HeldFlush(DosDrive& drive, const std::string& hostDirectory) : flush(drive.directories().holdFileSystem(hostDirectory)) {}
};

void System::holdCopiesOnDisk(std::string_view path) {
    std::string hostPath, dosPath;
    if (DosError answer = drive_.directories().resolveDirectory(path, hostPath, dosPath); answer != DosError::kNone)
        raiseForDrive(drive_, directoryCode(answer));
    copies_ = std::make_unique<HeldFlush>(drive_, hostPath);
}

void System::putCopiesOnDisk() {
    if (!copies_) return;
    std::unique_ptr<HeldFlush> held = std::move(copies_);
    console_.flush();
    if (DosError unsaved = held->flush.flush(); unsaved != DosError::kNone) raiseError(commandCode(unsaved));
}

void System::runCommand(std::string_view commandText, std::string_view keptEnd, bool onDisk) {
    if (commandText.size() > kLongestCommand && !anyLength_) raiseError(kIllegalFunctionCall);
    std::string interpreter(kDefaultInterpreter);
    for (const std::string& entry : environment_) {
        if (entry.compare(0, kComspecEntry.size(), kComspecEntry) == 0) {
            interpreter = entry.substr(kComspecEntry.size());
            break;
        }
    }
    CommandOutcome outcome;
    std::string said;  // the directory our own interpreter could not read, named
    if (isOwnInterpreter(interpreter)) {
        // Our own interpreter prints through the console, so the print position stays where
        // its last line left it. A copy of many pages takes a while: what was drawn before it
        // is on the screen meanwhile.
        console_.flush();
        outcome = runOwnInterpreter(drive_, commandText, [this](std::string_view line) {
            console_.writeRaw(line);
            console_.lineBreak();
        }, keptEnd, onDisk);
        said = unreadDirectoryLine(drive_);
        console_.flush();
    } else {
        // Another program writes to the terminal itself: everything drawn so far goes out
        // first and the terminal is handed over in its ordinary state.
        console_.flush();
        console_.restoreTerminal();
        outcome = runExternalInterpreter(interpreter, commandText, environment_);
        display_.followCursor();
    }
    if (!outcome.started) raiseError(outcome.outOfMemory ? kOutOfMemory : kIllegalFunctionCall);
    if (outcome.copyFailure != DosError::kNone) raiseError(commandCode(outcome.copyFailure), std::move(said));
    if (outcome.listingFailure != DosError::kNone) raiseError(commandCode(outcome.listingFailure), std::move(said));
    if (outcome.flushFailure != DosError::kNone) raiseError(commandCode(outcome.flushFailure));
}

DirectoryView System::lookAtDirectory(std::string_view path) {
    DirectoryView view;
    if (DosError answer = drive_.directories().resolveDirectory(path, view.hostPath, view.dosPath); answer != DosError::kNone)
        raiseForDrive(drive_, directoryCode(answer));
    std::vector<DirEntry> entries;
    if (DosError answer = drive_.directories().list(view.hostPath, entries); answer != DosError::kNone)
        raiseForDrive(drive_, commandCode(answer));
    view.entries.reserve(entries.size());
    for (DirEntry& entry : entries) {
        LookedEntry looked{std::move(entry), {}};
        // An entry gone since the listing is looked at as nothing at all: not regular, no link.
        drive_.files().lookAt(view.hostPath, looked.entry.hostName, looked.look);
        view.entries.push_back(std::move(looked));
    }
    return view;
}

std::vector<Subdirectory> System::subdirectoriesOf(std::string_view path, std::string_view name) {
    std::string hostPath, dosPath;
    if (DosError answer = drive_.directories().resolveDirectory(path, hostPath, dosPath); answer != DosError::kNone)
        raiseForDrive(drive_, directoryCode(answer));
    std::vector<DirEntry> entries;
    std::vector<bool> links;
    std::string unreadEntry;
    if (DosError answer = drive_.directories().listDirectories(hostPath, entries, links, &unreadEntry);
        answer != DosError::kNone) {
        // the line names what could not be read, in the listing command's words
        std::string said = answer == DosError::kAccessDenied ? "Access denied - " : "Error reading directory - ";
        appendShown(said, unreadEntry.empty() ? hostPath : childPath(hostPath, unreadEntry));
        raiseError(commandCode(answer), std::move(said));
    }
    std::vector<Subdirectory> found;
    std::string asked = upperCased(name);
    for (std::size_t i = 0; i < entries.size(); ++i)
        found.push_back(Subdirectory{entries[i].shortName, links[i], upperCased(entries[i].hostName) == asked});
    return found;
}

std::string System::makeDirectoryLike(std::string_view parentPath, std::string_view modelPath) {
    std::string made;
    if (DosError answer = drive_.directories().makeDirectoryLike(parentPath, modelPath, made); answer != DosError::kNone)
        raiseForDrive(drive_, directoryCode(answer));
    return made;
}

void System::allowDeepNames() {
    drive_.names().allowAnyLength();
    anyLength_ = true;
}

bool System::directoryExists(std::string_view path) {
    std::string hostPath;
    std::string dosPath;
    return drive_.directories().resolveDirectory(path, hostPath, dosPath) == DosError::kNone;
}

bool System::directoryLiesIn(std::string_view path, std::string_view name) {
    std::string realPath;
    if (DosError found = drive_.directories().realDirectory(path, realPath); found != DosError::kNone) {
        if (leftToTheStep(found)) return false;
        raiseForDrive(drive_, nameCode(found));
    }
    return hostPathHasPart(realPath, name);
}

void System::holdDirectoryOf(std::string_view fileName) {
    // 70 says another run holds the directory, and nothing else may say so: a refusal of
    // another kind (a write-protected disk) is 75.
    auto raiseFor = [this](int code) { raiseForDrive(drive_, code == kPermissionDenied ? kPathFileAccessError : code); };
    // A directory not there, or a name refused, is left to the step that tries; one that could
    // not be read fails here, or the step after might get through and work on it unlocked.
    DosFileName name;
    if (DosError named = drive_.names().nameFile(fileName, name); named != DosError::kNone) {
        if (!leftToTheStep(named)) raiseFor(nameCode(named));
        return;
    }
    // the directory part of the full name: the site's for C:\HOME\ME\SITE\DIR.TMP, the root's for C:\X.
    std::size_t cut = name.full.find_last_of('\\');
    if (cut == std::string::npos) return;
    std::string directory = name.full.substr(0, cut == 2 ? 3 : cut);
    std::string hostPath, dosPath;
    if (DosError found = drive_.directories().resolveDirectory(directory, hostPath, dosPath); found != DosError::kNone) {
        if (!leftToTheStep(found)) raiseFor(nameCode(found));
        return;
    }
    DosError answer = locks_->hold(hostPath);
    if (answer == DosError::kSharingViolation) raiseError(kPermissionDenied);
    // as many held as the descriptors allow, with room left for the run's own files
    if (answer == DosError::kNoHandle) raiseError(kTooManyFiles);
    // Gone meanwhile, or not to be read: no listing can be made there either, and the step
    // that tries says why.
    if (answer == DosError::kFileNotFound || answer == DosError::kPathNotFound || answer == DosError::kAccessDenied)
        return;
    if (answer != DosError::kNone) raiseFor(transferCode(answer));
}

void System::releaseDirectories() {
    // Another run may take the directories from now: no page of theirs stays locked by this one.
    drive_.gate().pass(DriveOperation::kRelease);
    locks_->releaseAll();
}

std::string System::commandTail() const { return commandTailFrom(arguments_); }

std::string System::dateText() { return nw::dateText(clock_.now()); }

std::string System::timeText() { return nw::timeText(clock_.now()); }

}  // namespace nw
