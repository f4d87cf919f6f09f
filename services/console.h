#pragma once
// Console output for print statements: items with the line-break rule, clearing and colours,
// onto the display when it is standard output, else onto plain standard output with CR LF
// line ends and no terminal control from a name.
#include <initializer_list>
#include <string>
#include <string_view>

namespace nw {

class Display;
class Terminal;

// What follows an item: the next item on the same line, or the end of the statement.
enum class Ending { kContinue, kEndOfStatement };

// The console's state: where output goes and the column of plain output.
struct ConsoleState {
    bool consoleOutput = false;  // standard output is the display; decided once at start
    int plainColumn = 1;         // column counter of plain standard output
};

class Console {
public:
    // Decides consoleOutput once, from whether standard output is a terminal; display output
    // goes onto display.
    Console(Terminal& terminal, Display& display);
    // Sends what is still pending and puts the terminal back.
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Where output goes, and the column of plain output.
    ConsoleState& state() { return state_; }
    const ConsoleState& state() const { return state_; }

    // Every cell of all 25 rows becomes a blank in the current colours; cursor to 1,1.
    void clearScreen();
    // Sets both colours; a foreground above 31 or a background above 15 raises 5.
    void setColour(int foreground, int background = 0);
    // One item of a print statement, with the line-break rule before it.
    void printItem(std::string_view text, Ending ending);
    // A statement of these items; the last one ends it.
    void printStatement(std::initializer_list<std::string_view> items);
    // A statement of one string item.
    void printLine(std::string_view text);
    // Ends a line where output stands: a new line on the display, CR LF on plain output.
    void lineBreak();
    // Bytes to standard output with no item formatting (the fatal report, the interpreter's
    // lines): to the display when it is standard output, else to plain output.
    void writeRaw(std::string_view bytes);
    // Bytes to plain standard output, every terminal control shown as '?' (shownText); each
    // byte written moves plainColumn by one.
    void plainBytes(std::string_view bytes);
    // One line of the dry run's report on standard output, whatever standard output is: its
    // controls shown as '?' (shownText), ended by LF alone, for grep and less.
    void reportLine(std::string_view text);
    // The terminal itself echoed a typed line and its Enter on plain output: the next
    // plain byte goes to column 1.
    void plainLineEchoed() { state_.plainColumn = 1; }
    // Sends what the last operations drew and wrote: the display's bytes in one write, then
    // plain output. A statement's end sends plain output at once and the display's drawing at
    // most once a frame (Display::flushAtFramePace); whatever waits for the user, the disk or
    // another program, and every way out, flushes first.
    void flush();
    // Puts the terminal back for whatever runs next (the display's screen, then plain output
    // held back); the run's lines stay on the screen.
    void restoreTerminal();

private:
    void plainLineEnd();
    void sendPlain();

    Terminal& terminal_;
    Display& display_;
    ConsoleState state_;
    std::string plainPending_;  // plain standard output not yet written
};

}  // namespace nw
