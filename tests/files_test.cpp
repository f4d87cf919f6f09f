/*
 * Checks the numbered-file layer, Files on top of DosDrive, against real files in a scratch
 * directory. A test opens a name under a number, transfers through that number and closes it; the
 * outcome is judged by the code raised and by the bytes test::readFile then finds on disk, read
 * past the layer under test. The fixture holds one drive and one Files for the whole test, so
 * numbers stay taken until closed and a fault set on the drive stays in force. Printed output can
 * wait in a buffer, so what is on disk depends on whether a close, a save or write-through came
 * first.
 */
#include "services/files.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive/dos_drive.h"
#include "services/errors.h"
#include "support/scratch.h"

namespace nw {
namespace {

// The code an operation raises, 0 when it raises none.
int codeOf(const std::function<void()>& operation) {
    // Only RaisedError becomes a number; another exception passes through and fails the test, so
    // it can't be mistaken for a code.
    try {
        operation();
    } catch (const RaisedError& raised) {
        return raised.code;
    }
    return 0;
}

class FilesTest : public test::ScratchDirectoryTest {
protected:
    // Writes the bytes, then reads them back as lines under number 2, which must be free on entry.
    // atEnd is asked before each read because reading at the end raises 62. The close frees the
    // number, so a test can call this once per case.
    std::vector<std::string> readLines(const std::string& bytes) {
        test::writeFile(path("lines.txt"), bytes);
        files_.open("lines.txt", 2, FileMode::kInput);
        std::vector<std::string> lines;
        std::string line;  // one string for every line, as the listing walk reads them
        while (!files_.atEnd(2)) {
            files_.readLine(2, line);
            lines.push_back(line);
        }
        files_.close({2});
        return lines;
    }

