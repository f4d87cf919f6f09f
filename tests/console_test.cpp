#include "services/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "services/errors.h"
#include "support/fake_terminal.h"
#include "support/program_texts.h"
#include "support/vt_replay.h"

namespace nw {
namespace {

using test::FakeTerminal;
using test::kListingNameBad;
using test::VtReplay;

// ---- number texts ---------------------------------------------------------------------------

struct IntegerCase {
    std::int32_t value;
    const char* text;
};

TEST(ConsoleNumberText, Integers) {
    const IntegerCase cases[] = {
        {5, " 5 "},
        {-12, "-12 "},
        {0, " 0 "},
        {32767, " 32767 "},
        {-32768, "-32768 "},
        {std::numeric_limits<std::int32_t>::max(), " 2147483647 "},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648 "},
    };
    for (const auto& c : cases) EXPECT_EQ(integerText(c.value), c.text) << c.value;
}

struct SingleCase {
    float value;
    const char* text;
    const char* why;
};

TEST(ConsoleNumberText, Singles) {
    const SingleCase cases[] = {
        {3.0f, " 3 ", "whole number"},
        {1234567.0f, " 1234567 ", "seven digits stay fixed"},
        {10000000.0f, " 1E+07 ", "eighth digit moves to scientific form"},
        {12345678.0f, " 1.234568E+07 ", "rounded at the eighth digit"},
        {0.5f, " .5 ", "no zero before the point"},
        {-2.5f, "-2.5 ", "minus sign in the sign place"},
        {0.0000001f, " .0000001 ", "exponent -7 still fixed"},
        {0.00000015f, " 1.5E-07 ", "exponent -8 is scientific"},
        {0.0f, " 0 ", "zero"},
        {-0.0f, " 0 ", "negative zero has no sign"},
        {1234567.5f, " 1234568 ", "eighth digit 5 rounds up"},
        {1234566.5f, " 1234567 ", "a tie rounds up, not to even"},
        {1234567.25f, " 1234567 ", "eighth digit 2 is cut off"},
        {9999999.0f, " 9999999 ", "largest fixed whole number"},
        {0.01f, " .01 ", "stored as .00999999977: seven nines round up to 1"},
        {1e-6f, " .000001 ", "stored as 9.99999997E-07: seven nines carry into the exponent"},
        {99999992.0f, " 9.999999E+07 ", "seven nines without carry"},
        {100.0f, " 100 ", "trailing zeros of a whole number are kept as zeros"},
        {123.456f, " 123.456 ", "trailing zeros after the seventh digit removed"},
        {0.1f, " .1 ", "binary noise past the eighth digit ignored"},
        {2.0f / 3.0f, " .6666667 ", "rounded repeating fraction"},
        {1e-8f, " 1E-08 ", "small value"},
        {-1.2e-7f, "-1.2E-07 ", "small negative value"},
        {1e10f, " 1E+10 ", "large value"},
        {3.4028235e38f, " 3.402823E+38 ", "largest float"},
        {-32768.0f, "-32768 ", "negative whole number"},
    };
    for (const auto& c : cases) EXPECT_EQ(singleText(c.value), c.text) << c.why;
}

TEST(ConsoleNumberText, CellAttribute) {
    EXPECT_EQ(cellAttribute(7, 0), 7);
    EXPECT_EQ(cellAttribute(15, 0), 15);
    EXPECT_EQ(cellAttribute(20, 1), 128 + 16 + 4);  // 16-31 blink
    EXPECT_EQ(cellAttribute(4, 9), 16 + 4);         // background 8-15 shows as 0-7
    EXPECT_EQ(cellAttribute(31, 15), 128 + 7 * 16 + 15);
}

// ---- helpers --------------------------------------------------------------------------------

std::string rowText(const Console& console, int row) {
    std::string s;
    for (int c = 1; c <= kColumns; ++c) s.push_back(static_cast<char>(console.cell(row, c).ch));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The screen the terminal shows must be the console's model, character and colour alike.
void expectScreenMatchesModel(const FakeTerminal& terminal, const Console& console) {
    VtReplay screen;
    screen.feed(terminal.drawn);
    EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            const Cell& want = console.cell(r, c);
            const auto& got = screen.cell(r, c);
            const std::uint8_t ch = want.ch == 0 ? ' ' : want.ch;
            ASSERT_EQ(got.ch, ch) << "row " << r << " column " << c;
            if (ch != ' ')
                ASSERT_EQ(got.attr, want.attr) << "row " << r << " column " << c;
            else
                ASSERT_EQ(got.attr & 0x70, want.attr & 0x70) << "row " << r << " column " << c;
        }
    }
}

FakeTerminal screenTerminal() {
    FakeTerminal t;
    t.outputTerminal = true;
    return t;
}

struct ScreenConsole : ::testing::Test {
    FakeTerminal terminal = screenTerminal();  // standard output is the screen
    Console console{terminal};
};

struct PlainConsole : ::testing::Test {
    FakeTerminal terminal;  // standard output redirected, no screen
    Console console{terminal};
};

// ---- the line-break rule --------------------------------------------------------------------

struct BreakCase {
    const char* name;
    std::vector<std::string> items;  // one print statement
    std::vector<std::string> rows;   // display rows 1.. afterwards
    int cursorRow;                   // display cursor afterwards (column 1)
    std::string plain;               // plain standard output
};

std::vector<BreakCase> breakCases() {
    const std::string col79(78, '-');
    const std::string long100(100, 'x');
    return {
        {"one digit at column 79 moves down", {col79, integerText(5)},
         {col79, " 5"}, 3, col79 + "\r\n 5 \r\n"},
        {"11-character name then the message", {"C:\\MYPAGES\\", kListingNameBad},
         {"C:\\MYPAGES\\", kListingNameBad}, 3, "C:\\MYPAGES\\\r\n" + kListingNameBad + "\r\n"},
        {"3-character name fits exactly", {"C:\\", kListingNameBad},
         {"C:\\" + kListingNameBad}, 2, "C:\\" + kListingNameBad + "\r\n"},
        {"an item over 80 in column 1 is not broken before", {long100},
         {std::string(80, 'x'), std::string(20, 'x')}, 3, long100 + "\r\n"},
        {"summary count", {integerText(5), " total files converted."},
         {" 5  total files converted."}, 2, " 5  total files converted.\r\n"},
        {"empty line", {""}, {""}, 2, "\r\n"},
        {"one blank fits at column 80", {col79 + "-", " "}, {col79 + "-"}, 2, col79 + "- \r\n"},
    };
}

TEST(ConsoleLineBreak, OnTheDisplay) {
    for (const BreakCase& c : breakCases()) {
        FakeTerminal terminal;
        terminal.outputTerminal = true;
        Console console(terminal);
        std::vector<std::string_view> items(c.items.begin(), c.items.end());
        for (std::size_t i = 0; i < items.size(); ++i)
            console.printItem(items[i], i + 1 == items.size() ? Ending::kEndOfStatement : Ending::kContinue);
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(rowText(console, static_cast<int>(r) + 1), c.rows[r]) << c.name << ", row " << r + 1;
        EXPECT_EQ(rowText(console, static_cast<int>(c.rows.size()) + 1), "") << c.name;
        EXPECT_EQ(console.state().cursorRow, c.cursorRow) << c.name;
        EXPECT_EQ(console.state().cursorColumn, 1) << c.name;
        EXPECT_EQ(terminal.output, "") << c.name;
        EXPECT_EQ(terminal.displayWrites, 1) << c.name << ": one write per statement";
        expectScreenMatchesModel(terminal, console);
    }
}

TEST(ConsoleLineBreak, OnPlainOutput) {
    for (const BreakCase& c : breakCases()) {
        FakeTerminal terminal;
        Console console(terminal);
        std::vector<std::string_view> items(c.items.begin(), c.items.end());
        for (std::size_t i = 0; i < items.size(); ++i)
            console.printItem(items[i], i + 1 == items.size() ? Ending::kEndOfStatement : Ending::kContinue);
        EXPECT_EQ(terminal.output, c.plain) << c.name;
        EXPECT_EQ(terminal.drawn, "") << c.name;
        EXPECT_EQ(console.state().plainColumn, 1) << c.name;
    }
}

TEST_F(ScreenConsole, TwoEmptyLinesAndStatements) {
    console.printLine("");
    console.printLine("");
    console.printStatement({"a", "b", "c"});
    EXPECT_EQ(rowText(console, 1), "");
    EXPECT_EQ(rowText(console, 2), "");
    EXPECT_EQ(rowText(console, 3), "abc");
    EXPECT_EQ(console.state().cursorRow, 4);
}

// ---- the display model ----------------------------------------------------------------------

TEST_F(ScreenConsole, ScrollsTheTextWindowAndLeavesRow25) {
    console.clearScreen();
    console.drawBottomRow("1       2       3");
    for (int i = 1; i <= 30; ++i) {
        if (i == 30) console.setColour(2);
        console.printLine("line " + std::to_string(i));
    }
    EXPECT_EQ(console.state().scrolls, 7);
    EXPECT_EQ(rowText(console, 1), "line 8");
    EXPECT_EQ(rowText(console, 23), "line 30");
    EXPECT_EQ(rowText(console, 24), "");
    EXPECT_EQ(console.cell(24, 1).attr, 2) << "the new row is blank in the current colours";
    EXPECT_EQ(console.cell(23, 1).attr, 2);
    EXPECT_EQ(console.cell(22, 1).attr, 7) << "cells keep the colours they were written in";
    EXPECT_EQ(rowText(console, 25), "1       2       3");
    EXPECT_EQ(console.state().cursorRow, 24);
    expectScreenMatchesModel(terminal, console);
}

TEST_F(ScreenConsole, WrapsAtColumn81AndScrollsAtRow24) {
    console.clearScreen();
    console.moveCursor(24, 75);
    console.printItem("abcdefghij", Ending::kContinue);  // 10 > 80 - 74: starts on a new line
    EXPECT_EQ(console.state().scrolls, 1);
    EXPECT_EQ(rowText(console, 24), "abcdefghij");
    console.printItem(std::string(70, '.'), Ending::kContinue);
    EXPECT_EQ(console.state().cursorColumn, 81) << "a full row waits for the next character";
    EXPECT_EQ(console.state().scrolls, 1);
    console.printItem("", Ending::kContinue);
    console.displayBytes("z");
    EXPECT_EQ(console.state().scrolls, 2);
    EXPECT_EQ(rowText(console, 23), "abcdefghij" + std::string(70, '.'));
    EXPECT_EQ(rowText(console, 24), "z");
    console.flush();
    expectScreenMatchesModel(terminal, console);
}

TEST_F(ScreenConsole, CursorLeftOnRow25ScrollsFirst) {
    console.clearScreen();
    console.printLine("top");
    console.moveCursor(25, 3);
    console.displayBytes("A");
    EXPECT_EQ(console.state().scrolls, 1);
    EXPECT_EQ(console.cell(24, 3).ch, 'A');
    EXPECT_EQ(rowText(console, 25), "");
    EXPECT_EQ(console.state().cursorRow, 24);
}

struct ControlCase {
    const char* name;
    int row, column;      // cursor before
    std::string bytes;
    int wantRow, wantColumn;
};

TEST_F(ScreenConsole, ControlBytesMoveTheCursor) {
    const ControlCase cases[] = {
        {"tab from column 1", 5, 1, "\t", 5, 9},
        {"tab on a stop gives a full field", 5, 9, "\t", 5, 17},
        {"tab from column 80", 5, 80, "\t", 5, 81},
        {"tab on a full row", 5, 81, "\t", 6, 9},
        {"line feed", 5, 30, "\n", 6, 1},
        {"carriage return", 5, 30, "\r", 6, 1},
        {"home", 5, 30, "\v", 1, 1},
        {"right", 5, 30, "\x1c", 5, 31},
        {"right from column 80", 5, 80, "\x1c", 6, 1},
        {"right at the window's last cell", 24, 80, "\x1c", 24, 80},
        {"left", 5, 30, "\x1d", 5, 29},
        {"left from column 1", 5, 1, "\x1d", 4, 80},
        {"left at the window's first cell", 1, 1, "\x1d", 1, 1},
        {"up", 5, 30, "\x1e", 4, 30},
        {"up at the top", 1, 30, "\x1e", 1, 30},
        {"down", 5, 30, "\x1f", 6, 30},
        {"down at the window's bottom", 24, 30, "\x1f", 24, 30},
        {"bell", 5, 30, "\a", 5, 30},
    };
    for (const auto& c : cases) {
        console.clearScreen();
        console.moveCursor(c.row, c.column);
        console.displayBytes(c.bytes);
        EXPECT_EQ(console.state().cursorRow, c.wantRow) << c.name;
        EXPECT_EQ(console.state().cursorColumn, c.wantColumn) << c.name;
        EXPECT_EQ(console.state().scrolls, 0) << c.name;
    }
    for (int r = 1; r <= kRows; ++r) EXPECT_EQ(rowText(console, r), "") << "controls put nothing on the screen";
}

TEST_F(ScreenConsole, BellFormFeedAndShownControls) {
    console.printItem("ab\a\x01\x1b\x7f", Ending::kEndOfStatement);
    EXPECT_EQ(rowText(console, 1), "ab\x01\x1b\x7f");
    VtReplay screen;
    screen.feed(terminal.drawn);
    EXPECT_EQ(screen.bells, 1);
    EXPECT_NE(terminal.drawn.find("\u263a"), std::string::npos) << "byte 1 drawn as its PC glyph";
    console.setColour(1, 3);
    console.printItem("x\fy", Ending::kEndOfStatement);
    EXPECT_EQ(rowText(console, 1), "y");
    EXPECT_EQ(console.cell(2, 1).attr, 0x31) << "form feed clears in the current colours";
    expectScreenMatchesModel(terminal, console);
}

TEST_F(ScreenConsole, ClearUsesCurrentColours) {
    console.printLine("old");
    console.setColour(14, 1);
    console.clearScreen();
    for (int r : {1, 12, 25}) {
        EXPECT_EQ(console.cell(r, 1).ch, ' ');
        EXPECT_EQ(console.cell(r, 80).attr, 0x1E);
    }
    EXPECT_EQ(console.state().cursorRow, 1);
    EXPECT_EQ(console.state().cursorColumn, 1);
    expectScreenMatchesModel(terminal, console);
}

TEST_F(ScreenConsole, ColourOutOfRangeRaises5) {
    const std::pair<int, int> bad[] = {{32, 0}, {0, 16}, {-1, 0}, {0, -1}};
    for (auto [fg, bg] : bad) {
        try {
            console.setColour(fg, bg);
            ADD_FAILURE() << fg << "," << bg << " accepted";
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.code, 5);
        }
    }
    EXPECT_EQ(console.state().foreground, 7);
    console.setColour(31, 15);
    EXPECT_EQ(console.state().foreground, 31);
}

