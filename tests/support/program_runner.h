#pragma once
// Runs the built program as its users do, with standard input and output redirected: bytes in,
// bytes out, files checked afterwards. Also a scratch directory that cleans up after itself.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nw::wholetest {

// The program under test, as built next to the tests.
const char* programPath();

// What standard input is for a run.
enum class InputKind {
    kBytes,    // a file holding ProgramRun::input
    kDevNull,  // the null device: at its end at once
    kClosed,   // descriptor 0 not open at all
};

struct ProgramRun {
    std::vector<std::string> arguments;
    InputKind inputKind = InputKind::kBytes;
    std::string input;
    // TERM for the program; empty leaves it unset.
    std::string term = "xterm";
    // COMSPEC for the program; nothing leaves it unset, so the program's own interpreter is used.
    std::optional<std::string> comspec;
    // Standard output into this file (for example /dev/full) instead of being captured.
    std::string outputPath;
    // Further environment entries, "NAME=value".
    std::vector<std::string> environment;
    // The user (and group of the same number) the program runs as; nothing: the test's own.
    // A run that cannot take that user ends with status kCannotTakeUser before the program starts.
    std::optional<unsigned> userId;
    // A run still going after this long is killed and the test fails.
    int timeoutMs = 20000;
};

inline constexpr int kCannotTakeUser = 125;

struct ProgramResult {
    std::string out;
    std::string err;
    bool exited = false;    // ended by exit(), not by a signal or the timeout
    int status = -1;        // its exit status when exited
    int signal = 0;         // the signal that ended it, if any
    bool timedOut = false;
};

// Starts the program in directory with a session of its own (no controlling terminal),
// standard output and standard error captured, and waits for it (bounded by timeoutMs).
ProgramResult runProgram(const std::string& directory, const ProgramRun& run);

// A fresh directory under /tmp with a short name of eight characters (nwXXXXXX), so that its
// path can also be typed as an ordinary 8.3 path; removed with everything in it at the end.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with a relative name.
    std::string operator/(const std::string& relative) const;

private:
    std::string path_;
};

// Removes a directory and everything in it; nothing when it is not there.
void removeTree(const std::string& path);

// Whole-file helpers for checking files after a run; the parent directories are made as needed.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
// The names in a directory (not recursive), sorted, hidden ones included.
std::vector<std::string> directoryNames(const std::string& path);
// The path and bytes of every regular file below a directory, relative names as keys.
std::map<std::string, std::string> snapshot(const std::string& directory);

// The lines of text ended by CR LF (a final piece without one is kept as the last line).
std::vector<std::string> crlfLines(const std::string& text);

// A child process that holds an exclusive lock (flock) on a file until it is destroyed, the way
// another program keeps a page open.
class LockHolder {
public:
    explicit LockHolder(const std::string& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool holding() const { return pid_ > 0; }

private:
    int pid_ = -1;
    int release_ = -1;  // the child waits until this pipe is closed
};

}  // namespace nw::wholetest
