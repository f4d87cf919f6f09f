// Names shown on plain output: no terminal control gets through, everything else does.
#include "services/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace nw {
namespace {

struct ShownCase {
    const char* name;
    // A std::string carries its own length, so a case can begin with a NUL: the C0 case passes 10
    // as its length, where a plain pointer would end at the first byte and test nothing.
    std::string bytes;
    std::string shown;
};

// The same byte is judged by its place. In \xe2\x80x the third byte is missing, so the lead
// passes, the stray 80 becomes a mark and x follows; in \xe2\x80\x9c the 80 belongs to a whole
// character and stays.
TEST(ShownText, ControlsBecomeQuestionMarksAndNothingElseChanges) {
    // Literals are split after some hex escapes because an escape takes in each hex digit that
    // follows: "\x7fb" would be one number, not DEL and b.
    const ShownCase cases[] = {
        {"plain ASCII", "./INDEX.HTM converted successfully", "./INDEX.HTM converted successfully"},
        {"every C0 byte", std::string("\0\x01\a\t\n\v\f\r\x1b\x1f", 10), "??????????"},
        {"an escape sequence keeps its printable part", "\x1b]0;OWNED\a\x1b[2J.htm", "?]0;OWNED??[2J.htm"},
        {"DEL", "a\x7f" "b", "a?b"},
        {"lone C1 bytes", "\x80\x9b" "2J\x9f", "??2J?"},
        {"C1 in UTF-8 is one mark", "\xc2\x80\xc2\x9b" "2J\xc2\x9f", "??2J?"},
        {"the first character after C1 passes", "\xc2\xa0\xc2\xa9", "\xc2\xa0\xc2\xa9"},
        {"two, three and four byte characters", "caf\xc3\xa9 \xe2\x80\x9c\xe2\x82\xac \xf0\x9f\x98\x80",
         "caf\xc3\xa9 \xe2\x80\x9c\xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a continuation 128 to 159 inside a character passes", "\xe2\x80\x9c\xc3\x9b", "\xe2\x80\x9c\xc3\x9b"},
        {"bytes of 160 and above outside UTF-8 pass", "\xe9t\xe9\xff\xa0", "\xe9t\xe9\xff\xa0"},
        {"a cut character keeps its lead, its C1 tail is marked", "\xe2\x80x", "\xe2?x"},
        {"a lead at the end passes", "a\xc2", "a\xc2"},
        {"overlong C1 is no character", "\xc1\x9b", "\xc1?"},
        {"overlong three-byte form", "\xe0\x82\x9b", "\xe0??"},
        {"surrogates are no character", "\xed\xa0\x80", "\xed\xa0?"},
        {"past U+10FFFF is no character", "\xf4\x90\x80\x80", "\xf4???"},
        {"the empty name", "", ""},
    };
    for (const ShownCase& c : cases) EXPECT_EQ(shownText(c.bytes), c.shown) << c.name;
}

}  // namespace
}  // namespace nw
