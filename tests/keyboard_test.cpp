#include "services/keyboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/vt.h"
#include "services/display.h"
#include "support/fake_terminal.h"

namespace nw {
namespace {

// ---- askReply through a fake terminal ----

// Remembers what raw mode and the timeouts were while keys were read, and lets keys arrive
// only after the typed-ahead ones were discarded.
class KeyboardTerminal : public test::FakeTerminal {
public:
    std::vector<int> rawAtRead;
    std::vector<std::size_t> drawnAtRead;
    std::deque<int> afterDiscard;

    int readKeyByte(int timeoutMs) override {
        rawAtRead.push_back(rawDepth);
        drawnAtRead.push_back(drawn.size());
        return FakeTerminal::readKeyByte(timeoutMs);
    }
    void discardTypeahead() override {
        FakeTerminal::discardTypeahead();
        keys = afterDiscard;
        afterDiscard.clear();
    }
};

KeyboardTerminal makeTerminal(bool keyboardInput, bool displayOutput) {
    KeyboardTerminal t;
    t.inputTerminal = keyboardInput;
    t.outputTerminal = displayOutput;
    return t;
}

struct Rig {
    Rig(bool keyboardInput, bool displayOutput)
        : term(makeTerminal(keyboardInput, displayOutput)), display(term), console(term, display),
          keyboard(console, display, term, errors) {}

