/*
 * Checks how console output lands on an 80-column screen and in redirected standard output. The
 * console gets a fake terminal and a display; text goes through the console, and the tests then
 * read the display's rows and cursor, the bytes sent to standard output and the bytes drawn. One
 * table of line-break cases is run against both destinations, so the two stay in step except where
 * the screen wraps a long item. Items are held until their statement ends or flush is called,
 * which is why several tests flush before they look.
 */
#include "services/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/display.h"
#include "services/errors.h"
#include "services/number_text.h"
#include "support/display_check.h"
#include "support/fake_terminal.h"
#include "support/program_texts.h"
#include "support/vt_replay.h"

namespace nw {
namespace {

using test::expectScreenMatchesModel;
using test::FakeTerminal;
using test::kListingNameBad;
using test::rowText;
using test::screenTerminal;
using test::VtReplay;

using ScreenConsole = test::ScreenFixture;

// The members are built in the order they are declared, and display and console take the ones
// above them, so this order has to stay.
struct PlainConsole : ::testing::Test {
    FakeTerminal terminal;  // standard output redirected, no screen
    Display display{terminal};
    Console console{terminal, display};
};

// ---- the line-break rule --------------------------------------------------------------------

struct BreakCase {
    const char* name;
    std::vector<std::string> items;  // one print statement
    std::vector<std::string> rows;   // display rows 1.. afterwards
    // One more than the number of rows, since ending the statement moves down exactly once, even
    // when the last row is filled to column 80.
    int cursorRow;                   // display cursor afterwards (column 1)
    // Holds a CR LF where the rule breaks, but none where the screen merely wraps: the
    // 100-character item stays one line here and takes two rows there.
    std::string plain;               // plain standard output
};

// An item moves to a new line when it is longer than the room left, unless it starts in column 1.
// After 78 dashes the cursor is at column 79 with 2 columns left; integerText(5) is " 5 ", 3
// characters, so it moves down although only its trailing blank would not fit.
std::vector<BreakCase> breakCases() {
    // 78 characters, not 79: the name is the column where the next item starts.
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
        Display display(terminal);
        Console console(terminal, display);
        // The views point into the strings of c.items, which live as long as the case table the
        // loop runs over.
        std::vector<std::string_view> items(c.items.begin(), c.items.end());
        for (std::size_t i = 0; i < items.size(); ++i)
            console.printItem(items[i], i + 1 == items.size() ? Ending::kEndOfStatement : Ending::kContinue);
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(rowText(display, static_cast<int>(r) + 1), c.rows[r]) << c.name << ", row " << r + 1;
        // The row below the last expected one must be blank, so text that spilled too far is
        // caught.
        EXPECT_EQ(rowText(display, static_cast<int>(c.rows.size()) + 1), "") << c.name;
        EXPECT_EQ(display.state().cursorRow, c.cursorRow) << c.name;
        EXPECT_EQ(display.state().cursorColumn, 1) << c.name;
        EXPECT_EQ(terminal.output, "") << c.name;
        EXPECT_EQ(terminal.displayWrites, 1) << c.name << ": one write per statement";
        expectScreenMatchesModel(terminal, display);
    }
}

TEST(ConsoleLineBreak, OnPlainOutput) {
    for (const BreakCase& c : breakCases()) {
        FakeTerminal terminal;
        Display display(terminal);
        Console console(terminal, display);
        std::vector<std::string_view> items(c.items.begin(), c.items.end());
        for (std::size_t i = 0; i < items.size(); ++i)
            console.printItem(items[i], i + 1 == items.size() ? Ending::kEndOfStatement : Ending::kContinue);
        // Read with no flush before it: the end of the statement alone must have sent the text.
        EXPECT_EQ(terminal.output, c.plain) << c.name;
        EXPECT_EQ(terminal.drawn, "") << c.name;
        EXPECT_EQ(console.state().plainColumn, 1) << c.name;
    }
}

TEST_F(ScreenConsole, TwoEmptyLinesAndStatements) {
    console.printLine("");
    console.printLine("");
    console.printStatement({"a", "b", "c"});
    EXPECT_EQ(rowText(display, 1), "");
    EXPECT_EQ(rowText(display, 2), "");
    EXPECT_EQ(rowText(display, 3), "abc");
    EXPECT_EQ(display.state().cursorRow, 4);
}

// ---- colours and writes ---------------------------------------------------------------------

TEST_F(ScreenConsole, ColourOutOfRangeRaises5) {
    // Each pair breaks one limit: foreground 0 to 31, background 0 to 15. Two of them carry a
    // valid foreground of 0, so a call that stored it before rejecting the background would show
    // up in the check for 7 below.
    const std::pair<int, int> bad[] = {{32, 0}, {0, 16}, {-1, 0}, {0, -1}};
    for (auto [fg, bg] : bad) {
        try {
            console.setColour(fg, bg);
            ADD_FAILURE() << fg << "," << bg << " accepted";
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.code, 5);
        }
    }
    EXPECT_EQ(display.state().foreground, 7);
    console.setColour(31, 15);
    EXPECT_EQ(display.state().foreground, 31);
}

