/*
 * Replays a byte stream onto a grid of cells holding one-byte character codes and PC attributes.
 * feed splits the stream: printable characters go to put, line feeds to lineFeed, and escape
 * sequences through escape to control and sgr. They all work on the same cursor, scrolling region
 * and current attribute, which carry over from one feed to the next. A sequence or multi-byte
 * character must lie whole within one feed, since no partial input is kept. Sequences it does not
 * handle are collected in unknown, where a test can look for them.
 */
#pragma once
// A small 80x25 VT terminal for tests: replays what the display drew, so the screen a user would
// see can be compared with the display's model. It knows only the sequences the display sends.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/vt.h"

namespace nw::test {

class VtReplay {
public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;

    // attr is laid out as in PC text mode: bits 0-3 foreground, 4-6 background, 7 blink. The 7 it
    // starts with is light grey on black.
    struct Cell {
        std::uint8_t ch = ' ';
        std::uint8_t attr = 7;
    };

    // Builds the way back from a glyph to its code. Counting down lets the lowest code win where
    // several share a glyph; the blank is then set to 0x20, whatever code the loop left for it.
    VtReplay() {
        for (int b = 255; b >= 0; --b) glyphs_[std::string(vt::glyph(static_cast<std::uint8_t>(b)))] =
            static_cast<std::uint8_t>(b);
        glyphs_[" "] = ' ';
        cells_.assign(kRows * kColumns, Cell{});
    }

    // Positions count from 1, as in the sequences themselves; top and bottom are both inside the
    // scrolling region.
    int row = 1, column = 1;
    bool cursorVisible = true;
    int cursorShape = 0;
    int bells = 0;
    int top = 1, bottom = kRows;
    std::uint8_t attr = 7;
    std::vector<std::string> unknown;  // sequences this replay does not know
    // The rows that scrolled off the top of the screen, oldest first, as a terminal keeps them
    // in its scrollback (for a scrolling region that starts at the top row).
    std::vector<std::string> scrolledOff;

    // r must be 1 to 25 and c 1 to 80; nothing checks them. Cell (2, 1) is index 80.
    const Cell& cell(int r, int c) const { return cells_[static_cast<std::size_t>((r - 1) * kColumns + c - 1)]; }
    // Always 80 codes, trailing blanks included, and not UTF-8.
    std::string rowText(int r) const {
        std::string s;
        for (int c = 1; c <= kColumns; ++c) s.push_back(static_cast<char>(cell(r, c).ch));
        return s;
    }

    void feed(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1b) {
                i = escape(bytes, i);
            } else if (b == '\r') {
                column = 1;
                wrapPending_ = false;
                ++i;
            } else if (b == '\n') {
                lineFeed();
                ++i;
            } else if (b == '\a') {
                ++bells;
                ++i;
            } else {
                // The lead byte gives the length: 0xE2 means three bytes. A character without a
                // code shows as '?' and is not added to unknown.
                std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                auto it = glyphs_.find(std::string(bytes.substr(i, len)));
                put(it == glyphs_.end() ? '?' : it->second);
                i += len;
            }
        }
    }