TEST_F(ScreenConsole, OneWritePerStatement) {
    console.clearScreen();
    const int afterClear = terminal.displayWrites;
    console.printItem("Converting ", Ending::kContinue);
    console.printItem(integerText(3), Ending::kContinue);
    EXPECT_EQ(terminal.displayWrites, afterClear) << "nothing is written before the statement ends";
    console.printItem(std::string(200, 'p'), Ending::kEndOfStatement);
    EXPECT_EQ(terminal.displayWrites, afterClear + 1);
    console.printItem("", Ending::kContinue);
    console.flush();
    EXPECT_EQ(terminal.displayWrites, afterClear + 1) << "an empty flush writes nothing";
}

TEST_F(ScreenConsole, ScrollingLinesStaySmall) {
    // A long run prints one line after another at the bottom; each may cost little more than
    // its own text, never a redraw.
    console.clearScreen();
    for (int i = 0; i < 30; ++i) console.printLine("page" + std::to_string(i) + ".htm converted successfully");
    const std::size_t before = terminal.drawn.size();
    const std::string line = "page31.htm converted successfully";
    console.printLine(line);
    EXPECT_LE(terminal.drawn.size() - before, line.size() + 4);
    console.setColour(2);
    const std::size_t beforeGreen = terminal.drawn.size();
    console.printLine(line);
    console.printLine(line);
    EXPECT_LE(terminal.drawn.size() - beforeGreen, 2 * (line.size() + 4) + 12) << "the pen is set once";
    expectScreenMatchesModel(terminal, console);
}

