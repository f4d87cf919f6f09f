#pragma once
// The built program started and left running, so that a test can act on it while it works:
// send it a signal, kill it, close its output pipe, watch what it has written so far.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "support/polling.h"

namespace nw::test {

enum class LiveInput {
    kBytes,     // a file holding LiveRun::input
    kHeldPipe,  // a pipe the test holds open and never writes to
    kClosed,    // descriptor 0 not open
};

enum class LiveOutput {
    kCaptured,  // an in-memory file the test reads at any time
    kPipe,      // a pipe the test reads from and may close early
    kClosed,    // descriptor 1 not open
};

struct LiveRun {
    std::vector<std::string> arguments{};
    LiveInput input = LiveInput::kBytes;
    std::string bytes{};
    LiveOutput output = LiveOutput::kCaptured;
    std::vector<std::string> environment{};  // entries added to the program's environment
};

// The wait status of a process that has ended, decoded.
struct LiveEnd {
    bool exited = false;
    int status = -1;
    int signal = 0;
};

class LiveProgram {
public:
    // Starts the program in directory, in a session of its own, TERM=xterm, COMSPEC unset.
    LiveProgram(const std::string& directory, const LiveRun& run);
    // Kills the program (SIGKILL, by its id) if it is still running.
    ~LiveProgram();
    LiveProgram(const LiveProgram&) = delete;
    LiveProgram& operator=(const LiveProgram&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int sig) const;
    // Waits for the end (bounded); nothing when it is still running after timeoutMs.
    std::optional<LiveEnd> waitForEnd(int timeoutMs);
    // Everything written to standard output so far (kCaptured), or read from the pipe (kPipe).
    std::string output();
    std::string errors();
    // kPipe: reads what is there now, then closes the reading end.
    void closeOutputPipe();

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    bool outputIsPipe_ = false;
    int outFd_ = -1;    // memfd or the pipe's reading end
    int errFd_ = -1;    // memfd
    int inputFd_ = -1;  // the held pipe's writing end
    std::string piped_;
};

}  // namespace nw::test
