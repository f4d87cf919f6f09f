/*
 * Checks what the display keeps in its model, what bytes it sends for it and when they go out.
 * Tests print through a Console onto a Display over a fake terminal, then look at the model's
 * cells and cursor, at the collected bytes in drawn, or at both, often by replaying those bytes
 * through a VtReplay. The pacing tests give the Display a clock that stands still until the test
 * moves it, and several take a Display without a clock as the reference, since that one writes
 * after each statement. A paced display may hold statements back, so its bytes are compared with
 * the model only after something has flushed them.
 */
#include "services/display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "services/console.h"
#include "services/errors.h"
#include "services/keyboard.h"
#include "services/number_text.h"
#include "support/display_check.h"
#include "support/fake_terminal.h"
#include "support/fixed_clock.h"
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
    // The first argument runs to 31 and its bit 16 becomes the blink bit 128: 20 is 16 + 4, so
    // colour 4 blinking, and background 1 adds 16, which makes 148.
    EXPECT_EQ(cellAttribute(20, 1), 128 + 16 + 4);  // 16-31 blink
    // Only the low three bits of the background count: 9 & 7 is 1, so the result is 16 + 4 = 20
    // and the blink bit stays clear.
    EXPECT_EQ(cellAttribute(4, 9), 16 + 4);         // background 8-15 shows as 0-7
    EXPECT_EQ(cellAttribute(31, 15), 128 + 7 * 16 + 15);
}

// ---- the display model ----------------------------------------------------------------------

TEST_F(ScreenDisplay, ScrollsTheTextWindowAndLeavesRow25) {
    console.clearScreen();
    display.drawBottomRow("1       2       3");
    for (int i = 1; i <= 30; ++i) {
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
    // From column 75 only 6 cells are left on the row, too few for ten characters, so the item
    // moves to a new line whole. Being on row 24 already, that new line costs the first scroll.
    display.moveCursor(24, 75);
    console.printItem("abcdefghij", Ending::kContinue);  // 10 > 80 - 74: starts on a new line
    EXPECT_EQ(display.state().scrolls, 1);
    EXPECT_EQ(rowText(display, 24), "abcdefghij");
    // The ten letters leave the cursor at column 11, and 70 dots fill columns 11 to 80 exactly, so
    // this item fits and needs no new line.
    console.printItem(std::string(70, '.'), Ending::kContinue);
    EXPECT_EQ(display.state().cursorColumn, 81) << "a full row waits for the next character";
    EXPECT_EQ(display.state().scrolls, 1);
    // An empty item must not trigger the waiting wrap; only the z that follows does, which is why
    // the scroll count reaches 2 after it and not before.
    console.printItem("", Ending::kContinue);
    display.write("z");
    EXPECT_EQ(display.state().scrolls, 2);
    EXPECT_EQ(rowText(display, 23), "abcdefghij" + std::string(70, '.'));
    EXPECT_EQ(rowText(display, 24), "z");
    console.flush();
    expectScreenMatchesModel(terminal, display);
}

TEST_F(ScreenDisplay, CursorLeftOnRow25ScrollsFirst) {
    console.clearScreen();
    console.printLine("top");
    // Row 25 lies outside the text window. Writing from there scrolls the window once and puts the
    // character on row 24 in the same column, so the bottom row is never written by ordinary text.
    display.moveCursor(25, 3);
    display.write("A");
    EXPECT_EQ(display.state().scrolls, 1);
    EXPECT_EQ(display.cell(24, 3).ch, 'A');
    EXPECT_EQ(rowText(display, 25), "");
    EXPECT_EQ(display.state().cursorRow, 24);
}

struct ControlCase {
    const char* name;
    int row, column;      // cursor before
    std::string bytes;
    // A wanted column of 81 means that the row is full and the wrap is still to come.
    int wantRow, wantColumn;
};

TEST_F(ScreenDisplay, ControlBytesMoveTheCursor) {
    // Tab stops stand at columns 1, 9, 17 and so on. A tab on a full row wraps first and then
    // moves a field, hence row 6, column 9. Left and right cross row ends but stop at the window's
    // first and last cells, and no case may scroll.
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
        // Clearing in each round gives every case a blank screen, so nothing carries over from the
        // case before.
        console.clearScreen();
        display.moveCursor(c.row, c.column);
        display.write(c.bytes);
        EXPECT_EQ(display.state().cursorRow, c.wantRow) << c.name;
        EXPECT_EQ(display.state().cursorColumn, c.wantColumn) << c.name;
        EXPECT_EQ(display.state().scrolls, 0) << c.name;
    }
    for (int r = 1; r <= kRows; ++r) EXPECT_EQ(rowText(display, r), "") << "controls put nothing on the screen";
}