    // The characters of a display row, trailing blanks cut.
    std::string row(int r) const {
        std::string text;
        for (int c = 1; c <= kColumns; ++c) text += static_cast<char>(display.cell(r, c).ch);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    std::pair<int, int> cursor() const { return {display.state().cursorRow, display.state().cursorColumn}; }
    void keys(std::string_view bytes) { term.type(bytes); }
    void pause() { term.keys.push_back(-1); }

    KeyboardTerminal term;
    Display display;
    Console console;
    ErrorState errors;
    Keyboard keyboard;
};

const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H", kEnd = "\x1b[F";
const std::string kIns = "\x1b[2~", kDel = "\x1b[3~";

// Redirected standard input, the display as standard output: each byte is a key, and the
// line shows on the screen as if typed.
TEST(AskReplyRedirectedInput, BytesActAsKeys) {
    struct Case {
        std::string input;
        std::vector<std::string> replies;
    } cases[] = {
        {"abc\r\n", {"abc"}},
        {"abc\n", {"abc"}},                           // a lone LF ends a line too
        {"abc\rdef\r", {"abc", "def"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},            // the LF after a CR is swallowed
        {"a\n\nb\n", {"a", "", "b"}},
        {"\tx\r", {"x"}},
        {"x\ty\r", {"x       y"}},                    // a tab is blanks to the next multiple of 8
        {"abd\bc\r", {"abc"}},
        {"junk\x1bok\r", {"ok"}},                     // 27 clears the line
        {std::string("a\0b\r", 4), {"a\xfe" "b"}},
        {"  \"a,b\"  \r", {"a,b"}},
        {"a,b\r\"a,b\"\r", {"a,b"}},                 // the first line is asked again
        {"\x01z\r", {"\x01z"}},
    };
    for (const Case& c : cases) {
        Rig rig(false, true);
        rig.term.feed(c.input);
        for (const std::string& expected : c.replies)
            EXPECT_EQ(rig.keyboard.askReply("", QuestionKind::kWithQuestionMark), expected) << c.input;
        EXPECT_EQ(rig.term.rawDepth, 0);
        EXPECT_TRUE(rig.term.rawAtRead.empty());  // the terminal's keys are not read
    }
}

TEST(AskReplyRedirectedInput, EndOfInputRaises62AndDropsThePartialLine) {
    for (const char* input : {"", "abc", "a\tb"}) {
        Rig rig(false, true);
        rig.term.feed(input);
        try {
            rig.keyboard.askReply("", QuestionKind::kWithQuestionMark);
            ADD_FAILURE() << "a reply from [" << input << "]";
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.code, 62);
        }
    }
}

TEST(AskReplyRedirectedInput, Byte3BreaksOff) {
    Rig rig(false, true);
    rig.term.feed("ab\x03" "cd\r");
    EXPECT_THROW(rig.keyboard.askReply("", QuestionKind::kWithQuestionMark), ProgramEnd);
    EXPECT_EQ(rig.errors.errorCode, kBreakCode);
    EXPECT_EQ(rig.row(1), "? ab*Break*");
}

// Standard output redirected: the prompt and the finished line go to it, the editing only
// to the screen of the keyboard, if there is one.
TEST(AskReplyRedirectedOutput, EchoRules) {
    {
        Rig both(false, false);
        both.term.feed("a,b\rok\r");
        EXPECT_EQ(both.keyboard.askReply("Dir", QuestionKind::kWithQuestionMark), "ok");
        EXPECT_EQ(both.term.output, "Dir? a,b\r\n\r\nRedo from start\r\nDir? ok\r\n");
        EXPECT_EQ(both.term.drawn.find("ok"), std::string::npos);
    }
    {
        Rig keyboardOnly(true, false);
        keyboardOnly.keys("ab" + kLeft + "x\r");
        EXPECT_EQ(keyboardOnly.keyboard.askReply("Name ", QuestionKind::kPromptOnly), "ax");
        EXPECT_EQ(keyboardOnly.term.output, "Name ax\r\n");
        EXPECT_EQ(keyboardOnly.row(1), "ax");  // on the screen, without the prompt
        EXPECT_EQ(keyboardOnly.cursor(), std::make_pair(2, 1));
    }
}

TEST(AskReplyRedirectedOutput, BreakGoesToTheOutput) {
    Rig rig(true, false);
    rig.keys("ab\x03");
    EXPECT_THROW(rig.keyboard.askReply("", QuestionKind::kWithQuestionMark), ProgramEnd);
    EXPECT_EQ(rig.term.output, "? *Break*");
}

// ---- the keyboard of a terminal ----

TEST(AskReplyTerminal, EditsWithKeysAndShowsTheLine) {
    Rig rig(true, true);
    rig.keys("helo" + kLeft + kIns + "l" + kEnd + "!" + kHome + kDel + kIns + "H\r");
    EXPECT_EQ(rig.keyboard.askReply("", QuestionKind::kWithQuestionMark), "Hello!");
    EXPECT_EQ(rig.row(1), "? Hello!");
    EXPECT_EQ(rig.cursor(), std::make_pair(2, 1));
    EXPECT_EQ(rig.term.rawDepth, 0);
    for (int depth : rig.term.rawAtRead) EXPECT_EQ(depth, 1);
}

// The cursor the terminal last showed in what was drawn: an underline in overtype, a block
// in insert, hidden otherwise.
CursorShape shapeShown(const std::string& drawn) {
    std::string underline, block, hidden;
    vt::cursorShape(underline, vt::Shape::kUnderline);
    vt::cursorShape(block, vt::Shape::kBlock);
    vt::cursorVisible(hidden, false);
    const auto last = [&](const std::string& s) {
        const std::size_t at = drawn.rfind(s);
        return at == std::string::npos ? -1 : static_cast<long>(at);
    };
    const long u = last(underline), b = last(block), h = last(hidden);
    if (h > u && h > b) return CursorShape::kHidden;
    return u > b ? CursorShape::kUnderline : CursorShape::kHalfBlock;
}

TEST(AskReplyTerminal, CursorShownOnlyWhileAKeyIsAwaited) {
    Rig rig(true, true);
    rig.keys("a" + kIns + "b" + kHome + "\r");
    rig.keyboard.askReply("", QuestionKind::kWithQuestionMark);
    // reads: 'a', Ins (4 bytes, read together), 'b', Home (3 bytes), Enter
    const std::vector<std::size_t>& at = rig.term.drawnAtRead;
    ASSERT_EQ(at.size(), 10u);
    EXPECT_EQ(shapeShown(rig.term.drawn.substr(0, at[0])), CursorShape::kUnderline);
    EXPECT_EQ(shapeShown(rig.term.drawn.substr(0, at[5])), CursorShape::kHalfBlock);
    EXPECT_EQ(shapeShown(rig.term.drawn.substr(0, at[9])), CursorShape::kUnderline);
    EXPECT_EQ(shapeShown(rig.term.drawn), CursorShape::kHidden);
}

TEST(AskReplyTerminal, LoneEscClearsAndASequenceEscDoesNot) {
    Rig rig(true, true);
    rig.keys("abcdef\x1b");
    rig.pause();
    rig.keys("xy" + kLeft + "z\r");
    EXPECT_EQ(rig.keyboard.askReply("", QuestionKind::kWithQuestionMark), "xz");
    EXPECT_EQ(rig.row(1), "? xz");  // the old line's cells are blanked
}

TEST(AskReplyTerminal, TheSecondKindShowsThePromptAlone) {
    Rig rig(true, true);
    rig.keys("Y\r");
    EXPECT_EQ(rig.keyboard.askReply("Continue?", QuestionKind::kPromptOnly), "Y");
    EXPECT_EQ(rig.row(1), "Continue?Y");
}

TEST(AskReplyTerminal, RedoFromStartWithItsEmptyRow) {
    Rig rig(true, true);
    rig.keys("a,b\r\"a,b\"\r");
    EXPECT_EQ(rig.keyboard.askReply("", QuestionKind::kWithQuestionMark), "a,b");
    EXPECT_EQ(rig.row(1), "? a,b");
    EXPECT_EQ(rig.row(2), "");
    EXPECT_EQ(rig.row(3), "Redo from start");
    EXPECT_EQ(rig.row(4), "? \"a,b\"");
    EXPECT_EQ(rig.cursor(), std::make_pair(5, 1));
}

TEST(AskReplyTerminal, LongLinesWrapAndRedrawAcrossRows) {
    Rig rig(true, true);
    rig.keys(std::string(100, 'x') + kHome + kIns + "ab" + kDel + kDel + kDel + "\r");
    EXPECT_EQ(rig.keyboard.askReply("", QuestionKind::kWithQuestionMark), "ab" + std::string(97, 'x'));
    EXPECT_EQ(rig.row(1), "? ab" + std::string(76, 'x'));
    EXPECT_EQ(rig.row(2), std::string(21, 'x'));  // grew to 102 across the rows, then the end blanked
    EXPECT_EQ(rig.cursor(), std::make_pair(3, 1));
}

TEST(AskReplyTerminal, ALineEndingInColumn80MovesDownOneRow) {
    Rig rig(true, true);
    rig.keys(std::string(78, 'x') + "\r");
    rig.keyboard.askReply("", QuestionKind::kWithQuestionMark);
    EXPECT_EQ(rig.cursor(), std::make_pair(2, 1));
    EXPECT_EQ(rig.row(2), "");
}

TEST(AskReplyTerminal, FollowsTheLineWhenTheWindowScrolls) {
    Rig rig(true, true);
    for (int i = 0; i < 23; ++i) rig.console.printLine("line");
    ASSERT_EQ(rig.cursor(), std::make_pair(24, 1));
    // 100 characters from column 3 of row 24 scroll the window once; Home then goes to
    // row 23, where the line now starts.
    rig.keys(std::string(100, 'x') + kHome + "Z" + kEnd + "E\r");
    EXPECT_EQ(rig.keyboard.askReply("", QuestionKind::kWithQuestionMark), "Z" + std::string(99, 'x') + "E");
    // Enter scrolled once more.
    EXPECT_EQ(rig.row(22), "? Z" + std::string(77, 'x'));
    EXPECT_EQ(rig.row(23), std::string(22, 'x') + "E");
    EXPECT_EQ(rig.row(24), "");
    EXPECT_EQ(rig.cursor(), std::make_pair(24, 1));
    EXPECT_EQ(rig.display.state().scrolls, 2);
}

TEST(AskReplyTerminal, FullBottomRowScrollsOnceAtEnter) {
    Rig rig(true, true);
    for (int i = 0; i < 23; ++i) rig.console.printLine("");
    rig.keys(std::string(78, 'x') + "\r");
    rig.keyboard.askReply("", QuestionKind::kWithQuestionMark);
    EXPECT_EQ(rig.row(23), "? " + std::string(78, 'x'));
    EXPECT_EQ(rig.cursor(), std::make_pair(24, 1));
    EXPECT_EQ(rig.display.state().scrolls, 1);
}

TEST(AskReplyTerminal, The256thCharacterRingsTheBell) {
    Rig rig(true, true);
    rig.keys(std::string(254, 'x') + "yz\r");
    EXPECT_EQ(rig.keyboard.askReply("", QuestionKind::kWithQuestionMark), std::string(254, 'x') + "y");
    // the bell after the 255th character's read, not before
    const std::size_t atZ = rig.term.drawnAtRead[255];
    const std::size_t atEnter = rig.term.drawnAtRead[256];
    EXPECT_EQ(rig.term.drawn.substr(0, atZ).find('\a'), std::string::npos);
    EXPECT_NE(rig.term.drawn.substr(atZ, atEnter - atZ).find('\a'), std::string::npos);
}

TEST(AskReplyTerminal, CtrlTShowsAndHidesTheKeyNumbers) {
    Rig rig(true, true);
    rig.keys("ab\x14");
    rig.keys("c\r");
    rig.keyboard.askReply("", QuestionKind::kWithQuestionMark);
    EXPECT_EQ(rig.row(25), "1       2       3       4       5       6       7       8       9       10");
    EXPECT_EQ(rig.row(1), "? abc");  // the cursor came back to the line
    rig.keys("\x14\r");
    rig.keyboard.askReply("", QuestionKind::kWithQuestionMark);
    EXPECT_EQ(rig.row(25), "");
}

TEST(AskReplyTerminal, BreakDiscardsTypeaheadAndWritesBreakAfterTheLine) {
    Rig rig(true, true);
    rig.keys("abc" + kHome + "\x03" + "typed ahead\r");
    EXPECT_THROW(rig.keyboard.askReply("", QuestionKind::kWithQuestionMark), ProgramEnd);
    EXPECT_EQ(rig.errors.errorCode, kBreakCode);
    EXPECT_EQ(rig.row(1), "? abc*Break*");
    EXPECT_EQ(rig.term.discards, 1);
    EXPECT_EQ(rig.term.rawDepth, 0);  // the terminal is put back on the way out
}

TEST(AskReplyTerminal, TheTerminalGoingAwayRaises62) {
    Rig rig(true, true);
    rig.keys("abc");
    try {
        rig.keyboard.askReply("", QuestionKind::kWithQuestionMark);
        ADD_FAILURE() << "a reply";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.code, 62);
    }
    EXPECT_EQ(rig.term.rawDepth, 0);
}

TEST(WaitForAnyKey, DiscardsTypeaheadAndTakesOneWholeKey) {
    Rig rig(true, true);
    rig.keys("typed ahead");
    for (unsigned char c : kLeft + "q") rig.term.afterDiscard.push_back(c);
    rig.keyboard.waitForAnyKey();
    EXPECT_EQ(rig.term.keys, std::deque<int>{'q'});
    for (int depth : rig.term.rawAtRead) EXPECT_EQ(depth, 1);
    EXPECT_EQ(rig.term.rawDepth, 0);
    EXPECT_EQ(rig.row(1), "");
}

}  // namespace
}  // namespace nw