TEST_F(ScreenConsole, WithoutColoursNoColourSequence) {
    FakeTerminal plainScreen;
    plainScreen.outputTerminal = true;
    plainScreen.colourWanted = false;
    {
        Console noColour(plainScreen);
        noColour.clearScreen();
        noColour.setColour(4);
        noColour.printLine("red");
        noColour.restoreTerminal();
    }
    EXPECT_NE(plainScreen.drawn.find("red"), std::string::npos);
    EXPECT_FALSE(std::regex_search(plainScreen.drawn, std::regex("\x1b\\[[0-9;]*m"))) << plainScreen.drawn;
}

TEST_F(ScreenConsole, NoScreenKeepsTheModel) {
    FakeTerminal blind;
    blind.outputTerminal = true;
    blind.displaySet = true;
    blind.display = false;
    Console model(blind);
    model.printLine("kept");
    model.bell();
    model.setCursorShape(CursorShape::kUnderline);
    model.restoreTerminal();
    EXPECT_EQ(rowText(model, 1), "kept");
    EXPECT_EQ(blind.drawn, "");
    EXPECT_EQ(blind.output, "");
}

TEST_F(ScreenConsole, WriteRawFollowsNoLineBreakRule) {
    console.printItem(std::string(70, '-'), Ending::kContinue);
    console.writeRaw("Unprintable error in line 0");
    console.lineBreak();
    console.flush();
    EXPECT_EQ(rowText(console, 1), std::string(70, '-') + "Unprintabl");
    EXPECT_EQ(rowText(console, 2), "e error in line 0");
    EXPECT_EQ(console.state().cursorRow, 3);
    EXPECT_EQ(terminal.output, "");
}

