// The listing command of the program's own interpreter: the listing file the walk reads.
#include "platform/interpreter/dir_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/lines.h"
#include "support/own_interpreter.h"

namespace nw::test {
namespace {

// The listing walk's entry test: column 9 blank, column 13 blank, columns 10 to 12 not all blank.
bool passesEntryTest(const std::string& line) {
    return line.size() >= 13 && line[8] == ' ' && line[12] == ' ' && line.substr(9, 3) != "   ";
}

// The short name an entry line stands for: base name and extension from their columns.
std::string shortNameOf(const std::string& line) {
    auto trimmed = [](std::string s) {
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    };
    std::string base = trimmed(line.substr(0, 8));
    std::string extension = line.size() >= 12 ? trimmed(line.substr(9, 3)) : "";
    return extension.empty() ? base : base + "." + extension;
}

// The listing file's lines; every line must end in CR LF.
std::vector<std::string> listingLines(const std::string& bytes) {
    EXPECT_TRUE(bytes.empty() || bytes.ends_with("\r\n")) << "a line without CR LF at the end";
    std::vector<std::string> lines = crlfLines(bytes);
    for (const std::string& line : lines) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    return lines;
}

std::string listedDate(long seconds) {
    time_t t = seconds;
    std::tm parts{};
    localtime_r(&t, &parts);
    char text[32];
    int hour12 = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
    std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_year % 100, hour12, parts.tm_min, parts.tm_hour < 12 ? 'a' : 'p');
    return text;
}

class DirListingTest : public InterpreterTest {
protected:
    // Runs the listing command and gives the listing file's lines.
    std::vector<std::string> listing(const std::string& command, const std::string& file) {
        CommandOutcome outcome = run(command);
        EXPECT_TRUE(outcome.started);
        EXPECT_EQ(printed, std::vector<std::string>{}) << command;
        return listingLines(readFile(scratch / file));
    }
};

TEST(DirListingNumbers, ThousandsAreGroupedByCommas) {
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"}, {7, "7"}, {999, "999"}, {1000, "1,000"}, {1235843, "1,235,843"}, {-1234, "-1,234"},
        {INT64_MAX, "9,223,372,036,854,775,807"}, {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(withThousands(c.value), c.text) << c.value;
}

// A local time of 1999-12-31 at the given hour and minute.
long lastDayOf1999At(int hour, int minute) {
    std::tm parts{};
    parts.tm_year = 99;
    parts.tm_mon = 11;
    parts.tm_mday = 31;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_isdst = -1;
    return static_cast<long>(std::mktime(&parts));
}

// Every column of an entry's line, byte for byte: sizes as wide as their column and wider,
// the hours where the clock turns, names that fill their columns, host names shown after the
// time; times repeat and change between neighbours.
TEST(DirListingLines, EntryLinesColumnByColumn) {
    const long midnight = lastDayOf1999At(0, 5), noon = lastDayOf1999At(12, 0);
    const long lastMinute = lastDayOf1999At(23, 59), morning = lastDayOf1999At(11, 59);
    const std::string longHost = "a" + std::string(300, 'b') + ".htm";
    const struct {
        DirEntry entry;
        std::string line;
    } cases[] = {
        {{"A", "A", false, false, false, 0, midnight}, "A                        0 12-31-99  12:05a"},
        {{"ABCDEFGH.HTM", "ABCDEFGH.HTM", false, false, false, 999, midnight},
         "ABCDEFGH HTM           999 12-31-99  12:05a"},
        {{"X.Y", "x.y", false, false, false, 1000, noon}, "X        Y           1,000 12-31-99  12:00p x.y"},
        {{"NINE.TXT", "NINE.TXT", false, false, false, 9999999999, morning},
         "NINE     TXT 9,999,999,999 12-31-99  11:59a"},
        {{"TEN.TXT", "TEN.TXT", false, false, true, 10000000000, lastMinute},
         "TEN      TXT 10,000,000,000 12-31-99  11:59p"},
        {{"BIG", "BIG", false, false, false, INT64_MAX, lastMinute},
         "BIG          9,223,372,036,854,775,807 12-31-99  11:59p"},
        {{"PUBLIC~1", "public_html", true, false, false, 4096, noon},
         "PUBLIC~1     <DIR>         12-31-99  12:00p public_html"},
        {{"OLD.HTM", "OLD.HTM", true, false, false, 0, noon}, "OLD      HTM <DIR>         12-31-99  12:00p"},
        {{"A_B~1.HTM", "a\tb\r\n.htm", false, true, false, 12, midnight},
         "A_B~1    HTM            12 12-31-99  12:05a a?b??.htm"},
        {{"ABBBBB~1.HTM", longHost, false, false, false, 123456, midnight},
         "ABBBBB~1 HTM       123,456 12-31-99  12:05a " + longHost},
    };
    ListingContent content;
    content.dosPath = "C:\\WEB";
    content.dotModified = noon;
    content.dotDotModified = midnight;
    content.freeBytes = 1234567890123;
    for (const auto& c : cases) content.entries.push_back(c.entry);
    // the sizes add up to more than the count can hold: it shows the most it can
    std::vector<std::string> lines = listingLines(content);
    ASSERT_EQ(lines.size(), std::size(cases) + 7);
    EXPECT_EQ(lines[0], " Volume in drive C has no label");
    EXPECT_EQ(lines[1], " Directory of C:\\WEB");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], ".            <DIR>         12-31-99  12:00p");
    EXPECT_EQ(lines[4], "..           <DIR>         12-31-99  12:05a");
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(lines[i + 5], cases[i].line) << i;
    EXPECT_EQ(lines[lines.size() - 2], "        8 file(s) 9,223,372,036,854,775,807 bytes");
    EXPECT_EQ(lines.back(), "               1,234,567,890,123 bytes free");
}

