/*
 * Presses keys on an edit line and compares what applyKey leaves in it, characters, cursor and
 * insert mode, with tables of expected results. The effect returned for a key is checked beside
 * the line: bell, end of input, break, and where to redraw from. The two key predicates are run
 * over the whole range of codes. The last tests take a finished line on to its reply, or to a
 * refusal, and a reply on to its first letter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/keys.h"
#include "services/keyboard.h"

namespace nw {
namespace {

// Names for the insert flag, so that a row shows the mode before and after its keys at a glance.
constexpr bool kOver = false;
constexpr bool kIns = true;

// Rows fill the members by position, so a member added in the middle shifts the values in every
// row. expectBell stands last with a default, which lets the rows without a bell leave it out.
struct EditCase {
    const char* what;
    std::string line;  // before the keys
    int cursor;
    bool insert;
    std::vector<int> keys;
    std::string expectLine;
    int expectCursor;
    bool expectInsert;
    bool expectBell = false;
};

// Must stay above kCases, whose rows copy and cut it: objects at namespace scope in one file are
// initialised in the order they are defined.
const std::string k255(255, 'x');

// A movement key drops insert mode, so many of its rows start with kIns and expect kOver, while
// Backspace, Del and Tab keep the mode. Tab writes blanks up to the next multiple of 8: from 3 it
// writes five, and from 250 it would reach 256, past the limit, so the line stays as it was. In
// "one, two three" words begin at 0, 5 and 9, so Ctrl+Left from 14 stops at 9, then at 5. The text
// "\xe9" "c9" is split because a hex escape would swallow the hex digits after it.
const EditCase kCases[] = {
    {"overtype replaces", "abc", 1, kOver, {'X'}, "aXc", 2, kOver},
    {"overtype lengthens at the end", "ab", 2, kOver, {'c'}, "abc", 3, kOver},
    {"insert goes in before", "abc", 1, kIns, {'X', 'Y'}, "aXYbc", 3, kIns},
    {"code 253 ignored", "ab", 1, kOver, {253}, "ab", 1, kOver},
    {"codes 128 to 255 typed", "", 0, kOver, {0x80, 0xFE, 0xFF}, "\x80\xfe\xff", 3, kOver},
    {"Ctrl codes taken in", "", 0, kOver, {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26},
     "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", 11, kOver},
    {"Left", "abc", 2, kIns, {kKeyLeft}, "abc", 1, kOver},
    {"Ctrl+] and nothing at the start", "abc", 1, kOver, {29, 29}, "abc", 0, kOver},
    {"Right", "abc", 0, kIns, {kKeyRight}, "abc", 1, kOver},
    {"Right at the end adds a blank", "ab", 2, kOver, {kKeyRight, 28}, "ab  ", 4, kOver},
    {"Home", "abc", 2, kIns, {kKeyHome}, "abc", 0, kOver},
    {"Ctrl+K", "abc", 2, kOver, {11}, "abc", 0, kOver},
    {"End", "abc", 0, kIns, {kKeyEnd}, "abc", 3, kOver},
    {"Ctrl+N", "abc", 0, kOver, {14}, "abc", 3, kOver},
    {"Ins then Home then a character replaces the first", "abc", 3, kOver,
     {kKeyIns, kKeyHome, 'X'}, "Xbc", 1, kOver},
    {"Ctrl+Left to the word before", "one, two three", 14, kIns, {kKeyCtrlLeft}, "one, two three", 9, kOver},
    {"Ctrl+Left twice", "one, two three", 14, kOver, {kKeyCtrlLeft, 2}, "one, two three", 5, kOver},
    {"Ctrl+Left from inside a word", "hello world", 8, kOver, {2}, "hello world", 6, kOver},
    {"Ctrl+Left from the start of a word", "ab cd", 3, kOver, {2}, "ab cd", 0, kOver},
    {"Ctrl+Left over leading separators", "  ab", 2, kOver, {2}, "  ab", 0, kOver},
    {"Ctrl+Right to the next word", "one, two three", 0, kIns, {kKeyCtrlRight}, "one, two three", 5, kOver},
    {"Ctrl+Right to the end", "one, two three", 9, kOver, {6}, "one, two three", 14, kOver},
    {"Ctrl+Right from a separator", "a  b", 1, kOver, {6}, "a  b", 3, kOver},
    {"words are letters and digits only", "a_b\xe9" "c9", 0, kOver, {6, 6}, "a_b\xe9" "c9", 4, kOver},
    {"Backspace", "abc", 2, kIns, {8}, "ac", 1, kIns},
    {"Backspace at the start deletes under the cursor", "abc", 0, kOver, {8}, "bc", 0, kOver},
    {"Backspace on an empty line", "", 0, kOver, {8}, "", 0, kOver},
    {"Del", "abc", 1, kIns, {kKeyDel}, "ac", 1, kIns},
    {"Del at the end", "abc", 3, kOver, {kKeyDel}, "abc", 3, kOver},
    {"Ctrl+End", "abcdef", 2, kIns, {kKeyCtrlEnd}, "ab", 2, kOver},
    {"Ctrl+E at the end", "ab", 2, kIns, {5}, "ab", 2, kOver},
    {"Esc", "abc", 2, kIns, {27}, "", 0, kOver},
    {"Ctrl+U", "abc", 2, kOver, {21}, "", 0, kOver},
    {"Tab on an empty line", "", 0, kOver, {9}, std::string(8, ' '), 8, kOver},
    {"Tab to the next multiple of 8", "abc", 3, kOver, {9}, "abc     ", 8, kOver},
    {"Tab at a multiple of 8 gives 8", "abcdefgh", 8, kIns, {9}, "abcdefgh" + std::string(8, ' '), 16, kIns},
    {"Tab overtypes", "abcdefghij", 2, kOver, {9}, "ab      ij", 8, kOver},
    {"Tab inserts", "abcd", 2, kIns, {9}, "ab      cd", 8, kIns},
    {"Ins toggles", "ab", 1, kOver, {kKeyIns}, "ab", 1, kIns},
    {"Ctrl+R toggles back", "ab", 1, kIns, {18}, "ab", 1, kOver},
    {"Ctrl+T keeps the mode", "ab", 1, kIns, {20}, "ab", 1, kIns},
    {"Ctrl+J ignored, back to overtype", "ab", 1, kIns, {10}, "ab", 1, kOver},
    {"Ctrl+Enter ignored, back to overtype", "ab", 1, kIns, {kKeyCtrlEnter}, "ab", 1, kOver},
    {"F1 to F12 ignored without the bell", "ab", 1, kIns, {kKeyF1, kKeyF1 + 11}, "ab", 1, kIns},
    {"other Alt keys ignored", "ab", 1, kOver, {kKeyAltBase + ',', kKeyAltBase + 27}, "ab", 1, kOver},
    // the 255 limit: whatever would make the line longer is refused whole
    {"255 and a character", k255, 255, kOver, {'y'}, k255, 255, kOver, true},
    {"255 and an inserted character", k255, 3, kIns, {'y'}, k255, 3, kIns, true},
    {"255 overtyped inside", k255, 0, kOver, {'y'}, "y" + k255.substr(1), 1, kOver},
    {"255 and Right at the end", k255, 255, kIns, {kKeyRight}, k255, 255, kOver, true},
    {"254 and a character makes 255", k255.substr(1), 254, kOver, {'x'}, k255, 255, kOver},
    {"Tab past the limit refused whole", std::string(250, 'x'), 250, kOver, {9},
     std::string(250, 'x'), 250, kOver, true},
    {"Tab overtyping inside a full line", k255, 0, kOver, {9}, std::string(8, ' ') + k255.substr(8), 8, kOver},
};

TEST(LineEditor, KeyTable) {
    for (const EditCase& c : kCases) {
        // One line takes all the keys of a row, so each key works on what the one before it left:
        // Ins, Home, 'X' overtypes only because Home has ended the insert mode that Ins began.
        EditLine line{c.line, c.cursor, c.insert};
        bool bell = false;
        for (int key : c.keys) {
            const EditEffect effect = applyKey(line, key);
            // Gathered over the row, since each key returns an effect of its own and a later
            // silent key must not hide an earlier bell.
            bell = bell || effect.bell;
            EXPECT_FALSE(effect.done || effect.breakOff) << c.what;
        }
        // Line, cursor and mode are compared after the last key only; states in between are not
        // looked at.
        EXPECT_EQ(line.chars, c.expectLine) << c.what;
        EXPECT_EQ(line.cursor, c.expectCursor) << c.what;
        EXPECT_EQ(line.insert, c.expectInsert) << c.what;
        EXPECT_EQ(bell, c.expectBell) << c.what;
    }
}

// Which keys are typed characters and which move the cursor, over every key there is.
TEST(LineEditor, TypedAndMovementKeys) {
    // The control codes that go into the line as characters. The KeyTable row for them types the
    // same eleven, so a change here belongs there too.
    const std::vector<int> takenCtrl = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26};
    // Being a movement key is about leaving insert mode rather than moving: Esc and Ctrl+U, which
    // clear the line, are here, and so are Ctrl+Enter and Ctrl+J, which are otherwise ignored.
    const std::vector<int> movement = {kKeyLeft, 29, kKeyRight, 28, kKeyHome, 11, kKeyEnd, 14, kKeyCtrlLeft, 2,
                                       kKeyCtrlRight, 6, kKeyCtrlEnd, 5, 27, 21, kKeyCtrlEnter, 10};
    const auto among = [](const std::vector<int>& keys, int key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    // Starts one below the lowest code and includes kKeyLast, so a predicate that lets in a value
    // outside its list fails here with the key's number.
    for (int key = -1; key <= kKeyLast; ++key) {
        const bool typed = (key >= 32 && key <= 255 && key != 253) || among(takenCtrl, key);
        EXPECT_EQ(isTypedKey(key), typed) << key;
        EXPECT_EQ(isMovementKey(key), among(movement, key)) << key;
    }
}

// The line starts with the cursor inside it and insert mode on, so a refused key that moved the
// cursor or fell back to overtype would show. A bell key differs in this from the silently ignored
// Ctrl+J, which does end insert mode.
TEST(LineEditor, BellKeysChangeNothing) {
    const int bellKeys[] = {kKeyUp, kKeyDown, kKeyPgUp, kKeyPgDn, kKeyCtrlHome, kKeyCtrlPgUp,
                            kKeyCtrlPgDn, kKeyShiftTab, kKeyCtrlPrtSc, kKeyCtrl2, 7, 12, 30, 31,
                            kKeyAltBase + 'a', kKeyAltBase + 'Z', kKeyAltBase + '5',
                            kKeyAltBase + '-', kKeyAltBase + '=', kKeyShiftF1, kKeyCtrlF1 + 11,
                            kKeyAltF1 + 4};
    for (int key : bellKeys) {
        EditLine line{"abc", 1, true};
        const EditEffect effect = applyKey(line, key);
        EXPECT_TRUE(effect.bell) << key;
        EXPECT_EQ(line.chars, "abc") << key;
        EXPECT_EQ(line.cursor, 1) << key;
        EXPECT_TRUE(line.insert) << key;
        // -1 stands for nothing to redraw; 0 would mean the whole line.
        EXPECT_EQ(effect.redrawFrom, -1) << key;
    }
}

TEST(LineEditor, EndingKeys) {
    // One line serves all four keys, so the check at the end proves that neither finishing,
    // breaking off nor toggling the key line alters the text.
    EditLine line{"abc", 1, false};
    EXPECT_TRUE(applyKey(line, 13).done);
    EXPECT_TRUE(applyKey(line, 3).breakOff);
    EXPECT_TRUE(applyKey(line, kKeyCtrlBreak).breakOff);
    EXPECT_TRUE(applyKey(line, 20).toggleKeyLine);
    EXPECT_EQ(line.chars, "abc");
}

// What must be redrawn: from the first changed position, blanking past the new end.
TEST(LineEditor, RedrawFromTheFirstChange) {
    // Backspace at 2 removes the character at 1, so the redraw starts at 1, while Del at 2 starts
    // at 2. Right at the end appends a blank at 4 and redraws from there. Esc on an empty line and
    // Del at the end change nothing and give -1.
    struct Case {
        std::string line;
        int cursor;
        bool insert;
        int key;
        int redrawFrom;
    } cases[] = {
        {"abcd", 1, true, 'X', 1},       {"abcd", 2, false, 'X', 2},
        {"abcd", 2, false, 8, 1},        {"abcd", 2, false, kKeyDel, 2},
        {"abcd", 2, false, kKeyCtrlEnd, 2}, {"abcd", 2, false, 27, 0},
        {"abcd", 4, false, kKeyRight, 4}, {"abcd", 2, false, kKeyLeft, -1},
        {"", 0, false, 27, -1},          {"abcd", 4, false, kKeyDel, -1},
    };
    for (const Case& c : cases) {
        EditLine line{c.line, c.cursor, c.insert};
        const EditEffect effect = applyKey(line, c.key);
        EXPECT_EQ(effect.redrawFrom, c.redrawFrom) << c.line << " key " << c.key;
        // The length before the key is reported even when nothing changes. Ctrl+End at 2 in "abcd"
        // leaves two characters, and only the old length 4 tells that positions 2 and 3 need
        // blanking.
        EXPECT_EQ(effect.oldLength, static_cast<int>(c.line.size())) << c.line << " key " << c.key;
    }
}

// ---- the reply rules ----

TEST(LineToReply, Rules) {
    // nullopt is a refused line, which is not the same as the empty reply that a blank line or a
    // pair of quotes gives. Quotes count only when the first character after leading blanks is
    // one; then commas and blanks inside are kept, and only blanks may follow the closing quote.
    struct Case {
        std::string line;
        std::optional<std::string> reply;
    } cases[] = {
        {"", ""},
        {"     ", ""},
        {"  site/pages  ", "site/pages"},
        {"Yes", "Yes"},  // no change of case
        {"a,b", std::nullopt},
        {"abc,", std::nullopt},
        {"abc ,   ", std::nullopt},
        {"ab\"c,d", std::nullopt},            // a comma anywhere in a plain reply
        {"ab\"cd\"", "ab\"cd\""},              // quotes inside a plain reply are ordinary
        {"\"a,b\"", "a,b"},
        {"  \" a b \"   ", " a b "},          // nothing inside quotes is trimmed
        {"\"\"", ""},
        {"\"abc  ", "abc  "},                 // unclosed: the rest of the line, blanks and all
        {"\"a,b", "a,b"},
        {"\"ab\"x", std::nullopt},            // text after the closing quote
        {"\"ab\" ,", std::nullopt},
        {"\"ab\"\"", std::nullopt},
        {std::string(255, 'x'), std::string(255, 'x')},
        {"\x01\xfe ", "\x01\xfe"},
    };
    // The brackets make leading and trailing blanks visible in a failure message.
    for (const Case& c : cases) EXPECT_EQ(lineToReply(c.line), c.reply) << "[" << c.line << "]";
}

// '@' and '[' are the neighbours of 'A' and 'Z' in ASCII, so a range test off by one at either end
// would change them. A leading blank is not skipped, and an empty reply gives an empty letter.
TEST(YesNoLetter, FirstCharacterWithOnlyAToZLowered) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"Yes", "y"}, {"yes", "y"}, {"N", "n"}, {"nope", "n"}, {"@x", "@"},
        {"[x", "["}, {"\xc9t\xc9", "\xc9"}, {" y", " "},
    };
    for (const auto& [reply, letter] : cases) EXPECT_EQ(yesNoLetter(reply), letter) << reply;
}

}  // namespace
}  // namespace nw
