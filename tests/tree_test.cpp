// The tree run (-r) as its users start it: a small site of several levels, with every kind of
// directory entry a real site has, run, run again, looked at, undone; other runs beside it; a
// chain of directories deeper than any one-directory run can reach.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/live_program.h"
#include "support/program_runner.h"
#include "support/program_texts.h"

namespace nw::test {
namespace {

const std::string kFix = "<script>window.open=function(){};</script>\r\n";

// The pages of the site, by their host paths from the top, and what they hold.
const std::map<std::string, std::string> kPages = {
    {"index.htm", "<html>top</html>"},
    {"sub/page.htm", "<html>sub</html>\r\n"},
    {"sub/deeper/x.htm", ""},
    {"sub/deeper/bottom/last.htm", "<p>last</p>"},
    {"Long Directory Name/Long Page Name.html", "<html>long</html>"},
};
// What the run must never touch: an old backup in other letters, and a file that is no page.
const std::map<std::string, std::string> kOthers = {
    {"sub/nwBackup/old.htm", "<html>old copy</html>"},
    {"sub/notes.txt", "notes"},
};

class TreeRun : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(top("fix.ini"), kFix);
        for (const auto& [path, bytes] : kPages) writeFile(top(path), bytes);
        for (const auto& [path, bytes] : kOthers) writeFile(top(path), bytes);
        writeFile(outside_ / "keep.htm", "<html>outside</html>");
        // a link back up the tree (a loop) and one out of it: neither is followed
        ASSERT_EQ(::symlink("..", top("sub/loop").c_str()), 0);
        ASSERT_EQ(::symlink(outside_.path().c_str(), top("out").c_str()), 0);
    }
    std::string top(const std::string& relative = "") const { return dir_ / ("site/" + relative); }
    ProgramResult run(std::vector<std::string> arguments, const std::string& input = "") {
        ProgramRun program;
        program.arguments = std::move(arguments);
        program.input = input;
        program.inputKind = input.empty() ? InputKind::kDevNull : InputKind::kBytes;
        ProgramResult result = runBuiltProgram(top(), program);
        EXPECT_TRUE(result.exited) << result.out << result.err;
        return result;
    }
    // Every page holds its bytes followed by fixes copies of the fix.
    void expectPages(int fixes) {
        for (const auto& [path, bytes] : kPages) {
            std::string expected = bytes;
            for (int i = 0; i < fixes; ++i) expected += kFix;
            EXPECT_EQ(readFile(top(path)), expected) << path;
        }
        for (const auto& [path, bytes] : kOthers) EXPECT_EQ(readFile(top(path)), bytes) << path;
    }
    // Below the top, nothing but the site's own files; at the top only the run's one of each.
    // (more: other pages the test added)
    void expectNothingLeftBelow(const std::vector<std::string>& more = {}) {
        std::map<std::string, std::string> files = snapshot(top());
        for (const auto& [path, bytes] : files) {
            if (path.find('/') == std::string::npos) {
                EXPECT_TRUE(path == "fix.ini" || path == "dir.tmp" || path == "nixward.log" || kPages.contains(path))
                    << path;
            } else if (!path.starts_with("NWBACKUP/")) {
                EXPECT_TRUE(kPages.contains(path) || kOthers.contains(path) ||
                            std::find(more.begin(), more.end(), path) != more.end())
                    << path << " left in the tree";
            }
        }
    }
    void expectBackupOfOriginals() {
        std::map<std::string, std::string> expected;
        for (const auto& [path, bytes] : kPages) expected["NWBACKUP/" + path] = bytes;
        std::map<std::string, std::string> backup;
        for (const auto& [path, bytes] : snapshot(top()))
            if (path.starts_with("NWBACKUP/")) backup[path] = bytes;
        EXPECT_EQ(backup, expected);
    }

    ScratchDirectory dir_;
    ScratchDirectory outside_;
};

// Gives path and everything below it to user, modes kept.
void giveTo(const std::string& path, unsigned user) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    ::lchown(path.c_str(), user, user);
    if (!S_ISDIR(st.st_mode)) return;
    for (const std::string& name : directoryNames(path)) giveTo(path + "/" + name, user);
}