// ---- the editor's primitives and putting the terminal back ----------------------------------

TEST_F(ScreenConsole, CursorShapeShownAtTheCursor) {
    console.clearScreen();
    console.displayBytes("? ");
    console.setCursorShape(CursorShape::kUnderline);
    console.flush();
    VtReplay screen;
    screen.feed(terminal.drawn);
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(screen.cursorShape, 3);
    EXPECT_EQ(screen.row, 1);
    EXPECT_EQ(screen.column, 3);
    console.setCursorShape(CursorShape::kHalfBlock);
    console.moveCursor(1, 1);
    console.flush();
    VtReplay again;
    again.feed(terminal.drawn);
    EXPECT_EQ(again.cursorShape, 1);
    EXPECT_EQ(again.column, 1);
    console.setCursorShape(CursorShape::kHidden);
    console.flush();
    VtReplay hidden;
    hidden.feed(terminal.drawn);
    EXPECT_FALSE(hidden.cursorVisible);
}

TEST_F(ScreenConsole, BottomRowLeavesTheCursor) {
    console.clearScreen();
    console.displayBytes("typed");
    console.drawBottomRow("1       2");
    console.displayBytes("!");
    console.flush();
    EXPECT_EQ(rowText(console, 1), "typed!");
    EXPECT_EQ(rowText(console, 25), "1       2");
    expectScreenMatchesModel(terminal, console);
}

