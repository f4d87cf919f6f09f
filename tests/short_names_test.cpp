#include "platform/drive/short_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/drive/dos_names.h"

namespace nw {
namespace {

std::string shortNameAlone(const std::string& host) { return makeShortNames({host})[0]; }

TEST(ShortNames, GeneratedFromOneHostName) {
    struct Case {
        const char* host;
        const char* shortName;
    };
    for (Case c : {Case{"index.htm", "INDEX.HTM"}, Case{"story.html", "STORY~1.HTM"},
                   Case{"my page.htm", "MYPAGE~1.HTM"}, Case{"a+b.htm", "A_B~1.HTM"},
                   Case{"verylongname.htm", "VERYLO~1.HTM"}, Case{"public_html", "PUBLIC~1"},
                   Case{"archive.tar.gz", "ARCHIV~1.GZ"}, Case{"caf\xc3\xa9 menu.html", "CAF__M~1.HTM"},
                   Case{"..weird", "WEIRD~1"}, Case{"abc.", "ABC~1"}, Case{"a[1];x", "A_1__X~1"},
                   Case{"back\\slash", "BACK_S~1"}, Case{"   ", "~1"}}) {
        EXPECT_EQ(shortNameAlone(c.host), c.shortName) << c.host;
    }
}

TEST(ShortNames, NumbersCountUpAndCutTheBasis) {
    std::vector<std::string> hosts;
    for (int i = 1; i <= 9; ++i) hosts.push_back("longname0" + std::to_string(i) + ".htm");
    hosts.push_back("longname10.htm");
    std::vector<std::string> names = makeShortNames(hosts);
    EXPECT_EQ(names[0], "LONGNA~1.HTM");
    EXPECT_EQ(names[8], "LONGNA~9.HTM");
    EXPECT_EQ(names[9], "LONGN~10.HTM");
}

TEST(ShortNames, CaseTwinsFirstInByteOrderKeepsTheName) {
    // given in the order a listing might return them, not byte order
    std::vector<std::string> names = makeShortNames({"index.htm", "Index.htm", "INDEX.HTM"});
    EXPECT_EQ(names[2], "INDEX.HTM");
    EXPECT_EQ(names[1], "INDEX~1.HTM");
    EXPECT_EQ(names[0], "INDEX~2.HTM");
}

TEST(ShortNames, ValidNamesAreGivenOutBeforeGeneratedOnes) {
    // STORY~1.HTM is taken by a host file of that very name, so story.html moves on
    std::vector<std::string> names = makeShortNames({"story.html", "story~1.htm"});
    EXPECT_EQ(names[1], "STORY~1.HTM");
    EXPECT_EQ(names[0], "STORY~2.HTM");
}

TEST(ShortNames, UniqueAndValidForAManyCollidingSet) {
    std::vector<std::string> hosts;
    for (int i = 0; i < 1200; ++i) hosts.push_back("page number " + std::to_string(i) + ".html");
    hosts.push_back("PAGENU~1.HTM");
    std::vector<std::string> names = makeShortNames(hosts);
    std::set<std::string> seen(names.begin(), names.end());
    EXPECT_EQ(seen.size(), hosts.size());
    for (const std::string& name : names) EXPECT_TRUE(isValidShortName(name)) << name;
    EXPECT_EQ(names.back(), "PAGENU~1.HTM");
}

// A valid name is upper-cased in a buffer of its own; every length up to the longest, lower
// case up to its last byte, comes out whole, and the first names past the limit are generated.
TEST(ShortNameTable, BuiltNamesOfEveryLengthUpToTwelveKeepTheirName) {
    struct Case {
        const char* host;
        const char* shortName;
    } cases[] = {
        {"a", "A"},
        {"abcdefg", "ABCDEFG"},
        {"abcdefgh", "ABCDEFGH"},
        {"abcdefg.h", "ABCDEFG.H"},
        {"abcdefgh.h", "ABCDEFGH.H"},
        {"abcdefgh.ht", "ABCDEFGH.HT"},
        {"abcdefgh.htm", "ABCDEFGH.HTM"},
        {"XyZdefgh.hTm", "XYZDEFGH.HTM"},
        {"abcdefghi", "ABCDEF~1"},
        {"bcdefghi.html", "BCDEFG~1.HTM"},
    };
    std::vector<std::string> hosts;
    for (const Case& c : cases) hosts.push_back(c.host);
    ShortNameTable table;
    table.build(hosts);
    for (const Case& c : cases) {
        const std::string* shortName = table.shortOf(c.host);
        ASSERT_NE(shortName, nullptr) << c.host;
        EXPECT_EQ(*shortName, c.shortName) << c.host;
    }
}

TEST(ShortNameTable, NamesStayFixedWhenEntriesComeAndGo) {
    ShortNameTable table;
    table.build({"story.html", "index.htm"});
    ASSERT_EQ(*table.shortOf("story.html"), "STORY~1.HTM");
    // an entry that appears later and would have sorted first gets the next free name,
    // and nothing given out before moves
    EXPECT_EQ(table.add("Story.html"), "STORY~2.HTM");
    EXPECT_EQ(*table.shortOf("story.html"), "STORY~1.HTM");
    // a later valid name takes itself when free, a twin of a taken one is generated
    EXPECT_EQ(table.add("new.htm"), "NEW.HTM");
    EXPECT_EQ(table.add("INDEX.htm"), "INDEX~1.HTM");
    // adding again changes nothing
    EXPECT_EQ(table.add("Story.html"), "STORY~2.HTM");
    EXPECT_EQ(*table.hostOf("STORY~2.HTM"), "Story.html");
}

TEST(ShortNameTable, AnEntryMadeUnderATakenNameMovesTheVanishedHolder) {
    ShortNameTable table;
    table.build({"story.html"});
    ASSERT_EQ(*table.shortOf("story.html"), "STORY~1.HTM");
    // the program made story~1.htm under the DOS name STORY~1.HTM, so story.html had vanished;
    // the name it is given instead is never the one the new entry was made under
    table.addMadeUnder("story~1.htm", "STORY~1.HTM");
    EXPECT_EQ(*table.hostOf("STORY~1.HTM"), "story~1.htm");
    EXPECT_EQ(*table.shortOf("story~1.htm"), "STORY~1.HTM");
    EXPECT_EQ(*table.shortOf("story.html"), "STORY~2.HTM");
    EXPECT_EQ(*table.hostOf("STORY~2.HTM"), "story.html");
    EXPECT_EQ(*table.hostCutTo("STORY~1.HTM"), "story~1.htm");
}

TEST(ShortNameTable, NamesAddedOneByOneAreAllFoundBothWays) {
    ShortNameTable table;
    table.build({});
    std::set<std::string> given;
    for (int i = 0; i < 500; ++i) {
        std::string host = "page number " + std::to_string(i) + ".html";
        given.insert(table.add(host));
        if (i % 7 == 0) given.insert(table.add('P' + std::to_string(i) + ".HTM"));
    }
    EXPECT_EQ(given.size(), table.size());
    for (int i = 0; i < 500; ++i) {
        std::string host = "page number " + std::to_string(i) + ".html";
        const std::string* shortName = table.shortOf(host);
        ASSERT_NE(shortName, nullptr) << host;
        EXPECT_EQ(*table.hostOf(*shortName), host);
    }
    EXPECT_EQ(*table.hostOf("P497.HTM"), "P497.HTM");
    EXPECT_EQ(table.hostOf("P498.HTM"), nullptr);
}

// Lookups in the table's own order, out of it, and after a name moved or was added: each
// gives the name the text belongs to now, whatever the lookup before it found.
TEST(ShortNameTable, LookupsInAndOutOfOrderAfterChanges) {
    ShortNameTable table;
    table.build({"d.htm", "b.htm", "a.htm", "c.htm"});
    EXPECT_EQ(*table.hostOf("A.HTM"), "a.htm");
    EXPECT_EQ(*table.hostOf("B.HTM"), "b.htm");
    // C.HTM was next in order; it moves to c.new, and c.htm gets a name of its own
    table.addMadeUnder("c.new", "C.HTM");
    struct Case {
        const char* shortName;
        const char* host;  // nullptr: no such name
    } cases[] = {
        {"C.HTM", "c.new"}, {"C~1.HTM", "c.htm"}, {"D.HTM", "d.htm"}, {"E.HTM", nullptr},
        {"D.HTM", "d.htm"}, {"A.HTM", "a.htm"},   {"B.HTM", "b.htm"}, {"C.HTM", "c.new"},
    };
    for (const Case& c : cases) {
        const std::string* host = table.hostOf(c.shortName);
        if (!c.host) {
            EXPECT_EQ(host, nullptr) << c.shortName;
            continue;
        }
        ASSERT_NE(host, nullptr) << c.shortName;
        EXPECT_EQ(*host, c.host) << c.shortName;
        EXPECT_EQ(*table.shortOf(c.host), c.shortName);
    }
    EXPECT_EQ(table.shortOf("e.htm"), nullptr);
    EXPECT_EQ(table.add("e.htm"), "E.HTM");
    EXPECT_EQ(*table.hostOf("D.HTM"), "d.htm");
    EXPECT_EQ(*table.hostOf("E.HTM"), "e.htm");
}

TEST(ShortNameTable, CutNamesReachLongHostNames) {
    ShortNameTable table;
    table.build({"public_html", "Public_HTML.x"});
    ASSERT_NE(table.hostCutTo("PUBLIC_H.TML"), nullptr);
    EXPECT_EQ(*table.hostCutTo("PUBLIC_H.TML"), "public_html");
    EXPECT_EQ(table.hostCutTo("PUBLIC~1"), nullptr);
    EXPECT_EQ(*table.hostOf("PUBLIC~1"), "public_html");
}

}  // namespace
}  // namespace nw