TEST_F(ScreenConsole, OneWritePerStatement) {
    console.clearScreen();
    // Clearing may write by itself, so writes are counted from here.
    const int afterClear = terminal.displayWrites;
    console.printItem("Converting ", Ending::kContinue);
    console.printItem(integerText(3), Ending::kContinue);
    EXPECT_EQ(terminal.displayWrites, afterClear) << "nothing is written before the statement ends";
    // "Converting " and " 3 " take 14 columns, so 200 characters exceed the 66 left and start a
    // new line, then wrap over three rows, all still in one write.
    console.printItem(std::string(200, 'p'), Ending::kEndOfStatement);
    EXPECT_EQ(terminal.displayWrites, afterClear + 1);
    console.printItem("", Ending::kContinue);
    console.flush();
    EXPECT_EQ(terminal.displayWrites, afterClear + 1) << "an empty flush writes nothing";
}

TEST_F(ScreenConsole, WriteRawFollowsNoLineBreakRule) {
    console.printItem(std::string(70, '-'), Ending::kContinue);
    // 27 characters with 10 columns left: printItem would move them down whole, while writeRaw
    // fills the row with "Unprintabl" and wraps the other 17.
    console.writeRaw("Unprintable error in line 0");
    console.lineBreak();
    console.flush();
    EXPECT_EQ(rowText(display, 1), std::string(70, '-') + "Unprintabl");
    EXPECT_EQ(rowText(display, 2), "e error in line 0");
    EXPECT_EQ(display.state().cursorRow, 3);
    EXPECT_EQ(terminal.output, "");
}

TEST(ConsoleRestore, NothingWhenNothingWasDrawn) {
    FakeTerminal terminal;
    terminal.inputTerminal = true;  // a screen, but output redirected
    {
        Display display(terminal);
        Console console(terminal, display);
        console.printLine("to the file");
        console.restoreTerminal();
    }
    // Read after the inner block, so neither restoring nor destroying the console and display may
    // have drawn.
    EXPECT_EQ(terminal.drawn, "");
    EXPECT_EQ(terminal.output, "to the file\r\n");
}

// ---- plain standard output ------------------------------------------------------------------

struct PlainCase {
    const char* name;
    std::string bytes;
    std::string written;
    // The column after the text, counted from 1 over the bytes written: "a?b" is 3 bytes, giving
    // 4. The C2 9B pair becomes a single "?" and so counts once.
    int column;
};

TEST_F(PlainConsole, BytesAndColumn) {
    const PlainCase cases[] = {
        {"CR is shown, not a line end", "a\rb", "a?b", 4},
        {"LF is shown, not a line end", "a\nb", "a?b", 4},
        {"tab is one column", "x\tz", "x?z", 4},
        {"form feed and vertical tab", "abc\fde\vf", "abc?de?f", 9},
        {"escape and bell", "\x1b]0;T\a\x1b[2J", "?]0;T??[2J", 11},
        {"C1 as a lone byte and in UTF-8", "\x9b" "2J\xc2\x9b" "2J", "?2J?2J", 7},
        {"high bytes unchanged", "\xe9\xff", "\xe9\xff", 3},
        {"UTF-8 unchanged, one column a byte", "caf\xc3\xa9", "caf\xc3\xa9", 6},
    };
    for (const auto& c : cases) {
        // A fresh terminal and console for each case, so the column starts at 1 and no earlier
        // output is mixed in.
        FakeTerminal terminal2;
        Display plainDisplay(terminal2);
        Console plain(terminal2, plainDisplay);
        plain.plainBytes(c.bytes);
        plain.flush();
        EXPECT_EQ(terminal2.output, c.written) << c.name;
        EXPECT_EQ(plain.state().plainColumn, c.column) << c.name;
    }
}

TEST_F(PlainConsole, ItemsAfterShownControlsBreakByPlainColumn) {
    console.printItem(std::string(72, '\t'), Ending::kContinue);  // plainColumn 73
    // This fills the line to exactly 80, and no break is written until another item needs room.
    console.printItem("12345678", Ending::kContinue);             // 8 <= 80 - 72
    console.printItem("9", Ending::kEndOfStatement);              // 1 > 80 - 80
    EXPECT_EQ(terminal.output, std::string(72, '?') + "12345678\r\n9\r\n");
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
    // A break in column 1 still writes its CR LF, giving the empty first line.
    console.lineBreak();
    console.writeRaw("Disk full in line 900");
    console.lineBreak();
    console.flush();
    EXPECT_EQ(terminal.output, "\r\nDisk full in line 900\r\n");
    EXPECT_EQ(console.state().plainColumn, 1);
}

TEST(ConsoleRedirected, EditorDrawsOnTheScreenWhileOutputIsRedirected) {
    FakeTerminal terminal;
    terminal.inputTerminal = true;
    Display display(terminal);
    Console console(terminal, display);
    console.clearScreen();
    // Goes to the redirected output alone; the screen's cursor stays at column 1, where "typed"
    // then begins.
    console.plainBytes("? ");
    display.write("typed");
    display.newLine();
    // The typed text is sent twice, through the display for the screen and here for the redirected
    // output; neither call feeds the other.
    console.plainBytes("typed");
    console.lineBreak();
    console.flush();
    EXPECT_EQ(terminal.output, "? typed\r\n");
    EXPECT_EQ(rowText(display, 1), "typed");
    EXPECT_EQ(display.state().cursorRow, 2);
    // Replaying the drawn bytes checks what a terminal would show, not just the display's own
    // record; its row comes padded to 80 columns, 5 letters and 75 blanks.
    VtReplay screen;
    screen.feed(terminal.drawn);
    EXPECT_EQ(screen.rowText(1), "typed" + std::string(75, ' ')) << "the prompt is not on the screen";
}

}  // namespace
}  // namespace nw
