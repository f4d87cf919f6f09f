#pragma once
// The run in this process: runProgram over a fake terminal (standard input and output
// redirected), a fixed clock and a scratch directory that is the working directory, so that a
// test sees what the program printed, the code it ended with and the files it left. The stage
// handler can also be entered on its own, as the trap enters it after a failure at a chosen step.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "run/run.h"
#include "support/fake_terminal.h"
#include "support/fixed_clock.h"
#include "support/scratch.h"

namespace nw::test {

// Standard output as the program left it.
struct Transcript {
    std::string output;              // the bytes, CR LF line ends
    std::vector<std::string> lines;  // the same cut at CR LF (crlfLines)

    bool hasLine(std::string_view line) const;      // a whole line
    bool mentions(std::string_view text) const;     // anywhere in the output
    int count(std::string_view text) const;         // how often text appears
};

// What a whole run came to.
struct RunOutcome : Transcript {
    int status = -1;
    std::uint16_t errorCode = 0;  // the code the exit sequence saw (0 after an ordinary end)
};

// How the handler gave control back.
enum class HandlerExit {
    kContinued,        // with the step after the failed one
    kJumpedToFixText,  // by the plain jump back to the fix text
    kEnded,            // the program ended (endProgram or a fatal report: see errorCode)
};

struct HandlerOutcome : Transcript {
    HandlerExit exit = HandlerExit::kEnded;
    std::uint16_t errorCode = 0;
    bool busy = false;  // the trap's busy state afterwards
    RunState state;     // the run's state afterwards
};

class InProcessRun {
public:
    // The scratch directory becomes the working directory for the fixture's lifetime.
    InProcessRun() = default;
    InProcessRun(const InProcessRun&) = delete;
    InProcessRun& operator=(const InProcessRun&) = delete;

    ScratchDirectory scratch{ScratchDirectory::kEntered};
    FakeTerminal terminal;                  // redirected standard input and output
    FixedClock clock;
    std::vector<std::string> arguments;     // the command line (empty: the questions are asked)
    std::vector<std::string> environment;   // COMSPEC unset: the program's own interpreter
    // Called with the services once they are built, before the run starts (the drive's write
    // call, files held open ...).
    std::function<void(Services&)> prepare;

    // Writes a file below the scratch directory, making the directories on its way.
    void write(const std::string& path, const std::string& bytes) const;
    // The bytes of a file below the scratch directory (readFile: a missing file never reads
    // as an empty one).
    std::string read(const std::string& path) const;
    bool exists(const std::string& path) const;
    // Holds a lock on a file below the scratch directory until the fixture ends, as another
    // program that has the file open would.
    void lockFile(const std::string& path);

    // One whole run with these replies on standard input, each ended by CR.
    RunOutcome run(const std::vector<std::string>& replies);

    // The stage handler entered as the trap enters it after code failed at the step at place,
    // with the run's state as given and these replies on standard input. before runs first
    // with the handler installed (to open the log, say).
    HandlerOutcome failAt(const RunState& state, StepPlace place, int code,
                          const std::vector<std::string>& replies = {},
                          const std::function<void(Run&)>& before = {});

private:
    void feed(const std::vector<std::string>& replies);

    std::vector<std::unique_ptr<LockHolder>> locks_;
};

}  // namespace nw::test
