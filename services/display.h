#pragma once
// The display: the 80x25 cells with the cursor, the colours and the scrolling text window, drawn
// on the terminal as VT sequences, and the primitives the line editor uses (cursor, cell writes,
// cursor shape, the bell, the bottom row). What the operations draw collects in one buffer that
// flush writes to the terminal at once; a statement's end writes it at most once a frame.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/terminal.h"
#include "platform/terminal/vt.h"

namespace nw {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kWindowRows = 24;  // rows 1 to 24 scroll; row 25 lies outside
inline constexpr int kTabWidth = 8;     // tab stops at columns 9, 17, 25 and so on
// About sixty frames a second: lines that stream by reach the terminal at most this often.
inline constexpr std::int64_t kFrameMicroseconds = 16'667;

class Clock;

// The visible cursor: hidden, or the shape that shows overtype or insert mode.
enum class CursorShape { kHidden, kUnderline, kHalfBlock };

// One character cell: the byte shown and its colour attribute.
struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 7;
};

// The display's state: the print position, the colours and the cells.
struct DisplayState {
    int cursorRow = 1;     // 1 to 25
    int cursorColumn = 1;  // 1 to 81; 81: the row is full
    int foreground = 7;    // 0 to 31
    int background = 0;    // 0 to 15
    long scrolls = 0;      // text-window scrolls so far; the line editor follows its line by it
    std::array<Cell, kColumns * kRows> cells{};  // row-major, row 1 first
};

// The attribute of a cell written with these colours.
std::uint8_t cellAttribute(int foreground, int background);

class Display {
public:
    // Draws nothing until the first operation that needs the screen. With a frame clock,
    // flushAtFramePace writes at most once a frame; without one it writes at once, as flush.
    explicit Display(Terminal& terminal, Clock* frameClock = nullptr);
    // Puts the screen back, if that has not been done.
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // The model. Every operation acts on it and draws on the screen, also while standard output
    // is redirected (the line editor still echoes there); with no screen only the model changes.
    DisplayState& state() { return state_; }
    const DisplayState& state() const { return state_; }
    const Cell& cell(int row, int column) const;  // 1-based

    // Colours of the cells written from now on and of the blanks that later clearing and
    // scrolling make; the cells already there keep theirs. The caller checks the ranges.
    void setColours(int foreground, int background);
    // Every cell of all 25 rows becomes a blank in the current colours; cursor to 1,1.
    void clear();
    // Bytes at the cursor, with wrapping and scrolling; the control bytes act (bell, tab, line
    // ends, home, form feed, the four cursor moves) and every other byte is shown.
    void write(std::string_view bytes);
    // Column 1 of the next row; at the window's bottom row the window scrolls up instead.
    void newLine();
    void moveCursor(int row, int column);         // row 1-25, column 1-81
    void setCursorShape(CursorShape shape);       // shown only while a key is awaited
    void bell();                                  // the terminal's bell; no cell changes
    void drawBottomRow(std::string_view text);    // row 25, cursor left where it was
    // Writes what the operations since the last flush drew, in one write to the terminal; a
    // visible cursor is put where the next character goes first.
    void flush();
    // At a statement's end: flush when a frame has passed since the last write (or nothing was
    // written yet); else what was drawn waits for the next flush. The bytes written, and so
    // what the terminal shows, are the same as with a flush at every statement.
    void flushAtFramePace();
    // Puts the screen back for whatever runs next: default colours, visible cursor, whole-screen
    // scrolling, the cursor below the run's last line; the run's lines stay. Then flushes.
    void restoreScreen();
    // After another program has written to the screen: the cursor becomes where that program
    // left it (a new line when that is below the text window, or when the screen cannot tell).
    void followCursor();

private:
    // A run of window drawing on a full-size screen: from a scroll of the window on, the
    // scrolls and characters into rows 1 to 24, and nothing else. Once it has scrolled the
    // whole window away, nothing it drew is left to see: its bytes are dropped and the window
    // is drawn once from the model when the run ends (at the next flush, or before anything
    // else is drawn).
    struct WindowRun {
        bool open = false;
        std::size_t start = 0;  // where its bytes begin in pending_
        vt::Screen screen;      // what the terminal is known to show before them
        int scrolls = 0;
        bool repaint = false;   // dropped: the window waits to be drawn from the model
    };

    bool drawing();
    void openRun();
    void closeRun();
    void repaintWindow();
    void showWindowAsLines();
    void startDisplay();
    void followResize();
    std::uint8_t attribute() const;
    Cell& at(int row, int column);
    void putChar(std::uint8_t byte, bool draw);
    void displayByte(std::uint8_t byte, bool draw);
    void newLine(bool draw);
    void scrollWindow(bool draw);
    void clearCells(bool draw);
    void moveRight();
    void moveLeft();

    Terminal& terminal_;
    Clock* frameClock_;         // paces flushAtFramePace; none: every statement is written
    std::int64_t lastWrite_ = 0;  // the frame clock after the last write
    bool wroteOnce_ = false;    // something was written since the display was made
    DisplayState state_;
    std::string pending_;       // drawn and not yet written
    vt::Screen screen_;         // what the terminal is known to show
    bool started_ = false;      // the screen has been set up (scroll region, hidden cursor)
    CursorShape shape_ = CursorShape::kHidden;
    bool bottomRowShown_ = false;  // row 25 holds something drawn there on its own
    WindowRun run_;
    // For drawing the window from the model as the terminal would show it: each row's blank
    // (the attribute its last clearing or scroll gave it) and the cells written since.
    std::array<std::uint8_t, kRows> rowBlank_{};
    std::array<bool, kColumns * kRows> written_{};
};

}  // namespace nw
