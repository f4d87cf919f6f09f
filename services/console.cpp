#include "services/console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "services/errors.h"

namespace nw {

namespace {

constexpr int kTabWidth = 8;
constexpr int kSignificantDigits = 7;

// The next tab stop after column (stops at 9, 17, 25 and so on).
int nextTabStop(int column) { return ((column - 1) / kTabWidth + 1) * kTabWidth + 1; }

// A magnitude as the digit string D (no trailing zeros, at most seven digits) and the exponent
// e with magnitude = D * 10^e, cut at the seventh significant digit and rounded up when the
// eighth is 5 or more.
struct Significand {
    std::string digits;
    int exponent = 0;
};

Significand significand(float magnitude) {
    // Enough places to print a float's decimal expansion in full, so that printf rounds nothing
    // and the eighth digit is the true one.
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, "%.150e", static_cast<double>(magnitude));
    std::string all(1, buffer[0]);
    const char* p = buffer + 2;
    while (*p != 'e') all.push_back(*p++);
    const int exponent10 = std::atoi(p + 1);

    long d = std::strtol(all.substr(0, kSignificantDigits).c_str(), nullptr, 10);
    if (all[kSignificantDigits] >= '5') ++d;
    int e = exponent10 - (kSignificantDigits - 1);
    while (d % 10 == 0) {  // also turns seven nines rounded up (10000000) into 1 and e + 7
        d /= 10;
        ++e;
    }
    return {std::to_string(d), e};
}

}  // namespace

std::string integerText(std::int32_t value) {
    const std::int64_t v = value;
    std::string text(1, v < 0 ? '-' : ' ');
    text += std::to_string(v < 0 ? -v : v);
    text.push_back(' ');
    return text;
}

std::string singleText(float value) {
    if (value == 0.0f) return " 0 ";
    std::string text(1, std::signbit(value) ? '-' : ' ');
    if (!std::isfinite(value)) return text + (std::isnan(value) ? "NaN " : "Inf ");

    const Significand s = significand(std::fabs(value));
    const int n = static_cast<int>(s.digits.size());
    const int e = s.exponent;
    if (std::abs(e) > kSignificantDigits || n + e > kSignificantDigits) {
        text.push_back(s.digits[0]);
        if (n > 1) text += "." + s.digits.substr(1);
        const int shown = e + n - 1;
        text += shown < 0 ? "E-" : "E+";
        const int magnitude = std::abs(shown);
        if (magnitude < 10) text.push_back('0');
        text += std::to_string(magnitude);
    } else if (n + e <= 0) {
        text += "." + std::string(static_cast<std::size_t>(-(n + e)), '0') + s.digits;
    } else if (e >= 0) {
        text += s.digits + std::string(static_cast<std::size_t>(e), '0');
    } else {
        text += s.digits.substr(0, static_cast<std::size_t>(n + e)) + "." +
                s.digits.substr(static_cast<std::size_t>(n + e));
    }
    text.push_back(' ');
    return text;
}

std::uint8_t cellAttribute(int foreground, int background) {
    const int blink = foreground >= 16 ? 128 : 0;
    return static_cast<std::uint8_t>(blink + (background % 8) * 16 + foreground % 16);
}

Console::Console(Terminal& terminal) : terminal_(terminal) {
    state_.consoleOutput = terminal_.outputIsTerminal();
}

Console::~Console() {
    try {
        restoreTerminal();
    } catch (...) {
        // Nothing more can be done for the terminal on the way out.
    }
}

const Cell& Console::cell(int row, int column) const {
    return state_.cells.at(static_cast<std::size_t>((row - 1) * kColumns + (column - 1)));
}

