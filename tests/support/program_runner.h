#pragma once
// Runs the built program as its users do, with standard input and output redirected: bytes in,
// bytes out, files checked afterwards (the scratch directory and file helpers of scratch.h,
// the lines of lines.h).
#include <optional>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "support/lines.h"
#include "support/program_start.h"

namespace nw::test {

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
ProgramResult runBuiltProgram(const std::string& directory, const ProgramRun& run);

}  // namespace nw::test