// Times kept for their text: times that share a place, come back after another, or lie a
// minute apart each show their own.
TEST(DirListingLines, EveryEntryShowsItsOwnTime) {
    const long t = lastDayOf1999At(9, 30);
    const long times[] = {t, t + 16, t, t + 1, t + 16, t + 60, t + 76, t - 3600, t + 16, t};
    ListingContent content;
    content.root = true;
    for (long time : times) content.entries.push_back({"A.HTM", "A.HTM", false, false, false, 1, time});
    std::vector<std::string> lines = listingLines(content);
    ASSERT_EQ(lines.size(), std::size(times) + 5);
    for (std::size_t i = 0; i < std::size(times); ++i)
        EXPECT_EQ(lines[i + 3], "A        HTM             1 " + listedDate(times[i])) << i;
}

TEST_F(DirListingTest, LayoutPassesTheEntryTestExactlyForEntries) {
    mkdir((scratch / "site").c_str(), 0755);
    page("site/index.htm", "<p>index</p>");
    page("site/About.HTM", std::string(1234, 'x'));
    page("site/my page.htm", "mine");
    page("site/verylongname.html", "long");
    page("site/README", "readme");
    page("site/notes.tx", "two-letter extension");
    page("site/.hidden.htm", "hidden");
    mkdir((scratch / "site/images").c_str(), 0755);
    mkdir((scratch / "site/old.htm").c_str(), 0755);
    ASSERT_EQ(truncate((scratch / "site/verylongname.html").c_str(), 1234567), 0);
    setModified(scratch / "site/verylongname.html", kSomeTime);

    std::vector<std::string> lines = listing("dir site/ > site/dir.tmp", "site/dir.tmp");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], " Volume in drive C has no label");
    EXPECT_EQ(lines[1].rfind(" Directory of C:\\", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "");

    // Entry lines run from "." to the last entry; every other line must fail the test.
    std::vector<std::string> passing, order;
    for (const std::string& line : lines) {
        if (passesEntryTest(line)) passing.push_back(shortNameOf(line));
    }
    EXPECT_EQ(passing, (std::vector<std::string>{"ABOUT.HTM", "DIR.TMP", "INDEX.HTM", "MYPAGE~1.HTM", "NOTES.TX",
                                                 "OLD.HTM", "VERYLO~1.HTM"}));
    for (std::size_t i = 3; i + 2 < lines.size(); ++i) order.push_back(shortNameOf(lines[i]));
    EXPECT_EQ(order, (std::vector<std::string>{".", "..", "ABOUT.HTM", "DIR.TMP", "IMAGES", "INDEX.HTM",
                                               "MYPAGE~1.HTM", "NOTES.TX", "OLD.HTM", "README", "VERYLO~1.HTM"}));

    auto lineFor = [&](const std::string& shortName) {
        for (std::size_t i = 3; i + 2 < lines.size(); ++i)
            if (shortNameOf(lines[i]) == shortName) return lines[i];
        return std::string();
    };
    std::string date = listedDate(kSomeTime);
    EXPECT_EQ(lineFor("ABOUT.HTM"), "ABOUT    HTM         1,234 " + date + " About.HTM");
    EXPECT_EQ(lineFor("VERYLO~1.HTM"), "VERYLO~1 HTM     1,234,567 " + date + " verylongname.html");
    EXPECT_EQ(lineFor("MYPAGE~1.HTM").substr(lineFor("MYPAGE~1.HTM").size() - 12), " my page.htm");
    EXPECT_EQ(lineFor("DIR.TMP").substr(0, 27), "DIR      TMP             0 ");
    EXPECT_EQ(lineFor("IMAGES").substr(0, 27), "IMAGES       <DIR>         ");
    EXPECT_EQ(lineFor("OLD.HTM").substr(0, 27), "OLD      HTM <DIR>         ");
    EXPECT_EQ(lineFor("..").substr(0, 27), "..           <DIR>         ");

    EXPECT_EQ(lines[lines.size() - 2], "        7 file(s)      1,235,843 bytes");
    EXPECT_NE(lines.back().find(" bytes free"), std::string::npos);
}