TEST_F(ScreenDisplay, BellFormFeedAndShownControls) {
    // Of these control bytes only the bell is acted on and takes no cell. Bytes 1, 0x1b and 0x7f
    // are stored as characters, and the byte 0x1b must reach the terminal as a glyph, or it would
    // start an escape sequence there.
    console.printItem("ab\a\x01\x1b\x7f", Ending::kEndOfStatement);
    EXPECT_EQ(rowText(display, 1), "ab\x01\x1b\x7f");
    VtReplay screen;
    screen.feed(terminal.drawn);
    EXPECT_EQ(screen.bells, 1);
    EXPECT_NE(terminal.drawn.find("\u263a"), std::string::npos) << "byte 1 drawn as its PC glyph";
    console.setColour(1, 3);
    // The x is wiped by the form feed, which also sends the cursor home, so y lands on row 1,
    // column 1. Background 3 and colour 1 give 3 * 16 + 1 = 0x31 on the cleared cells.
    console.printItem("x\fy", Ending::kEndOfStatement);
    EXPECT_EQ(rowText(display, 1), "y");
    EXPECT_EQ(display.cell(2, 1).attr, 0x31) << "form feed clears in the current colours";
    expectScreenMatchesModel(terminal, display);
}

TEST_F(ScreenDisplay, ClearUsesCurrentColours) {
    console.printLine("old");
    console.setColour(14, 1);
    console.clearScreen();
    // Row 25 is among the rows looked at because a clear covers the key line as well as the text
    // window. Colour 14 on background 1 is 16 + 14 = 0x1E.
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
    // Thirty lines are enough to bring the cursor to the window's bottom, so the line measured
    // next is one that scrolls.
    for (int i = 0; i < 30; ++i) console.printLine("page" + std::to_string(i) + ".htm converted successfully");
    const std::size_t before = terminal.drawn.size();
    const std::string line = "page31.htm converted successfully";
    console.printLine(line);
    // The line has 33 characters, so it may cost at most 37 bytes, scroll included. Drawing even
    // one other row again would break the limit.
    EXPECT_LE(terminal.drawn.size() - before, line.size() + 4);
    console.setColour(2);
    const std::size_t beforeGreen = terminal.drawn.size();
    console.printLine(line);
    console.printLine(line);
    // Two lines of 33 characters come to at most 2 * 37 + 12 = 86 bytes; the 12 leave room for one
    // change of colour, not for one on each line.
    EXPECT_LE(terminal.drawn.size() - beforeGreen, 2 * (line.size() + 4) + 12) << "the pen is set once";
    expectScreenMatchesModel(terminal, display);
}

TEST_F(ScreenDisplay, WithoutColoursNoColourSequence) {
    FakeTerminal plainScreen;
    plainScreen.outputTerminal = true;
    plainScreen.colourWanted = false;
    {
        // The inner block ends the console and the display before drawn is searched, so anything
        // they send on their way out is covered by the check too.
        Display noColourDisplay(plainScreen);
        Console noColour(plainScreen, noColourDisplay);
        noColour.clearScreen();
        noColour.setColour(4);
        noColour.printLine("red");
        noColour.restoreTerminal();
    }
    EXPECT_NE(plainScreen.drawn.find("red"), std::string::npos);
    // The pattern takes in the bare reset as well as colour settings, so not even a return to
    // default colours may be sent when colours are not wanted.
    EXPECT_FALSE(std::regex_search(plainScreen.drawn, std::regex("\x1b\\[[0-9;]*m"))) << plainScreen.drawn;
}

