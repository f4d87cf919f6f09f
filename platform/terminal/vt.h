#pragma once
// VT/ANSI encoding of the PC text display: cursor placement, PC colour attributes, clearing,
// the scrolling text window, cursor shape and visibility, the bell, and the PC character set
// as UTF-8. Every function appends to a buffer; nothing here writes to a terminal.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace nw::vt {

enum class Shape { kDefault, kUnderline, kBlock };

// CUP: the cursor to row, column (1-based).
void cursorTo(std::string& out, int row, int column);
// SGR for a PC attribute: blink bit 128, background (bits 4-6), foreground (bits 0-3).
// Colours 0-7 are the normal ANSI colours, 8-15 the bright ones.
void attribute(std::string& out, std::uint8_t attr);
// SGR 0: the terminal's default colours.
void resetAttributes(std::string& out);
// The whole screen blank in the current background; the cursor goes home.
void clearScreen(std::string& out);
// The one row blank in the current background; the cursor does not move.
void eraseRow(std::string& out);
// CUU and CUF: the cursor up or right by count (at least 1) cells, stopping at the edge.
void cursorUp(std::string& out, int count);
void cursorRight(std::string& out, int count);
// DECSTBM: only rows top to bottom scroll. The terminal homes the cursor.
void scrollRegion(std::string& out, int top, int bottom);
// DECSTBM with no rows: the whole screen scrolls again. The terminal homes the cursor.
void resetScrollRegion(std::string& out);
// The same between DECSC and DECRC: the cursor stays where it stood.
void resetScrollRegionInPlace(std::string& out);
// IND: down one row; at the bottom of the scroll region the region scrolls up one row.
void index(std::string& out);
// DECTCEM: the cursor shown or hidden.
void cursorVisible(std::string& out, bool visible);
// DECSCUSR: blinking underline, blinking block, or the terminal's default shape.
void cursorShape(std::string& out, Shape shape);
// BEL: the terminal's bell.
void bell(std::string& out);

// The UTF-8 form of the PC character with this code (bytes 32-126 are themselves).
std::string_view glyph(std::uint8_t byte);
// Appends glyph(byte); ASCII bytes take the short way.
void appendGlyph(std::string& out, std::uint8_t byte);

// What the terminal is known to show (cursor place, pen), so that only changes are sent.
class Screen {
public:
    // With colours false no colour sequence is ever sent.
    explicit Screen(bool colours = true) : colours_(colours) {}
    // Whether colour sequences are sent at all.
    void setColours(bool colours) { colours_ = colours; }
    bool colours() const { return colours_; }
    // A terminal smaller than the display (width its columns; 0 for one of full size): no row is
    // addressed by its number. The cursor goes by carriage returns, line feeds (which scroll the
    // terminal at its bottom) and relative steps; a row of the display takes as many lines of
    // the terminal as its characters wrap onto, and the terminal scrolls by itself.
    void setRelative(int width);
    bool relative() const { return width_ > 0; }
    bool cursorKnown() const { return cursorKnown_; }
    // The terminal reported its cursor at row, column: that is where it stands now, and in
    // relative mode every row above counts one line from here on.
    void standsAt(int row, int column);
    // The terminal changed its size: from now on relative, with this width, the cursor where
    // it was last put (after a character in the last column: still on that row), and every
    // row above one line.
    void resized(int width);

    // The cursor to row, column, by the shortest sequence that is certain to get there.
    void moveTo(std::string& out, int row, int column);
    // The pen for the next characters and for blanks made by clearing and scrolling.
    void pen(std::string& out, std::uint8_t attr);
    // One character at row, column with this attribute.
    void put(std::string& out, int row, int column, std::uint8_t attr, std::uint8_t byte);
    // Rows 1 to bottom (the scroll region) move up one row; the new bottom row takes attr.
    void scrollUp(std::string& out, int bottom, std::uint8_t attr);
    // The whole screen blank in attr; cursor home.
    void clear(std::string& out, std::uint8_t attr);
    // The cursor was sent home by the terminal itself (DECSTBM does that).
    void homed() { setCursor(1, 1); }
    // Someone else drew on the terminal: cursor place and pen are unknown.
    void forget();

private:
    void setCursor(int row, int column);

    bool colours_;
    bool cursorKnown_ = false;
    int row_ = 0;
    int column_ = 0;
    bool penKnown_ = false;
    std::uint8_t pen_ = 0;
    // Relative mode only: the terminal's width, whether the cursor waits at its last column
    // for the next character to wrap it, and the terminal lines each display row takes.
    int width_ = 0;
    bool waitingToWrap_ = false;
    std::array<int, 27> lines_{};
    // Full-size mode: the last character went into the last column, so the cursor is not known
    // exactly, but it stands on row_.
    bool pastLastColumn_ = false;
    void moveRelative(std::string& out, int row, int column);
    int linesAbove(int row) const;
    int lineOf(int column) const { return (column - 1) / width_; }
};

}  // namespace nw::vt
