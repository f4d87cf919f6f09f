/*
 * Pins the rules for DOS names by calling the functions directly with literal input, so no drive
 * or file system is involved. A typed name goes into normaliseName with the current directory as
 * an argument, and a full name or a fault comes back, with a pattern mark and the last part as
 * typed. A table covers the ordinary cases, and separate tests cover the properties that need
 * computed input or a second call. The later tests pin case conversion, host path parts, short
 * names and pattern matching. The tests share no state, so their order is free.
 */
#include "platform/drive/dos_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace nw {
namespace {

struct NameCase {
    const char* name;
    const char* currentDirectory;
    NameFault fault;
    const char* fullName;  // when fault is kNone
};

// The instantiated suite is called Table/NameRules, so the plain tests below can use the suite
// name NameRules without clashing with this fixture.
class NameRules : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRules, GiveFullNameOrFault) {
    const NameCase& c = GetParam();
    FullName result = normaliseName(c.name, c.currentDirectory);
    EXPECT_EQ(result.fault, c.fault) << c.name;
    // The "" in a refused row is only a filler: nothing here pins what fullName holds after a
    // fault.
    if (c.fault == NameFault::kNone) {
        EXPECT_EQ(result.fullName, c.fullName) << c.name;
    }
}

constexpr NameFault kOk = NameFault::kNone;
constexpr NameFault kBad = NameFault::kBadName;

// A part without a dot is split after eight characters: "verylongname" gives VERYLONG and NAM, and
// the last E is lost. With a dot, a long extension is cut but a long stem is refused, so
// "MYPAGESdir.tmp" (ten before the dot) fails where "WEBdir.tmp" (six) passes. From \WEB, the
// first ".." reaches the root and a second one is a bad name. "D:fix.ini" would need a current
// directory on D:, which the call does not supply, while "d:\x" needs none.
INSTANTIATE_TEST_SUITE_P(
    Table, NameRules,
    ::testing::Values(
        NameCase{"", "\\WEB", NameFault::kEmpty, ""},
        NameCase{"fix.ini", "\\WEB", kOk, "C:\\WEB\\FIX.INI"},
        NameCase{"fix.ini", "\\", kOk, "C:\\FIX.INI"},
        NameCase{"C:\\MYPAGESdir.tmp", "\\WEB", kBad, ""},
        NameCase{"C:\\WEBdir.tmp", "\\HOME", kOk, "C:\\WEBDIR.TMP"},
        NameCase{"c:fix.ini", "\\WEB", kOk, "C:\\WEB\\FIX.INI"},
        NameCase{"/home/me/site/index.htm", "\\WEB", kOk, "C:\\HOME\\ME\\SITE\\INDEX.HTM"},
        NameCase{"site/dir.tmp", "\\HOME\\ME", kOk, "C:\\HOME\\ME\\SITE\\DIR.TMP"},
        NameCase{"a\\\\b", "\\", kOk, "C:\\A\\B"},
        NameCase{"C:\\", "\\WEB", kOk, "C:\\"},
        NameCase{"C:\\WEB\\", "\\", kOk, "C:\\WEB\\"},
        // 8.3 cutting
        NameCase{"verylongname", "\\", kOk, "C:\\VERYLONG.NAM"},
        NameCase{"public_html", "\\", kOk, "C:\\PUBLIC_H.TML"},
        NameCase{"story.html", "\\", kOk, "C:\\STORY.HTM"},
        NameCase{"abcdefghi.txt", "\\", kBad, ""},
        NameCase{"a.b.c", "\\", kBad, ""},
        NameCase{"abc.", "\\", kOk, "C:\\ABC."},
        // bytes copied unchanged, refused ones
        NameCase{"my page.htm", "\\", kOk, "C:\\MY PAGE.HTM"},
        NameCase{"caf\xe9.htm", "\\", kOk, "C:\\CAF\xe9.HTM"},
        NameCase{"~!@#$%^&.()", "\\", kOk, "C:\\~!@#$%^&.()"},
        NameCase{"a+b.htm", "\\", kBad, ""},
        NameCase{"a\"b", "\\", kBad, ""},
        NameCase{"a,b", "\\", kBad, ""},
        NameCase{"a;b", "\\", kBad, ""},
        NameCase{"a<b", "\\", kBad, ""},
        NameCase{"a=b", "\\", kBad, ""},
        NameCase{"a>b", "\\", kBad, ""},
        NameCase{"a[b", "\\", kBad, ""},
        NameCase{"a]b", "\\", kBad, ""},
        NameCase{"a|b", "\\", kBad, ""},
        NameCase{"C:\\a:b", "\\", kBad, ""},
        NameCase{"a\tb", "\\", kBad, ""},
        NameCase{"a\x1f", "\\", kBad, ""},
        // "." and ".." parts
        NameCase{".\\fix.ini", "\\WEB", kOk, "C:\\WEB\\FIX.INI"},
        NameCase{"..\\fix.ini", "\\WEB\\SUB", kOk, "C:\\WEB\\FIX.INI"},
        NameCase{"..\\..\\fix.ini", "\\WEB", kBad, ""},
        NameCase{"C:\\..", "\\", kBad, ""},
        NameCase{"...", "\\", kBad, ""},
        NameCase{".htaccess", "\\", kBad, ""},
        NameCase{"..x", "\\", kBad, ""},
        // other drives
        NameCase{"D:fix.ini", "\\WEB", NameFault::kNoDrive, ""},
        NameCase{"d:\\x", "\\WEB", kOk, "D:\\X"}));