Cell& Console::at(int row, int column) {
    return state_.cells[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

std::uint8_t Console::attribute() const { return cellAttribute(state_.foreground, state_.background); }

// ---- the display model ----------------------------------------------------------------------

bool Console::drawing() {
    if (!terminal_.hasDisplay()) return false;
    if (!started_) startDisplay();
    return true;
}

void Console::startDisplay() {
    started_ = true;
    screen_.setColours(terminal_.colours());
    screen_.forget();
    // Row 25 stays out of scrolling, as on the PC display.
    vt::scrollRegion(pending_, 1, kWindowRows);
    screen_.homed();
    vt::cursorVisible(pending_, false);
    shape_ = CursorShape::kHidden;
}

void Console::putChar(std::uint8_t byte, bool draw) {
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
    if (draw) screen_.put(pending_, state_.cursorRow, state_.cursorColumn, attr, byte);
    ++state_.cursorColumn;
}

void Console::newLine(bool draw) {
    state_.cursorColumn = 1;
    if (state_.cursorRow >= kWindowRows) {
        scrollWindow(draw);
        state_.cursorRow = kWindowRows;
    } else {
        ++state_.cursorRow;
    }
}

void Console::scrollWindow(bool draw) {
    auto& cells = state_.cells;
    std::copy(cells.begin() + kColumns, cells.begin() + kWindowRows * kColumns, cells.begin());
    const std::uint8_t attr = attribute();
    std::fill(cells.begin() + (kWindowRows - 1) * kColumns, cells.begin() + kWindowRows * kColumns,
              Cell{' ', attr});
    ++state_.scrolls;
    if (draw) screen_.scrollUp(pending_, kWindowRows, attr);
}

void Console::clearCells(bool draw) {
    const std::uint8_t attr = attribute();
    std::fill(state_.cells.begin(), state_.cells.end(), Cell{' ', attr});
    state_.cursorRow = 1;
    state_.cursorColumn = 1;
    bottomRowShown_ = false;
    if (draw) screen_.clear(pending_, attr);
}

void Console::moveRight() {
    if (state_.cursorColumn < kColumns) {
        ++state_.cursorColumn;
    } else if (state_.cursorRow < kWindowRows) {
        ++state_.cursorRow;
        state_.cursorColumn = 1;
    }
}

void Console::moveLeft() {
    if (state_.cursorColumn > 1) {
        --state_.cursorColumn;
    } else if (state_.cursorRow > 1) {
        state_.cursorRow = std::min(state_.cursorRow - 1, kWindowRows);
        state_.cursorColumn = kColumns;
    }
}

void Console::displayByte(std::uint8_t byte, bool draw) {
    switch (byte) {
    case 7:
        if (draw) vt::bell(pending_);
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

// ---- plain standard output ------------------------------------------------------------------

void Console::plainText(std::string_view bytes) {
    // Ordinary bytes go over in runs; only the line, tab and form controls move the column
    // their own way.
    while (!bytes.empty()) {
        std::size_t run = 0;
        // tab, line feed, vertical tab, form feed and carriage return are the bytes 9 to 13
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run] - '\t') > '\r' - '\t') ++run;
        plainPending_.append(bytes.data(), run);
        state_.plainColumn += static_cast<int>(run);
        if (run == bytes.size()) return;
        const char ch = bytes[run];
        bytes.remove_prefix(run + 1);
        switch (ch) {
        case '\r':
        case '\n': plainLineEnd(); break;
        case '\t':
            plainPending_.push_back(ch);
            state_.plainColumn = nextTabStop(state_.plainColumn);
            break;
        case '\v':
        case '\f':
            plainPending_.push_back(ch);
            state_.plainColumn = 1;
            break;
        default: break;
        }
    }
}

void Console::plainLineEnd() {
    plainPending_ += "\r\n";
    state_.plainColumn = 1;
}

// ---- operations -----------------------------------------------------------------------------

void Console::clearScreen() {
    clearCells(drawing());
    flush();
}

void Console::setColour(int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15) raiseError(kIllegalFunctionCall);
    state_.foreground = foreground;
    state_.background = background;
}

void Console::printItem(std::string_view text, Ending ending) {
    const auto length = static_cast<long>(text.size());
    if (state_.consoleOutput) {
        const bool draw = drawing();
        const long used = state_.cursorColumn - 1;
        if (used > 0 && length > kColumns - used) newLine(draw);
        for (const char ch : text) displayByte(static_cast<std::uint8_t>(ch), draw);
        if (ending == Ending::kEndOfStatement) newLine(draw);
    } else {
        const long used = state_.plainColumn - 1;
        if (used > 0 && length > kColumns - used) plainLineEnd();
        plainText(text);
        if (ending == Ending::kEndOfStatement) plainLineEnd();
    }
    if (ending == Ending::kEndOfStatement) flush();
}

