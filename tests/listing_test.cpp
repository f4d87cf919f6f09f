// The listing walk's entry test and the text helper it reads columns with.
#include "run/listing.h"

#include <gtest/gtest.h>

namespace nw {
namespace {

TEST(ListingEntry, ColumnsDecideWhatIsAnEntry) {
    struct Case {
        const char* line;
        bool entry;
    };
    const Case cases[] = {
        {"INDEX    HTM       101 12-23-26  6:39p index.htm", true},
        {"ABCDEFGH HTM        45 12-23-26  6:39p", true},
        {"NOTES    HT         12 12-23-26  6:39p", true},       // an entry, but not a page
        {"NWBACKUP     <DIR>        12-23-26  6:39p", false},   // blank extension
        {" Volume in drive C has no label", false},
        {" Directory of C:\\HOME\\ME\\SITE", false},
        {"        3 file(s)          1,234 bytes", false},
        {"", false},
        {"INDEX    HTM", false},                                  // shorter than 13: no column 13
        {"INDEX    HTM ", true},
        {" NDEX    HTM ", true},                                  // a leading blank still passes
        {"INDEXXXXXHTM ", false},                                 // column 9 not blank
    };
    for (const Case& c : cases) EXPECT_EQ(isListingEntry(c.line), c.entry) << '"' << c.line << '"';
}

TEST(ListingEntry, MidTextYieldsNothingPastTheEnd) {
    EXPECT_EQ(midText("INDEX    HTM", 10, 3), "HTM");
    EXPECT_EQ(midText("INDEX    HT", 10, 3), "HT");
    EXPECT_EQ(midText("INDEX", 9, 1), "");
    EXPECT_EQ(midText("INDEX", 0, 1), "");
}

}  // namespace
}  // namespace nw
