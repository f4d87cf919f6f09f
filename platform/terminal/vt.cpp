#include "platform/terminal/vt.h"

#include <algorithm>
#include <array>

namespace nw::vt {

namespace {

constexpr char kEsc = '\x1b';

// The PC character set: the Unicode code point of every byte's glyph. Codes 32 to 126 are ASCII;
// the low codes are the display's pictures (0 shows as a blank), 127 the house.
constexpr std::array<char32_t, 256> kCodePoints = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct Utf8 {
    char bytes[4] = {};
    std::uint8_t length = 0;
};

constexpr Utf8 encode(char32_t cp) {
    Utf8 u;
    if (cp < 0x80) {
        u.bytes[0] = static_cast<char>(cp);
        u.length = 1;
    } else if (cp < 0x800) {
        u.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        u.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        u.length = 2;
    } else {
        u.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        u.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        u.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        u.length = 3;
    }
    return u;
}

constexpr std::array<Utf8, 256> makeGlyphs() {
    std::array<Utf8, 256> glyphs{};
    for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = encode(kCodePoints[i]);
    return glyphs;
}

static_assert(kCodePoints[127] == 0x2302 && kCodePoints[128] == 0x00C7 && kCodePoints[255] == 0x00A0);

constexpr std::array<Utf8, 256> kGlyphs = makeGlyphs();

// The bottom row of the scrolling text window.
constexpr int kWindowBottom = 24;
constexpr int kLastColumn = 80;

// PC colour order (blue before red) to ANSI colour order (red before blue).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendNumber(std::string& out, int value) {
    if (value >= 10) appendNumber(out, value / 10);
    out.push_back(static_cast<char>('0' + value % 10));
}

void csi(std::string& out) {
    out.push_back(kEsc);
    out.push_back('[');
}

}  // namespace

void cursorTo(std::string& out, int row, int column) {
    csi(out);
    appendNumber(out, row);
    out.push_back(';');
    appendNumber(out, column);
    out.push_back('H');
}

void attribute(std::string& out, std::uint8_t attr) {
    const int foreground = attr & 0x0F;
    const int background = (attr >> 4) & 0x07;
    // Starting from 0 leaves nothing of an earlier pen (bold, reverse) behind.
    out += "\x1b[0;";
    if (attr & 0x80) out += "5;";
    appendNumber(out, (foreground < 8 ? 30 : 90) + kAnsiColour[foreground & 7]);
    out.push_back(';');
    appendNumber(out, 40 + kAnsiColour[background]);
    out.push_back('m');
}

void resetAttributes(std::string& out) { out += "\x1b[0m"; }

void clearScreen(std::string& out) { out += "\x1b[H\x1b[2J"; }

void eraseRow(std::string& out) { out += "\x1b[2K"; }

void cursorUp(std::string& out, int count) {
    csi(out);
    appendNumber(out, count);
    out.push_back('A');
}

void cursorRight(std::string& out, int count) {
    csi(out);
    appendNumber(out, count);
    out.push_back('C');
}

void scrollRegion(std::string& out, int top, int bottom) {
    csi(out);
    appendNumber(out, top);
    out.push_back(';');
    appendNumber(out, bottom);
    out.push_back('r');
}

void resetScrollRegion(std::string& out) { out += "\x1b[r"; }

void resetScrollRegionInPlace(std::string& out) { out += "\x1b" "7\x1b[r\x1b" "8"; }

void index(std::string& out) { out += "\x1b" "D"; }

void cursorVisible(std::string& out, bool visible) { out += visible ? "\x1b[?25h" : "\x1b[?25l"; }

void cursorShape(std::string& out, Shape shape) {
    switch (shape) {
    case Shape::kDefault: out += "\x1b[0 q"; break;
    case Shape::kUnderline: out += "\x1b[3 q"; break;
    case Shape::kBlock: out += "\x1b[1 q"; break;
    }
}

void bell(std::string& out) { out.push_back('\a'); }

std::string_view glyph(std::uint8_t byte) {
    const Utf8& g = kGlyphs[byte];
    return {g.bytes, g.length};
}

void appendGlyph(std::string& out, std::uint8_t byte) {
    if (byte >= 32 && byte < 127) {
        out.push_back(static_cast<char>(byte));
        return;
    }
    const Utf8& g = kGlyphs[byte];
    out.append(g.bytes, g.length);
}

void Screen::setCursor(int row, int column) {
    cursorKnown_ = true;
    pastLastColumn_ = false;
    row_ = row;
    column_ = column;
}

void Screen::setRelative(int width) {
    width_ = width;
    waitingToWrap_ = false;
    lines_.fill(1);
}

