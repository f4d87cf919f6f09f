/*
 * Checks the model of a screen of 25 rows by 80 columns together with the bytes sent to show it.
 * Text goes in through Console or straight to Display; the tests then read the model's cells, or
 * replay the bytes a fake terminal collected and look at the resulting picture. Rows and columns
 * count from 1; text scrolls in rows 1 to 24, and row 25 stays out of it. The collected bytes pile
 * up over a test, so a replay starts from the first of them. The last tests cover handing the
 * terminal back and finding the cursor after another program.
 */
#include "services/display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "services/console.h"
#include "services/number_text.h"
#include "support/display_check.h"
#include "support/fake_terminal.h"
#include "support/vt_replay.h"

namespace nw {
namespace {

using test::expectScreenMatchesModel;
using test::FakeTerminal;
using test::rowText;
using test::screenTerminal;
using test::VtReplay;

using ScreenDisplay = test::ScreenFixture;

// ---- cells ----------------------------------------------------------------------------------

TEST(DisplayCells, CellAttribute) {
    EXPECT_EQ(cellAttribute(7, 0), 7);
    EXPECT_EQ(cellAttribute(15, 0), 15);
    // Colour 20 is 16 + 4: the 16 becomes the blink bit 128 and the 4 stays as foreground, while
    // background 1 adds 16, which makes 148.
    EXPECT_EQ(cellAttribute(20, 1), 128 + 16 + 4);  // 16-31 blink
    EXPECT_EQ(cellAttribute(4, 9), 16 + 4);         // background 8-15 shows as 0-7
    // The largest input fills the byte: blink 128, background 15 - 8 = 7 giving 112, and
    // foreground 15 add up to 255.
    EXPECT_EQ(cellAttribute(31, 15), 128 + 7 * 16 + 15);
}

// ---- the display model ----------------------------------------------------------------------

TEST_F(ScreenDisplay, ScrollsTheTextWindowAndLeavesRow25) {
    console.clearScreen();
    display.drawBottomRow("1       2       3");
    for (int i = 1; i <= 30; ++i) {
        // The colour changes before the last line is printed, so both that line and the blank row
        // its scroll brings in carry attribute 2.
        if (i == 30) console.setColour(2);
        console.printLine("line " + std::to_string(i));
    }
    EXPECT_EQ(display.state().scrolls, 7);
    EXPECT_EQ(rowText(display, 1), "line 8");
    EXPECT_EQ(rowText(display, 23), "line 30");
    EXPECT_EQ(rowText(display, 24), "");
    EXPECT_EQ(display.cell(24, 1).attr, 2) << "the new row is blank in the current colours";
    EXPECT_EQ(display.cell(23, 1).attr, 2);
    EXPECT_EQ(display.cell(22, 1).attr, 7) << "cells keep the colours they were written in";
    EXPECT_EQ(rowText(display, 25), "1       2       3");
    EXPECT_EQ(display.state().cursorRow, 24);
    expectScreenMatchesModel(terminal, display);
}

TEST_F(ScreenDisplay, WrapsAtColumn81AndScrollsAtRow24) {
    console.clearScreen();
    display.moveCursor(24, 75);
    console.printItem("abcdefghij", Ending::kContinue);  // 10 > 80 - 74: starts on a new line
    EXPECT_EQ(display.state().scrolls, 1);
    EXPECT_EQ(rowText(display, 24), "abcdefghij");
    // The 10 letters and 70 dots fill the row exactly, so the item fits and nothing wraps yet;
    // column 81 records the wrap still owed.
    console.printItem(std::string(70, '.'), Ending::kContinue);
    EXPECT_EQ(display.state().cursorColumn, 81) << "a full row waits for the next character";
    EXPECT_EQ(display.state().scrolls, 1);
    // An empty item followed by one character may cost just one scroll between them: the owed wrap
    // is paid once, and z lands on the fresh row.
    console.printItem("", Ending::kContinue);
    display.write("z");
    EXPECT_EQ(display.state().scrolls, 2);
    EXPECT_EQ(rowText(display, 23), "abcdefghij" + std::string(70, '.'));
    EXPECT_EQ(rowText(display, 24), "z");
    // The z went to the display directly, so the console is flushed before the drawn bytes are
    // compared with the model.
    console.flush();
    expectScreenMatchesModel(terminal, display);
}

TEST_F(ScreenDisplay, CursorLeftOnRow25ScrollsFirst) {
    console.clearScreen();
    console.printLine("top");
    display.moveCursor(25, 3);
    // The write moves the cursor into the text window before placing the character: the window
    // scrolls once and the A goes to row 24, still in column 3, so row 25 is not written on.
    display.write("A");
    EXPECT_EQ(display.state().scrolls, 1);
    EXPECT_EQ(display.cell(24, 3).ch, 'A');
    EXPECT_EQ(rowText(display, 25), "");
    EXPECT_EQ(display.state().cursorRow, 24);
}

// One control string with the cursor position before and after it. Column 81 is a legal position
// and means a full row whose wrap is still owed.
struct ControlCase {
    const char* name;
    int row, column;      // cursor before
    std::string bytes;
    int wantRow, wantColumn;
};

TEST_F(ScreenDisplay, ControlBytesMoveTheCursor) {
    // Tab stops stand at columns 1, 9, 17 and so on. From column 81 the owed wrap comes first, to
    // row 6 column 1, and the tab then goes on to column 9. Carriage return starts a new row just
    // as line feed does. The cursor moves stop at the window's edges and corners instead of
    // scrolling.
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
        display.moveCursor(c.row, c.column);
        display.write(c.bytes);
        EXPECT_EQ(display.state().cursorRow, c.wantRow) << c.name;
        EXPECT_EQ(display.state().cursorColumn, c.wantColumn) << c.name;
        // Cursor moves at the bottom of the window must not scroll it, unlike printed text that
        // runs past the last cell.
        EXPECT_EQ(display.state().scrolls, 0) << c.name;
    }
    for (int r = 1; r <= kRows; ++r) EXPECT_EQ(rowText(display, r), "") << "controls put nothing on the screen";
}

TEST_F(ScreenDisplay, BellFormFeedAndShownControls) {
    // The bell takes no cell, whereas bytes 1, 0x1b and 0x7f are kept in the model as characters,
    // so five cells are filled.
    console.printItem("ab\a\x01\x1b\x7f", Ending::kEndOfStatement);
    EXPECT_EQ(rowText(display, 1), "ab\x01\x1b\x7f");
    VtReplay screen;
    screen.feed(terminal.drawn);
    EXPECT_EQ(screen.bells, 1);
    EXPECT_NE(terminal.drawn.find("\u263a"), std::string::npos) << "byte 1 drawn as its PC glyph";
    console.setColour(1, 3);
    // The form feed wipes the x and homes the cursor, so y is the first character on row 1. The
    // attribute 0x31 checked below is background 3 times 16 plus foreground 1.
    console.printItem("x\fy", Ending::kEndOfStatement);
    EXPECT_EQ(rowText(display, 1), "y");
    EXPECT_EQ(display.cell(2, 1).attr, 0x31) << "form feed clears in the current colours";
    expectScreenMatchesModel(terminal, display);
}

TEST_F(ScreenDisplay, ClearUsesCurrentColours) {
    console.printLine("old");
    console.setColour(14, 1);
    console.clearScreen();
    // Row 25 is among the rows checked because a clear covers it too, although scrolling does not.
    // Attribute 0x1E is background 1 times 16 plus foreground 14.
    for (int r : {1, 12, 25}) {
        EXPECT_EQ(display.cell(r, 1).ch, ' ');
        EXPECT_EQ(display.cell(r, 80).attr, 0x1E);
    }
    EXPECT_EQ(display.state().cursorRow, 1);
    EXPECT_EQ(display.state().cursorColumn, 1);
    expectScreenMatchesModel(terminal, display);
}

TEST_F(ScreenDisplay, ScrollingLinesStaySmall) {
    // A long run prints one line after another at the bottom; each may cost little more than
    // its own text, never a redraw.
    console.clearScreen();
    // Thirty lines are more than the window holds, so the cursor already rests on row 24 and each
    // line measured below causes a scroll.
    for (int i = 0; i < 30; ++i) console.printLine("page" + std::to_string(i) + ".htm converted successfully");
    const std::size_t before = terminal.drawn.size();
    const std::string line = "page31.htm converted successfully";
    console.printLine(line);
    // The text is 33 bytes long, so 37 is the limit for printing it and scrolling; redrawing even
    // one other row of text would break it.
    EXPECT_LE(terminal.drawn.size() - before, line.size() + 4);
    console.setColour(2);
    const std::size_t beforeGreen = terminal.drawn.size();
    console.printLine(line);
    console.printLine(line);
    // The 12 extra bytes are shared by both lines and leave room for the one change of colour.
    EXPECT_LE(terminal.drawn.size() - beforeGreen, 2 * (line.size() + 4) + 12) << "the pen is set once";
    expectScreenMatchesModel(terminal, display);
}

TEST_F(ScreenDisplay, WithoutColoursNoColourSequence) {
    FakeTerminal plainScreen;
    plainScreen.outputTerminal = true;
    plainScreen.colourWanted = false;
    {
        Display noColourDisplay(plainScreen);
        Console noColour(plainScreen, noColourDisplay);
        noColour.clearScreen();
        noColour.setColour(4);
        noColour.printLine("red");
        // Restoring is part of the check, since putting back default colours must not send a
        // colour sequence either. The block then destroys the console and display before the bytes
        // are searched.
        noColour.restoreTerminal();
    }
    EXPECT_NE(plainScreen.drawn.find("red"), std::string::npos);
    // The pattern matches just the escape sequences ending in m, which set colours and attributes;
    // cursor movement and clearing may still appear.
    EXPECT_FALSE(std::regex_search(plainScreen.drawn, std::regex("\x1b\\[[0-9;]*m"))) << plainScreen.drawn;
}

TEST_F(ScreenDisplay, NoScreenKeepsTheModel) {
    FakeTerminal blind;
    blind.outputTerminal = true;
    blind.displaySet = true;
    blind.display = false;
    Display modelDisplay(blind);
    Console model(blind, modelDisplay);
    model.printLine("kept");
    // The bell and the cursor shape leave no mark in the cells, so they could reach the terminal
    // unnoticed by the model check; the empty `drawn` and `output` below rule that out.
    modelDisplay.bell();
    modelDisplay.setCursorShape(CursorShape::kUnderline);
    model.restoreTerminal();
    EXPECT_EQ(rowText(modelDisplay, 1), "kept");
    EXPECT_EQ(blind.drawn, "");
    EXPECT_EQ(blind.output, "");
}

// ---- the editor's primitives and putting the terminal back ----------------------------------

TEST_F(ScreenDisplay, CursorShapeShownAtTheCursor) {
    console.clearScreen();
    display.write("? ");
    display.setCursorShape(CursorShape::kUnderline);
    console.flush();
    // Each look at the terminal uses a new VtReplay fed with everything drawn so far; feeding the
    // whole text into a used one would apply the earlier bytes twice.
    VtReplay screen;
    screen.feed(terminal.drawn);
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(screen.cursorShape, 3);
    EXPECT_EQ(screen.row, 1);
    // The two characters of the prompt fill columns 1 and 2, so the cursor shows in column 3.
    EXPECT_EQ(screen.column, 3);
    display.setCursorShape(CursorShape::kHalfBlock);
    display.moveCursor(1, 1);
    console.flush();
    VtReplay again;
    again.feed(terminal.drawn);
    EXPECT_EQ(again.cursorShape, 1);
    EXPECT_EQ(again.column, 1);
    display.setCursorShape(CursorShape::kHidden);
    console.flush();
    VtReplay hidden;
    hidden.feed(terminal.drawn);
    EXPECT_FALSE(hidden.cursorVisible);
}

TEST_F(ScreenDisplay, BottomRowLeavesTheCursor) {
    console.clearScreen();
    display.write("typed");
    // The key line is drawn between two writes to show that the print position survives it: the
    // exclamation mark must follow "typed" on row 1.
    display.drawBottomRow("1       2");
    display.write("!");
    console.flush();
    EXPECT_EQ(rowText(display, 1), "typed!");
    EXPECT_EQ(rowText(display, 25), "1       2");
    expectScreenMatchesModel(terminal, display);
}

TEST_F(ScreenDisplay, RestoreLeavesTheRunsLines) {
    console.clearScreen();
    console.setColour(15);
    console.printLine("title");
    console.setColour(2);
    // The line is left unfinished, with the cursor on row 2 behind the text, so the restore itself
    // has to move down to row 3.
    console.printItem("last", Ending::kContinue);
    display.drawBottomRow("1       2");
    display.setCursorShape(CursorShape::kUnderline);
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
    // The size is taken after the first restore, so any byte from the second one would show as
    // growth.
    const std::size_t size = terminal.drawn.size();
    console.restoreTerminal();
    EXPECT_EQ(terminal.drawn.size(), size) << "a second restore sends nothing";
}

// ---- after another program ------------------------------------------------------------------

struct ReportingTerminal : test::FakeTerminal {
    bool answers = true;
    int row = 0;
    int column = 0;
    // The position is filled in even when `answers` is false, so a caller must go by the return
    // value; the 0, 0 used in that case is no position on a screen counted from 1.
    bool queryCursor(int& r, int& c) override {
        r = row;
        c = column;
        return answers;
    }
};

TEST(DisplayFollowCursor, PrintPositionBecomesWhereAnotherProgramLeftIt) {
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
        // Every case builds its own terminal, display and console, so no print position carries
        // over. The terminal is declared first because the other two are built on it and must be
        // destroyed before it.
        ReportingTerminal terminal;
        terminal.outputTerminal = true;
        terminal.answers = c.answers;
        terminal.row = c.row;
        terminal.column = c.column;
        Display display(terminal);
        Console console(terminal, display);
        console.clearScreen();
        console.printLine("one");
        console.printLine("two");
        // "three" stays unfinished on row 3, leaving the model at column 6. With no answer from
        // the terminal the next print position is therefore row 4, column 1.
        console.printItem("three", Ending::kContinue);
        display.followCursor();
        EXPECT_EQ(display.state().cursorRow, c.expectRow) << c.row;
        EXPECT_EQ(display.state().cursorColumn, c.expectColumn) << c.row;
    }
}

}  // namespace
}  // namespace nw
