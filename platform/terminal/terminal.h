#pragma once
// Our stand-in for the PC text display and keyboard on a Linux terminal: the seam the console
// and the keyboard talk through, so tests can record bytes and replay keys.
#include <string>
#include <string_view>

namespace nw {

class Terminal {
public:
    virtual ~Terminal() = default;
    // Decided once at start: standard input / standard output is a terminal.
    virtual bool inputIsTerminal() const = 0;
    virtual bool outputIsTerminal() const = 0;
    // A screen exists to draw on: standard output is a terminal, or standard input is one
    // (then the screen is the controlling terminal while output is redirected).
    virtual bool hasDisplay() const = 0;
    // Colour sequences wanted (false when NO_COLOR is set).
    virtual bool colours() const = 0;
    // Bytes for the screen, already encoded as terminal sequences; one call per redraw.
    virtual void writeDisplay(std::string_view bytes) = 0;
    // Bytes for plain (redirected) standard output; a failure is ignored. Output into a
    // regular file may be held back a little, until sendHeldOutput or a wait for input.
    virtual void writeOutput(std::string_view bytes) = 0;
    // Sends what writeOutput held back (before another program writes to the same output).
    virtual void sendHeldOutput() {}
    // The next byte of redirected standard input, or -1 at its end.
    virtual int readInputByte() = 0;
    // The next byte typed on the terminal, or -1 when none came within timeoutMs
    // (a negative timeout waits for ever).
    virtual int readKeyByte(int timeoutMs) = 0;
    // Throws away keys typed ahead on the terminal.
    virtual void discardTypeahead() = 0;
    // Raw mode: no echo, no line discipline, no signals from Ctrl+C or Ctrl+Z.
    virtual void enterRaw() = 0;
    virtual void leaveRaw() = 0;
    // Standard input and output are one terminal of the plain kind that echoes each typed
    // line itself, so the line is not written again.
    virtual bool inputEchoed() const { return false; }
    // The screen's size in rows and columns; false when it cannot tell.
    virtual bool screenSize(int& rows, int& columns) const {
        (void)rows;
        (void)columns;
        return false;
    }
    // True once after the screen changed its size (the window was resized).
    virtual bool sizeChanged() { return false; }
    // Asks the screen where its cursor stands (1-based); false when it cannot tell.
    virtual bool queryCursor(int& row, int& column) {
        (void)row;
        (void)column;
        return false;
    }
};

// Holds the terminal in raw mode for its lifetime, on every way out.
class RawModeGuard {
public:
    explicit RawModeGuard(Terminal& terminal) : terminal_(terminal) { terminal_.enterRaw(); }
    ~RawModeGuard() { terminal_.leaveRaw(); }
    RawModeGuard(const RawModeGuard&) = delete;
    RawModeGuard& operator=(const RawModeGuard&) = delete;

private:
    Terminal& terminal_;
};

}  // namespace nw