// The directory lines, and each page after its directory's line, by its path from the top.
const std::vector<std::string> kReportInOrder = {
    "Directory .\\",
    "OUT is a link to a directory, not followed",
    "INDEX.HTM",
    "Directory LONGDI~1\\",
    "LONGDI~1\\LONGPA~1.HTM",
    "Directory SUB\\",
    "SUB\\LOOP is a link to a directory, not followed",
    "SUB\\PAGE.HTM",
    "Directory SUB\\DEEPER\\",
    "SUB\\DEEPER\\X.HTM",
    "Directory SUB\\DEEPER\\BOTTOM\\",
    "SUB\\DEEPER\\BOTTOM\\LAST.HTM",
};

// The lines that begin with each of the texts, in that order, among lines.
void expectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& starts,
                   const std::string& pageEnd) {
    std::size_t at = 0;
    for (const std::string& start : starts) {
        bool page = start.ends_with(".HTM");
        std::string wanted = page ? start + pageEnd : start;
        while (at < lines.size() && lines[at] != wanted) ++at;
        ASSERT_LT(at, lines.size()) << "missing, or out of order: " << wanted << "\n" << shownLines(lines);
    }
}

// The dry run's lines (plain LF lines) for the tree: each directory's line, then its pages'
// lines, which begin with their paths from the top and say what a run does with them.
void expectLook(const std::string& out, const std::string& outcome) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(at, end - at));
    }
    std::size_t at = 0;
    for (const std::string& start : kReportInOrder) {
        auto matches = [&](const std::string& line) {
            if (!start.ends_with(".HTM")) return line == start;
            return line.starts_with(start + " ") && line.find(outcome) != std::string::npos;
        };
        while (at < lines.size() && !matches(lines[at])) ++at;
        ASSERT_LT(at, lines.size()) << "missing, or out of order: " << start << "\n" << out;
    }
    EXPECT_TRUE(hasLine(lines, "5 directories to work on, 0 passed over.")) << out;
}

TEST_F(TreeRun, RunRerunAndUndoEveryPageExactlyOnce) {
    const std::string outsideBefore = treeListing(outside_.path());
    // the look first: it says what the run will do, and writes nothing
    const std::string before = treeListing(top());
    ProgramResult look = run({"-r", "--dry-run"});
    EXPECT_EQ(look.status, 0) << look.out;
    expectLook(look.out, "gets the fix");
    EXPECT_NE(look.out.find("\n5 pages: 5 get the fix.\n"), std::string::npos) << look.out;
    EXPECT_EQ(treeListing(top()), before);

    ProgramResult first = run({"-r", "now"});
    EXPECT_EQ(first.status, 0) << first.out;
    std::vector<std::string> lines = crlfLines(first.out);
    expectInOrder(lines, kReportInOrder, " converted successfully");
    EXPECT_TRUE(hasLine(lines, " 5  directories worked.")) << first.out;
    EXPECT_TRUE(hasLine(lines, " 5  total files converted.")) << first.out;
    EXPECT_TRUE(hasLine(lines, "Backup files were saved to directory \\NWBACKUP.")) << first.out;
    expectPages(1);
    expectBackupOfOriginals();
    expectNothingLeftBelow();
    // the log names every page by its path from the top, after its directory
    std::vector<std::string> log = crlfLines(readFile(top("nixward.log")));
    expectInOrder(log, kReportInOrder, " converted successfully");
    expectLook(run({"-r", "--dry-run"}).out, "has the fix already");

    // Again: the backup is there (--yes goes on), every page keeps one fix, the copies the originals.
    ProgramResult again = run({"-r", "--yes", "now"});
    EXPECT_EQ(again.status, 0) << again.out;
    expectInOrder(crlfLines(again.out), kReportInOrder, kAlreadyHasFix);
    expectPages(1);
    expectBackupOfOriginals();
    expectNothingLeftBelow();

    ProgramResult undo = run({"-r", "--undo"});
    EXPECT_EQ(undo.status, 0) << undo.out;
    expectInOrder(crlfLines(undo.out), kReportInOrder, kRestored);
    expectPages(0);
    expectNothingLeftBelow();
    EXPECT_EQ(treeListing(outside_.path()), outsideBefore);
}