TEST_F(DirListingTest, EmptyDirectory) {
    mkdir((scratch / "empty").c_str(), 0755);
    std::vector<std::string> lines = listing("dir empty > list.tmp", "list.tmp");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(shortNameOf(lines[3]), ".");
    EXPECT_EQ(shortNameOf(lines[4]), "..");
    EXPECT_EQ(lines[5], "        0 file(s)              0 bytes");
    for (const std::string& line : lines) EXPECT_FALSE(passesEntryTest(line)) << line;
}

TEST_F(DirListingTest, CurrentDirectoryWhenNoneIsGiven) {
    page("index.htm", "x");
    std::vector<std::string> lines = listing("dir  > dir.tmp", "dir.tmp");
    std::vector<std::string> passing;
    for (const std::string& line : lines)
        if (passesEntryTest(line)) passing.push_back(shortNameOf(line));
    EXPECT_EQ(passing, (std::vector<std::string>{"DIR.TMP", "INDEX.HTM"}));
}

// The listing file lists itself as a new, empty file and holds the listing alone, whether the
// command made it or found an older, longer one under its name.
TEST_F(DirListingTest, TheListingFileListsItselfEmptyMadeOrFound) {
    page("index.htm", "x");
    for (bool older : {false, true}) {
        std::error_code ignored;
        std::filesystem::remove(scratch / "dir.tmp", ignored);
        if (older) writeFile(scratch / "dir.tmp", std::string(5000, 'x') + "\r\n");
        std::vector<std::string> lines = listing("dir  > dir.tmp", "dir.tmp");
        ASSERT_FALSE(lines.empty()) << older;
        EXPECT_TRUE(lines.back().ends_with(" bytes free")) << older;
        std::vector<std::string> own;
        for (const std::string& line : lines)
            if (passesEntryTest(line) && shortNameOf(line) == "DIR.TMP") own.push_back(line.substr(0, 27));
        EXPECT_EQ(own, std::vector<std::string>{"DIR      TMP             0 "}) << older;
    }
}

