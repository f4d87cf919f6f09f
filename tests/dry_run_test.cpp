// The look before a run (--dry-run), as users start it: a site with every kind of entry, the
// lines it prints, the tree exactly as it was before, and a real run that then does what the
// look said.
#include "run/dry_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/program_texts.h"
#include "support/program_runner.h"

namespace nw::test {
namespace {

const std::string kFix = "<script>window.open=function(){};</script>\r\n";

// Every kind of entry a page directory holds: pages under long, editor and version-control
// names, a dot-file, a page that has the fix, read-only, linked and hard-linked pages, a pipe
// and a directory that look like pages, a name with a C1 control, and a file that is no page.
void makeSite(const ScratchDirectory& dir) {
    writeFile(dir / "fix.ini", kFix);
    writeFile(dir / "index.htm", "<html>Index</html>");
    writeFile(dir / "page.htm~", "old page");
    writeFile(dir / "#page.htm#", "autosave");
    writeFile(dir / "index.htm,v", "revisions");
    writeFile(dir / "x.htmx", "x");
    writeFile(dir / "page.html5", "five");
    writeFile(dir / ".hidden.htm", "hidden");
    writeFile(dir / "notes.txt", "no page");
    writeFile(dir / "done.htm", "<html>Done</html>" + kFix);
    writeFile(dir / "ro.htm", "read-only");
    ::chmod((dir / "ro.htm").c_str(), 0444);
    ASSERT_EQ(::symlink("index.htm", (dir / "link.htm").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling.htm").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo.htm").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir / "dir.htm").c_str(), 0755), 0);
    writeFile(dir / "hard.htm", "twice");
    ASSERT_EQ(::link((dir / "hard.htm").c_str(), (dir / "hard2.htm").c_str()), 0);
    writeFile(dir / "\x9b" "2J.htm", "control");
}

// What each page's line says, the short name padded as the look pads it.
std::string pageLine(const std::string& shortName, const std::string& what, const std::string& hostName) {
    std::string line = shortName;
    line.resize(12, ' ');
    std::string words = what;
    words.resize(42, ' ');
    return line + "  " + words + "  " + hostName;
}

std::vector<std::string> lfLines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

ProgramResult dryRun(const ScratchDirectory& dir) {
    ProgramRun run;
    run.arguments = {"--dry-run"};
    run.input = "y\r\ny\r\n";  // never read: the look asks nothing
    return runBuiltProgram(dir.path(), run);
}

