#pragma once
// The terminal of a real run: standard input and output, the controlling terminal as the screen
// when output is redirected, raw mode for questions, and putting the terminal back on the way out.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <termios.h>

#include "platform/terminal/terminal.h"

namespace nw {

class PosixTerminal : public Terminal {
public:
    // Standard input and output (fds 0 and 1). Whether each is a terminal is decided here, once;
    // SIGPIPE and SIGXFSZ are ignored from here on, so neither a closed output pipe nor a file
    // size limit ends the run. A terminal named dumb (or no TERM) counts as no terminal at all:
    // plain output, lines read as the terminal's line editing delivers them, no screen.
    PosixTerminal();
    // The same over other descriptors (tests hand in the two ends of a pty or a pipe).
    PosixTerminal(int inputFd, int outputFd);
    // Sends held output (on a plain terminal ending its last line), leaves raw mode if a
    // question was still waiting, puts back the settings found at start; closes the screen
    // opened for redirected output.
    ~PosixTerminal() override;
    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;

    // As found by the constructor.
    bool inputIsTerminal() const override { return inputTerminal_; }
    bool outputIsTerminal() const override { return outputTerminal_; }
    // Standard output when it is a terminal; else /dev/tty when standard input is one; else none.
    bool hasDisplay() const override { return displayFd_ >= 0; }
    // False when NO_COLOR is set to anything but the empty string.
    bool colours() const override { return colours_; }
    // Whole writes, retried after interruptions; a failing screen is given up silently.
    void writeDisplay(std::string_view bytes) override;
    // Whole writes to standard output. The run goes on when they fail; the first failure but a
    // closed pipe is said in one line on standard error, and nothing more is sent. Into a
    // regular file the bytes go out a few kilobytes at a time, and before every wait for input
    // and at the end; into a terminal or a pipe at once.
    void writeOutput(std::string_view bytes) override;
    void sendHeldOutput() override;
    // Buffered bytes of standard input; -1 at its end or on a read error.
    int readInputByte() override;
    // A byte from the input terminal within timeoutMs (negative: wait for ever); -1 when none came,
    // when standard input is not a terminal, or when the terminal has gone away. Keys typed
    // before the run set the terminal's mode come with Enter as 13, as typed.
    int readKeyByte(int timeoutMs) override;
    // Drops keys the terminal holds and any read but not yet taken.
    void discardTypeahead() override;
    // Nested: the first enterRaw saves the settings and switches line editing, echo, signals,
    // flow control and CR-to-NL off; the matching last leaveRaw puts the saved settings back.
    void enterRaw() override;
    void leaveRaw() override;
    // The cursor position report of the terminal (standard input and output both the terminal).
    bool queryCursor(int& row, int& column) override;
    // Leaves raw mode however deep it is nested (for every way out of the program).
    void restore();
    // Standard input and output are a plain terminal that echoes the lines typed on it.
    bool inputEchoed() const override { return inputEchoed_; }
    // The terminal's size in rows and columns; false when it cannot tell.
    bool screenSize(int& rows, int& columns) const override;
    // The window was resized since the last call (SIGWINCH, followed while there is a screen).
    bool sizeChanged() override;

private:
    void setUp();
    void enterRunMode();
    void sendOutput(std::string_view bytes);
    void takeTypedAhead();

    int inputFd_;
    int outputFd_;
    bool inputTerminal_ = false;
    bool outputTerminal_ = false;
    bool colours_ = true;
    bool inputEchoed_ = false;
    bool plainScreen_ = false;       // standard output is a terminal that gets plain text
    char lastOutputByte_ = '\0';     // the last byte sent to standard output
    bool outputFailed_ = false;      // standard output failed once; nothing more is sent
    std::size_t typedAhead_ = 0;     // bytes typed before the run mode, not yet read
    int displayFd_ = -1;
    bool ownDisplayFd_ = false;
    int rawDepth_ = 0;
    bool rawSet_ = false;  // enterRaw changed the settings: leaveRaw puts saved_ back
    termios saved_{};
    termios original_{};  // as found at start, put back at the end
    bool runMode_ = false;
    bool holdOutput_ = false;  // standard output is a regular file
    std::string heldOutput_;
    std::unique_ptr<char[]> inputBuffer_;  // kInputBufferSize bytes, made at the first read
    std::size_t inputNext_ = 0;
    std::size_t inputEnd_ = 0;
    std::string keyBuffer_;
    std::size_t keyNext_ = 0;
};

}  // namespace nw