// The names of the directory read for the first listing are not taken for the second when
// others changed them in between, however soon.
TEST_F(DirListingTest, NamesMadeOrRemovedByOthersSinceTheLastListingAreSeen) {
    page("index.htm", "x");
    page("old.htm", "x");
    listing("dir > one.tmp", "one.tmp");
    page("new.htm", "x");
    ASSERT_EQ(unlink((scratch / "old.htm").c_str()), 0);
    std::vector<std::string> passing;
    for (const std::string& line : listing("dir > two.tmp", "two.tmp"))
        if (passesEntryTest(line)) passing.push_back(shortNameOf(line));
    EXPECT_EQ(passing, (std::vector<std::string>{"INDEX.HTM", "NEW.HTM", "ONE.TMP", "TWO.TMP"}));
}

TEST_F(DirListingTest, BlanksInTheDirectoryName) {
    mkdir((scratch / "my site").c_str(), 0755);
    page("my site/a.htm", "x");
    std::vector<std::string> lines = listing("dir my site\\ > my site\\dir.tmp", "my site/dir.tmp");
    std::vector<std::string> passing;
    for (const std::string& line : lines)
        if (passesEntryTest(line)) passing.push_back(shortNameOf(line));
    EXPECT_EQ(passing, (std::vector<std::string>{"A.HTM", "DIR.TMP"}));
}

TEST_F(DirListingTest, RootHasNoDotEntries) {
    std::vector<std::string> lines = listing("dir \\ > root.tmp", "root.tmp");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], " Directory of C:\\");
    EXPECT_NE(shortNameOf(lines[3]), ".");
}

TEST_F(DirListingTest, MissingDirectorySaysSo) {
    std::vector<std::string> lines = listing("dir nothere\\ > dir.tmp", "dir.tmp");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "File not found");
    for (const std::string& line : lines) EXPECT_FALSE(passesEntryTest(line)) << line;
}

// Under the listing's name there is something that cannot be written: whatever it is, it is
// not this listing, and the command fails.
TEST_F(DirListingTest, AListingFileThatCannotBeWrittenFailsTheCommand) {
    page("real.tmp", "an older listing elsewhere");
    struct Case {
        const char* what;
        std::function<void()> setUp;
        DosError failure;
    };
    const std::vector<Case> cases = {
        {"a link", [&] { symlink("real.tmp", (scratch / "dir.tmp").c_str()); }, DosError::kSymbolicLink},
        {"a directory", [&] { mkdir((scratch / "dir.tmp").c_str(), 0755); }, DosError::kNotRegularFile},
        {"an older read-only one", [&] {
             writeFile(scratch / "dir.tmp", "an older listing");
             chmod((scratch / "dir.tmp").c_str(), 0444);
         }, DosError::kAccessDenied},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch / "dir.tmp", ignored);
        c.setUp();
        DosDrive freshDrive;
        printed.clear();
        CommandOutcome outcome = runOwnInterpreter(freshDrive, "dir  > dir.tmp",
                                                   [this](std::string_view line) { printed.emplace_back(line); });
        EXPECT_EQ(outcome.listingFailure, c.failure) << c.what;
        EXPECT_EQ(printed, std::vector<std::string>{"File creation error"}) << c.what;
    }
    EXPECT_EQ(readFile(scratch / "real.tmp"), "an older listing elsewhere");
}

TEST_F(DirListingTest, NoListingFileWhereItCannotBeMade) {
    mkdir((scratch / "mypages").c_str(), 0755);
    // The joined name breaks the name rules; a file in a missing directory cannot be made.
    for (const char* command : {"dir mypages > mypagesdir.tmp", "dir mypages > nothere\\dir.tmp"}) {
        CommandOutcome outcome = run(command);
        EXPECT_EQ(outcome.copyFailure, DosError::kNone);
        EXPECT_EQ(printed, std::vector<std::string>{"File creation error"}) << command;
    }
    EXPECT_FALSE(exists(scratch / "mypagesdir.tmp"));
    EXPECT_FALSE(exists(scratch / "mypagesd.ir"));
    EXPECT_FALSE(exists(scratch / "nothere"));
}