TEST(NameRules, LengthLimitIsOnTheFullName) {
    std::string directory;  // a DOS path of 121 characters
    for (int i = 0; i < 12; ++i) directory += "\\ABCDEFGH";
    directory += "\\ABCDEFGH.IJK";
    ASSERT_EQ(directory.size(), 121u);
    // 2 for "C:", 121 for the directory and 6 for "\ABCDE" make 129, the longest full name
    // accepted; one more letter is refused.
    EXPECT_EQ(normaliseName("C:" + directory + "\\ABCDE", "\\").fullName.size(), kMaxFullName);
    EXPECT_EQ(normaliseName("C:" + directory + "\\ABCDEF", "\\").fault, NameFault::kBadName);
    // the current directory counts for a relative name
    EXPECT_EQ(normaliseName("abcde", directory).fault, NameFault::kNone);
    EXPECT_EQ(normaliseName("abcdef", directory).fault, NameFault::kBadName);
    // cut parts count as cut
    EXPECT_EQ(normaliseName("C:" + directory + "\\ABCDEXXXXXXXXXXXX", "\\").fault, NameFault::kBadName);
    // Uncut this would be 135 characters, but the part becomes A.BCD and the total 129. The name
    // before it is cut to ABCDEXXX.XXX, which still makes 136.
    EXPECT_EQ(normaliseName("C:" + directory + "\\A.BCDEFGHIJ", "\\").fault, NameFault::kNone);
}

// Wildcards are no fault here, so a caller that needs one definite file must look at the pattern
// mark itself.
TEST(NameRules, PatternCharactersAreCopiedAndMarked) {
    FullName result = normaliseName("*.htm", "\\WEB");
    EXPECT_EQ(result.fault, NameFault::kNone);
    EXPECT_EQ(result.fullName, "C:\\WEB\\*.HTM");
    EXPECT_TRUE(result.pattern);
    EXPECT_TRUE(normaliseName("ind?x.htm", "\\").pattern);
    EXPECT_FALSE(normaliseName("index.htm", "\\").pattern);
}

TEST(NameRules, TypedLastPartKeepsCaseAndIsCut) {
    struct Case {
        const char* name;
        const char* typed;
    };
    // Each ".." drops the part before it: in "x\..\y\z\.." x goes, then z, and y is left. A lone
    // ".." drops WEB and leaves the root, which has no last part.
    for (Case c : {Case{"fix.ini", "fix.ini"}, Case{"nixward.log", "nixward.log"},
                   Case{"site/dir.tmp", "dir.tmp"}, Case{"Public_Html", "Public_H.tml"},
                   Case{"MyPage.Html", "MyPage.Htm"}, Case{"NWBACKUP", "NWBACKUP"},
                   Case{"a\\b\\..", "a"}, Case{"site\\", ""},
                   // a ".." back into the current directory: its last part, as it stands
                   Case{"a\\..", "WEB"}, Case{"..", ""}, Case{"x\\..\\y\\z\\..", "y"}}) {
        EXPECT_EQ(normaliseName(c.name, "\\WEB").typedLastPart, c.typed) << c.name;
    }
}

TEST(NameRules, NormalisingAFullNameAgainGivesItBack) {
    for (const char* name : {"fix.ini", "C:\\WEB\\", "my page.htm", "verylongname", "..\\x", "d:\\q"}) {
        FullName once = normaliseName(name, "\\WEB\\SUB");
        ASSERT_EQ(once.fault, NameFault::kNone) << name;
        // The second call gets a different current directory, so a full name that still depended
        // on it would come out changed.
        EXPECT_EQ(normaliseName(once.fullName, "\\ELSE").fullName, once.fullName) << name;
    }
}

