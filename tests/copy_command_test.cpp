// The copy command of the program's own interpreter: the backup of the pages into NWBACKUP.
#include "platform/interpreter/copy_command.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/own_interpreter.h"

namespace nw::test {
namespace {

// The copy command as the interpreter runs it for the backup step: "COPY *.HTM NWBACKUP".
using CopyCommandTest = InterpreterTest;

TEST_F(CopyCommandTest, CopyMatchingFiles) {
    page("index.htm", "<p>index</p>", kSomeTime);
    page("About.HTM", "<p>about</p>", kSomeTime + 60);
    page("story.html", "<p>story</p>", kSomeTime + 120);
    page("notes.txt", "notes");
    page(".hidden.htm", "hidden");
    mkdir((scratch / "old.htm").c_str(), 0755);
    mkdir((scratch / "NWBACKUP").c_str(), 0755);

    CommandOutcome outcome = run("copy *.htm NWBACKUP");
    EXPECT_EQ(outcome.copyFailure, DosError::kNone);
    EXPECT_EQ(printed, (std::vector<std::string>{"ABOUT.HTM", "INDEX.HTM", "STORY~1.HTM", "        3 file(s) copied"}));
    for (const char* name : {"index.htm", "About.HTM", "story.html"}) {
        EXPECT_EQ(readFile(scratch / ("NWBACKUP/" + std::string(name))), readFile(scratch / name)) << name;
        EXPECT_EQ(modifiedOf(scratch / ("NWBACKUP/" + std::string(name))), modifiedOf(scratch / name)) << name;
    }
    for (const char* name : {"notes.txt", ".hidden.htm", "old.htm"})
        EXPECT_FALSE(exists(scratch / ("NWBACKUP/" + std::string(name)))) << name;
}

TEST_F(CopyCommandTest, CopyWithNothingMatching) {
    page("notes.txt", "notes");
    mkdir((scratch / "NWBACKUP").c_str(), 0755);
    CommandOutcome outcome = run("COPY *.HTM NWBACKUP");
    EXPECT_EQ(outcome.copyFailure, DosError::kNone);
    EXPECT_EQ(printed, (std::vector<std::string>{"File not found - *.HTM", "        0 file(s) copied"}));
}

TEST_F(CopyCommandTest, CopyReplacesOlderCopiesByHostName) {
    // Case twins get INDEX.HTM and INDEX~1.HTM here; the backup holds only one of them, whose
    // short name there is INDEX.HTM: each copy must still land on its own host name.
    page("Index.htm", "upper");
    page("index.htm", "lower");
    mkdir((scratch / "NWBACKUP").c_str(), 0755);
    writeFile(scratch / "NWBACKUP/index.htm", "an older and much longer copy of the page");

    EXPECT_EQ(run("COPY *.HTM NWBACKUP").copyFailure, DosError::kNone);
    EXPECT_EQ(readFile(scratch / "NWBACKUP/Index.htm"), "upper");
    EXPECT_EQ(readFile(scratch / "NWBACKUP/index.htm"), "lower");
    EXPECT_EQ(printed.back(), "        2 file(s) copied");
}

// A page that ends with the fix given to the copy keeps the copy it has already, and the line
// under its name says so; every other page is copied as ever, the pages with the fix included
// when they have no copy yet.
TEST_F(CopyCommandTest, APageWithTheFixKeepsItsOlderCopy) {
    const std::string fix = "<!--fix-->";
    struct Case {
        const char* what;
        std::string page;
        std::optional<std::string> copy;  // the copy there before; nothing: none
        std::string keptEnd;
        bool kept;
    };
    const Case cases[] = {
        {"the fix, a copy there", "page" + fix, "page", fix, true},
        {"the fix twice, a copy there", "page" + fix + fix, "page", fix, true},
        {"the fix alone, an empty copy there", fix, "", fix, true},
        {"the fix, no copy yet", "page" + fix, std::nullopt, fix, false},
        {"no fix at the end, a copy there", "page" + fix + "more", "page", fix, false},
        {"part of the fix, a copy there", "page" + fix.substr(1), "page", fix, false},
        {"no fix given", "page" + fix, "page", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        removeTree(scratch / "NWBACKUP");
        mkdir((scratch / "NWBACKUP").c_str(), 0755);
        page("index.htm", c.page);
        if (c.copy) writeFile(scratch / "NWBACKUP/index.htm", *c.copy);
        printed.clear();
        CommandOutcome outcome =
            runOwnInterpreter(drive, "COPY *.HTM NWBACKUP", [this](std::string_view line) { printed.emplace_back(line); },
                              c.keptEnd);
        EXPECT_EQ(outcome.copyFailure, DosError::kNone);
        if (c.kept) {
            EXPECT_EQ(printed, (std::vector<std::string>{"INDEX.HTM", "Already has the fix, its copy kept",
                                                         "        0 file(s) copied"}));
            EXPECT_EQ(readFile(scratch / "NWBACKUP/index.htm"), *c.copy);
        } else {
            EXPECT_EQ(printed, (std::vector<std::string>{"INDEX.HTM", "        1 file(s) copied"}));
            EXPECT_EQ(readFile(scratch / "NWBACKUP/index.htm"), c.page);
        }
    }
}

// What stands in the copy's place is kept only when it is a copy, a regular file: a link there
// is refused as ever, and a page that is no regular file is passed over as ever.
TEST_F(CopyCommandTest, OnlyARegularCopyIsKept) {
    const std::string fix = "<!--fix-->";
    mkdir((scratch / "NWBACKUP").c_str(), 0755);
    page("a.htm", "a" + fix);
    writeFile(scratch / "outside", "outside");
    ASSERT_EQ(symlink("../outside", (scratch / "NWBACKUP/a.htm").c_str()), 0);
    ASSERT_EQ(mkfifo((scratch / "b.htm").c_str(), 0644), 0);
    writeFile(scratch / "NWBACKUP/b.htm", "old b");
    printed.clear();
    CommandOutcome outcome =
        runOwnInterpreter(drive, "COPY *.HTM NWBACKUP", [this](std::string_view line) { printed.emplace_back(line); }, fix);
    EXPECT_EQ(outcome.copyFailure, DosError::kSymbolicLink);
    EXPECT_EQ(readFile(scratch / "outside"), "outside");
    EXPECT_EQ(readFile(scratch / "NWBACKUP/b.htm"), "old b");
    EXPECT_EQ(std::count(printed.begin(), printed.end(), "Already has the fix, its copy kept"), 0) << printed.size();
}

// A page that cannot be copied is named and said; the pages after it are still copied, and the
// first failure is the command's. Without the backup directory nothing is tried.
TEST_F(CopyCommandTest, CopyGoesOnPastAPageItCannotCopy) {
    struct Case {
        const char* what;
        std::function<void(const std::string& backup)> setUp;
        DosError failure;
    };
    const std::vector<Case> cases = {
        {"a missing backup directory", [](const std::string& backup) { rmdir(backup.c_str()); },
         DosError::kPathNotFound},
        {"a directory in the way", [](const std::string& backup) { mkdir((backup + "/b.htm").c_str(), 0755); },
         DosError::kAccessDenied},
        {"a link in the way", [](const std::string& backup) {
             writeFile(backup + "/../outside", "outside");
             symlink("../outside", (backup + "/b.htm").c_str());
         }, DosError::kSymbolicLink},
    };
    for (const Case& c : cases) {
        ScratchDirectory fresh{ScratchDirectory::kEntered};
        for (const char* name : {"a.htm", "b.htm", "c.htm"}) writeFile(fresh / name, name);
        mkdir((fresh / "NWBACKUP").c_str(), 0755);
        c.setUp(fresh / "NWBACKUP");
        DosDrive freshDrive;
        printed.clear();
        CommandOutcome outcome = runOwnInterpreter(freshDrive, "COPY *.HTM NWBACKUP",
                                                   [this](std::string_view line) { printed.emplace_back(line); });
        EXPECT_EQ(outcome.copyFailure, c.failure) << c.what;
        if (c.failure == DosError::kPathNotFound) {
            EXPECT_FALSE(exists(fresh / "NWBACKUP")) << "no file named after the directory";
            EXPECT_EQ(printed, (std::vector<std::string>{"Invalid directory", "        0 file(s) copied"}));
        } else {
            EXPECT_EQ(readFile(fresh / "NWBACKUP/a.htm"), "a.htm") << c.what;
            EXPECT_EQ(readFile(fresh / "NWBACKUP/c.htm"), "c.htm") << c.what;
            std::string why = c.failure == DosError::kSymbolicLink ? "File creation error" : "Access denied";
            EXPECT_EQ(printed, (std::vector<std::string>{"A.HTM", "B.HTM", why, "C.HTM", "        2 file(s) copied"}))
                << c.what;
        }
        if (c.failure == DosError::kSymbolicLink) {
            EXPECT_EQ(readFile(fresh / "outside"), "outside");
        }
    }
}

// A pipe, a socket, a dangling link or a link in a loop among the pages is passed over with a
// line that says so; the copy never waits on the pipe, and it is no failure of the backup. A
// link to a file is read through.
TEST_F(CopyCommandTest, CopyPassesOverWhatIsNotAFile) {
    page("a.htm", "aaa");
    page("c.htm", "ccc");
    ASSERT_EQ(mkfifo((scratch / "b.htm").c_str(), 0644), 0);
    ASSERT_EQ(symlink("nothing.htm", (scratch / "d.htm").c_str()), 0);
    ASSERT_EQ(symlink("c.htm", (scratch / "e.htm").c_str()), 0);
    ASSERT_EQ(symlink("f.htm", (scratch / "f.htm").c_str()), 0);
    mkdir((scratch / "NWBACKUP").c_str(), 0755);
    CommandOutcome outcome = run("COPY *.HTM NWBACKUP");
    EXPECT_EQ(outcome.copyFailure, DosError::kNone);
    const std::string passedOver = "Not a regular file, passed over";
    EXPECT_EQ(printed, (std::vector<std::string>{"A.HTM", "B.HTM", passedOver, "C.HTM", "D.HTM", passedOver, "E.HTM",
                                                 "F.HTM", passedOver, "        3 file(s) copied"}));
    EXPECT_FALSE(exists(scratch / "NWBACKUP/b.htm"));
    EXPECT_FALSE(exists(scratch / "NWBACKUP/d.htm"));
    EXPECT_EQ(readFile(scratch / "NWBACKUP/e.htm"), "ccc");
}

// A copy keeps its page's mode exactly, setuid, setgid and sticky bits included, and its
// owner; an older copy, read-only or open to all, is replaced by a new file with the page's
// own mode, and a locked one is left alone.
TEST_F(CopyCommandTest, CopiesKeepThePagesModeExactly) {
    struct Case {
        const char* name;
        mode_t page;
        const char* older;  // an older copy's bytes, or none
        mode_t olderMode;
    };
    const Case cases[] = {{"owner.htm", 0600, "an older copy open to all", 0666},
                          {"group.htm", 0640, nullptr, 0},
                          {"readonly.htm", 0444, "an older read-only copy", 0444},
                          {"none.htm", 0000, "an older copy no one may touch", 0000},
                          {"setuid.htm", 04755, nullptr, 0},
                          {"setgid.htm", 02750, nullptr, 0},
                          {"sticky.htm", 01644, nullptr, 0},
                          {"all.htm", 07777, nullptr, 0}};
    mkdir((scratch / "NWBACKUP").c_str(), 0755);
    for (const Case& c : cases) {
        page(c.name, c.name);
        ASSERT_EQ(chmod((scratch / c.name).c_str(), c.page), 0);
        if (!c.older) continue;
        writeFile(scratch / "NWBACKUP/" + c.name, c.older);
        ASSERT_EQ(chmod((scratch / "NWBACKUP/" + c.name).c_str(), c.olderMode), 0);
    }
    EXPECT_EQ(run("COPY *.HTM NWBACKUP").copyFailure, DosError::kNone);
    for (const Case& c : cases) {
        struct stat st {};
        ASSERT_EQ(stat((scratch / "NWBACKUP/" + c.name).c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.page) << c.name;
        EXPECT_EQ(readFile(scratch / "NWBACKUP/" + c.name), c.name);
        EXPECT_EQ(modifiedOf(scratch / "NWBACKUP/" + c.name), kSomeTime) << c.name;
    }
}

// Run by root, a copy belongs to its page's owner: a setuid page of another user stays that
// user's, never becoming root's.
TEST_F(CopyCommandTest, CopiesKeepThePagesOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    constexpr uid_t kNobody = 65534;
    page("theirs.htm", "theirs");
    ASSERT_EQ(chown((scratch / "theirs.htm").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod((scratch / "theirs.htm").c_str(), 06755), 0);
    mkdir((scratch / "NWBACKUP").c_str(), 0755);
    EXPECT_EQ(run("COPY *.HTM NWBACKUP").copyFailure, DosError::kNone);
    struct stat st {};
    ASSERT_EQ(stat((scratch / "NWBACKUP/theirs.htm").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 06755u);
}

// An older copy that another process holds a lock on is not removed under it.
TEST_F(CopyCommandTest, ALockedOlderCopyIsLeftAlone) {
    page("a.htm", "new");
    mkdir((scratch / "NWBACKUP").c_str(), 0755);
    writeFile(scratch / "NWBACKUP/a.htm", "old");
    CommandOutcome outcome;
    {
        LockHolder holder(scratch / "NWBACKUP/a.htm", LockKind::kFlock);
        ASSERT_TRUE(holder.locked());
        outcome = run("COPY *.HTM NWBACKUP");
    }
    EXPECT_EQ(outcome.copyFailure, DosError::kSharingViolation);
    EXPECT_EQ(printed, (std::vector<std::string>{"A.HTM", "Sharing violation", "        0 file(s) copied"}));
    EXPECT_EQ(readFile(scratch / "NWBACKUP/a.htm"), "old");
}

// An entry that cannot be looked at itself, for any reason but being gone, fails the whole copy
// before any page is copied, with a line naming it: a backup that leaves a page out must never
// pass for a whole one. So does a directory above that could not be read: that is no missing
// directory, with no file to copy.
TEST_F(CopyCommandTest, CopyOfAListingThatCannotBeReadCopiesNothing) {
    struct Case {
        int error;
        bool above;  // the reading of the directory above fails, else the look at b.htm
        DosError failure;
        std::vector<std::string> copies;
        std::string said;
    };
    for (const Case& c : {Case{ENOENT, false, DosError::kNone, {"a.htm", "c.htm"}, "        2 file(s) copied"},
                          Case{EIO, false, DosError::kGeneralFailure, {}, "File creation error - b.htm"},
                          Case{EACCES, false, DosError::kAccessDenied, {}, "Access denied - b.htm"},
                          Case{EIO, true, DosError::kGeneralFailure, {}, "File creation error"}}) {
        ScratchDirectory fresh{ScratchDirectory::kEntered};
        for (const char* name : {"a.htm", "b.htm", "c.htm"}) writeFile(fresh / name, name);
        mkdir((fresh / "NWBACKUP").c_str(), 0755);
        const std::string above = fresh.path().substr(0, fresh.path().rfind('/'));
        DosDrive freshDrive;
        freshDrive.setFaultHook([&](HostCall call, const std::string& hostPath) {
            if (c.above) return call == HostCall::kReadDirectory && hostPath == above ? c.error : 0;
            return (call == HostCall::kStat || call == HostCall::kStatLink) && hostPath == fresh / "b.htm" ? c.error : 0;
        });
        printed.clear();
        CommandOutcome outcome = runOwnInterpreter(freshDrive, "COPY *.HTM NWBACKUP",
                                                   [this](std::string_view line) { printed.emplace_back(line); });
        EXPECT_EQ(outcome.copyFailure, c.failure) << c.error;
        std::vector<std::string> copies;
        for (const char* name : {"a.htm", "b.htm", "c.htm"})
            if (exists(fresh / ("NWBACKUP/" + std::string(name)))) copies.push_back(name);
        EXPECT_EQ(copies, c.copies) << c.error;
        EXPECT_TRUE(std::find(printed.begin(), printed.end(), c.said) != printed.end()) << c.said;
    }
}

TEST_F(CopyCommandTest, PageLockedByAnotherProcess) {
    struct Case {
        const char* what;
        bool recordLock;
        DosError failure;
    };
    for (const Case& c : {Case{"flock", false, DosError::kSharingViolation}, Case{"record lock", true, DosError::kLockViolation}}) {
        page("a.htm", "aaa");
        page("b.htm", "bbb");
        mkdir((scratch / "NWBACKUP").c_str(), 0755);
        unlink((scratch / "NWBACKUP/a.htm").c_str());
        CommandOutcome outcome;
        {
            LockHolder holder(scratch / "b.htm", c.recordLock ? LockKind::kRecord : LockKind::kFlock);
            ASSERT_TRUE(holder.locked()) << c.what;
            outcome = run("COPY *.HTM NWBACKUP");
        }
        EXPECT_EQ(outcome.copyFailure, c.failure) << c.what;
        EXPECT_EQ(readFile(scratch / "NWBACKUP/a.htm"), "aaa") << c.what;
        EXPECT_FALSE(exists(scratch / "NWBACKUP/b.htm")) << c.what;
    }
}

TEST_F(CopyCommandTest, ShortWriteLeavesNoPartialCopy) {
    // The file size limit makes the host cut the write short, as a full disk does.
    page("a.htm", std::string(100, 'a'));
    page("b.htm", std::string(10000, 'b'));
    page("c.htm", std::string(100, 'c'));
    mkdir((scratch / "NWBACKUP").c_str(), 0755);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        CommandOutcome outcome = run("COPY *.HTM NWBACKUP");
        bool reported = printed == std::vector<std::string>{"A.HTM", "B.HTM", "Insufficient disk space", "C.HTM",
                                                            "        2 file(s) copied"};
        _exit(outcome.copyFailure == DosError::kDiskFull && reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(scratch / "NWBACKUP/a.htm"), std::string(100, 'a'));
    EXPECT_FALSE(exists(scratch / "NWBACKUP/b.htm"));
    EXPECT_EQ(readFile(scratch / "NWBACKUP/c.htm"), std::string(100, 'c'));
}

}  // namespace
}  // namespace nw::test