// A directory that cannot be read, or an entry in it that cannot be looked at, gives no listing
// that leaves pages out: the command says why, names the entry, and fails. An entry gone
// meanwhile is left out; one that cannot be followed is listed as itself.
TEST_F(DirListingTest, ListingOfADirectoryThatCannotBeRead) {
    mkdir((scratch / "site").c_str(), 0755);
    page("site/a.htm", "a");
    page("site/b.htm", "b");
    struct Case {
        std::vector<HostCall> calls;  // "itself": the entry cannot be looked at, followed or not
        int error;
        DosError failure;
        std::vector<std::string> printedLines;
        std::vector<std::string> listed;
    };
    const std::vector<std::string> both = {"A.HTM", "B.HTM"};
    const std::vector<HostCall> reading = {HostCall::kReadDirectory}, stat = {HostCall::kStat},
                                itself = {HostCall::kStat, HostCall::kStatLink};
    for (const Case& c : {Case{reading, EIO, DosError::kGeneralFailure, {"Error reading directory"}, {}},
                          Case{reading, EACCES, DosError::kAccessDenied, {"Access denied"}, {}},
                          Case{itself, EIO, DosError::kGeneralFailure, {"Error reading directory - b.htm"}, {}},
                          Case{itself, EACCES, DosError::kAccessDenied, {"Access denied - b.htm"}, {}},
                          Case{itself, ENOENT, DosError::kNone, {}, {"A.HTM"}},
                          Case{stat, EACCES, DosError::kNone, {}, both},
                          Case{stat, ELOOP, DosError::kNone, {}, both}}) {
        DosDrive freshDrive;
        freshDrive.setFaultHook([&](HostCall call, const std::string& hostPath) {
            bool aimed = std::find(c.calls.begin(), c.calls.end(), call) != c.calls.end();
            if (!aimed) return 0;
            if (call == HostCall::kReadDirectory) return hostPath == scratch / "site" ? c.error : 0;
            return hostPath == scratch / "site/b.htm" ? c.error : 0;
        });
        printed.clear();
        CommandOutcome outcome = runOwnInterpreter(freshDrive, "dir site/ > list.tmp",
                                                   [this](std::string_view line) { printed.emplace_back(line); });
        EXPECT_EQ(outcome.listingFailure, c.failure) << static_cast<int>(c.calls.back()) << " " << c.error;
        EXPECT_EQ(printed, c.printedLines) << static_cast<int>(c.calls.back()) << " " << c.error;
        std::vector<std::string> passing;
        for (const std::string& line : listingLines(readFile(scratch / "list.tmp")))
            if (passesEntryTest(line)) passing.push_back(shortNameOf(line));
        EXPECT_EQ(passing, c.listed) << static_cast<int>(c.calls.back()) << " " << c.error;
    }
}

// A directory on the way to the one listed that the system fails to read is no missing
// directory: no "File not found" listing, the command fails.
TEST_F(DirListingTest, AParentThatCannotBeReadIsNoMissingDirectory) {
    mkdir((scratch / "site").c_str(), 0755);
    mkdir((scratch / "site/sub").c_str(), 0755);
    page("site/sub/a.htm", "a");
    drive.setFaultHook([&](HostCall call, const std::string& hostPath) {
        return call == HostCall::kReadDirectory && hostPath == scratch / "site" ? EIO : 0;
    });
    EXPECT_EQ(run("dir site/sub/ > list.tmp").listingFailure, DosError::kGeneralFailure);
    EXPECT_EQ(printed, std::vector<std::string>{"Error reading directory"});
    EXPECT_EQ(readFile(scratch / "list.tmp"), "");
}

// The listing file cannot be named while the directory above the working one cannot be read:
// the command fails, and an older file of that name is never taken for its listing.
TEST_F(DirListingTest, AListingFileNamedThroughADirectoryNotReadFails) {
    page("a.htm", "a");
    writeFile(scratch / "list.tmp", "an older listing");
    const std::string above = scratch.path().substr(0, scratch.path().rfind('/'));
    DosDrive fresh;
    fresh.setFaultHook([&](HostCall call, const std::string& hostPath) {
        return call == HostCall::kReadDirectory && hostPath == above ? EIO : 0;
    });
    printed.clear();
    CommandOutcome outcome =
        runOwnInterpreter(fresh, "dir > list.tmp", [this](std::string_view line) { printed.emplace_back(line); });
    EXPECT_EQ(outcome.listingFailure, DosError::kGeneralFailure);
    EXPECT_EQ(printed, std::vector<std::string>{"File creation error"});
}