// Only a to z and A to Z have a case: every other byte, 128 and above included, stays itself.
TEST(NameRules, OnlyAsciiLettersHaveACase) {
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool lower = byte >= 'a' && byte <= 'z';
        const bool upper = byte >= 'A' && byte <= 'Z';
        EXPECT_EQ(upperByte(c), lower ? static_cast<char>(byte - 32) : c) << byte;
        EXPECT_EQ(lowerByte(c), upper ? static_cast<char>(byte + 32) : c) << byte;
    }
    // eight at a time: every byte at every place of a word, among neighbours of each kind
    for (int byte = 0; byte < 256; ++byte) {
        for (std::size_t at = 0; at < 8; ++at) {
            // The neighbours include letters, bytes just outside the letter ranges and bytes with
            // the high bit set, so a carry from one byte into the next would show.
            unsigned char bytes[8] = {'a', 'Z', 0x80, '{', '`', '@', 0xe9, 'z'};
            bytes[at] = static_cast<unsigned char>(byte);
            std::uint64_t word;
            std::memcpy(&word, bytes, sizeof word);
            word = upperWord(word);
            unsigned char upper[8];
            std::memcpy(upper, &word, sizeof upper);
            for (std::size_t i = 0; i < 8; ++i)
                EXPECT_EQ(static_cast<char>(upper[i]), upperByte(static_cast<char>(bytes[i]))) << byte << " at " << at;
        }
    }
    // and a text of any length, its last word overlapping the one before
    const std::string text = "a.z{`@\xe9Zm~_bq9.htmlx";
    for (std::size_t length = 0; length <= text.size(); ++length) {
        // The text contains no '#', so a byte left unwritten is noticed. Lengths 0 to 20 cover
        // empty, shorter than a word, exactly 8 and 16, and the remainders.
        std::string out(length, '#');
        upperCaseInto(std::string_view(text).substr(0, length), out.data());
        EXPECT_EQ(out, upperCased(text.substr(0, length))) << length;
    }
    // The loop only compares two functions with each other; these literals fix the result itself.
    // 0xe9 and 0xc9 differ by 32 as letter pairs do, yet must stay.
    EXPECT_EQ(upperCased("index.htm~\\x\xe9"), "INDEX.HTM~\\X\xe9");
    EXPECT_EQ(lowerCased("INDEX.HTM~\\X\xc9"), "index.htm~\\x\xc9");
}

// A host path's parts against a name in any letters: only whole parts between slashes count.
TEST(NameRules, HostPathPartsInAnyLetters) {
    struct Case {
        const char* path;
        bool has;
    };
    // A longer or shorter part is no match, and a backslash does not separate parts in a host
    // path.
    for (const Case& c : {Case{"/home/me/site/NWBACKUP", true}, Case{"/home/me/site/nwbackup/old", true},
                          Case{"/NwBackUp", true}, Case{"NWBACKUP", true}, Case{"/home/me/site", false},
                          Case{"/home/me/NWBACKUP.OLD/x", false}, Case{"/home/me/MYNWBACKUP", false},
                          Case{"/home/me/NWBACKU", false}, Case{"/home/NW\\BACKUP", false}, Case{"", false}})
        EXPECT_EQ(hostPathHasPart(c.path, "NWBACKUP"), c.has) << c.path;
}

TEST(ShortNameRules, ValidShortNames) {
    for (const char* name : {"INDEX.HTM", "index.htm", "A", "NWBACKUP", "A~1.HTM", "X.Y", "CAF\xe9", "ABCDEFGH.IJK"})
        EXPECT_TRUE(isValidShortName(name)) << name;
    // Nothing is cut here: "story.html", "my page.htm" and "abc." are refused although
    // normaliseName accepts all three.
    for (const char* name : {"", ".", "..", "story.html", "verylongname", "my page.htm", "a+b.htm",
                             "a.b.c", ".htaccess", "abc.", "a*.htm", "a?", "a\\b", "ABCDEFGHI", "ABCDEFGH.IJKL",
                             "ABCDEFGHI.JK", "A..B", "a/b", "a.h\x01"})
        EXPECT_FALSE(isValidShortName(name)) << name;
}

TEST(ShortNameRules, RefusedBytes) {
    // Going through std::string leaves out the literal's closing zero byte, and unsigned char
    // keeps \x80 and \xff at 128 and 255.
    for (unsigned char c : std::string("\"+,:;<=>[]|\x01\x1f")) EXPECT_TRUE(isRefusedNameByte(c)) << c;
    for (unsigned char c : std::string(" !#$%&'()-.@^_`{}~\x7f\x80\xff")) EXPECT_FALSE(isRefusedNameByte(c)) << c;
}

TEST(Patterns, MatchFieldByField) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // Stem and extension are matched separately. "*" fills the rest of its field, so the X in
    // "I*X" is ignored and IAAAA matches. "?" also accepts the end of a field, so "INDEX?" matches
    // INDEX, but it never covers two characters. "*.*" takes a name without extension, while "*"
    // alone demands that there is none.
    for (Case c : {Case{"*.HTM", "INDEX.HTM", true}, Case{"*.HTM", "INDEX.HT", false},
                   Case{"*.HTM", "INDEX", false},
                   Case{"*.htm", "STORY~1.HTM", true}, Case{"*.*", "README", true},
                   Case{"*.*", "A.B", true}, Case{"*", "README", true}, Case{"*", "A.B", false},
                   Case{"IND?X.HTM", "INDEX.HTM", true}, Case{"INDEX?.HTM", "INDEX.HTM", true},
                   Case{"I*X.HTM", "IAAAA.HTM", true}, Case{"?.HTM", "AB.HTM", false},
                   Case{"*.H?", "A.HT", true}, Case{"*.H?", "A.HTM", false},
                   Case{"INDEX.HTM", "INDEX.HTM", true}, Case{"INDEX.HTM", "INDEX1.HTM", false}}) {
        EXPECT_EQ(matchesPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    }
}

}  // namespace
}  // namespace nw