TEST_F(TreeRun, TheTopTypedAtTheQuestion) {
    // started from the scratch directory: the site is typed, its backup declined
    ProgramRun program;
    program.arguments = {"-r"};
    program.input = "site\r\nn\r\n";
    writeFile(dir_ / "fix.ini", kFix);
    ProgramResult result = runBuiltProgram(dir_.path(), program);
    EXPECT_EQ(result.status, 0) << result.out;
    expectInOrder(crlfLines(result.out), kReportInOrder, " converted successfully");
    expectPages(1);
    EXPECT_FALSE(exists(top("NWBACKUP")));
    EXPECT_TRUE(exists(top("nixward.log")));
    expectNothingLeftBelow();
}

TEST_F(TreeRun, ASecondRunOnTheTopIsRefusedBeforeWritingAnything) {
    const std::string before = treeListing(top());
    LockHolder other(top());
    ASSERT_TRUE(other.locked());
    ProgramResult result = run({"-r", "now"});
    EXPECT_EQ(result.status, 3) << result.out;
    EXPECT_TRUE(hasLine(crlfLines(result.out), kAnotherRun)) << result.out;
    EXPECT_EQ(treeListing(top()), before);
}

// Two real runs: while a tree run waits at its question, holding the tree, a second tree run
// and a one-directory run in one of its directories are refused before writing anything.
TEST_F(TreeRun, RunsBesideATreeRunAreRefused) {
    ASSERT_EQ(::mkdir(top("NWBACKUP").c_str(), 0755), 0);
    const std::string before = treeListing(dir_.path());
    LiveProgram first(top(), {.arguments = {"-r", "now"}, .input = LiveInput::kHeldPipe});
    ASSERT_TRUE(pollUntil([&] { return first.output().find("Overwrite files in it?") != std::string::npos; }, 10000))
        << first.output();
    ProgramResult tree = run({"-r", "--yes", "now"});
    EXPECT_EQ(tree.status, 3) << tree.out;
    EXPECT_TRUE(hasLine(crlfLines(tree.out), kAnotherRun)) << tree.out;
    ProgramRun one;
    one.arguments = {"--yes", "now"};
    one.inputKind = InputKind::kDevNull;
    ProgramResult below = runBuiltProgram(top("sub/deeper"), one);
    EXPECT_EQ(below.status, 3) << below.out;
    EXPECT_TRUE(hasLine(crlfLines(below.out), kAnotherRun)) << below.out;
    ProgramResult look = run({"-r", "--dry-run"});
    EXPECT_EQ(look.status, 1) << look.out;
    EXPECT_EQ(treeListing(dir_.path()), before);
    first.signal(SIGTERM);
    std::optional<LiveEnd> end = first.waitForEnd(10000);
    ASSERT_TRUE(end && end->exited) << first.output();
    EXPECT_EQ(end->status, 128 + SIGTERM);
    EXPECT_EQ(treeListing(dir_.path()), before);
    // once it is gone, a run does the tree, every page once
    EXPECT_EQ(run({"-r", "--yes", "now"}).status, 0);
    expectPages(1);
}

TEST_F(TreeRun, ADirectoryHeldByAnotherRunIsPassedOverWithThoseBelowIt) {
    LockHolder other(top("sub/deeper"));
    ASSERT_TRUE(other.locked());
    ProgramResult result = run({"-r", "now"});
    EXPECT_EQ(result.status, 1) << result.out;
    std::vector<std::string> lines = crlfLines(result.out);
    EXPECT_TRUE(hasLine(lines, "SUB\\DEEPER\\ is held by another run: passed over, with the directories below it"))
        << result.out;
    EXPECT_TRUE(hasLine(lines, " 3  directories worked.")) << result.out;
    EXPECT_TRUE(hasLine(lines, " 1  directories passed over.")) << result.out;
    EXPECT_EQ(readFile(top("sub/page.htm")), kPages.at("sub/page.htm") + kFix);
    EXPECT_EQ(readFile(top("sub/deeper/x.htm")), "");
    EXPECT_EQ(readFile(top("sub/deeper/bottom/last.htm")), kPages.at("sub/deeper/bottom/last.htm"));
    EXPECT_FALSE(exists(top("NWBACKUP/sub/deeper")));
    // the look says so too, and says it could not look at all of it
    ProgramResult look = run({"-r", "--dry-run"});
    EXPECT_EQ(look.status, 1) << look.out;
    EXPECT_NE(look.out.find("\nSUB\\DEEPER\\ is held by another run"), std::string::npos) << look.out;
}

