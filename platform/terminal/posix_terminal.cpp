#include "platform/terminal/posix_terminal.h"

#include "platform/host.h"
#include "platform/retry.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nw {

namespace {

// Output into a file is sent in pieces of about this size.
constexpr std::size_t kHeldOutputBytes = 4096;

// Input from a file or pipe is read in pieces of up to this size.
constexpr std::size_t kInputBufferSize = 65536;

// Whole writes: a terminal or pipe may take fewer bytes than offered, or be interrupted.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = retryInterrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
        } else {
            if (n == 0) errno = EIO;  // a device that takes nothing and says nothing
            return false;
        }
    }
    return true;
}

// A terminal that understands no control sequences: TERM=dumb, or no TERM at all.
bool plainTerminalNamed(const char* term) {
    return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

long nowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

namespace {

// A standard descriptor the program was started without is opened on the null device, so that
// no file the run opens later takes its number and receives the console's output.
int withStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return STDIN_FILENO;
}

}  // namespace

PosixTerminal::PosixTerminal() : PosixTerminal(withStandardDescriptors(), STDOUT_FILENO) {}

PosixTerminal::PosixTerminal(int inputFd, int outputFd) : inputFd_(inputFd), outputFd_(outputFd) {
    setUp();
}

void PosixTerminal::setUp() {
    // A reader that went away must not end the run: the write fails quietly instead.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor a file size limit: the write past it fails with EFBIG, and the page or the copy is
    // put back as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    inputTerminal_ = ::isatty(inputFd_) == 1;
    outputTerminal_ = ::isatty(outputFd_) == 1;
    if (plainTerminalNamed(std::getenv("TERM"))) {
        // Such a terminal gets what a file would: plain lines out, and lines read as the
        // terminal's own line editing hands them over, echoed by the terminal itself. That
        // echo stands in for the program's own only where it shows: on the same screen.
        termios settings{};
        inputEchoed_ = inputTerminal_ && outputTerminal_ && ::tcgetattr(inputFd_, &settings) == 0 &&
                       (settings.c_lflag & ECHO) != 0;
        inputTerminal_ = false;
        plainScreen_ = outputTerminal_;
        outputTerminal_ = false;
    }
    struct stat st;
    holdOutput_ = !outputTerminal_ && ::fstat(outputFd_, &st) == 0 && S_ISREG(st.st_mode);
    const char* noColour = std::getenv("NO_COLOR");
    colours_ = noColour == nullptr || *noColour == '\0';
    if (outputTerminal_) {
        displayFd_ = outputFd_;
    } else if (inputTerminal_) {
        // Output is redirected but someone types at a terminal: the screen is that terminal.
        displayFd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        ownDisplayFd_ = displayFd_ >= 0;
    }
    if (displayFd_ >= 0) installResizeSignal();
    enterRunMode();
}

// For the whole run the terminal neither echoes nor edits lines, and Enter stays 13: keys typed
// ahead of a question then reach it as typed instead of being echoed over the screen and turned
// into line feeds. Ctrl+C still raises its signal outside a question.
void PosixTerminal::enterRunMode() {
    if (!inputTerminal_ || ::tcgetattr(inputFd_, &original_) != 0) return;
    termios run = original_;
    run.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // Ctrl+C is the break, taken at the next step: the lines drawn before it are part of the
    // report, so the terminal must not throw away what is still on its way to the screen.
    run.c_lflag |= NOFLSH;
    run.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    run.c_cc[VMIN] = 1;
    run.c_cc[VTIME] = 0;
    runMode_ = ::tcsetattr(inputFd_, TCSANOW, &run) == 0;
    // Keys typed while the program was starting went through the terminal's line mode, which
    // turned each Enter into a line feed; those bytes are waiting now and are read as typed.
    int waiting = 0;
    const bool enterWasTurned = (original_.c_iflag & ICRNL) != 0 && (original_.c_iflag & IGNCR) == 0;
    if (runMode_ && enterWasTurned && ::ioctl(inputFd_, FIONREAD, &waiting) == 0 && waiting > 0)
        typedAhead_ = static_cast<std::size_t>(waiting);
}

PosixTerminal::~PosixTerminal() {
    sendHeldOutput();
    // What comes next (the shell's prompt) starts on a line of its own.
    if (plainScreen_ && lastOutputByte_ != '\n' && lastOutputByte_ != '\0') sendOutput("\r\n");
    restore();
    if (runMode_) ::tcsetattr(inputFd_, TCSANOW, &original_);
    if (ownDisplayFd_) ::close(displayFd_);
}

void PosixTerminal::writeDisplay(std::string_view bytes) {
    if (displayFd_ < 0) return;
    // The screen cannot report a failure to the run; a screen that is gone is simply not drawn.
    writeAll(displayFd_, bytes);
}

void PosixTerminal::writeOutput(std::string_view bytes) {
    if (!holdOutput_) {
        sendOutput(bytes);
        return;
    }
    // A transcript in a file gains nothing from a write per line, and a page's line costs as
    // much as the page's own append; what is held is small, so a crash loses little of it (the
    // log has every page).
    heldOutput_ += bytes;
    if (heldOutput_.size() >= kHeldOutputBytes) sendHeldOutput();
}

void PosixTerminal::sendHeldOutput() {
    if (heldOutput_.empty()) return;
    sendOutput(heldOutput_);
    heldOutput_.clear();
}