TEST_F(DirListingTest, ShortWriteOfTheListingIsReported) {
    page("index.htm", "x");
    drive.setWriteCall([](int, const char*, std::size_t, std::int64_t) { return 10L; });
    // an empty file is no listing of an empty directory: the command fails
    EXPECT_EQ(run("dir  > dir.tmp").listingFailure, DosError::kDiskFull);
    EXPECT_EQ(printed, std::vector<std::string>{"Insufficient disk space"});
    EXPECT_EQ(readFile(scratch / "dir.tmp"), "");
}

// A listing of several writes: a short write of the first piece, or of one after it, still
// leaves the file empty, as the whole listing put back would, and the rest is written nowhere.
TEST_F(DirListingTest, ShortWriteOfALongListingLeavesTheFileEmpty) {
    for (int i = 0; i < 3000; ++i) page("page" + std::to_string(i) + ".htm", "x");
    for (int failing : {1, 2}) {
        int writes = 0;
        drive.setWriteCall([&](int fd, const char* data, std::size_t count, std::int64_t offset) -> long {
            if (++writes < failing) return static_cast<long>(pwrite(fd, data, count, static_cast<off_t>(offset)));
            return static_cast<long>(pwrite(fd, data, count / 2, static_cast<off_t>(offset)));
        });
        printed.clear();
        EXPECT_EQ(run("dir  > dir.tmp").listingFailure, DosError::kDiskFull) << failing;
        EXPECT_EQ(writes, failing);
        EXPECT_EQ(printed, std::vector<std::string>{"Insufficient disk space"}) << failing;
        EXPECT_EQ(readFile(scratch / "dir.tmp"), "") << failing;
    }
}

// A listing file outside the directory listed (a tree's one listing file at its top) is
// written over, not emptied first: it ends up holding this listing and nothing of an older,
// longer one, and a write that fails leaves it empty.
TEST_F(DirListingTest, AListingFileElsewhereHoldsOnlyTheNewListing) {
    mkdir((scratch / "sub").c_str(), 0755);
    page("sub/index.htm", "x");
    const std::string older(6000, 'o');
    writeFile(scratch / "dir.tmp", older);
    std::vector<std::string> lines = listing("dir sub\\ > dir.tmp", "dir.tmp");
    std::vector<std::string> fresh = listing("dir sub\\ > fresh.tmp", "fresh.tmp");
    ASSERT_GT(lines.size(), 3u);
    // the same listing but for the free bytes, which may change in between
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
              std::vector<std::string>(fresh.begin(), fresh.end() - 1));
    EXPECT_EQ(readFile(scratch / "dir.tmp").find("oooo"), std::string::npos);

    writeFile(scratch / "dir.tmp", older);
    drive.setWriteCall([](int, const char*, std::size_t, std::int64_t) { return 10L; });
    printed.clear();
    EXPECT_EQ(run("dir sub\\ > dir.tmp").listingFailure, DosError::kDiskFull);
    EXPECT_EQ(readFile(scratch / "dir.tmp"), "");
}

TEST_F(DirListingTest, ShellTextInADirectoryNameStartsNothing) {
    const std::string odd = "x`touch a`$(touch b);touch c&touch d|touch e";
    for (bool exists : {false, true}) {
        if (exists) {
            ASSERT_EQ(mkdir((scratch / odd).c_str(), 0755), 0);
            page(odd + "/index.htm", "x");
        }
        std::vector<std::string> lines = listing("dir " + odd + "/ > dir.tmp", "dir.tmp");
        ASSERT_FALSE(lines.empty());
        if (!exists) {
            EXPECT_EQ(lines.back(), "File not found");
        }
        run("COPY *.HTM " + odd);
        for (const char* made : {"a", "b", "c", "d", "e", "touch"}) EXPECT_FALSE(test::exists(scratch / made)) << made;
    }
}

}  // namespace
}  // namespace nw::test