TEST_F(TreeRun, AOneDirectoryRunInATreeRunsDirectoryIsRefused) {
    // The tree run holds every directory before it writes: a one-directory run started on one
    // of them meanwhile is refused. The tree's hold is taken by another tree run's top here.
    LockHolder tree(top("sub"));
    ASSERT_TRUE(tree.locked());
    ProgramRun program;
    program.arguments = {"now"};
    program.inputKind = InputKind::kDevNull;
    ProgramResult result = runBuiltProgram(top("sub"), program);
    EXPECT_EQ(result.status, 3) << result.out;
    EXPECT_TRUE(hasLine(crlfLines(result.out), kAnotherRun)) << result.out;
}

TEST_F(TreeRun, ADirectoryThatCannotBeReadIsPassedOver) {
    ASSERT_EQ(::mkdir(top("closed").c_str(), 0700), 0);
    writeFile(top("closed/inside.htm"), "<html>closed</html>");
    constexpr unsigned kNobody = 65534;
    // the scratch directory is the other user's, but for the directory it may not read
    giveTo(dir_.path(), kNobody);
    ASSERT_EQ(::lchown(top("closed").c_str(), 0, 0), 0);
    ProgramRun program;
    program.arguments = {"-r", "now"};
    program.inputKind = InputKind::kDevNull;
    program.userId = kNobody;
    ProgramResult result = runBuiltProgram(top(), program);
    if (result.exited && result.status == kCannotTakeUser) GTEST_SKIP() << "no unprivileged user here";
    EXPECT_EQ(result.status, 1) << result.out;
    std::vector<std::string> lines = crlfLines(result.out);
    EXPECT_TRUE(hasLine(lines, "CLOSED\\ passed over: Access denied - " + top("closed"))) << result.out;
    EXPECT_TRUE(hasLine(lines, " 1  directories passed over.")) << result.out;
    expectPages(1);
    EXPECT_EQ(readFile(top("closed/inside.htm")), "<html>closed</html>");
}

TEST_F(TreeRun, EveryDirectoryHoweverDeep) {
    // a chain of 40 directories far past the 129 characters of a full name, with pages at its
    // middle and at its bottom
    std::string chain = "sub/";
    std::string middle;
    for (int level = 1; level <= 40; ++level) {
        chain += "a directory at the level " + std::to_string(level) + "/";
        if (level == 20) middle = chain;
    }
    ASSERT_GT(top(chain).size(), 1000u);
    writeFile(top(middle + "middle.htm"), "<p>middle</p>");
    writeFile(top(chain + "deep.htm"), "<p>deep</p>");
    ProgramResult result = run({"-r", "now"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(readFile(top(chain + "deep.htm")), "<p>deep</p>" + kFix);
    EXPECT_EQ(readFile(top("NWBACKUP/" + chain + "deep.htm")), "<p>deep</p>");
    EXPECT_EQ(readFile(top(middle + "middle.htm")), "<p>middle</p>" + kFix);
    EXPECT_EQ(readFile(top("NWBACKUP/" + middle + "middle.htm")), "<p>middle</p>");
    EXPECT_TRUE(hasLine(crlfLines(result.out), " 45  directories worked.")) << result.out;
    expectPages(1);
    expectNothingLeftBelow({middle + "middle.htm", chain + "deep.htm"});
    ProgramResult undo = run({"-r", "--undo"});
    EXPECT_EQ(undo.status, 0) << undo.out;
    EXPECT_EQ(readFile(top(chain + "deep.htm")), "<p>deep</p>");
    EXPECT_EQ(readFile(top(middle + "middle.htm")), "<p>middle</p>");
}

TEST_F(TreeRun, ATopInABackupIsRefused) {
    writeFile(top("NWBACKUP/inner/page.htm"), "<html>copy</html>");
    writeFile(top("NWBACKUP/inner/fix.ini"), kFix);
    const std::string before = treeListing(top());
    ProgramRun program;
    program.arguments = {"-r", "now"};
    program.inputKind = InputKind::kDevNull;
    ProgramResult result = runBuiltProgram(top("NWBACKUP/inner"), program);
    EXPECT_EQ(result.status, 3) << result.out;
    EXPECT_EQ(treeListing(top()), before);
}

}  // namespace
}  // namespace nw::test