TEST(DryRun, SaysWhatARunWouldDoPageByPageAndChangesNothing) {
    ScratchDirectory dir;
    makeSite(dir);
    LockHolder holder(dir / "page.html5");
    ASSERT_TRUE(holder.locked());
    const std::string before = treeListing(dir.path());
    ProgramResult result = dryRun(dir);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(treeListing(dir.path()), before) << "the look wrote into the tree";
    EXPECT_EQ(result.out.find('\r'), std::string::npos) << "plain lines end with LF alone";
    const std::vector<std::string> lines = lfLines(result.out);
    ASSERT_EQ(lines.size(), 20u) << result.out;
    EXPECT_EQ(lines[0].rfind("Dry run in " + dir.path() + " (C:\\", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("): what \"nixwarden now\" would do here. Nothing is changed."), std::string::npos);
    const std::vector<std::string> expected = {
        "fix.ini: 44 bytes, the fix a run appends.",
        "NWBACKUP: not there; a run makes it and copies 11 pages into it.",
        "NWBACKUP: PAGE~1.HTM cannot be copied (in use); a run asks \"Ignore this error and Continue?\".",
        pageLine("#PAGE~1.HTM", "gets the fix", "#page.htm#"),
        pageLine("DANGLING.HTM", "symbolic link, left as it is", "dangling.htm"),
        pageLine("DIR.HTM", "not a regular file, left as it is", "dir.htm"),
        pageLine("DONE.HTM", "has the fix already, left as it is", "done.htm"),
        pageLine("FIFO.HTM", "not a regular file, left as it is", "fifo.htm"),
        pageLine("HARD.HTM", "gets the fix", "hard.htm"),
        pageLine("HARD2.HTM", "same file as HARD.HTM, left as it is", "hard2.htm"),
        pageLine("INDEX.HTM", "gets the fix", "index.htm"),
        pageLine("INDEX~1.HTM", "gets the fix", "index.htm,v"),
        pageLine("LINK.HTM", "symbolic link, left as it is", "link.htm"),
        pageLine("PAGE~1.HTM", "in use by another program, left as it is", "page.html5"),
        pageLine("PAGE~2.HTM", "gets the fix", "page.htm~"),
        pageLine("RO.HTM", "read-only, left as it is", "ro.htm"),
        pageLine("X~1.HTM", "gets the fix", "x.htmx"),
        pageLine("?2J.HTM", "gets the fix", "?2J.htm"),
        "15 pages: 7 get the fix, 1 has it already, 1 read-only, 1 in use, 2 symbolic links, 2 not regular files, "
        "1 same file as another page.",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected) << result.out;
}

// The pages the look says get the fix are the ones a run then changes, and the others are
// reported by the run as left alone.
TEST(DryRun, ARunThenDoesWhatTheLookSaid) {
    ScratchDirectory dir;
    makeSite(dir);
    ProgramResult look = dryRun(dir);
    std::vector<std::string> said;
    for (const std::string& line : lfLines(look.out))
        if (line.find("  gets the fix ") != std::string::npos) said.push_back(line.substr(0, line.find(' ')));
    ProgramRun run;
    run.arguments = {"now"};
    run.input = "y\r\n";
    ProgramResult done = runBuiltProgram(dir.path(), run);
    std::vector<std::string> converted;
    for (const std::string& line : crlfLines(done.out))
        if (const auto at = line.find(kConverted); at != std::string::npos)
            converted.push_back(line.substr(0, at));
    std::sort(said.begin(), said.end());
    std::sort(converted.begin(), converted.end());
    EXPECT_EQ(converted, said) << look.out << done.out;
    EXPECT_NE(look.out.find("a run makes it and copies 12 pages into it."), std::string::npos) << look.out;
    EXPECT_NE(done.out.find("\r\n       12 file(s) copied\r\n"), std::string::npos) << done.out;
    EXPECT_NE(done.out.find("DONE.HTM already has the fix"), std::string::npos) << done.out;
}

// A page whose owner write bit is set but which this user may not write (another's file) is
// read-only to the look as it is to the run: neither says it gets the fix.
TEST(DryRun, APageThisUserMayNotWriteIsReadOnlyToTheLookAndTheRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "a page of another owner needs root to make";
    constexpr unsigned kNobody = 65534;
    ScratchDirectory dir;
    writeFile(dir / "fix.ini", kFix);
    writeFile(dir / "mine.htm", "mine");
    writeFile(dir / "theirs.htm", "theirs");  // root's, mode 644
    for (const std::string& path : {dir.path(), dir / "fix.ini", dir / "mine.htm"})
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
    ProgramRun look;
    look.arguments = {"--dry-run"};
    look.userId = kNobody;
    ProgramResult looked = runBuiltProgram(dir.path(), look);
    if (looked.exited && looked.status == kCannotTakeUser) GTEST_SKIP() << "no unprivileged user can be taken here";
    const std::vector<std::string> lines = lfLines(looked.out);
    EXPECT_TRUE(hasLine(lines, pageLine("THEIRS.HTM", "read-only, left as it is", "theirs.htm"))) << looked.out;
    EXPECT_TRUE(hasLine(lines, pageLine("MINE.HTM", "gets the fix", "mine.htm"))) << looked.out;
    ProgramRun run;
    run.arguments = {"now"};
    run.input = "y\r\n";
    run.userId = kNobody;
    ProgramResult done = runBuiltProgram(dir.path(), run);
    const std::vector<std::string> shown = crlfLines(done.out);
    EXPECT_TRUE(hasLine(shown, "THEIRS.HTM" + kPageLocked)) << done.out;
    EXPECT_TRUE(hasLine(shown, "MINE.HTM" + kConverted)) << done.out;
    EXPECT_EQ(readFile(dir / "theirs.htm"), "theirs");
}

// Every page the look says is left as it is gets the run's red line in the look's own words,
// on the screen and in the log, and is counted in the summary's line for its kind.
TEST(DryRun, ARunThenSaysWhatTheLookSaidOfEveryPageLeftAsItIs) {
    ScratchDirectory dir;
    makeSite(dir);
    LockHolder holder(dir / "page.html5");
    ASSERT_TRUE(holder.locked());
    ProgramResult look = dryRun(dir);
    ProgramRun run;
    run.arguments = {"now"};
    run.input = "y\r\n";  // the backup's question on the page in use: go on
    ProgramResult done = runBuiltProgram(dir.path(), run);
    const std::vector<std::string> shown = crlfLines(done.out);
    const std::vector<std::string> log = crlfLines(readFile(dir / "nixward.log"));
    // the look's words for a page left as it is, and the run's words for it
    struct Kind {
        std::string look;
        std::string run;
    };
    const std::vector<Kind> kinds = {{"symbolic link, left as it is", kPageFailed + "Symbolic link"},
                                     {"not a regular file, left as it is", kPageFailed + "Not a regular file"},
                                     {"same file as HARD.HTM, left as it is", kPageFailed + "Same file as HARD.HTM"},
                                     {"read-only, left as it is", kPageLocked},
                                     {"in use by another program, left as it is", kPageLocked}};
    int left = 0;
    for (const std::string& line : lfLines(look.out)) {
        for (const Kind& kind : kinds) {
            if (line.find("  " + kind.look + " ") == std::string::npos) continue;
            const std::string page = line.substr(0, line.find(' '));
            EXPECT_TRUE(hasLine(shown, page + kind.run)) << page << "\n" << done.out;
            EXPECT_TRUE(hasLine(log, page + kind.run)) << page;
            ++left;
        }
    }
    EXPECT_EQ(left, 7) << look.out;
    for (const char* total : {" 2  files were locked or in use and couldn't be modified.",
                                     " 2  files were symbolic links and couldn't be modified.",
                                     " 2  entries were not regular files and couldn't be modified.",
                                     " 1  files were the same files as other pages and couldn't be modified."})
        EXPECT_TRUE(hasLine(shown, total)) << total << "\n" << done.out;
}

// Neither the look nor a run marks the pages as read: the look reads each page's end and the
// fix, the run reads each page's end before it appends. (The run reads the fix for what it
// holds, and a backup copies the pages: those reads are marked as any reader's.)
TEST(DryRun, TheLookAndTheRunLeaveThePagesAccessTimes) {
    ScratchDirectory dir;
    writeFile(dir / "fix.ini", kFix);
    writeFile(dir / "index.htm", "<html>Index</html>");
    writeFile(dir / "done.htm", "<html>Done</html>" + kFix);
    std::vector<std::pair<std::string, long long>> times;
    for (const char* name : {"fix.ini", "index.htm", "done.htm"}) times.emplace_back(name, ageAccessTime(dir / name));
    auto expectKept = [&](std::size_t from, const std::string& after) {
        for (std::size_t i = from; i < times.size(); ++i)
            EXPECT_EQ(accessTimeOf(dir / times[i].first), times[i].second) << times[i].first << " after " << after;
    };
    EXPECT_EQ(dryRun(dir).status, 0);
    expectKept(0, "the look");
    ProgramRun run;
    run.input = "\r\nn\r\n";  // the current directory, no backup
    ProgramResult done = runBuiltProgram(dir.path(), run);
    EXPECT_EQ(done.status, 0);
    EXPECT_NE(done.out.find("INDEX.HTM" + kConverted), std::string::npos) << done.out;
    expectKept(1, "the run");
    EXPECT_EQ(readFile(dir / "index.htm"), "<html>Index</html>" + kFix);  // (a read of our own, marked)
}

// What the fix file and NWBACKUP make a run do, said before the pages; the look changes
// nothing whatever it finds (a missing fix file is not made).
TEST(DryRun, SaysWhatTheFixFileAndTheBackupMakeARunDo) {
    enum class Fix { kMissing, kEmpty, kTooLarge, kDirectory };
    struct Case {
        Fix fix;
        bool backupThere;
        std::string fixLine;
        std::string page;  // what the one page's line says
        std::string counts;
    };
    const std::string asks = "fix.ini: missing or empty; a run makes it empty and asks for the name of the fix file.";
    const Case cases[] = {
        {Fix::kMissing, true, asks, "gets the fix", "1 page: 1 gets the fix."},
        {Fix::kEmpty, false, asks, "gets the fix", "1 page: 1 gets the fix."},
        {Fix::kTooLarge, false,
         "fix.ini: 16,777,217 bytes, larger than 16 MiB; a run ends there, before any page is changed.",
         "left as it is: the run ends first", "1 page: 1 left as it is (the run ends first)."},
        {Fix::kDirectory, false,
         "fix.ini: cannot be opened (Path/File access error); a run ends there with errcode 75, before any page "
         "is changed.",
         "left as it is: the run ends first", "1 page: 1 left as it is (the run ends first)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixLine);
        ScratchDirectory dir;
        writeFile(dir / "index.htm", "page");
        if (c.fix == Fix::kEmpty) writeFile(dir / "fix.ini", "");
        if (c.fix == Fix::kTooLarge) {
            writeFile(dir / "fix.ini", "");
            ASSERT_EQ(::truncate((dir / "fix.ini").c_str(), 16777217), 0);
        }
        if (c.fix == Fix::kDirectory) {
            ASSERT_EQ(::mkdir((dir / "fix.ini").c_str(), 0755), 0);
        }
        if (c.backupThere) {
            ASSERT_EQ(::mkdir((dir / "NWBACKUP").c_str(), 0755), 0);
        }
        const std::string before = treeListing(dir.path());
        ProgramResult result = dryRun(dir);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(treeListing(dir.path()), before);
        const std::vector<std::string> lines = lfLines(result.out);
        ASSERT_EQ(lines.size(), 5u) << result.out;
        EXPECT_EQ(lines[1], c.fixLine);
        EXPECT_EQ(lines[2], c.backupThere ? "NWBACKUP: exists already; a run asks \"Overwrite files in it?\" and, with "
                                            "no input, ends there."
                                          : "NWBACKUP: not there; a run makes it and copies 1 page into it.");
        EXPECT_EQ(lines[3], pageLine("INDEX.HTM", c.page, "index.htm"));
        EXPECT_EQ(lines[4], c.counts);
    }
}

// While another run holds the directory the look says so, and shows nothing of its half-done work.
TEST(DryRun, SaysAnotherRunIsWorkingThere) {
    ScratchDirectory dir;
    writeFile(dir / "fix.ini", kFix);
    writeFile(dir / "index.htm", "page");
    LockHolder run(dir.path());
    ASSERT_TRUE(run.locked());
    ProgramResult result = dryRun(dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "nixwarden --dry-run: another run is working in this directory now; look again when it has ended.\n");
}

// In a backup the look says that a run is refused there, and looks no further; with --yes, an
// existing NWBACKUP is said to be overwritten, the copies of pages with the fix kept.
TEST(DryRun, SaysWhereARunIsRefusedOrAnsweredByYes) {
    ScratchDirectory dir;
    writeFile(dir / "fix.ini", kFix);
    writeFile(dir / "index.htm", "page");
    writeFile(dir / "NWBACKUP/index.htm", "page");
    ProgramRun run;
    run.arguments = {"--dry-run"};
    run.inputKind = InputKind::kDevNull;
    const std::string before = treeListing(dir.path());
    ProgramResult inBackup = runBuiltProgram(dir / "NWBACKUP", run);
    EXPECT_EQ(inBackup.status, 1);
    EXPECT_EQ(inBackup.out, "nixwarden --dry-run: this directory is an NWBACKUP directory or lies inside one; a run "
                            "here is refused and writes nothing.\n");
    run.arguments = {"--dry-run", "--yes"};
    ProgramResult withYes = runBuiltProgram(dir.path(), run);
    EXPECT_EQ(withYes.status, 0);
    const std::vector<std::string> lines = lfLines(withYes.out);
    ASSERT_GE(lines.size(), 3u) << withYes.out;
    EXPECT_EQ(lines[2], "NWBACKUP: exists already; with --yes a run copies the pages into it again, but a page that "
                        "has the fix keeps the copy it has there.");
    EXPECT_EQ(treeListing(dir.path()), before);
}

}  // namespace
}  // namespace nw::test
