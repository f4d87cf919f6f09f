/*
 * Takes one run from its prepared input to a filled ProgramResult. The input descriptor and both
 * pipes are made first, startProgram hands them to the child, and the parent closes its own copies
 * before collect drains the output. One deadline covers both the reading and the wait for the
 * exit; a run that misses it is killed and reaped. Failed set-up calls throw with the text of
 * errno.
 */
#include "support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "support/polling.h"

namespace nw::test {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Standard input as a file of its own, so that a program that stops reading early never
// blocks the test and nothing lands in the directory under test.
int inputDescriptor(const ProgramRun& run) {
    if (run.inputKind == InputKind::kDevNull) {
        int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) fail("open /dev/null");
        return fd;
    }
    if (run.inputKind == InputKind::kClosed) return -1;
    // A memory file takes the whole input before any child exists to read it, where a pipe would
    // block once its buffer is full.
    int fd = memfd_create("nw-input", MFD_CLOEXEC);
    if (fd < 0) fail("memfd_create");
    std::size_t done = 0;
    while (done < run.input.size()) {
        ssize_t n = ::write(fd, run.input.data() + done, run.input.size() - done);
        if (n <= 0) fail("write input");
        done += static_cast<std::size_t>(n);
    }
    // The child shares this file offset: without the rewind it would start at the end and read
    // nothing.
    if (lseek(fd, 0, SEEK_SET) != 0) fail("lseek input");
    return fd;
}

// Reads what the child writes on both pipes until both close or the time is up.
bool collect(int outFd, int errFd, std::string& out, std::string& err,
             std::chrono::steady_clock::time_point deadline) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        // Worked out again on each turn, so that neither a signal nor a slow trickle of output
        // extends the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) fail("poll");
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                // poll skips negative descriptors, so a closed pipe no longer wakes the loop while
                // the other is still open.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

}  // namespace

ProgramResult runBuiltProgram(const std::string& directory, const ProgramRun& run) {
    std::vector<std::string> extra;
    if (run.comspec) extra.push_back("COMSPEC=" + *run.comspec);
    extra.insert(extra.end(), run.environment.begin(), run.environment.end());
    int input = inputDescriptor(run);
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) fail("pipe2");
    int output = outPipe[1];
    if (!run.outputPath.empty()) output = ::open(run.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) fail("open " + run.outputPath);
    pid_t pid = startProgram(directory, run.arguments, programEnvironment(run.term, extra),
                             {input, output, errPipe[1]}, run.userId);
    if (input >= 0) close(input);
    if (output != outPipe[1]) close(output);
    // While the parent holds a write end, the pipe never reaches its end and collect would run
    // into the deadline. With outputPath set nobody else holds this one, so result.out ends up
    // empty.
    close(outPipe[1]);
    close(errPipe[1]);

    ProgramResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run.timeoutMs);
    bool finished = collect(outPipe[0], errPipe[0], result.out, result.err, deadline);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    if (finished) {
        // Both pipes can close before the process has ended. The exit gets what is left: output
        // that ends after 19500 of 20000 ms leaves 500 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        finished = pollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                             static_cast<int>(std::max<long>(0, left.count())), 2);
    }
    if (!finished) {
        // Our own child and whatever it started in its session, nothing else.
        kill(-pid, SIGKILL);
        // The group exists only once the child has called setsid; this reaches a child killed
        // before that.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        result.timedOut = true;
    }
    if (WIFEXITED(status)) {
        // A child may exit by itself just before the kill: its status is kept, but the run still
        // counts as timed out.
        result.exited = !result.timedOut;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace nw::test