    // Declared before files_ because members are built in this order and files_ is constructed
    // from the drive.
    DosDrive drive_;
    Files files_{drive_};
};

// What a name is on disk before one open, and the code each mode then gives (0: it opens).
struct OpenCase {
    // Names the case in failures and in the test's name, and also steers the test: a label that
    // begins with "locked" makes it hold a lock during the open.
    const char* what;
    // Runs again before each of the three modes, so it must cope with what its own earlier run
    // left behind.
    std::function<void(const std::string& root)> setup;
    const char* name;
    int input, output, binary;
};

class OpenTable : public FilesTest, public ::testing::WithParamInterface<OpenCase> {};

// Opens the same name in the three modes in turn, each from a freshly prepared state, and expects
// number 3 to be taken exactly when the code is 0.
TEST_P(OpenTable, EachModeJudgesTheAnswer) {
    const OpenCase& c = GetParam();
    struct Mode {
        FileMode mode;
        int expected;
    };
    for (Mode m : {Mode{FileMode::kInput, c.input}, Mode{FileMode::kOutput, c.output},
                   Mode{FileMode::kBinary, c.binary}}) {
        // Output and binary create a missing file, so without the unlink the "missing file" case
        // would find new.htm there in the binary round. The unlink's result is ignored, since
        // there is often nothing to remove.
        c.setup(root_);
        unlink(path("new.htm").c_str());
        std::function<void()> open = [&] { files_.open(c.name, 3, m.mode); };
        int code = 0;
        // With position 0, rfind can match only at the start, so this is a prefix test. Both
        // locked labels enter here, and the full label then chooses the kind of lock.
        if (std::string(c.what).rfind("locked", 0) == 0) {
            test::LockHolder holder(path("page.htm"),
                                    std::string(c.what) == "locked flock" ? test::LockKind::kFlock : test::LockKind::kRecord);
            // Checked before the open: if the lock was not obtained, the code that follows would
            // say nothing about locked files.
            ASSERT_TRUE(holder.locked());
            code = codeOf(open);
        } else {
            code = codeOf(open);
        }
        EXPECT_EQ(code, m.expected) << c.what << ", mode " << static_cast<int>(m.mode);
        EXPECT_EQ(files_.isOpen(3), m.expected == 0) << c.what;
        files_.closeAll();
    }
}

void makePage(const std::string& root) { test::writeFile(root + "/page.htm", "<html>"); }

// The three numbers are the codes for input, output and binary. A missing file is 53 for input
// only, as the other two modes create it, while a missing directory is 76 in all three. The last
// case finds page.htm under the name PAGE.HTM, so letter case does not matter.
INSTANTIATE_TEST_SUITE_P(
    Files, OpenTable,
    ::testing::Values(
        OpenCase{"missing file", [](const std::string&) {}, "new.htm", 53, 0, 0},
        OpenCase{"missing directory", [](const std::string&) {}, "nodir\\page.htm", 76, 76, 76},
        OpenCase{"read-only", [](const std::string& root) {
                     // Without write permission only output is refused, with 75; binary still
                     // opens and leaves the refusal to the write.
                     makePage(root);
                     chmod((root + "/page.htm").c_str(), 0444);
                 }, "page.htm", 0, 75, 0},
        OpenCase{"locked flock", makePage, "page.htm", 70, 70, 70},
        OpenCase{"locked record", makePage, "page.htm", 70, 70, 70},
        OpenCase{"directory", [](const std::string& root) { mkdir((root + "/sub").c_str(), 0755); },
                 "sub", 75, 75, 75},
        OpenCase{"ordinary", makePage, "PAGE.HTM", 0, 0, 0}),
    [](const ::testing::TestParamInfo<OpenCase>& param) {
        // gtest accepts only letters, digits and underscores in a parameterized test's name, so
        // "read-only" becomes "read_only".
        std::string name = param.param.what;
        for (char& ch : name)
            if (ch == ' ' || ch == '-') ch = '_';
        return name;
    });

// Bad names and numbers get their own codes whatever is on disk. a.htm exists, so the 52 it gives
// under numbers 0 and 256 can come only from the number: the range is 1 to 255.
TEST_F(FilesTest, NamesAndNumbersAreCheckedFirst) {
    test::writeFile(path("a.htm"), "");
    EXPECT_EQ(codeOf([&] { files_.open("", 1, FileMode::kInput); }), 52);
    EXPECT_EQ(codeOf([&] { files_.open("a+b.htm", 1, FileMode::kBinary); }), 64);
    EXPECT_EQ(codeOf([&] { files_.open("*.htm", 1, FileMode::kInput); }), 64);
    // Ten characters before the dot are too many for an 8.3 name, so this gives 64 even though
    // output mode could otherwise create the file.
    EXPECT_EQ(codeOf([&] { files_.open("mypagesdir.tmp", 1, FileMode::kOutput); }), 64);
    // The same drive letter gives two codes: 68 for a name relative to the drive's current
    // directory, 76 for one that starts at its root.
    EXPECT_EQ(codeOf([&] { files_.open("D:fix.ini", 1, FileMode::kInput); }), 68);
    EXPECT_EQ(codeOf([&] { files_.open("D:\\fix.ini", 1, FileMode::kInput); }), 76);
    EXPECT_EQ(codeOf([&] { files_.open("a.htm", 0, FileMode::kInput); }), 52);
    EXPECT_EQ(codeOf([&] { files_.open("a.htm", 256, FileMode::kInput); }), 52);
    files_.open("a.htm", 1, FileMode::kBinary);
    // 55 has two causes here: number 1 is already in use, and then, under the free number 2,
    // output is asked for a file that is still open. The second is spelled A.HTM, so the clash is
    // found by the file and not by the spelling. Two binary opens of one file may stand side by
    // side.
    EXPECT_EQ(codeOf([&] { files_.open("a.htm", 1, FileMode::kInput); }), 55);
    EXPECT_EQ(codeOf([&] { files_.open("A.HTM", 2, FileMode::kOutput); }), 55);
    EXPECT_EQ(codeOf([&] { files_.open("a.htm", 2, FileMode::kBinary); }), 0);
    EXPECT_FALSE(files_.isOpen(3));
    files_.closeAll();
}

// Both creating modes leave a file behind even when nothing is written to it, and "Fix.ini" keeps
// its capital letter on disk.
TEST_F(FilesTest, CreatedFilesKeepTheNameAsTypedAndStayBehind) {
    files_.open("nixward.log", 4, FileMode::kOutput);
    files_.open("Fix.ini", 1, FileMode::kBinary);
    EXPECT_EQ(files_.byteLength(1), 0);
    files_.closeAll();
    EXPECT_TRUE(test::exists(path("nixward.log")));
    EXPECT_TRUE(test::exists(path("Fix.ini")));
    EXPECT_EQ(codeOf([&] { files_.open("nodir\\x.log", 4, FileMode::kOutput); }), 76);
}

// The open itself must not empty an existing file. The old bytes last until the close, which
// replaces them even when nothing was printed.
TEST_F(FilesTest, OutputReplacesTheFileOnlyWhenWrittenOut) {
    test::writeFile(path("out.txt"), "old contents");
    files_.open("out.txt", 4, FileMode::kOutput);
    EXPECT_EQ(test::readFile(path("out.txt")), "old contents");
    files_.close({4});
    EXPECT_EQ(test::readFile(path("out.txt")), "");
}

TEST_F(FilesTest, PrintedLinesAreNeverWrappedAndEndInCrLf) {
    std::string longItem(700, 'x');
    files_.open("out.txt", 4, FileMode::kOutput);
    // Items are joined with nothing between them: 6 + 3 + 3 characters and CR LF make 14 bytes.
    // The long item adds 702 and the empty statement 2, which gives the 718 counted below.
    files_.printToFile(4, {"count:", " 5 ", "end"});  // a number item as its text gives it
    files_.printToFile(4, {longItem});
    files_.printToFile(4, {});
    // 718 bytes printed: the first 512 have gone out, the rest wait in the buffer
    EXPECT_EQ(test::readFile(path("out.txt")).size(), 512u);
    // The length includes what is still buffered: 512 bytes on disk and 206 waiting.
    EXPECT_EQ(files_.byteLength(4), 718);
    files_.close({4});
    EXPECT_EQ(test::readFile(path("out.txt")), "count: 5 end\r\n" + longItem + "\r\n\r\n");
}

TEST_F(FilesTest, WriteThroughPutsEachStatementInTheFile) {
    files_.open("nixward.log", 4, FileMode::kOutput);
    // Without this the short lines would stay in the buffer until the close, and the reads between
    // the statements would find an empty file.
    files_.setWriteThrough(4, true);
    files_.printToFile(4, {"page one", " converted successfully"});
    EXPECT_EQ(test::readFile(path("nixward.log")), "page one converted successfully\r\n");
    files_.printToFile(4, {"page two"});
    EXPECT_EQ(test::readFile(path("nixward.log")), "page one converted successfully\r\npage two\r\n");
    files_.closeAll();
    EXPECT_EQ(test::readFile(path("nixward.log")), "page one converted successfully\r\npage two\r\n");
}

// Saving to disk writes out what waits first; the file stays open for more, and a flush the
// disk refuses raises its code without closing it.
TEST_F(FilesTest, SaveToDiskWritesOutAndKeepsTheFileOpen) {
    files_.open("nixward.log", 4, FileMode::kOutput);
    files_.printToFile(4, {"waiting"});
    EXPECT_EQ(test::readFile(path("nixward.log")), "");
    files_.saveToDisk(4);
    EXPECT_EQ(test::readFile(path("nixward.log")), "waiting\r\n");
    // Fails only the flush, with EIO; a return of 0 lets the other host calls go ahead, so the
    // bytes can still be written when the save raises 57.
    drive_.setFaultHook([](HostCall call, const std::string&) { return call == HostCall::kFlush ? EIO : 0; });
    files_.printToFile(4, {"more"});
    EXPECT_EQ(codeOf([&] { files_.saveToDisk(4); }), 57);
    EXPECT_TRUE(files_.isOpen(4));
    EXPECT_EQ(codeOf([&] { files_.saveToDisk(5); }), 52);
    // The hook is still set, so this close also shows that closing after a refused flush raises
    // nothing and loses no line.
    files_.close({4});
    EXPECT_EQ(test::readFile(path("nixward.log")), "waiting\r\nmore\r\n");
}

// Two codes are kept apart: 54 for an open number whose mode does not allow the operation, 52 for
// a number with no file behind it.
TEST_F(FilesTest, WrongModeAndClosedNumbers) {
    test::writeFile(path("in.txt"), "line\r\n");
    files_.open("in.txt", 1, FileMode::kInput);
    files_.open("bin.htm", 3, FileMode::kBinary);
    std::string var = "abc";
    EXPECT_EQ(codeOf([&] { files_.binaryRead(1, var); }), 54);
    EXPECT_EQ(codeOf([&] { files_.binaryWrite(1, 1, "x"); }), 54);
    EXPECT_EQ(codeOf([&] { files_.printToFile(1, {"x"}); }), 54);
    EXPECT_EQ(codeOf([&] { files_.printToFile(3, {"x"}); }), 54);
    std::string line;
    EXPECT_EQ(codeOf([&] { files_.readLine(3, line); }), 54);
    // 0 and 256 lie outside the range and 2 is a valid number that is not open; all three give the
    // same 52.
    for (int number : {0, 2, 256}) {
        EXPECT_EQ(codeOf([&] { files_.printToFile(number, {"x"}); }), 52);
        EXPECT_EQ(codeOf([&] { files_.readLine(number, line); }), 52);
        EXPECT_EQ(codeOf([&] { files_.atEnd(number); }), 52);
        EXPECT_EQ(codeOf([&] { files_.byteLength(number); }), 52);
        EXPECT_EQ(codeOf([&] { files_.binaryRead(number, var); }), 52);
    }
    EXPECT_EQ(files_.byteLength(3), 0);
    // Closing is more lenient than transferring: numbers that are not open are passed over without
    // a code, and so is a second closeAll.
    EXPECT_EQ(codeOf([&] { files_.close({2, 9}); }), 0);
    files_.closeAll();
    EXPECT_EQ(codeOf([&] { files_.closeAll(); }), 0);
    EXPECT_FALSE(files_.isOpen(1));
}

// Positions count from 1, so an append goes to length + 1, here 7 for a page of 6 bytes. Reads and
// writes share one position, which each transfer moves on.
TEST_F(FilesTest, BinaryTransfers) {
    test::writeFile(path("page.htm"), "<html>");
    files_.open("page.htm", 3, FileMode::kBinary);
    std::int64_t length = files_.byteLength(3);
    EXPECT_EQ(length, 6);
    files_.binaryWrite(3, length + 1, "<fix>");
    EXPECT_EQ(test::readFile(path("page.htm")), "<html><fix>");
    // Overwrites the "h" at position 2 and leaves the position at 3, where the next read starts.
    files_.binaryWrite(3, 2, "H");
    EXPECT_FALSE(files_.atEnd(3));
    // The string's length says how many bytes to read; four bytes from position 3 of "<Html><fix>"
    // are "tml>".
    std::string var(4, '?');
    files_.binaryRead(3, var);  // from the position after the last write
    EXPECT_EQ(var, "tml>");
    // Ten bytes are asked for and five are left. The string keeps its length and the remainder is
    // filled with zero bytes, so no "?" survives.
    std::string rest(10, '?');
    files_.binaryRead(3, rest);
    EXPECT_EQ(rest, std::string("<fix>\0\0\0\0\0", 10));
    EXPECT_TRUE(files_.atEnd(3));
    std::string none;
    files_.binaryRead(3, none);
    EXPECT_EQ(codeOf([&] { files_.binaryWrite(3, 0, ""); }), 0);  // an empty string does nothing
    EXPECT_EQ(codeOf([&] { files_.binaryWrite(3, 0, "x"); }), 63);
    EXPECT_EQ(codeOf([&] { files_.binaryWrite(3, -5, "x"); }), 63);
    // The first byte would land on the last 32-bit position and the second one past it, so the
    // whole write is refused.
    EXPECT_EQ(codeOf([&] { files_.binaryWrite(3, INT32_MAX, "xy"); }), 63);
    // A bad position is refused without giving up the file, unlike a write that fails on the disk,
    // which frees the number.
    EXPECT_TRUE(files_.isOpen(3));
    files_.closeAll();
    EXPECT_EQ(test::readFile(path("page.htm")), "<Html><fix>");

    files_.open("empty.htm", 3, FileMode::kBinary);
    files_.binaryWrite(3, files_.byteLength(3) + 1, "first");
    files_.closeAll();
    EXPECT_EQ(test::readFile(path("empty.htm")), "first");
}

// Lengths of 2 GiB and more are told as they are; the write that would put a byte past the
// last 32-bit position is refused before anything is written, and the page stays as it was.
TEST_F(FilesTest, PagesOf2GiBAndMoreAreRefusedUnchanged) {
    struct Case {
        std::int64_t length;
        int code;
    };
    // The five bytes of "<fix>" decide the border. From length 2147483642 they fill positions
    // 2147483643 to 2147483647 and just fit; from 2147483647 the first would already need position
    // 2147483648, so that length and the longer ones give 63.
    for (Case c : {Case{INT32_MAX - 5, 0}, Case{INT32_MAX, 63}, Case{std::int64_t{INT32_MAX} + 1, 63},
                   Case{std::int64_t{3} << 30, 63}}) {
        test::writeFile(path("big.htm"), "");
        // truncate extends the empty file without writing data, so on a file system with sparse
        // files these lengths take next to no space.
        ASSERT_EQ(truncate(path("big.htm").c_str(), c.length), 0);
        files_.openPage("big.htm", 3);
        std::int64_t length = files_.byteLength(3);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(codeOf([&] { files_.binaryWrite(3, length + 1, "<fix>"); }), c.code) << c.length;
        files_.closeAll();
        struct stat st {};
        ASSERT_EQ(stat(path("big.htm").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, c.code == 0 ? c.length + 5 : c.length) << c.length;
    }
    unlink(path("big.htm").c_str());
}

// A page is opened only to append to it: one that is not there is not made, a link is not
// followed, and a second name of a page already changed is not changed again. What the entry
// is is told, as the code does not tell it.
TEST_F(FilesTest, PagesAreOpenedOnlyAsThemselves) {
    test::writeFile(path("one.htm"), "one");
    test::writeFile(path("about.htm"), "about");
    // Two names for one file: a change made through one.htm is also there under hard.htm, which is
    // why the second append has to be refused.
    ASSERT_EQ(link(path("one.htm").c_str(), path("hard.htm").c_str()), 0);
    ASSERT_EQ(link(path("about.htm").c_str(), path("same.htm").c_str()), 0);
    ASSERT_EQ(symlink("about.htm", path("link.htm").c_str()), 0);
    ASSERT_EQ(mkdir("site", 0755), 0);

    // Unlike a binary open, openPage gives 53 for a missing name and creates nothing. The kind
    // stays kPage, so the code alone tells that the page is missing.
    EXPECT_EQ(codeOf([&] { files_.openPage("site\\none.htm", 3); }), 53);
    EXPECT_EQ(codeOf([&] { files_.openPage("siteNONE.HTM", 3); }), 53);
    EXPECT_EQ(files_.pageKind(), PageKind::kPage);
    EXPECT_FALSE(test::exists(path("site/none.htm")));
    EXPECT_FALSE(test::exists(path("sitenone.htm")));

    EXPECT_EQ(codeOf([&] { files_.openPage("link.htm", 3); }), 75);
    EXPECT_EQ(files_.pageKind(), PageKind::kLink);
    EXPECT_FALSE(files_.isOpen(3));

    // the first name met is changed; the second is refused and named after the first
    files_.openPage("site\\..\\ONE.HTM", 3);
    EXPECT_EQ(files_.pageKind(), PageKind::kPage);
    files_.binaryWrite(3, files_.byteLength(3) + 1, "<fix>");
    files_.close({3});
    // HARD.HTM shares no spelling with the page changed before, so the match must be made on the
    // file itself. The change is remembered after number 3 was closed, and sameAs gives the first
    // name exactly as it was passed in.
    EXPECT_EQ(codeOf([&] { files_.openPage("HARD.HTM", 3); }), 75);
    EXPECT_EQ(files_.pageKind(), PageKind::kSameFile);
    EXPECT_EQ(files_.sameAs(), "site\\..\\ONE.HTM");
    EXPECT_FALSE(files_.isOpen(3));
    EXPECT_EQ(test::readFile(path("hard.htm")), "one<fix>");

    // a second name of a file opened but not changed is no reason to refuse
    files_.openPage("about.htm", 3);
    files_.close({3});
    // about.htm was opened and closed without a write, so its second name still opens, and sameAs
    // no longer holds the name from the earlier refusal.
    EXPECT_EQ(codeOf([&] { files_.openPage("same.htm", 3); }), 0);
    EXPECT_EQ(files_.pageKind(), PageKind::kPage);
    EXPECT_EQ(files_.sameAs(), "");
    files_.closeAll();
}

// Every kind of entry a page's name can stand for, as the page's open finds it (the run and
// the undo) and as a look at the entry finds it (the dry run): the two agree.
TEST_F(FilesTest, APageOpenAndALookAtItsEntryFindTheSameKind) {
    test::writeFile(path("page.htm"), "page");
    test::writeFile(path("ro.htm"), "read-only");
    ASSERT_EQ(chmod(path("ro.htm").c_str(), 0444), 0);
    // Read-only and locked at once: the kind comes out as kReadOnly while the open raises
    // kPermissionDenied, so neither answer can be worked out from the other.
    test::writeFile(path("rolocked.htm"), "read-only, held");
    ASSERT_EQ(chmod(path("rolocked.htm").c_str(), 0444), 0);
    test::writeFile(path("held.htm"), "held");
    ASSERT_EQ(symlink("page.htm", path("link.htm").c_str()), 0);
    // The target does not exist, yet the entry counts as a link and not as a missing page, because
    // the link is judged without being followed.
    ASSERT_EQ(symlink("nowhere", path("dangling.htm").c_str()), 0);
    ASSERT_EQ(symlink("ro.htm", path("rolink.htm").c_str()), 0);
    // A plain blocking open of a fifo waits for the other end, so a page open that did not guard
    // against this would hang here and not just give a wrong code.
    ASSERT_EQ(mkfifo(path("fifo.htm").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(path("rofifo.htm").c_str(), 0444), 0);
    ASSERT_EQ(mkdir(path("dir.htm").c_str(), 0755), 0);
    // Both holders last to the end of the test, so the page's open and the later look meet the
    // same locks.
    test::LockHolder held(path("held.htm"));
    test::LockHolder readOnlyHeld(path("rolocked.htm"), test::LockKind::kRecord);
    ASSERT_TRUE(held.locked() && readOnlyHeld.locked());
    struct Case {
        const char* host;
        PageKind kind;
        int code;  // the page's open: 0, it opens (a read-only page for reading only)
    };
    for (Case c : {Case{"page.htm", PageKind::kPage, 0}, Case{"ro.htm", PageKind::kReadOnly, 0},
                   Case{"held.htm", PageKind::kInUse, kPermissionDenied},
                   Case{"rolocked.htm", PageKind::kReadOnly, kPermissionDenied},
                   Case{"link.htm", PageKind::kLink, kPathFileAccessError},
                   Case{"dangling.htm", PageKind::kLink, kPathFileAccessError},
                   Case{"rolink.htm", PageKind::kLink, kPathFileAccessError},
                   Case{"fifo.htm", PageKind::kNotAFile, kPathFileAccessError},
                   Case{"rofifo.htm", PageKind::kNotAFile, kPathFileAccessError},
                   Case{"dir.htm", PageKind::kNotAFile, kPathFileAccessError}}) {
        EXPECT_EQ(codeOf([&] { files_.openPage(c.host, 3); }), c.code) << c.host;
        EXPECT_EQ(files_.pageKind(), c.kind) << c.host;
        EXPECT_EQ(files_.isOpen(3), c.code == 0) << c.host;
        files_.closeAll();
        // The look comes after closeAll, so it judges the entry without an open of the test's own
        // on it.
        EntryLook look;
        ASSERT_EQ(drive_.files().lookAt(root_, c.host, look), DosError::kNone) << c.host;
        EXPECT_EQ(pageKindOf(look), c.kind) << c.host;
    }
}

// Reading follows a link: a fix file kept elsewhere under a link is opened for reading.
TEST_F(FilesTest, ALinkedFileOpensForBinaryReading) {
    test::writeFile(path("real.ini"), "<fix>");
    ASSERT_EQ(symlink("real.ini", path("fix.ini").c_str()), 0);
    files_.open("fix.ini", 1, FileMode::kBinary);
    std::string fix(5, ' ');
    files_.binaryRead(1, fix);
    EXPECT_EQ(fix, "<fix>");
    // The link is followed for reading, but a write through it raises 75 and the file behind it
    // keeps its bytes.
    EXPECT_EQ(codeOf([&] { files_.binaryWrite(1, 6, "x"); }), 75);
    files_.closeAll();
    EXPECT_EQ(test::readFile(path("real.ini")), "<fix>");
}

// Binary falls back to reading only when the page can't be written. The refusal comes with the
// write, as 75, and the number stays open.
TEST_F(FilesTest, AReadOnlyPageOpensForBinaryButRefusesTheWrite) {
    test::writeFile(path("page.htm"), "<html>");
    ASSERT_EQ(chmod(path("page.htm").c_str(), 0444), 0);
    files_.open("page.htm", 3, FileMode::kBinary);
    std::string var(6, ' ');
    files_.binaryRead(3, var);
    EXPECT_EQ(var, "<html>");
    EXPECT_EQ(codeOf([&] { files_.binaryWrite(3, 7, "<fix>"); }), 75);
    EXPECT_TRUE(files_.isOpen(3));
    files_.closeAll();
    EXPECT_EQ(test::readFile(path("page.htm")), "<html>");
}

TEST_F(FilesTest, LinesAreReadByTheLineRules) {
    struct Case {
        // A std::string, since one case holds NUL bytes; it is built with an explicit length of 7,
        // because a plain literal would stop at the first NUL.
        std::string bytes;
        std::vector<std::string> lines;
    };
    for (const Case& c : {
             // CR ends a line and takes a directly following LF with it; an LF elsewhere is
             // ordinary text, even before a CR that another byte follows, as in "a\n\rb". NUL
             // bytes are dropped. Byte 0x1a ends the file, and what stands before it on its line
             // is still handed out, as with "tw". An end of line at the end of the file starts no
             // further line: "\r\n" is one empty line, and an empty file has none.
             Case{"one\r\ntwo\r\n", {"one", "two"}},
             Case{"one\rtwo\r", {"one", "two"}},
             Case{"one\ntwo\n", {"one\ntwo\n"}},
             Case{"one\ntwo\r\nthree", {"one\ntwo", "three"}},
             Case{"a\n\rb\r\n", {"a\n\rb"}},
             Case{"last without end", {"last without end"}},
             Case{"\r\n\r\nx\r\n", {"", "", "x"}},
             Case{"long\r\n\r\n", {"long", ""}},
             Case{std::string("n\0u\0l\r\n", 7), {"nul"}},
             Case{"one\r\n\x1atwo\r\n", {"one"}},
             Case{"one\r\ntw\x1ao\r\n", {"one", "tw"}},
             Case{"\r\n", {""}},
             Case{"", {}},
         }) {
        EXPECT_EQ(readLines(c.bytes), c.lines) << c.bytes;
    }
}

TEST_F(FilesTest, LongLinesAreJoinedUpToTheLongestString) {
    // A line of exactly kMaxString bytes is the longest that can be read; one byte more, in the
    // second half of the test, raises 5.
    std::string edge(kMaxString, 'a');
    std::vector<std::string> lines = readLines(edge + "\r\n" + std::string(600, 'b'));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], edge);
    EXPECT_EQ(lines[1], std::string(600, 'b'));

    test::writeFile(path("long.txt"), "page\r\n" + std::string(kMaxString + 1, 'a'));
    files_.open("long.txt", 2, FileMode::kInput);
    std::string line;
    // Leaves "page" in the string, so the check below can tell a cleared string from one that was
    // never touched.
    files_.readLine(2, line);
    EXPECT_EQ(codeOf([&] { files_.readLine(2, line); }), 5);
    EXPECT_EQ(line, "") << "a line that failed part way hands out nothing, nor the line before";
    files_.closeAll();
}

TEST_F(FilesTest, TheEndOfAnInputFile) {
    std::string line;
    test::writeFile(path("empty.txt"), "");
    files_.open("empty.txt", 2, FileMode::kInput);
    EXPECT_TRUE(files_.atEnd(2));
    EXPECT_EQ(codeOf([&] { files_.readLine(2, line); }), 62);
    files_.closeAll();

    // After "x" one byte is left, but it is 0x1a, so atEnd is already true and a further read
    // raises 62, as in an empty file.
    test::writeFile(path("one.txt"), "x\r\n\x1a");
    files_.open("one.txt", 2, FileMode::kInput);
    EXPECT_FALSE(files_.atEnd(2));
    files_.readLine(2, line);
    EXPECT_EQ(line, "x");
    EXPECT_TRUE(files_.atEnd(2));
    EXPECT_EQ(codeOf([&] { files_.readLine(2, line); }), 62);
    files_.closeAll();
}

// Writes that put only part of the bytes, as a full disk does.
void shortWrites(DosDrive& drive) {
    // Really writes half the bytes and reports that count: of the 5 in "<fix>", 2 reach the file.
    // The layer therefore has something to take back. It stays installed, so later writes on this
    // drive are cut short too.
    drive.setWriteCall([](int fd, const char* data, std::size_t count, std::int64_t offset) -> long {
        return static_cast<long>(pwrite(fd, data, count / 2, static_cast<off_t>(offset)));
    });
}

// The two bytes that got through must be cut off again before 61 is raised. The number and the
// lock are given up as well, so the caller has nothing left to close.
TEST_F(FilesTest, AShortBinaryWriteLeavesThePageAsItWasAndFreesTheNumber) {
    test::writeFile(path("page.htm"), "<html>");
    files_.open("page.htm", 3, FileMode::kBinary);
    shortWrites(drive_);
    EXPECT_EQ(codeOf([&] { files_.binaryWrite(3, 7, "<fix>"); }), 61);
    EXPECT_FALSE(files_.isOpen(3));
    EXPECT_EQ(test::readFile(path("page.htm")), "<html>");
    EXPECT_TRUE(test::anotherCouldLock(path("page.htm")));  // really let go of
}

TEST_F(FilesTest, AShortWriteOfTheLogKeepsTheFinishedLines) {
    files_.open("nixward.log", 4, FileMode::kOutput);
    files_.setWriteThrough(4, true);
    files_.printToFile(4, {"done"});
    // Installed after the first line is out, so only the second fails: 3 of the 6 bytes of
    // "half\r\n" are written and removed again, and "done" stays.
    shortWrites(drive_);
    EXPECT_EQ(codeOf([&] { files_.printToFile(4, {"half"}); }), 61);
    EXPECT_FALSE(files_.isOpen(4));
    EXPECT_EQ(test::readFile(path("nixward.log")), "done\r\n");
}

// Both files still have a line waiting, so the writes happen inside closeAll. One failure must not
// stop it from freeing the other number; the caller gets a single 61 after both are closed.
TEST_F(FilesTest, CloseRaisesAfterFreeing) {
    files_.open("a.txt", 4, FileMode::kOutput);
    files_.open("b.txt", 5, FileMode::kOutput);
    files_.printToFile(4, {"waiting"});
    files_.printToFile(5, {"waiting"});
    shortWrites(drive_);
    EXPECT_EQ(codeOf([&] { files_.closeAll(); }), 61);
    EXPECT_FALSE(files_.isOpen(4));
    EXPECT_FALSE(files_.isOpen(5));
    EXPECT_EQ(test::readFile(path("a.txt")), "");
}

// A real full disk: a small tmpfs, filled up before the append.
class FullDiskTest : public FilesTest {
protected:
    // The base set-up runs first because path() needs the scratch directory. Mounting takes
    // privileges a test run may lack, so a refused mount skips the test and does not fail it.
    void SetUp() override {
        FilesTest::SetUp();
        disk_ = path("disk");
        ASSERT_EQ(mkdir(disk_.c_str(), 0755), 0);
        if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
        // Set only once the mount has succeeded, so that TearDown, which also runs after a skip,
        // does not unmount what was never mounted.
        mounted_ = true;
    }
    void TearDown() override {
        // codeOf swallows a code raised by the close, so the unmount is still reached. The unmount
        // in turn comes before the base class tears down the directory the disk is mounted in.
        codeOf([&] { files_.closeAll(); });
        if (mounted_ && umount2(disk_.c_str(), MNT_DETACH) != 0) ADD_FAILURE() << "cannot unmount " << disk_;
        FilesTest::TearDown();
    }
    std::string disk_;
    bool mounted_ = false;
};

TEST_F(FullDiskTest, AnAppendThatDoesNotFitLeavesThePageUnchanged) {
    // Written before the filler, as there would be no room for it afterwards.
    test::writeFile(disk_ + "/page.htm", "<html>");
    int filler = ::open((disk_ + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(filler, 0);
    std::string block(1024, 'f');
    // Goes on until a write stores nothing; a partial write still counts as progress, so the last
    // free bytes are used up too.
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
    files_.open("disk/page.htm", 3, FileMode::kBinary);
    // tmpfs hands out whole memory pages, so a short append could still fit into the one page.htm
    // already has. With pages of 4 KiB, 8192 bytes must need new ones.
    EXPECT_EQ(codeOf([&] { files_.binaryWrite(3, 7, std::string(8192, 'x')); }), 61);
    EXPECT_FALSE(files_.isOpen(3));
    EXPECT_EQ(test::readFile(disk_ + "/page.htm"), "<html>");
}

}  // namespace
}  // namespace nw

namespace nw {
namespace {

// What a page holds after an append that may have failed, and cutting it back.
TEST_F(FilesTest, EndsWithLooksAtLengthAndBytesAndSetLengthCutsBack) {
    test::writeFile(path("page.htm"), "<html><fix>");
    files_.open("page.htm", 3, FileMode::kBinary);
    // The file has to be exactly 6 bytes followed by the text: 6 + 5 is its length of 11. With an
    // empty text only the full length matches, as the 11 below shows.
    EXPECT_TRUE(files_.endsWith(3, 6, "<fix>"));
    EXPECT_FALSE(files_.endsWith(3, 6, "<fax>")) << "same length, other bytes";
    EXPECT_FALSE(files_.endsWith(3, 5, "<fix>")) << "the file goes on after them";
    EXPECT_FALSE(files_.endsWith(3, 7, "<fix>")) << "the file is shorter";
    EXPECT_TRUE(files_.endsWith(3, 11, ""));
    // Cuts the five bytes of "<fix>" off again, which is how a caller undoes an append.
    files_.setLength(3, 6);
    EXPECT_EQ(files_.byteLength(3), 6);
    files_.close({3});
    EXPECT_EQ(test::readFile(path("page.htm")), "<html>");
    files_.open("page.htm", 2, FileMode::kInput);
    EXPECT_EQ(codeOf([&] { files_.endsWith(2, 0, "<html>"); }), 54);
    EXPECT_EQ(codeOf([&] { files_.setLength(2, 0); }), 54);
    files_.close({2});
    EXPECT_EQ(codeOf([&] { files_.setLength(3, 0); }), 52);
}

// The end read: the last bytes of the length known since the open, and the copies of one text
// counted from the end back, for the second run and the undo.
TEST_F(FilesTest, TheEndReadFindsTheTextAndCountsItsTrailingCopies) {
    struct Case {
        const char* bytes;
        const char* text;
        bool ends;
        std::int64_t copies;
    };
    // Copies are counted back from the end without overlap, so "aaaa" holds "aa" twice, not three
    // times, and a copy with other text after it does not count. An empty text gives false and 0,
    // where endsWith accepts one at the full length. Both calls also cope with a file shorter than
    // the text.
    for (const Case& c : {Case{"<html><fix>", "<fix>", true, 1}, Case{"<html><fix><fix><fix>", "<fix>", true, 3},
                          Case{"<fix><fix>", "<fix>", true, 2}, Case{"<fix>", "<fix>", true, 1},
                          Case{"<fix><html>", "<fix>", false, 0}, Case{"<html><fax>", "<fix>", false, 0},
                          Case{"fix>", "<fix>", false, 0}, Case{"", "<fix>", false, 0},
                          Case{"<html>", "", false, 0}, Case{"aaaa", "aa", true, 2}}) {
        test::writeFile(path("page.htm"), c.bytes);
        files_.openPage("page.htm", 3);
        EXPECT_EQ(files_.endsWithData(3, c.text), c.ends) << c.bytes << " / " << c.text;
        EXPECT_EQ(files_.trailingCopies(3, c.text), c.copies) << c.bytes << " / " << c.text;
        files_.close({3});
        EXPECT_EQ(test::readFile(path("page.htm")), c.bytes) << "only read";
    }
    // a page opened for reading only (read-only) is read the same way
    test::writeFile(path("ro.htm"), "<html><fix>");
    chmod(path("ro.htm").c_str(), 0444);
    files_.openPage("ro.htm", 3);
    EXPECT_TRUE(files_.endsWithData(3, "<fix>"));
    files_.close({3});
    files_.open("ro.htm", 2, FileMode::kInput);
    // Input mode is refused with 54 although it can read: the end read belongs to binary files,
    // and a page from openPage qualifies even when it is read-only.
    EXPECT_EQ(codeOf([&] { files_.endsWithData(2, "<fix>"); }), 54);
    EXPECT_EQ(codeOf([&] { files_.trailingCopies(2, "<fix>"); }), 54);
    files_.close({2});
    EXPECT_EQ(codeOf([&] { files_.endsWithData(3, "<fix>"); }), 52);
}

// An input file cut short, rewritten or grown under its reader ends in 57, never in an end
// that passes for the whole file's; one left alone ends as ever.
TEST_F(FilesTest, AnInputFileChangedUnderItsReaderRaisesAtItsEnd) {
    std::string listing;
    // The listing comes to 3090 bytes. Cutting it to 600 leaves the first 40 lines whole and ends
    // 10 bytes into PAGE40's line.
    for (int i = 0; i < 200; ++i) listing += "PAGE" + std::to_string(i) + "    HTM\r\n";
    for (const char* change : {"cut", "rewritten", "grown", "none"}) {
        test::writeFile(path("dir.tmp"), listing);
        files_.open("dir.tmp", 2, FileMode::kInput);
        std::string line;
        files_.readLine(2, line);
        EXPECT_EQ(line, "PAGE0    HTM");
        std::string what = change;
        if (what == "cut") {
            ASSERT_EQ(truncate(path("dir.tmp").c_str(), 600), 0);
        }
        // Puts back the same bytes at the same length, so neither the size nor the text gives this
        // change away.
        if (what == "rewritten") test::writeFile(path("dir.tmp"), listing);
        if (what == "grown") test::writeFile(path("dir.tmp"), listing + listing);
        // Empty means that nothing was raised, so the unchanged file is told apart from every
        // code.
        std::optional<int> code;
        // Starts at 1 for the PAGE0 line already read; with the 199 that follow, an undisturbed
        // file gives 200.
        int lines = 1;
        try {
            // The code may come from atEnd or from readLine; the test accepts either, as long as
            // the loop does not end quietly.
            while (!files_.atEnd(2)) {
                files_.readLine(2, line);
                ++lines;
            }
        } catch (const RaisedError& raised) {
            code = raised.code;
        }
        // Right whether or not the failure has freed the number, since closing one that is not
        // open raises nothing; number 2 is then free for the next change.
        files_.close({2});
        if (what == "none") {
            EXPECT_FALSE(code) << what;
            EXPECT_EQ(lines, 200);
        } else {
            EXPECT_EQ(code, 57) << what;
        }
    }
}

}  // namespace
}  // namespace nw
