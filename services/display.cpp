#include "services/display.h"

#include <algorithm>

#include "services/clock.h"

namespace nw {

std::uint8_t cellAttribute(int foreground, int background) {
    const int blink = foreground >= 16 ? 128 : 0;
    return static_cast<std::uint8_t>(blink + (background % 8) * 16 + foreground % 16);
}

Display::Display(Terminal& terminal, Clock* frameClock) : terminal_(terminal), frameClock_(frameClock) {}

Display::~Display() {
    try {
        restoreScreen();
    } catch (...) {
        // Nothing more can be done for the terminal on the way out.
    }
}

const Cell& Display::cell(int row, int column) const {
    return state_.cells.at(static_cast<std::size_t>((row - 1) * kColumns + (column - 1)));
}

Cell& Display::at(int row, int column) {
    return state_.cells[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

std::uint8_t Display::attribute() const { return cellAttribute(state_.foreground, state_.background); }

// ---- the display model ----------------------------------------------------------------------

bool Display::drawing() {
    if (!terminal_.hasDisplay()) return false;
    if (!started_)
        startDisplay();
    else
        followResize();
    return true;
}

void Display::startDisplay() {
    started_ = true;
    // The size is read right here; a resize before counts for nothing more.
    terminal_.sizeChanged();
    screen_.setColours(terminal_.colours());
    screen_.forget();
    int rows = 0;
    int columns = 0;
    const bool small = terminal_.screenSize(rows, columns) && (rows < kRows || columns < kColumns);
    // A smaller terminal keeps every line by going on below and scrolling by itself; rows
    // addressed by number would land on its last row, over each other.
    screen_.setRelative(small ? columns : 0);
    if (!small) {
        // Row 25 stays out of scrolling, as on the PC display.
        vt::scrollRegion(pending_, 1, kWindowRows);
        screen_.homed();
    }
    vt::cursorVisible(pending_, false);
    shape_ = CursorShape::kHidden;
}

void Display::followResize() {
    if (!terminal_.sizeChanged()) return;
    int rows = 0;
    int columns = 0;
    if (!terminal_.screenSize(rows, columns)) columns = kColumns;
    // After a resize the terminal's rows are no longer the display's: its lines may have moved
    // up or down with the window's edge, and its scroll region may be gone. So, whatever the
    // new size, the run goes on as on a smaller terminal: no row addressed by its number, the
    // whole screen scrolling, every line below the one the cursor stands on, and the end on
    // a fresh line below the last.
    // Lines that scrolled the whole window by since the last write have not reached the
    // terminal, nor has the window they left: its rows go on below as lines.
    const bool unshown = run_.repaint;
    run_.open = false;
    run_.repaint = false;
    if (!screen_.relative()) vt::resetScrollRegionInPlace(pending_);
    screen_.resized(columns);
    // The function-key line, if shown, is no longer known to be on the bottom row.
    bottomRowShown_ = false;
    if (unshown) showWindowAsLines();
}

// ---- a window's worth of lines drawn once -----------------------------------------------------

void Display::openRun() {
    if (run_.open || screen_.relative()) return;
    run_.open = true;
    run_.start = pending_.size();
    run_.screen = screen_;
    run_.scrolls = 0;
}

void Display::closeRun() {
    if (run_.repaint) repaintWindow();
    run_.open = false;
    run_.repaint = false;
}

void Display::repaintWindow() {
    // The rows shown so far scroll up and away as the dropped lines would have taken them, so
    // a terminal that keeps what scrolls off its top keeps them, in order.
    for (int row = 1; row <= kWindowRows; ++row) screen_.scrollUp(pending_, kWindowRows, rowBlank_[0]);
    // Then each row as the dropped bytes would have left it: blank in the colours its scroll
    // gave it, and the characters written since, so that every cell shows what it would have.
    for (int row = 1; row <= kWindowRows; ++row) {
        screen_.moveTo(pending_, row, 1);
        screen_.pen(pending_, rowBlank_[static_cast<std::size_t>(row - 1)]);
        vt::eraseRow(pending_);
        for (int column = 1; column <= kColumns; ++column) {
            const auto i = static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
            if (written_[i]) screen_.put(pending_, row, column, state_.cells[i].attr, state_.cells[i].ch);
        }
    }
}

void Display::showWindowAsLines() {
    // From a fresh line below the cursor's, each row of the window as a smaller terminal takes
    // it; the display goes on from its last row.
    pending_ += "\r\n";
    screen_.standsAt(1, 1);
    for (int row = 1; row <= kWindowRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            const auto i = static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
            if (written_[i]) screen_.put(pending_, row, column, state_.cells[i].attr, state_.cells[i].ch);
        }
    }
}

void Display::putChar(std::uint8_t byte, bool draw) {
    if (state_.cursorColumn > kColumns) {
        newLine(draw);
    } else if (state_.cursorRow > kWindowRows) {
        // A cursor left below the text window brings the window up one row first.
        scrollWindow(draw);
        state_.cursorRow = kWindowRows;
    }
    const std::uint8_t attr = attribute();
    Cell& c = at(state_.cursorRow, state_.cursorColumn);
    c.ch = byte;
    c.attr = attr;
    written_[static_cast<std::size_t>((state_.cursorRow - 1) * kColumns + (state_.cursorColumn - 1))] = true;
    if (draw && !run_.repaint) screen_.put(pending_, state_.cursorRow, state_.cursorColumn, attr, byte);
    ++state_.cursorColumn;
}

void Display::newLine(bool draw) {
    state_.cursorColumn = 1;
    if (state_.cursorRow >= kWindowRows) {
        scrollWindow(draw);
        state_.cursorRow = kWindowRows;
    } else {
        ++state_.cursorRow;
    }
}

void Display::scrollWindow(bool draw) {
    auto& cells = state_.cells;
    std::copy(cells.begin() + kColumns, cells.begin() + kWindowRows * kColumns, cells.begin());
    const std::uint8_t attr = attribute();
    std::fill(cells.begin() + (kWindowRows - 1) * kColumns, cells.begin() + kWindowRows * kColumns,
              Cell{' ', attr});
    ++state_.scrolls;
    std::copy(written_.begin() + kColumns, written_.begin() + kWindowRows * kColumns, written_.begin());
    std::fill(written_.begin() + (kWindowRows - 1) * kColumns, written_.begin() + kWindowRows * kColumns, false);
    std::copy(rowBlank_.begin() + 1, rowBlank_.begin() + kWindowRows, rowBlank_.begin());
    rowBlank_[kWindowRows - 1] = attr;
    if (!draw || run_.repaint) return;
    openRun();
    screen_.scrollUp(pending_, kWindowRows, attr);
    if (run_.open && ++run_.scrolls >= kWindowRows) {
        // Every row of the window came in by this run's scrolls: what it drew is gone.
        pending_.resize(run_.start);
        screen_ = run_.screen;
        run_.repaint = true;
    }
}

void Display::clearCells(bool draw) {
    if (draw) closeRun();
    const std::uint8_t attr = attribute();
    std::fill(state_.cells.begin(), state_.cells.end(), Cell{' ', attr});
    written_.fill(false);
    rowBlank_.fill(attr);
    state_.cursorRow = 1;
    state_.cursorColumn = 1;
    bottomRowShown_ = false;
    if (draw) screen_.clear(pending_, attr);
}

void Display::moveRight() {
    if (state_.cursorColumn < kColumns) {
        ++state_.cursorColumn;
    } else if (state_.cursorRow < kWindowRows) {
        ++state_.cursorRow;
        state_.cursorColumn = 1;
    }
}

void Display::moveLeft() {
    if (state_.cursorColumn > 1) {
        --state_.cursorColumn;
    } else if (state_.cursorRow > 1) {
        state_.cursorRow = std::min(state_.cursorRow - 1, kWindowRows);
        state_.cursorColumn = kColumns;
    }
}

void Display::displayByte(std::uint8_t byte, bool draw) {
    switch (byte) {
    case 7:
        if (draw) {
            closeRun();
            vt::bell(pending_);
        }
        break;
    case 9:
        do putChar(' ', draw);
        while ((state_.cursorColumn - 1) % kTabWidth != 0);
        break;
    case 10:
    case 13: newLine(draw); break;
    case 11:
        state_.cursorRow = 1;
        state_.cursorColumn = 1;
        break;
    case 12: clearCells(draw); break;
    case 28: moveRight(); break;
    case 29: moveLeft(); break;
    case 30:
        if (state_.cursorRow > 1) state_.cursorRow = std::min(state_.cursorRow - 1, kWindowRows);
        break;
    case 31:
        if (state_.cursorRow < kWindowRows) ++state_.cursorRow;
        break;
    default: putChar(byte, draw); break;
    }
}

// ---- operations -----------------------------------------------------------------------------

void Display::setColours(int foreground, int background) {
    state_.foreground = foreground;
    state_.background = background;
}

void Display::clear() { clearCells(drawing()); }

void Display::write(std::string_view bytes) {
    const bool draw = drawing();
    for (const char ch : bytes) displayByte(static_cast<std::uint8_t>(ch), draw);
}

void Display::newLine() { newLine(drawing()); }

void Display::moveCursor(int row, int column) {
    state_.cursorRow = std::clamp(row, 1, kRows);
    state_.cursorColumn = std::clamp(column, 1, kColumns + 1);
}

void Display::setCursorShape(CursorShape shape) {
    if (!drawing()) {
        shape_ = shape;
        return;
    }
    if (shape == shape_) return;
    closeRun();
    if (shape == CursorShape::kHidden) {
        vt::cursorVisible(pending_, false);
    } else {
        vt::cursorShape(pending_, shape == CursorShape::kUnderline ? vt::Shape::kUnderline : vt::Shape::kBlock);
        vt::cursorVisible(pending_, true);
    }
    shape_ = shape;
}

void Display::bell() {
    if (!drawing()) return;
    closeRun();
    vt::bell(pending_);
}

void Display::drawBottomRow(std::string_view text) {
    // A smaller terminal has no row of its own below the text.
    const bool draw = drawing() && !screen_.relative();
    if (draw) closeRun();
    const std::uint8_t attr = attribute();
    bool shown = false;
    for (int column = 1; column <= kColumns; ++column) {
        const auto i = static_cast<std::size_t>(column - 1);
        const auto byte = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
        shown = shown || byte != ' ';
        at(kRows, column) = Cell{byte, attr};
        if (draw) screen_.put(pending_, kRows, column, attr, byte);
    }
    bottomRowShown_ = shown && draw;
}

void Display::flush() {
    if (started_ && terminal_.hasDisplay()) followResize();
    closeRun();
    if (started_ && shape_ != CursorShape::kHidden && terminal_.hasDisplay()) {
        // The visible cursor stands where the next character goes; on a full row, on its last cell.
        screen_.moveTo(pending_, state_.cursorRow, std::min(state_.cursorColumn, kColumns));
    }
    if (!pending_.empty()) {
        terminal_.writeDisplay(pending_);
        pending_.clear();
        // Taken after the write: a terminal slow to take the bytes makes the frames longer.
        if (frameClock_ != nullptr) lastWrite_ = frameClock_->steadyMicroseconds();
        wroteOnce_ = true;
    }
}

void Display::flushAtFramePace() {
    // A terminal takes a thousand lines in one write for little more than one line alone, and
    // the eye sees no more than a frame's worth anyway. What waits is written by the next
    // statement a frame on (so after a slow page at once), and at every flush: each question,
    // wait, report and the end flush.
    if (frameClock_ != nullptr && wroteOnce_ && (!pending_.empty() || run_.repaint) &&
        frameClock_->steadyMicroseconds() - lastWrite_ < kFrameMicroseconds)
        return;
    flush();
}

void Display::restoreScreen() {
    if (started_ && terminal_.hasDisplay()) {
        followResize();
        closeRun();
        if (bottomRowShown_) {
            // The function-key line is the editor's, not one of the run's lines.
            screen_.moveTo(pending_, kRows, 1);
            if (screen_.colours()) vt::resetAttributes(pending_);
            vt::eraseRow(pending_);
            bottomRowShown_ = false;
        }
        if (!screen_.relative()) vt::resetScrollRegion(pending_);
        if (screen_.colours()) vt::resetAttributes(pending_);
        vt::cursorShape(pending_, vt::Shape::kDefault);
        vt::cursorVisible(pending_, true);
        // Resetting the scroll region sent the cursor home, so it is placed afterwards: at the
        // start of the row after the run's last line.
        const int row = state_.cursorRow + (state_.cursorColumn > 1 ? 1 : 0);
        if (screen_.relative()) {
            // Below the last line, however many lines of the terminal it wrapped onto.
            if (screen_.cursorKnown())
                screen_.moveTo(pending_, row, 1);
            else
                pending_ += "\r\n";
        } else if (row > kRows) {
            vt::cursorTo(pending_, kRows, 1);
            pending_ += "\r\n";
        } else {
            vt::cursorTo(pending_, row, 1);
        }
        started_ = false;
        shape_ = CursorShape::kHidden;
        screen_.forget();
    }
    flush();
}

void Display::followCursor() {
    if (!terminal_.hasDisplay()) return;
    // The cursor place and colours the terminal shows are no longer known, so the next drawing
    // sets both.
    closeRun();
    screen_.forget();
    int row = 0;
    int column = 0;
    if (terminal_.queryCursor(row, column) && row >= 1 && column >= 1) {
        // On a smaller terminal only the column means the same as on the display; the rows go
        // on from the text window's bottom row at most.
        state_.cursorRow = std::min(row, screen_.relative() ? kWindowRows : kRows);
        state_.cursorColumn = std::min(column, kColumns);
        if (screen_.relative()) screen_.standsAt(state_.cursorRow, state_.cursorColumn);
        if (state_.cursorRow > kWindowRows) newLine();
    } else {
        newLine();
    }
    flush();
}

}  // namespace nw