void PosixTerminal::sendOutput(std::string_view bytes) {
    if (outputFailed_ || bytes.empty()) return;
    lastOutputByte_ = bytes.back();
    if (writeAll(outputFd_, bytes)) return;
    const int error = errno;
    // The rest of the report is not sent either: a report with holes in it would look whole.
    outputFailed_ = true;
    // A reader that stopped reading (a closed pipe) did so on purpose and needs no word.
    if (error == EPIPE) return;
    std::string line = "nixwarden: the report could not be written to standard output: ";
    line += std::strerror(error);
    line += '\n';
    writeAll(STDERR_FILENO, line);
}

int PosixTerminal::readInputByte() {
    if (inputNext_ == inputEnd_) {
        sendHeldOutput();
        // Not zeroed: the read fills what is used, and the memory it does not reach is never
        // touched (zeroing it cost a run that reads a few answers 16 page faults).
        if (!inputBuffer_) inputBuffer_ = std::make_unique_for_overwrite<char[]>(kInputBufferSize);
        inputNext_ = 0;
        inputEnd_ = 0;
        ssize_t n = -1;
        // Asked again after a signal unless it asks the run to stop: not retryInterrupted. The
        // wait before the read sees a stop that came at any moment since the last step.
        do {
            if (waitForInput(inputFd_, -1) < 0 && stopSignal() != 0) break;
            n = ::read(inputFd_, inputBuffer_.get(), kInputBufferSize);
        } while (n < 0 && errno == EINTR && stopSignal() == 0);
        if (n <= 0) return -1;
        inputEnd_ = static_cast<std::size_t>(n);
    }
    return static_cast<unsigned char>(inputBuffer_[inputNext_++]);
}

int PosixTerminal::readKeyByte(int timeoutMs) {
    if (keyNext_ < keyBuffer_.size()) return static_cast<unsigned char>(keyBuffer_[keyNext_++]);
    if (!inputTerminal_) return -1;
    sendHeldOutput();
    const long deadline = nowMs() + timeoutMs;
    for (;;) {
        const int wait = timeoutMs < 0 ? -1 : static_cast<int>(std::max(0L, deadline - nowMs()));
        // A stop signal ends the wait, even one that came just before it: the keyboard then
        // breaks the question off.
        const int ready = waitForInput(inputFd_, wait);
        if (ready <= 0) return -1;
        // A key can be several bytes (an escape sequence); they are taken together.
        char bytes[256];
        const ssize_t n = ::read(inputFd_, bytes, sizeof bytes);
        if (n > 0) {
            keyBuffer_.assign(bytes, static_cast<std::size_t>(n));
            takeTypedAhead();
            keyNext_ = 1;
            return static_cast<unsigned char>(bytes[0]);
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return -1;  // the terminal hung up
    }
}

void PosixTerminal::takeTypedAhead() {
    const std::size_t count = std::min(typedAhead_, keyBuffer_.size());
    for (std::size_t i = 0; i < count; ++i)
        if (keyBuffer_[i] == '\n') keyBuffer_[i] = '\r';
    typedAhead_ -= count;
}

void PosixTerminal::discardTypeahead() {
    keyBuffer_.clear();
    keyNext_ = 0;
    typedAhead_ = 0;
    if (inputTerminal_) ::tcflush(inputFd_, TCIFLUSH);
}

void PosixTerminal::enterRaw() {
    if (rawDepth_++ > 0 || !inputTerminal_) return;
    rawSet_ = false;
    if (::tcgetattr(inputFd_, &saved_) != 0) return;
    termios raw = saved_;
    // Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+Q and Ctrl+V arrive as keys; Enter arrives as 13.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    rawSet_ = ::tcsetattr(inputFd_, TCSANOW, &raw) == 0;
}

void PosixTerminal::leaveRaw() {
    if (rawDepth_ == 0 || --rawDepth_ > 0) return;
    if (!rawSet_) return;
    rawSet_ = false;
    ::tcsetattr(inputFd_, TCSANOW, &saved_);
}

void PosixTerminal::restore() {
    if (rawDepth_ == 0) return;
    rawDepth_ = 1;
    leaveRaw();
}

bool PosixTerminal::screenSize(int& rows, int& columns) const {
    winsize size{};
    if (displayFd_ < 0 || ::ioctl(displayFd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return false;
    rows = size.ws_row;
    columns = size.ws_col;
    return true;
}

bool PosixTerminal::sizeChanged() { return displayFd_ >= 0 && takeResize(); }

bool PosixTerminal::queryCursor(int& row, int& column) {
    if (!inputTerminal_ || !outputTerminal_) return false;
    enterRaw();
    discardTypeahead();
    std::string reply;
    bool asked = writeAll(outputFd_, "\x1b[6n");
    // The answer is ESC [ row ; column R; a terminal that does not answer is given up quickly.
    while (asked && reply.size() < 32 && (reply.empty() || reply.back() != 'R')) {
        const int byte = readKeyByte(300);
        if (byte < 0) break;
        reply.push_back(static_cast<char>(byte));
    }
    leaveRaw();
    int r = 0;
    int c = 0;
    const std::size_t start = reply.find("\x1b[");
    if (start == std::string::npos || std::sscanf(reply.c_str() + start, "\x1b[%d;%dR", &r, &c) != 2) return false;
    row = r;
    column = c;
    return true;
}

}  // namespace nw