TEST_F(ScreenConsole, RestoreLeavesTheRunsLines) {
    console.clearScreen();
    console.setColour(15);
    console.printLine("title");
    console.setColour(2);
    console.printItem("last", Ending::kContinue);
    console.drawBottomRow("1       2");
    console.setCursorShape(CursorShape::kUnderline);
    console.restoreTerminal();
    VtReplay screen;
    screen.feed(terminal.drawn);
    EXPECT_EQ(screen.rowText(1).substr(0, 5), "title");
    EXPECT_EQ(screen.cell(1, 1).attr, 15) << "lines keep their colours";
    EXPECT_EQ(screen.rowText(25), std::string(80, ' ')) << "the key line is not left behind";
    EXPECT_EQ(screen.top, 1);
    EXPECT_EQ(screen.bottom, 25) << "whole-screen scrolling again";
    EXPECT_EQ(screen.attr, 7) << "default colours";
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(screen.cursorShape, 0);
    EXPECT_EQ(screen.row, 3) << "below the run's last line";
    EXPECT_EQ(screen.column, 1);
    const std::size_t size = terminal.drawn.size();
    console.restoreTerminal();
    EXPECT_EQ(terminal.drawn.size(), size) << "a second restore sends nothing";
}

TEST(ConsoleRestore, NothingWhenNothingWasDrawn) {
    FakeTerminal terminal;
    terminal.inputTerminal = true;  // a screen, but output redirected
    {
        Console console(terminal);
        console.printLine("to the file");
        console.restoreTerminal();
    }
    EXPECT_EQ(terminal.drawn, "");
    EXPECT_EQ(terminal.output, "to the file\r\n");
}

// ---- plain standard output ------------------------------------------------------------------

struct PlainCase {
    const char* name;
    std::string bytes;
    std::string written;
    int column;
};

