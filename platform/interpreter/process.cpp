#include "platform/interpreter/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/drive/host_files.h"
#include "platform/retry.h"


namespace nw {

namespace {

// Ctrl+C at the terminal belongs to the command while it runs; the program waits it out.
class IgnoredInterrupts {
public:
    IgnoredInterrupts() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &interrupt_);
        sigaction(SIGQUIT, &ignore, &quit_);
    }
    ~IgnoredInterrupts() {
        sigaction(SIGINT, &interrupt_, nullptr);
        sigaction(SIGQUIT, &quit_, nullptr);
    }
    IgnoredInterrupts(const IgnoredInterrupts&) = delete;
    IgnoredInterrupts& operator=(const IgnoredInterrupts&) = delete;
    const struct sigaction& interrupt() const { return interrupt_; }
    const struct sigaction& quit() const { return quit_; }

private:
    struct sigaction interrupt_ {};
    struct sigaction quit_ {};
};

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child: signals as the program found them, then the program itself; when it cannot be
// started, its errno goes back through the pipe.
[[noreturn]] void startChild(const IgnoredInterrupts& saved, char* const* argv, char* const* envp, int report) {
    sigaction(SIGINT, &saved.interrupt(), nullptr);
    sigaction(SIGQUIT, &saved.quit(), nullptr);
    execve(argv[0], argv, envp);
    int failure = errno;
    ssize_t ignored = write(report, &failure, sizeof failure);
    (void)ignored;
    _exit(127);
}

}  // namespace

CommandOutcome runExternalInterpreter(const std::string& interpreterPath, std::string_view commandText,
                                      const std::vector<std::string>& environment) {
    CommandOutcome outcome;
    // Built before the fork: the child only calls what is safe there.
    std::vector<std::string> arguments{interpreterPath, "/C", std::string(commandText)};
    std::vector<std::string> variables = environment;
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(variables);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        outcome.started = false;
        outcome.outOfMemory = errno == ENOMEM;
        return outcome;
    }
    // What the command writes (the backup's copies) is flushed when it ends, as our own COPY
    // does, so that it is on disk before a page changes.
    FileSystemFlush onDisk(".");
    IgnoredInterrupts interrupts;
    pid_t child = fork();
    if (child == 0) startChild(interrupts, argv.data(), envp.data(), report[1]);
    close(report[1]);
    if (child < 0) {
        outcome.started = false;
        outcome.outOfMemory = errno == ENOMEM;
        close(report[0]);
        return outcome;
    }
    int failure = 0;
    ssize_t got = retryInterrupted([&] { return read(report[0], &failure, sizeof failure); });
    close(report[0]);
    int status = 0;
    retryInterrupted([&] { return waitpid(child, &status, 0); });
    if (got == static_cast<ssize_t>(sizeof failure)) {
        outcome.started = false;
        outcome.outOfMemory = failure == ENOMEM;
        return outcome;
    }
    outcome.flushFailure = onDisk.flush();
    return outcome;
}

}  // namespace nw
