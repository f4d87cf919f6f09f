/*
 * Compares terminal output byte for byte, first for the plain encoders, which append escape
 * sequences or glyphs to a string, then for Screen, which remembers cursor and pen and appends
 * only the difference. The Screen tests are sequences: each step starts from the state the
 * previous one left, so their order matters. Emptying the output between steps narrows an
 * expectation to the latest bytes without touching what Screen remembers. The last tests cover
 * terminals where rows can't be addressed by number and the cursor moves relatively.
 */
#include "platform/terminal/vt.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace nw::vt {
namespace {

TEST(VtEncoding, Sequences) {
    struct Case {
        const char* name;
        std::string got;
        const char* want;
    };
    // The encoders append, so each call gets a fresh string and its result holds that one
    // sequence.
    auto run = [](auto f) {
        std::string out;
        f(out);
        return out;
    };
    // In an attribute byte the low three bits are the foreground, bit 3 makes it bright, bits 4 to
    // 6 are the background and bit 7 blinks. PC and ANSI swap red and blue, so 0x30, background 3,
    // becomes 46. 0x82 gives 5 for blink, 32 for green and 40 for black. The leading 0 drops
    // whatever was set before.
    const Case cases[] = {
        {"cursor", run([](std::string& o) { cursorTo(o, 12, 80); }), "\x1b[12;80H"},
        {"grey on black", run([](std::string& o) { attribute(o, 0x07); }), "\x1b[0;37;40m"},
        {"PC blue is ANSI 4", run([](std::string& o) { attribute(o, 0x01); }), "\x1b[0;34;40m"},
        {"PC brown is ANSI 3", run([](std::string& o) { attribute(o, 0x06); }), "\x1b[0;33;40m"},
        {"dark grey is bright black", run([](std::string& o) { attribute(o, 0x08); }), "\x1b[0;90;40m"},
        {"light red is bright red", run([](std::string& o) { attribute(o, 0x0C); }), "\x1b[0;91;40m"},
        {"white", run([](std::string& o) { attribute(o, 0x0F); }), "\x1b[0;97;40m"},
        {"cyan background", run([](std::string& o) { attribute(o, 0x30); }), "\x1b[0;30;46m"},
        {"blinking green", run([](std::string& o) { attribute(o, 0x82); }), "\x1b[0;5;32;40m"},
        {"reset", run([](std::string& o) { resetAttributes(o); }), "\x1b[0m"},
        {"clear", run([](std::string& o) { clearScreen(o); }), "\x1b[H\x1b[2J"},
        {"text window", run([](std::string& o) { scrollRegion(o, 1, 24); }), "\x1b[1;24r"},
        {"whole screen", run([](std::string& o) { resetScrollRegion(o); }), "\x1b[r"},
        {"index", run([](std::string& o) { index(o); }), "\x1b" "D"},
        {"hide", run([](std::string& o) { cursorVisible(o, false); }), "\x1b[?25l"},
        {"show", run([](std::string& o) { cursorVisible(o, true); }), "\x1b[?25h"},
        {"underline", run([](std::string& o) { cursorShape(o, Shape::kUnderline); }), "\x1b[3 q"},
        {"block", run([](std::string& o) { cursorShape(o, Shape::kBlock); }), "\x1b[1 q"},
        {"default shape", run([](std::string& o) { cursorShape(o, Shape::kDefault); }), "\x1b[0 q"},
        {"bell", run([](std::string& o) { bell(o); }), "\a"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(VtEncoding, CodePage437Glyphs) {
    // Bytes below 32 have pictures of their own here, so 7 is a bullet and not a bell.
    const std::pair<int, const char*> spots[] = {
        {0, " "},          {1, "\u263A"},  {3, "\u2665"},  {7, "\u2022"},  {9, "\u25CB"},
        {10, "\u25D9"},    {13, "\u266A"}, {27, "\u2190"}, {31, "\u25BC"}, {32, " "},
        {65, "A"},         {126, "~"},     {127, "\u2302"}, {128, "\u00C7"}, {130, "\u00E9"},
        {158, "\u20A7"},   {176, "\u2591"}, {179, "\u2502"}, {196, "\u2500"}, {201, "\u2554"},
        {219, "\u2588"},   {224, "\u03B1"}, {225, "\u00DF"}, {227, "\u03C0"}, {236, "\u221E"},
        {253, "\u00B2"},   {254, "\u25A0"}, {255, "\u00A0"},
    };
    for (auto [byte, text] : spots) EXPECT_EQ(glyph(static_cast<std::uint8_t>(byte)), text) << byte;

    // Starts at 1 because byte 0 is drawn as a space, like byte 32, and would fail the uniqueness
    // check.
    std::set<std::string> seen;
    for (int b = 1; b < 256; ++b) {
        const std::string g(glyph(static_cast<std::uint8_t>(b)));
        EXPECT_TRUE(seen.insert(g).second) << "byte " << b << " shares its glyph";
        // The cast matters where char is signed: the first byte of a multi-byte UTF-8 glyph would
        // be negative and look smaller than 0x20.
        EXPECT_GE(static_cast<unsigned char>(g[0]), 0x20) << "byte " << b << " drawn as a control";
        // Stops before 127, which code page 437 draws as a house rather than as its ASCII self.
        if (b >= 32 && b < 127) {
            EXPECT_EQ(g, std::string(1, static_cast<char>(b)));
        }
        std::string appended;
        appendGlyph(appended, static_cast<std::uint8_t>(b));
        EXPECT_EQ(appended, g);
    }
}

TEST(VtScreen, SendsOnlyWhatChanged) {
    Screen screen;
    std::string out;
    screen.put(out, 3, 5, 0x07, 'a');
    EXPECT_EQ(out, "\x1b[3;5H\x1b[0;37;40ma") << "nothing is known at first";
    out.clear();
    screen.put(out, 3, 6, 0x07, 'b');
    EXPECT_EQ(out, "b") << "the cursor is already there and the pen unchanged";
    out.clear();
    // Column 1 of the same row needs just a carriage return; only the changed pen adds a sequence.
    screen.put(out, 3, 1, 0x02, 'c');
    EXPECT_EQ(out, "\r\x1b[0;32;40mc");
    out.clear();
    screen.put(out, 4, 1, 0x02, 'd');
    EXPECT_EQ(out, "\r\nd") << "next row inside the window";
    out.clear();
    // Row 24 is the bottom of the text window, so going on to row 25 takes an address, unlike the
    // step from row 3 to row 4.
    screen.moveTo(out, 24, 1);
    screen.moveTo(out, 25, 1);
    EXPECT_EQ(out, "\x1b[24;1H\x1b[25;1H") << "a line feed from row 24 would scroll";
    out.clear();
    // After column 80 a terminal may hold the cursor back or wrap it, so the second put sends the
    // address again, though it names the same cell.
    screen.put(out, 25, 80, 0x02, 'e');
    screen.put(out, 25, 80, 0x02, 'f');
    EXPECT_EQ(out, "\x1b[25;80He\x1b[25;80Hf") << "past column 80 the place is not trusted";
}

TEST(VtScreen, ScrollAndClear) {
    Screen screen;
    std::string out;
    screen.scrollUp(out, 24, 0x07);
    // The pen goes first, as many terminals fill the row that scrolls in with the current
    // background. The literal is split before D because D is a hex digit and would be read as part
    // of the escape.
    EXPECT_EQ(out, "\x1b[0;37;40m\x1b[24;1H\x1b" "D");
    out.clear();
    screen.scrollUp(out, 24, 0x07);
    EXPECT_EQ(out, "\x1b" "D") << "already at the bottom with the right pen";
    out.clear();
    // Clearing leaves the cursor at row 1, column 1 with the pen set, so the x follows with
    // nothing before it.
    screen.clear(out, 0x1E);
    screen.put(out, 1, 1, 0x1E, 'x');
    EXPECT_EQ(out, "\x1b[0;93;44m\x1b[H\x1b[2Jx");
    out.clear();
    // Without this the y would go out bare, since the cursor already stands at column 2 with the
    // right pen.
    screen.forget();
    screen.put(out, 1, 2, 0x1E, 'y');
    EXPECT_EQ(out, "\x1b[1;2H\x1b[0;93;44my");
}

TEST(VtScreen, NoColourSendsNoSgr) {
    Screen screen(false);
    std::string out;
    screen.put(out, 1, 1, 0x0C, 'r');
    screen.put(out, 1, 2, 0x82, 'g');
    screen.clear(out, 0x1F);
    screen.scrollUp(out, 24, 0x4F);
    // Each SGR sequence ends in m, and the characters written are r and g, so an m could come only
    // from a colour.
    EXPECT_EQ(out.find('m'), std::string::npos) << out;
}

// On a terminal of 60 columns no row is addressed by its number: the cursor goes by carriage
// returns, line feeds and relative steps, counting the lines a row of 80 wraps onto.
TEST(VtScreen, RelativeMovesOnASmallerTerminal) {
    Screen screen(false);
    screen.setRelative(60);
    std::string out;
    // Gives the relative steps a known starting place; its own bytes are dropped unchecked.
    screen.clear(out, 0x07);
    out.clear();
    auto write = [&](int row, int from, int count) {
        for (int c = from; c < from + count; ++c) screen.put(out, row, c, 0x07, 'x');
    };
    write(1, 1, 3);
    out.clear();
    screen.moveTo(out, 3, 1);
    EXPECT_EQ(out, "\r\n\n") << "an empty row between is a line of its own";
    out.clear();
    // Columns 1 to 60 fill one line and 61 to 70 the next, so row 3 now takes two lines.
    write(3, 1, 70);
    EXPECT_EQ(out, std::string(70, 'x')) << "the terminal wraps the row by itself";
    out.clear();
    screen.moveTo(out, 4, 1);
    EXPECT_EQ(out, "\r\n") << "from the row's second line";
    out.clear();
    // Column 65 is the fifth on the second line, 64 - 60 = 4 steps right of its start, and that
    // line is one above row 4.
    screen.moveTo(out, 3, 65);
    EXPECT_EQ(out, "\r\x1b[1A\x1b[4C") << "back onto the second line of row 3";
    out.clear();
    // Three lines up: one to the first line of row 3, one to row 2, one to row 1.
    screen.moveTo(out, 1, 2);
    EXPECT_EQ(out, "\r\x1b[3A\x1b[1C") << "up past the first line of row 3 and row 2";
    out.clear();
    // Exactly 60 characters still count as one line; counting two would put the cursor a line off.
    write(5, 1, 60);
    out.clear();
    screen.moveTo(out, 6, 1);
    EXPECT_EQ(out, "\r\n") << "after 60 characters the terminal waits to wrap, on the row's one line";
}

TEST(VtScreen, RelativeScrollSendsNothingUntilTheNextLine) {
    Screen screen(false);
    screen.setRelative(60);
    std::string out;
    screen.clear(out, 0x07);
    screen.moveTo(out, 24, 1);
    screen.put(out, 24, 1, 0x07, 'a');
    out.clear();
    // The scroll is only remembered: the written row now counts as row 23, and row 24 is a line
    // not yet begun.
    screen.scrollUp(out, 24, 0x07);
    EXPECT_EQ(out, "") << "no row number, no index";
    screen.put(out, 24, 1, 0x07, 'b');
    EXPECT_EQ(out, "\r\nb") << "the line feed below the old last row makes the new one";
}

// After a resize no row is addressed by its number: the next row is one line feed away,
// also after a character in the last column, and a narrower terminal's wrapped row counts.
TEST(VtScreen, AfterAResizeTheCursorGoesOnByLineFeeds) {
    struct Case {
        const char* name;
        int lastColumn;  // the cursor stands after a character in this column of row 24
        int width;       // the terminal's new width
        std::string toNextRow;
    };
    const Case cases[] = {
        {"grown, mid-row", 30, 80, "\r\n"},
        {"grown, after the last column", 80, 100, "\r\n"},
        {"same width, after the last column", 80, 80, "\r\n"},
        {"narrower than the row", 50, 40, "\r\n"},
    };
    // A new Screen for each case, so that no earlier resize or cursor place carries over.
    for (const Case& c : cases) {
        Screen screen(false);
        std::string out;
        screen.clear(out, 0x07);
        // Filled from column 1 so that Screen knows the row's length: 50 characters on a width of
        // 40 take two lines, with the cursor on the second.
        for (int column = 1; column <= c.lastColumn; ++column) screen.put(out, 24, column, 0x07, 'x');
        screen.resized(c.width);
        out.clear();
        screen.moveTo(out, 25, 1);
        EXPECT_EQ(out, c.toNextRow) << c.name;
        EXPECT_EQ(out.find("\x1b["), std::string::npos) << c.name;
        out.clear();
        screen.moveTo(out, 23, 1);
        // Going up may use escape sequences, but not one ending in H, which addresses a row by
        // number.
        EXPECT_EQ(out.find('H'), std::string::npos) << c.name << ": no row by number";
    }
}

}  // namespace
}  // namespace nw::vt