TEST_F(PlainConsole, BytesAndColumn) {
    const PlainCase cases[] = {
        {"CR becomes CR LF", "a\rb", "a\r\nb", 2},
        {"LF becomes CR LF", "a\nb", "a\r\nb", 2},
        {"CR LF becomes two line ends", "a\r\n", "a\r\n\r\n", 1},
        {"tab to column 9", "\t", "\t", 9},
        {"tab from column 9 to 17", "12345678\t", "12345678\t", 17},
        {"tab after one character", "x\tz", "x\tz", 10},
        {"form feed and vertical tab reset the column", "abc\fde\vf", "abc\fde\vf", 2},
        {"other control bytes count one column", "\x01\x1b", "\x01\x1b", 3},
        {"high bytes unchanged", "\xe9\xff", "\xe9\xff", 3},
    };
    for (const auto& c : cases) {
        FakeTerminal terminal2;
        Console plain(terminal2);
        plain.plainBytes(c.bytes);
        plain.flush();
        EXPECT_EQ(terminal2.output, c.written) << c.name;
        EXPECT_EQ(plain.state().plainColumn, c.column) << c.name;
    }
}

TEST_F(PlainConsole, ItemsAfterATabBreakByPlainColumn) {
    console.printItem("\t\t\t\t\t\t\t\t\t", Ending::kContinue);  // plainColumn 73
    console.printItem("12345678", Ending::kContinue);             // 8 <= 80 - 72
    console.printItem("9", Ending::kEndOfStatement);              // 1 > 80 - 80
    EXPECT_EQ(terminal.output, std::string(9, '\t') + "12345678\r\n9\r\n");
}

TEST_F(PlainConsole, ClearingAndColoursAddNothing) {
    console.clearScreen();
    console.setColour(15);
    console.printLine("Nixwarden!");
    console.setColour(8);
    console.printStatement({"x", integerText(3)});
    console.clearScreen();
    console.restoreTerminal();
    EXPECT_EQ(terminal.output, "Nixwarden!\r\nx 3 \r\n");
    EXPECT_EQ(terminal.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(terminal.drawn, "");
}

TEST_F(PlainConsole, WriteRawUsesThePlainRule) {
    console.lineBreak();
    console.writeRaw("Disk full in line 900\n");
    console.flush();
    EXPECT_EQ(terminal.output, "\r\nDisk full in line 900\r\n");
    EXPECT_EQ(console.state().plainColumn, 1);
}

TEST(ConsoleRedirected, EditorDrawsOnTheScreenWhileOutputIsRedirected) {
    FakeTerminal terminal;
    terminal.inputTerminal = true;
    Console console(terminal);
    console.clearScreen();
    console.plainBytes("? ");
    console.displayBytes("typed");
    console.displayNewLine();
    console.plainBytes("typed\r");
    console.flush();
    EXPECT_EQ(terminal.output, "? typed\r\n");
    EXPECT_EQ(rowText(console, 1), "typed");
    EXPECT_EQ(console.state().cursorRow, 2);
    VtReplay screen;
    screen.feed(terminal.drawn);
    EXPECT_EQ(screen.rowText(1), "typed" + std::string(75, ' ')) << "the prompt is not on the screen";
}

}  // namespace
}  // namespace nw

namespace nw {
namespace {

// A screen that reports a cursor position, as a terminal does after another program wrote to it.
struct ReportingTerminal : test::FakeTerminal {
    bool answers = true;
    int row = 0;
    int column = 0;
    bool queryCursor(int& r, int& c) override {
        r = row;
        c = column;
        return answers;
    }
};

TEST(ConsoleFollowCursor, PrintPositionBecomesWhereAnotherProgramLeftIt) {
    struct Case {
        bool answers;
        int row, column;
        int expectRow, expectColumn;
    };
    const Case cases[] = {
        {true, 10, 8, 10, 8},
        {true, 25, 1, 24, 1},   // below the text window: a new line at once
        {false, 0, 0, 4, 1},    // no answer: a new line after what the console knew
    };
    for (const Case& c : cases) {
        ReportingTerminal terminal;
        terminal.outputTerminal = true;
        terminal.answers = c.answers;
        terminal.row = c.row;
        terminal.column = c.column;
        Console console(terminal);
        console.clearScreen();
        console.printLine("one");
        console.printLine("two");
        console.printItem("three", Ending::kContinue);
        console.followCursor();
        EXPECT_EQ(console.state().cursorRow, c.expectRow) << c.row;
        EXPECT_EQ(console.state().cursorColumn, c.expectColumn) << c.row;
    }
}

}  // namespace
}  // namespace nw
