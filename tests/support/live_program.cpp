/*
 * Starts the program on descriptors prepared here and follows it from outside by its process id.
 * Captured output and errors go to memory files that can be read while the program writes; piped
 * output is gathered into piped_ as it is drained. ended_ records that the process has been
 * reaped, after which its id must not be signalled or waited for again.
 */
#include "support/live_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/program_start.h"

namespace nw::test {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

int memoryFile(const char* name) {
    int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) fail("memfd_create");
    return fd;
}

std::string wholeMemoryFile(int fd) {
    std::string text;
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        // pread keeps its own position. The program writes through the same open file, so moving
        // the shared offset here would misplace its next write.
        ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

}  // namespace


LiveProgram::LiveProgram(const std::string& directory, const LiveRun& run) {
    // Left at -1 for kClosed, which tells startProgram to give the program no such descriptor.
    int childInput = -1;
    if (run.input == LiveInput::kBytes) {
        // After the write the offset stands at the end, so it is set back to 0; otherwise the
        // program would read end of file at once.
        childInput = memoryFile("nw-live-input");
        if (::write(childInput, run.bytes.data(), run.bytes.size()) != static_cast<ssize_t>(run.bytes.size()))
            fail("write input");
        ::lseek(childInput, 0, SEEK_SET);
    } else if (run.input == LiveInput::kHeldPipe) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
        childInput = fds[0];
        // While this end stays open the program's reads wait instead of meeting end of file.
        inputFd_ = fds[1];
    }
    int childOutput = -1;
    if (run.output == LiveOutput::kCaptured) {
        outFd_ = memoryFile("nw-live-out");
        childOutput = outFd_;
    } else if (run.output == LiveOutput::kPipe) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        // The reading end alone is non-blocking, so output() returns when the pipe is empty while
        // the program's own writes still block normally.
        outputIsPipe_ = true;
        outFd_ = fds[0];
        childOutput = fds[1];
    }
    errFd_ = memoryFile("nw-live-err");

    pid_ = startProgram(directory, run.arguments, programEnvironment("xterm", run.environment),
                        {childInput, childOutput, errFd_});
    if (childInput >= 0) ::close(childInput);
    // With a pipe the test must not keep a writing end, or the reader would never see end of file.
    // For kCaptured this descriptor is outFd_ and is still needed.
    if (run.output == LiveOutput::kPipe) ::close(childOutput);
}

LiveProgram::~LiveProgram() {
    if (!ended_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {outFd_, errFd_, inputFd_})
        if (fd >= 0) ::close(fd);
}

void LiveProgram::signal(int sig) const {
    if (!ended_) ::kill(pid_, sig);
}

std::optional<LiveEnd> LiveProgram::waitForEnd(int timeoutMs) {
    int status = 0;
    const bool done = pollUntil(
        [&] {
            // A pipe nobody reads would hold the program up: keep draining it while waiting.
            if (outputIsPipe_ && outFd_ >= 0) output();
            return ::waitpid(pid_, &status, WNOHANG) == pid_;
        },
        timeoutMs);
    if (!done) return std::nullopt;
    ended_ = true;
    LiveEnd result;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A program killed by SIGKILL gives exited false, status -1 and signal 9.
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::string LiveProgram::output() {
    if (outFd_ < 0) return piped_;
    if (!outputIsPipe_) return wholeMemoryFile(outFd_);
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(outFd_, buffer, sizeof buffer);
        // Ends the loop both at end of file and when the pipe is empty for now.
        if (n <= 0) break;
        piped_.append(buffer, static_cast<std::size_t>(n));
    }
    return piped_;
}

std::string LiveProgram::errors() { return wholeMemoryFile(errFd_); }

void LiveProgram::closeOutputPipe() {
    // Drains the pipe into piped_ first, so that output() can still return that text once outFd_
    // is -1.
    output();
    ::close(outFd_);
    outFd_ = -1;
}

}  // namespace nw::test