private:
    Cell& at(int r, int c) { return cells_[static_cast<std::size_t>((r - 1) * kColumns + c - 1)]; }

    // A character in column 80 leaves the cursor there and only notes the wrap; the next one moves
    // to the new line first. So filling the last cell of the bottom row does not scroll by itself.
    void put(std::uint8_t ch) {
        if (wrapPending_) {
            column = 1;
            lineFeed();
        }
        at(row, column) = Cell{ch, attr};
        if (column == kColumns)
            wrapPending_ = true;
        else
            ++column;
    }

    // The column stays as it is. Only the region's bottom row scrolls; below the region the cursor
    // moves down as far as row 25 and stops.
    void lineFeed() {
        wrapPending_ = false;
        if (row == bottom)
            scrollUp();
        else if (row < kRows)
            ++row;
    }

    void scrollUp() {
        // Row 1 has to be saved before the loop below copies row 2 over it.
        if (top == 1) scrolledOff.push_back(rowText(1));
        for (int r = top; r < bottom; ++r)
            for (int c = 1; c <= kColumns; ++c) at(r, c) = at(r + 1, c);
        for (int c = 1; c <= kColumns; ++c) at(bottom, c) = Cell{' ', attr};
    }

    // Returns the index just after the sequence, where feed goes on. A lone ESC at the end is
    // dropped.
    std::size_t escape(std::string_view s, std::size_t i) {
        if (i + 1 >= s.size()) return s.size();
        const char kind = s[i + 1];
        if (kind == 'D') {
            lineFeed();
            return i + 2;
        }
        if (kind == '7') {
            // Only the position is saved, so ESC 8 leaves the attribute alone.
            saved_ = {row, column};
            return i + 2;
        }
        if (kind == '8') {
            row = saved_[0];
            column = saved_[1];
            return i + 2;
        }
        if (kind != '[') {
            unknown.push_back(std::string(s.substr(i, 2)));
            return i + 2;
        }
        std::size_t j = i + 2;
        while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7e)) ++j;
        const std::string body(s.substr(i + 2, j - i - 2));
        // A sequence cut off before its final byte gets '?', which matches no branch of control
        // and so ends up in unknown.
        const char final = j < s.size() ? s[j] : '?';
        control(body, final);
        return j + 1;
    }

    // "5;;7" gives 5, 0, 7 and an empty body gives no numbers. Other characters are passed over,
    // so "?25" gives 25.
    static std::vector<int> numbers(const std::string& body) {
        std::vector<int> n;
        int v = 0;
        bool any = false;
        for (char ch : body) {
            if (ch >= '0' && ch <= '9') {
                v = v * 10 + (ch - '0');
                any = true;
            } else if (ch == ';') {
                n.push_back(any ? v : 0);
                v = 0;
                any = false;
            }
        }
        if (any || !n.empty()) n.push_back(any ? v : 0);
        return n;
    }

    void control(const std::string& body, char final) {
        const std::vector<int> n = numbers(body);
        // A missing number and a 0 both give the default: ESC[H goes to row 1, column 1.
        auto arg = [&](std::size_t k, int dflt) { return k < n.size() && n[k] != 0 ? n[k] : dflt; };
        wrapPending_ = false;
        if (final == 'H') {
            row = arg(0, 1);
            column = arg(1, 1);
        } else if (final == 'J' && arg(0, 0) == 2) {
            for (auto& c : cells_) c = Cell{' ', attr};
        } else if (final == 'K' && arg(0, 0) == 2) {
            for (int c = 1; c <= kColumns; ++c) at(row, c) = Cell{' ', attr};
        } else if (final == 'r') {
            // Setting the region also sends the cursor home, so whoever draws has to place it
            // again.
            top = arg(0, 1);
            bottom = arg(1, kRows);
            row = column = 1;
        } else if (final == 'm') {
            sgr(n);
        } else if (body == "?25" && (final == 'h' || final == 'l')) {
            cursorVisible = final == 'h';
        } else if (final == 'q' && !body.empty() && body.back() == ' ') {
            cursorShape = arg(0, 0);
        } else {
            unknown.push_back(body + final);
        }
    }

    void sgr(const std::vector<int>& n) {
        static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI order to PC order
        if (n.empty()) attr = 7;
        // Each colour replaces its own bits only; 0xF0 keeps background and blink, 0x8F foreground
        // and blink. From 7, code 44 gives 0x17 and then 93 gives 0x1E. Blink lasts until a 0.
        // Other codes are noted with an m in front, such as "m1".
        for (int v : n) {
            if (v == 0) attr = 7;
            else if (v == 5) attr = static_cast<std::uint8_t>(attr | 0x80);
            else if (v >= 30 && v <= 37) attr = static_cast<std::uint8_t>((attr & 0xF0) | kPc[v - 30]);
            else if (v >= 90 && v <= 97) attr = static_cast<std::uint8_t>((attr & 0xF0) | (8 + kPc[v - 90]));
            else if (v >= 40 && v <= 47) attr = static_cast<std::uint8_t>((attr & 0x8F) | (kPc[v - 40] << 4));
            else unknown.push_back('m' + std::to_string(v));
        }
    }

    // Row after row, 25 x 80 = 2000 cells.
    std::vector<Cell> cells_;
    std::map<std::string, std::uint8_t> glyphs_;
    bool wrapPending_ = false;
    std::array<int, 2> saved_{1, 1};
};

}  // namespace nw::test