void Screen::standsAt(int row, int column) {
    setCursor(row, column);
    waitingToWrap_ = false;
    lines_.fill(1);
}

void Screen::resized(int width) {
    const bool onRow = cursorKnown_ || pastLastColumn_;
    if (pastLastColumn_) {
        // Past the last column the cursor is still on the row: the next line feed leaves it.
        setCursor(row_, kLastColumn + 1);
        waitingToWrap_ = true;
    } else if (!relative()) {
        waitingToWrap_ = false;
    }
    width_ = width;
    lines_.fill(1);
    cursorKnown_ = onRow;
    // The cursor's own row takes the lines the terminal wrapped it onto up to the cursor.
    if (onRow && row_ >= 1 && row_ < static_cast<int>(lines_.size()))
        lines_[static_cast<std::size_t>(row_)] = lineOf(waitingToWrap_ ? column_ - 1 : column_) + 1;
}

int Screen::linesAbove(int row) const {
    int lines = 0;
    for (int r = 1; r < row; ++r) lines += lines_[static_cast<std::size_t>(r)];
    return lines;
}

void Screen::moveRelative(std::string& out, int row, int column) {
    row = std::min(row, static_cast<int>(lines_.size()) - 1);
    const int target = linesAbove(row) + lineOf(column);
    out.push_back('\r');
    // Where the cursor is not known, the terminal's current line is taken as the row's: the
    // output of another program ends with its line, and the run goes on after it.
    if (cursorKnown_) {
        const int current = linesAbove(row_) + lineOf(waitingToWrap_ ? column_ - 1 : column_);
        if (target > current) out.append(static_cast<std::size_t>(target - current), '\n');
        if (target < current) cursorUp(out, current - target);
    }
    if ((column - 1) % width_ > 0) cursorRight(out, (column - 1) % width_);
    int& lines = lines_[static_cast<std::size_t>(row)];
    lines = std::max(lines, lineOf(column) + 1);
    waitingToWrap_ = false;
    setCursor(row, column);
}

void Screen::moveTo(std::string& out, int row, int column) {
    if (cursorKnown_ && row == row_ && column == column_) return;
    if (relative()) {
        moveRelative(out, row, column);
        return;
    }
    if (cursorKnown_ && column == 1 && row == row_) {
        out.push_back('\r');
    } else if (cursorKnown_ && column == 1 && row == row_ + 1 && row_ < kWindowBottom) {
        // Above the bottom of the text window a line feed only moves down.
        out += "\r\n";
    } else {
        cursorTo(out, row, column);
    }
    setCursor(row, column);
}

void Screen::pen(std::string& out, std::uint8_t attr) {
    if (!colours_) return;
    if (penKnown_ && pen_ == attr) return;
    attribute(out, attr);
    penKnown_ = true;
    pen_ = attr;
}

void Screen::put(std::string& out, int row, int column, std::uint8_t attr, std::uint8_t byte) {
    moveTo(out, row, column);
    pen(out, attr);
    appendGlyph(out, byte);
    if (relative()) {
        // The terminal wraps the row's characters onto its lines by itself; after its last
        // column it waits for the next character to do so.
        int& lines = lines_[static_cast<std::size_t>(row)];
        lines = std::max(lines, lineOf(column) + 1);
        waitingToWrap_ = column % width_ == 0;
        column_ = column + 1;
        return;
    }
    // After the last column the terminal may wait to wrap or may stand past it; either way
    // the next character places the cursor afresh.
    if (column >= 80) {
        cursorKnown_ = false;
        pastLastColumn_ = true;
    } else
        column_ = column + 1;
}

void Screen::scrollUp(std::string& out, int bottom, std::uint8_t attr) {
    pen(out, attr);
    if (relative()) {
        // The rows move up in the display; on the terminal the next line feed below the last
        // row makes the new one, scrolling the terminal when it is at its bottom.
        std::copy(lines_.begin() + 2, lines_.begin() + bottom + 1, lines_.begin() + 1);
        lines_[static_cast<std::size_t>(bottom)] = 1;
        if (row_ > bottom) return;
        if (row_ > 1) --row_;
        else cursorKnown_ = false;
        return;
    }
    if (!(cursorKnown_ && row_ == bottom)) {
        cursorTo(out, bottom, 1);
        setCursor(bottom, 1);
    }
    index(out);
}

void Screen::clear(std::string& out, std::uint8_t attr) {
    pen(out, attr);
    clearScreen(out);
    setCursor(1, 1);
    lines_.fill(1);
    waitingToWrap_ = false;
}

void Screen::forget() {
    cursorKnown_ = false;
    pastLastColumn_ = false;
    penKnown_ = false;
}

}  // namespace nw::vt