void Console::printStatement(std::initializer_list<std::string_view> items) {
    if (items.size() == 0) {
        printItem({}, Ending::kEndOfStatement);
        return;
    }
    std::size_t i = 0;
    for (const std::string_view item : items)
        printItem(item, ++i == items.size() ? Ending::kEndOfStatement : Ending::kContinue);
}

void Console::printLine(std::string_view text) { printItem(text, Ending::kEndOfStatement); }

void Console::lineBreak() {
    if (state_.consoleOutput)
        newLine(drawing());
    else
        plainLineEnd();
}

void Console::writeRaw(std::string_view bytes) {
    if (state_.consoleOutput) {
        const bool draw = drawing();
        for (const char ch : bytes) displayByte(static_cast<std::uint8_t>(ch), draw);
    } else {
        plainText(bytes);
    }
}

void Console::displayBytes(std::string_view bytes) {
    const bool draw = drawing();
    for (const char ch : bytes) displayByte(static_cast<std::uint8_t>(ch), draw);
}

void Console::displayNewLine() { newLine(drawing()); }

void Console::moveCursor(int row, int column) {
    state_.cursorRow = std::clamp(row, 1, kRows);
    state_.cursorColumn = std::clamp(column, 1, kColumns + 1);
}

void Console::setCursorShape(CursorShape shape) {
    if (!drawing()) {
        shape_ = shape;
        return;
    }
    if (shape == shape_) return;
    if (shape == CursorShape::kHidden) {
        vt::cursorVisible(pending_, false);
    } else {
        vt::cursorShape(pending_, shape == CursorShape::kUnderline ? vt::Shape::kUnderline : vt::Shape::kBlock);
        vt::cursorVisible(pending_, true);
    }
    shape_ = shape;
}

void Console::bell() {
    if (drawing()) vt::bell(pending_);
}

void Console::drawBottomRow(std::string_view text) {
    const bool draw = drawing();
    const std::uint8_t attr = attribute();
    bool shown = false;
    for (int column = 1; column <= kColumns; ++column) {
        const auto i = static_cast<std::size_t>(column - 1);
        const auto byte = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
        shown = shown || byte != ' ';
        at(kRows, column) = Cell{byte, attr};
        if (draw) screen_.put(pending_, kRows, column, attr, byte);
    }
    bottomRowShown_ = shown;
}

void Console::plainBytes(std::string_view bytes) { plainText(bytes); }

void Console::flush() {
    if (started_ && shape_ != CursorShape::kHidden && terminal_.hasDisplay()) {
        // The visible cursor stands where the next character goes; on a full row, on its last cell.
        screen_.moveTo(pending_, state_.cursorRow, std::min(state_.cursorColumn, kColumns));
    }
    if (!pending_.empty()) {
        terminal_.writeDisplay(pending_);
        pending_.clear();
    }
    if (!plainPending_.empty()) {
        terminal_.writeOutput(plainPending_);
        plainPending_.clear();
    }
}

void Console::restoreTerminal() {
    if (started_ && terminal_.hasDisplay()) {
        if (bottomRowShown_) {
            // The function-key line is the editor's, not one of the run's lines.
            screen_.moveTo(pending_, kRows, 1);
            if (screen_.colours()) vt::resetAttributes(pending_);
            vt::eraseRow(pending_);
            bottomRowShown_ = false;
        }
        vt::resetScrollRegion(pending_);
        if (screen_.colours()) vt::resetAttributes(pending_);
        vt::cursorShape(pending_, vt::Shape::kDefault);
        vt::cursorVisible(pending_, true);
        // Resetting the scroll region sent the cursor home, so it is placed afterwards: at the
        // start of the row after the run's last line.
        const int row = state_.cursorRow + (state_.cursorColumn > 1 ? 1 : 0);
        if (row > kRows) {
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
    terminal_.sendHeldOutput();
}

void Console::resync() { screen_.forget(); }

void Console::followCursor() {
    if (!terminal_.hasDisplay()) return;
    resync();
    int row = 0;
    int column = 0;
    if (terminal_.queryCursor(row, column) && row >= 1 && column >= 1) {
        state_.cursorRow = std::min(row, kRows);
        state_.cursorColumn = std::min(column, kColumns);
        if (state_.cursorRow > kWindowRows) displayNewLine();
    } else {
        displayNewLine();
    }
    flush();
}

}  // namespace nw
