#pragma once
// Directories, running a command line, the command-line tail, and the clock as text.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"
#include "services/clock.h"
#include "services/console.h"

namespace nw {

class DirectoryLocks;
struct HeldFlush;
class Display;
class DosDrive;

// MM-DD-YYYY.
std::string dateText(const LocalTime& time);
// HH:MM:SS, hundredths of 50 or more adding a second.
std::string timeText(const LocalTime& time);
// The tail from the program's arguments: joined by single blanks, leading blanks skipped,
// a to z upper-cased; blanks only give "".
std::string commandTailFrom(const std::vector<std::string>& arguments);

// An entry of the current directory as a run's listing shows it, with what a look at it finds.
struct LookedEntry {
    DirEntry entry;
    EntryLook look;
};

// The current directory, looked at without changing anything.
struct DirectoryView {
    std::string hostPath;  // /home/me/site
    std::string dosPath;   // C:\HOME\ME\SITE
    std::vector<LookedEntry> entries;  // sorted by short name, as the listing has them
};

// A directory found in another: its short name, whether it is a symbolic link (to a directory),
// and whether it is named as the name asked about, in any letters (never entered).
struct Subdirectory {
    std::string shortName;  // "PUBLIC~1"
    bool link = false;
    bool namedAsked = false;
};

// The longest command line the interpreter takes, in bytes.
inline constexpr std::size_t kLongestCommand = 124;

class System {
public:
    // Our own interpreter prints its lines through console; after another program has run,
    // display takes the cursor from where that program left it.
    System(DosDrive& drive, Console& console, Display& display, Clock& clock,
           std::vector<std::string> arguments, std::vector<std::string> environment);
    ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // Exists already: 75; refused for permission or on a read-only file system: 70; any other
    // refusal: 76.
    void makeDirectory(std::string_view path);
    // Empty path: nothing changes. Refused with access denied: 75; otherwise 76.
    void changeDirectory(std::string_view path);
    // Runs the command line through the interpreter COMSPEC names and waits: over
    // kLongestCommand bytes raises 5 and runs nothing; an interpreter that cannot start raises
    // 5 (7 for memory); a COPY that failed to copy a page or to flush the copies to disk, a
    // dir that could not read its directory, or what another interpreter wrote that could not
    // be flushed to disk, raises that failure's code. Our own interpreter's COPY leaves the
    // copy a file has in the destination already when the file ends with keptEnd (not empty);
    // another interpreter is not told.
    // With onDisk false our own interpreter's COPY leaves its copies to holdCopiesOnDisk's flush.
    void runCommand(std::string_view commandText, std::string_view keptEnd = {}, bool onDisk = true);
    // Holds the file system of the directory path (relative to the current one) from now, so
    // that copies made after it, with runCommand's onDisk false, are put on disk, and their
    // write-back failures seen, by one putCopiesOnDisk. A directory that cannot be resolved
    // raises its code.
    void holdCopiesOnDisk(std::string_view path);
    // Puts everything written since holdCopiesOnDisk on disk in one call, and lets the file
    // system go; a flush that fails raises its code (57, 61, 70 ...). Nothing held: nothing.
    void putCopiesOnDisk();
    // The current directory and each of its visible entries looked at, changing nothing; a
    // directory that cannot be read raises the listing's code (53, 75, 76 ...).
    DirectoryView lookAtCurrentDirectory() { return lookAtDirectory(""); }
    // The same for the directory path, relative to the current one.
    DirectoryView lookAtDirectory(std::string_view path);
    // The directories in the directory path (relative to the current one; empty: the current
    // one), in the listing's order, links to directories among them; namedAsked set for those
    // whose host name is name in any letters. A directory that cannot be read raises the
    // listing's code (53, 75, 76 ...), with the line that names it.
    std::vector<Subdirectory> subdirectoriesOf(std::string_view path, std::string_view name);
    // Makes in the directory parentPath one of the same host name as the directory modelPath,
    // or takes the one there already, and gives its short name: 75 for a file of that name
    // there, 70 where it may not be made, otherwise as makeDirectory.
    std::string makeDirectoryLike(std::string_view parentPath, std::string_view modelPath);
    // From now on names of any length are taken, and command lines of any length run: a tree's
    // directories are worked on however deep they lie.
    void allowDeepNames();
    // True when path names a directory (relative to the current one), changing nothing.
    bool directoryExists(std::string_view path);
    // True when the directory path (relative to the current one; empty: the current one),
    // reached through every link on its way, is a directory called name in any letters or lies
    // inside one. A path that names no directory is not, nor one that may not be searched (the
    // step that tries it says why); one the disk fails under raises, so that no failed look
    // lets a run work inside a backup.
    bool directoryLiesIn(std::string_view path, std::string_view name);
    // Holds the directory the file fileName lies in (or would be made in) for the rest of the
    // run, so that no other run works in it meanwhile: another run holding it raises 70. A name
    // the rules refuse, or a directory that is not there, holds nothing: nothing can be written
    // there under that name; nor does one this process may not read, which cannot be listed.
    // A directory on the way that the system failed to read raises as a name that could not
    // be made (57 ...). One more than the descriptors allow to hold raises 67. A directory that
    // cannot be locked otherwise raises its transfer code, 75 where that would be 70.
    void holdDirectoryOf(std::string_view fileName);
    // Lets go of every directory held (the end of the run).
    void releaseDirectories();
    std::string commandTail() const;
    // The program's arguments as given.
    const std::vector<std::string>& arguments() const { return arguments_; }
    std::string dateText();
    std::string timeText();

private:
    DosDrive& drive_;
    Console& console_;
    Display& display_;
    Clock& clock_;
    std::unique_ptr<DirectoryLocks> locks_;  // the page directories held
    bool anyLength_ = false;  // command lines longer than kLongestCommand run
    std::unique_ptr<HeldFlush> copies_;  // held by holdCopiesOnDisk
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
};

}  // namespace nw