TEST_F(ScreenDisplay, NoScreenKeepsTheModel) {
    // With displaySet true and display false nothing may reach the terminal, neither as drawing
    // nor as plain output, though it counts as an output terminal. The bell, the cursor shape and
    // the restore are called because each has bytes of its own to send.
    FakeTerminal blind;
    blind.outputTerminal = true;
    blind.displaySet = true;
    blind.display = false;
    Display modelDisplay(blind);
    Console model(blind, modelDisplay);
    model.printLine("kept");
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
    VtReplay screen;
    screen.feed(terminal.drawn);
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(screen.cursorShape, 3);
    EXPECT_EQ(screen.row, 1);
    EXPECT_EQ(screen.column, 3);
    display.setCursorShape(CursorShape::kHalfBlock);
    display.moveCursor(1, 1);
    console.flush();
    // drawn keeps growing through the test, so each look replays it from the start on a new
    // VtReplay; feeding it again to the old one would play the earlier bytes twice.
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
    display.drawBottomRow("1       2");
    // The exclamation mark must follow "typed" directly: drawing the bottom row puts the cursor
    // back where text goes on.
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
    // The item ends without a line break, so the cursor is still on row 2 when the terminal is put
    // back. The restore has to move to row 3 itself, or a shell prompt would land behind the text.
    console.printItem("last", Ending::kContinue);
    display.drawBottomRow("1       2");
    display.setCursorShape(CursorShape::kUnderline);
    console.restoreTerminal();
    VtReplay screen;
    screen.feed(terminal.drawn);
    // The replay's rowText gives the row at its full 80 columns, unlike the one for the display,
    // which leaves trailing blanks out; hence the substr.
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
    // The restore must be repeatable, so that a second call cannot move the cursor or clear row 25
    // again under whatever was printed since.
    const std::size_t size = terminal.drawn.size();
    console.restoreTerminal();
    EXPECT_EQ(terminal.drawn.size(), size) << "a second restore sends nothing";
}

// ---- drawing at the frame's pace ------------------------------------------------------------

// The display paced by a clock that moves only when the test moves it.
struct PacedScreen {
    // The body runs after the members below are built, so the display and the console already
    // refer to this terminal when colourWanted is set.
    explicit PacedScreen(bool colours = true) { terminal.colourWanted = colours; }
    // The order of the members matters: the display is built on the terminal and the clock, and
    // the console on the terminal and the display. They are also destroyed in reverse, so the
    // terminal outlives both.
    FakeTerminal terminal = screenTerminal();
    test::FixedClock clock;
    Display display{terminal, &clock};
    Console console{terminal, display};
};

// The same screen from two drawings: every cell (a blank by its background), the cursor, the
// scrolling region, the bells.
void expectSameScreen(const std::string& drawn, const std::string& reference, const std::string& name) {
    VtReplay got;
    got.feed(drawn);
    VtReplay want;
    want.feed(reference);
    // The message calls front() on a list that is empty when the check holds. That works because
    // gtest evaluates the streamed part only when the expectation fails, and then there is an
    // entry.
    EXPECT_TRUE(got.unknown.empty()) << name << ": " << got.unknown.front();
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            const auto& g = got.cell(r, c);
            const auto& w = want.cell(r, c);
            // ASSERT leaves this function at the first cell that differs, which avoids up to 2000
            // reports for one shifted screen. The caller's test goes on.
            ASSERT_EQ(g.ch, w.ch) << name << ", row " << r << " column " << c;
            // On a blank the text colour and the blink cannot be seen, so 0x1E and 0x12 count as
            // equal there, both having background 0x10. This lets the two drawings blank a cell in
            // different ways.
            const int mask = w.ch == ' ' ? 0x70 : 0xFF;
            ASSERT_EQ(g.attr & mask, w.attr & mask) << name << ", row " << r << " column " << c;
        }
    }
    EXPECT_EQ(got.cursorVisible, want.cursorVisible) << name;
    // The place of a hidden cursor is not compared, as it cannot be seen and the two drawings may
    // leave it differently.
    if (want.cursorVisible) {
        EXPECT_EQ(got.row, want.row) << name;
        EXPECT_EQ(got.column, want.column) << name;
    }
    EXPECT_EQ(got.top, want.top) << name;
    EXPECT_EQ(got.bottom, want.bottom) << name;
    EXPECT_EQ(got.bells, want.bells) << name;
    // What scrolled away is kept by a terminal that keeps it, in its order, with no row that
    // was never there.
    std::size_t next = 0;
    // A paced drawing may skip rows that came and went within a frame, so got need only be a
    // subsequence of want: B, D passes against A, B, C, D, while D, B fails. Stepping next past
    // each match means a repeated row needs a second one in want.
    for (const std::string& row : got.scrolledOff) {
        while (next < want.scrolledOff.size() && want.scrolledOff[next] != row) ++next;
        ASSERT_LT(next, want.scrolledOff.size()) << name << ": scrolled off out of order: " << row;
        ++next;
    }
}

