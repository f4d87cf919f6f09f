#pragma once
// Console output: the 80x25 display model, print items with the line-break rule, and plain
// standard output when the display is redirected.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/terminal.h"
#include "platform/vt.h"

namespace nw {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kWindowRows = 24;  // rows 1 to 24 scroll; row 25 lies outside

enum class Ending { kContinue, kEndOfStatement };
enum class CursorShape { kHidden, kUnderline, kHalfBlock };

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 7;
};

struct ConsoleState {
    bool consoleOutput = false;  // standard output is the display; decided once at start
    int cursorRow = 1;           // 1 to 25
    int cursorColumn = 1;        // 1 to 81; 81: the row is full
    int foreground = 7;          // 0 to 31
    int background = 0;          // 0 to 15
    int plainColumn = 1;         // column counter of plain standard output
    long scrolls = 0;            // text-window scrolls so far; the line editor follows its line by it
    std::array<Cell, kColumns * kRows> cells{};  // row-major, row 1 first
};

// The attribute of a cell written with these colours.
std::uint8_t cellAttribute(int foreground, int background);

class Console {
public:
    // Decides consoleOutput once, from whether standard output is a terminal.
    explicit Console(Terminal& terminal);
    // Sends what is still pending and puts the terminal back.
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    ConsoleState& state() { return state_; }
    const ConsoleState& state() const { return state_; }
    const Cell& cell(int row, int column) const;  // 1-based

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

    // Display primitives for the line editor; they act on the screen even when standard
    // output is redirected, and do nothing when there is no screen.
    void displayBytes(std::string_view bytes);     // at the cursor, with wrapping and scrolling
    void displayNewLine();                         // c to 1, down one row, scrolling at row 24
    void moveCursor(int row, int column);          // row 1-25, column 1-81
    void setCursorShape(CursorShape shape);        // shown only while a key is awaited
    void bell();
    void drawBottomRow(std::string_view text);     // row 25, cursor left where it was
    // Bytes to plain standard output, with its CR LF rule and plainColumn.
    void plainBytes(std::string_view bytes);
    // The terminal itself echoed a typed line and its Enter on plain output: the next
    // plain byte goes to column 1.
    void plainLineEchoed() { state_.plainColumn = 1; }
    // Sends what the last operations drew to the terminal in one write.
    void flush();
    // Puts the terminal back for whatever runs next: default colours, visible cursor,
    // whole-screen scrolling; the run's lines stay on the screen.
    void restoreTerminal();
    // After another program has written to the screen: the print position becomes where that
    // program left the cursor (a new line when that is below the text window, or when the
    // screen cannot tell).
    void followCursor();
    // Something other than the console drew on the screen (an external program): the cursor
    // place and colours the terminal shows are no longer known, so the next drawing sets both.
    void resync();

private:
    bool drawing();
    void startDisplay();
    std::uint8_t attribute() const;
    Cell& at(int row, int column);
    void putChar(std::uint8_t byte, bool draw);
    void displayByte(std::uint8_t byte, bool draw);
    void newLine(bool draw);
    void scrollWindow(bool draw);
    void clearCells(bool draw);
    void moveRight();
    void moveLeft();
    void plainText(std::string_view bytes);
    void plainLineEnd();

    Terminal& terminal_;
    ConsoleState state_;
    std::string pending_;  // display bytes not yet written
    std::string plainPending_;  // plain standard output not yet written
    vt::Screen screen_;         // what the terminal is known to show
    bool started_ = false;      // the screen has been set up (scroll region, hidden cursor)
    CursorShape shape_ = CursorShape::kHidden;
    bool bottomRowShown_ = false;  // row 25 holds something drawn there on its own
};

}  // namespace nw