// Where each text is found in bytes, one after the other; npos for the first one missing.
std::size_t findInOrder(const std::string& bytes, const std::vector<std::string>& texts, std::size_t from = 0) {
    for (const std::string& text : texts) {
        from = bytes.find(text, from);
        if (from == std::string::npos) return from;
        // The search goes on behind the match, so two texts cannot share bytes. The value returned
        // in the end is the position just after the last text, which a caller can pass as from for
        // the next list; an empty list gives from back.
        from += text.size();
    }
    return from;
}

std::vector<std::string> numberedLines(const std::string& stem, int count) {
    std::vector<std::string> lines;
    // The text right after the number keeps the lines apart in a search: "P1.HTM" is not found
    // inside "P10.HTM".
    for (int i = 0; i < count; ++i) lines.push_back(stem + std::to_string(i) + ".HTM converted successfully");
    return lines;
}

TEST(DisplayPace, StatementsGoOutAtMostOnceAFrame) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> before;  // microseconds the clock moves before each statement
        std::vector<int> writes;           // the terminal's writes after each statement
    };
    // The counts in writes are running totals. The second case still waits at 16,000 microseconds
    // after its write, and the fourth writes at 20,000 and then waits again at 30,000, so the
    // table holds only for a frame longer than 16,000 and no longer than 20,000 microseconds.
    const Case cases[] = {
        {"the first statement at once", {0}, {1}},
        {"within a frame they wait", {0, 1'000, 5'000, 10'000}, {1, 1, 1, 1}},
        {"a frame after the last write at once", {0, kFrameMicroseconds}, {1, 2}},
        {"the frame counts from the last write", {0, 10'000, 10'000, 10'000}, {1, 1, 2, 2}},
        {"after a slow page the next line at once", {0, 1'000, 3'000'000, 1'000}, {1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        PacedScreen s;
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            s.clock.steady += c.before[i];
            s.console.printLine("line " + std::to_string(i));
            EXPECT_EQ(s.terminal.displayWrites, c.writes[i]) << c.name << ", statement " << i;
        }
        // The last statements of a case may still be waiting, so they are flushed before the
        // terminal is held against the model.
        s.console.flush();
        expectScreenMatchesModel(s.terminal, s.display);
    }
}

TEST(DisplayPace, EveryFlushGoesOutAtOnce) {
    const std::pair<const char*, std::function<void(PacedScreen&)>> cases[] = {
        {"a flush", [](PacedScreen& s) { s.console.flush(); }},
        {"clearing the screen", [](PacedScreen& s) { s.console.clearScreen(); }},
        {"putting the terminal back", [](PacedScreen& s) { s.console.restoreTerminal(); }},
    };
    for (const auto& [name, operation] : cases) {
        PacedScreen s;
        // With no write before it, the first line goes out at once. The clock then stands still,
        // so the 30 lines after it all wait, and the operation must send them in exactly one more
        // write.
        s.console.printLine("first");
        for (const std::string& line : numberedLines("P", 30)) s.console.printLine(line);
        ASSERT_EQ(s.terminal.displayWrites, 1) << name;
        operation(s);
        EXPECT_EQ(s.terminal.displayWrites, 2) << name;
        expectScreenMatchesModel(s.terminal, s.display);
    }
}

// What a terminal shows while a question waits for its first key.
class QuestionTerminal : public FakeTerminal {
public:
    std::string drawnAtFirstRead;
    bool read = false;
    int readInputByte() override {
        // The copy is taken before the base class hands over the byte, and only once, so it holds
        // just what a user would see while deciding on the answer. Output still held back at that
        // moment would be absent from it.
        if (!read) drawnAtFirstRead = drawn;
        read = true;
        return FakeTerminal::readInputByte();
    }
};

TEST(DisplayPace, AQuestionShowsWhatEveryStatementWrittenShows) {
    // Run once with a clock that never moves and once without a clock. In the first run lines wait
    // for a frame that never comes, so only a flush made by the question itself can bring them to
    // the screen.
    const auto screenAtQuestion = [](Clock* clock, int lines) {
        QuestionTerminal terminal;
        terminal.outputTerminal = true;
        // The answer is queued beforehand, so askReply finds its key and returns instead of
        // waiting.
        terminal.feed("y\r");
        Display display(terminal, clock);
        Console console(terminal, display);
        ErrorState errors;
        Keyboard keyboard(console, display, terminal, errors);
        console.clearScreen();
        int colour = 2;
        for (const std::string& line : numberedLines("P", lines)) {
            console.setColour(colour);
            console.printLine(line);
            colour = colour == 2 ? 4 : 2;
        }
        keyboard.askReply("Overwrite files in it?", QuestionKind::kPromptOnly);
        return terminal.drawnAtFirstRead;
    };
    // After the clear, 23 lines bring the cursor to row 24 without a scroll, 24 lines scroll once
    // and 60 lines scroll 37 times, more than a whole window.
    for (int lines : {3, 23, 24, 60}) {
        test::FixedClock standing;
        expectSameScreen(screenAtQuestion(&standing, lines), screenAtQuestion(nullptr, lines),
                         std::to_string(lines) + " lines");
    }
}

TEST(DisplayPace, TheScreenIsWhatEveryStatementWrittenShows) {
    using Script = std::function<void(Console&, Display&)>;
    // Makes a script that prints so many lines. The count is captured by value because the script
    // runs long after this call has returned.
    const auto lines = [](int count) {
        return [count](Console& console, Display&) {
            for (const std::string& line : numberedLines("P", count)) console.printLine(line);
        };
    };
    struct Case {
        const char* name;
        Script script;
        bool colours = true;
    };
    // Each script runs after a banner line, which takes a row of its own: with 23 lines, 24 are
    // printed and the window has already scrolled once.
    const Case cases[] = {
        {"a line fewer than the window", lines(23)},
        {"the window's lines", lines(24)},
        {"a line more than the window", lines(25)},
        {"many lines in turning colours",
         [](Console& console, Display&) {
             int i = 0;
             for (const std::string& line : numberedLines("P", 200)) {
                 // Text colour and background turn at different lengths, 15 and 8, so neighbouring
                 // lines differ in both and a pair comes back only after 120 lines.
                 console.setColour(1 + i % 15, i % 8);
                 console.printLine(line);
                 ++i;
             }
         }},
        {"lines past the row's end",
         [](Console& console, Display&) {
             // The runs of x grow from 40 to 158 characters: the one for i = 20 fills a row
             // exactly with its 80, and the later ones go on into the next row.
             for (int i = 0; i < 60; ++i) console.printStatement({std::string(40 + i * 2, 'x'), "end"});
         }},
        {"a bell amid the lines",
         [&](Console& console, Display& display) {
             lines(30)(console, display);
             display.bell();
             lines(30)(console, display);
         }},
        {"the key line amid the lines",
         [&](Console& console, Display& display) {
             lines(30)(console, display);
             display.drawBottomRow("1       2       3");
             lines(30)(console, display);
         }},
        {"tabs, moves and a form feed",
         [&](Console& console, Display& display) {
             lines(30)(console, display);
             // The literal is split because a hex escape takes in every hex digit that follows:
             // without the break, \x1e and the letter c would be read as one escape. The same
             // holds for the d of "down" below.
             console.writeRaw("a\tb\x1c\x1e" "c\x0c" "top");
             console.lineBreak();
             lines(40)(console, display);
             console.writeRaw("\x1f\x1f" "down\x1d\x1d" "X");
             console.printLine("");
         }},
        {"one statement that scrolls the window away",
         [](Console& console, Display&) {
             std::string text;
             // A carriage return also starts a new row here, so this single statement passes
             // through 50 rows, about twice the window, with no chance to write in between.
             for (int i = 0; i < 50; ++i) text += "row " + std::to_string(i) + "\r";
             console.printLine(text);
         }},
        {"without colours", lines(80), false},
    };
    for (const Case& c : cases) {
        PacedScreen paced(c.colours);
        FakeTerminal everyStatement = screenTerminal();
        everyStatement.colourWanted = c.colours;
        Display unpacedDisplay(everyStatement);
        Console unpaced(everyStatement, unpacedDisplay);
        // The same steps go to both pairs, so any difference between the screens comes from the
        // pacing alone.
        for (auto [console, display] : {std::pair{&paced.console, &paced.display}, {&unpaced, &unpacedDisplay}}) {
            console->clearScreen();
            console->setColour(7);
            console->printLine("banner");
            c.script(*console, *display);
            console->flush();
        }
        expectSameScreen(paced.terminal.drawn, everyStatement.drawn, c.name);
        expectScreenMatchesModel(paced.terminal, paced.display);
        // Both terminals are put back and compared a second time, since the restore depends on
        // what the display believes is on the screen, and a wrong belief may show only there.
        paced.console.restoreTerminal();
        unpaced.restoreTerminal();
        expectSameScreen(paced.terminal.drawn, everyStatement.drawn, std::string(c.name) + ", put back");
    }
}

TEST(DisplayPace, AWindowsWorthOfLinesCostsAWindowOnce) {
    PacedScreen s;
    s.console.clearScreen();
    // Counted from after the clear, so its bytes stay out of the sum. The 1000 lines hold 30,890
    // characters of text, while the limit is 2 * 24 * 50 = 2400 bytes, so lines that scroll away
    // within the frame must not be sent.
    const std::size_t before = s.terminal.drawn.size();
    for (const std::string& line : numberedLines("P", 1000)) s.console.printLine(line);
    s.console.flush();
    // A window of these lines is under 24 * 50 bytes; the lines one after the other 40 times that.
    EXPECT_LT(s.terminal.drawn.size() - before, 2u * kWindowRows * 50);
    expectScreenMatchesModel(s.terminal, s.display);
}

// Line mode: a smaller terminal, or any terminal once resized, gets every line, in order, and
// no row addressed by its number after the resize.
TEST(DisplayPace, LineModeGetsEveryLineInOrder) {
    struct Case {
        const char* name;
        int startRows, startColumns;
        // A value of -1 means no resize at all: the terminal is too small from the start. 0 means
        // a resize with none of these lines before it.
        int linesBeforeResize;  // in the frame before the resize, after one written line
    };
    const Case cases[] = {
        {"a smaller terminal", 20, 60, -1},
        {"resized between frames", 25, 80, 0},
        {"resized with a window's worth waiting", 25, 80, 100},
    };
    for (const Case& c : cases) {
        PacedScreen s;
        s.terminal.screenRows = c.startRows;
        s.terminal.screenColumns = c.startColumns;
        s.console.clearScreen();
        s.console.printLine("written");
        const std::vector<std::string> before = numberedLines("B", std::max(c.linesBeforeResize, 0));
        for (const std::string& line : before) s.console.printLine(line);
        if (c.linesBeforeResize >= 0) {
            s.terminal.screenRows = 20;
            s.terminal.screenColumns = 60;
            // The new size comes with the resized flag while the clock stands still, so the lines
            // printed before it may still be waiting when the display learns of the change.
            s.terminal.resized = true;
        }
        const std::vector<std::string> after = numberedLines("A", 200);
        for (const std::string& line : after) s.console.printLine(line);
        s.console.flush();
        const std::string& drawn = s.terminal.drawn;
        std::size_t from = 0;
        if (c.linesBeforeResize >= 0) {
            // This is save cursor, reset the scrolling region, restore cursor; the reset alone
            // would send the cursor home. It marks the change to line mode, after which no
            // sequence with a row and a column may follow. The literal is split so that 7 and 8
            // are not read into the hex escapes.
            from = drawn.find("\x1b" "7\x1b[r\x1b" "8");
            ASSERT_NE(from, std::string::npos) << c.name;
            EXPECT_FALSE(std::regex_search(drawn.substr(from), std::regex("\x1b\\[[0-9]+;[0-9]+H"))) << c.name;
        }
        if (c.linesBeforeResize > 0) {
            // The window those lines left never reached the terminal: its rows come below.
            const std::vector<std::string> window(before.end() - (kWindowRows - 1), before.end());
            from = findInOrder(drawn, window, from);
            ASSERT_NE(from, std::string::npos) << c.name;
        }
        EXPECT_NE(findInOrder(drawn, after, from), std::string::npos) << c.name;
    }
}

// ---- after another program ------------------------------------------------------------------

struct ReportingTerminal : test::FakeTerminal {
    bool answers = true;
    int row = 0;
    int column = 0;
    // The row and the column are filled in even when the answer is false, so the display has to go
    // by the return value and not by the numbers.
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
        // This item ends without a line break, so the console knows the cursor to be on row 3
        // behind "three". Without an answer from the terminal, followCursor starts a new line from
        // there, which gives row 4, column 1.
        console.printItem("three", Ending::kContinue);
        display.followCursor();
        EXPECT_EQ(display.state().cursorRow, c.expectRow) << c.row;
        EXPECT_EQ(display.state().cursorColumn, c.expectColumn) << c.row;
    }
}

}  // namespace
}  // namespace nw
