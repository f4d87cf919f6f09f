// Each branch of the stage handler, in this process: a whole run made to fail where the branch
// takes over, or the handler entered from the trap at a chosen step. A failing case names its
// branch.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/stage_handler.h"
#include "services/service_parts.h"
#include "support/program_texts.h"
#include "support/in_process_run.h"

namespace nw::test {
namespace {

// Converted pages are expected to end in exactly this text, so a page written as "a" must read
// "a<!-- fix -->" afterwards. The disk-full case also recognises the append by it.
const std::string kFix = "<!-- fix -->";

// The output holds these lines, in this order (others may come between).
void expectLinesInOrder(const Transcript& t, const std::vector<std::string>& wanted) {
    // The position only moves forward, so each line is looked for after the match of the one
    // before it. Output a, b, a satisfies {a, a} and {b, a}, but not {b, b}.
    std::size_t at = 0;
    for (const std::string& line : wanted) {
        while (at < t.lines.size() && t.lines[at] != line) ++at;
        if (at == t.lines.size()) {
            // Only the first line not found is reported: the position is now at the end, so each
            // later line would fail as well and hide the real one. The failure is not fatal, and
            // the caller's remaining checks still run.
            ADD_FAILURE() << "no line \"" << line << "\" (in this order) in:\n" << t.output;
            return;
        }
        // Stepping past the match makes a line wanted twice appear twice. The first whole-run case
        // relies on it: kOpening must be shown once before the question for another fix file and
        // once after.
        ++at;
    }
}

// A page directory site/ with one page, and the fix file where the run will look for it.
void siteWithOnePage(InProcessRun& r, bool fixInSite) {
    r.write("site/A.HTM", "a");
    // The fix file goes into site/ for the runs that answer y to the backup and go on from inside
    // that directory; their pages are then shown as A.HTM. Runs that answer n stay outside, look
    // for fix.ini there and show site/A.HTM.
    r.write(fixInSite ? "site/fix.ini" : "fix.ini", kFix);
}

struct WholeRunCase {
    const char* branch;
    std::function<void(InProcessRun&)> setUp;
    std::vector<std::string> replies;
    std::vector<std::string> lines;   // shown in this order
    std::vector<std::string> absent;  // never shown
    // files afterwards: their bytes, or nothing when they must not exist
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
    int status = 0;  // the exit status: 1 a page left without the fix, 3 ended before the summary
};

TEST(StageHandler, EachBranchInAWholeRun) {
    const std::string backupExists = std::string(kBackupExists);
    const std::vector<WholeRunCase> cases = {
        {"fix file: the fix file is missing, another one is asked for",
         [](InProcessRun& r) {
             r.write("site/A.HTM", "a");
             r.write("other.ini", kFix);
         },
         {"site/", "n", "other.ini"},
         {kOpening, std::string("fix.ini") + kFixNotFound, "? other.ini",
          kOpening, "site/A.HTM" + kConverted},
         {},
         {{"site/A.HTM", "a" + kFix}}},
        {"fix file: the fix file is empty, another one is asked for",
         [](InProcessRun& r) {
             r.write("site/A.HTM", "a");
             r.write("fix.ini", "");
             r.write("other.ini", kFix);
         },
         {"site/", "n", "other.ini"},
         {std::string("fix.ini") + kFixNotFound, "? other.ini", "site/A.HTM" + kConverted},
         {},
         {{"site/A.HTM", "a" + kFix}}},
        {"backup: NWBACKUP exists, overwriting goes on with the copy",
         [](InProcessRun& r) {
             siteWithOnePage(r, true);
             r.write("site/NWBACKUP/older.txt", "");
         },
         {"site/", "y", "y"},
         {backupExists + "y", "A.HTM" + kConverted, kBackedUp},
         {},
         {{"site/NWBACKUP/A.HTM", "a"}, {"site/A.HTM", "a" + kFix}}},
        {"backup: NWBACKUP exists, declining ends the run",
         [](InProcessRun& r) {
             siteWithOnePage(r, true);
             r.write("site/NWBACKUP/older.txt", "");
         },
         {"site/", "y", "n"},
         {backupExists + "n"},
         {"total files converted", "converted successfully"},
         {{"site/A.HTM", "a"}, {"site/nixward.log", std::nullopt}, {"site/NWBACKUP/A.HTM", std::nullopt}},
         3},
        {"backup: a copy refused gets the general question, not the offer to overwrite",
         [](InProcessRun& r) {
             siteWithOnePage(r, true);
             r.write("site/NWBACKUP/A.HTM/kept", "older");  // a directory in the copy's place
         },
         {"site/", "y", "y", "y"},
         {backupExists + "y", std::string(kBackupFailed) + " 75 , 0 )", std::string(kIgnoreError) + "y",
          "A.HTM" + kConverted},
         {},
         {{"site/NWBACKUP/A.HTM/kept", "older"}, {"site/A.HTM", "a" + kFix}}},
        {"backup: any other failure gets the general question, declining ends the run",
         [](InProcessRun& r) { siteWithOnePage(r, false); },
         {"nosite/", "y", "n"},
         {std::string(kBackupFailed) + " 76 , 0 )", std::string(kIgnoreError) + "n"},
         {"total files converted", backupExists},
         {{"site/A.HTM", "a"}, {"nixward.log", std::nullopt}},
         3},
        {"page: a read-only page is reported, logged and counted",
         [](InProcessRun& r) {
             siteWithOnePage(r, false);
             r.write("site/B.HTM", "b");
             ::chmod((r.scratch / "site/B.HTM").c_str(), 0444);
         },
         {"site/", "n"},
         {"site/A.HTM" + kConverted, std::string("site/B.HTM") + kPageLocked, " 1  total files converted.",
          " 1  files were locked or in use and couldn't be modified."},
         {"site/B.HTM" + kConverted},
         {{"site/A.HTM", "a" + kFix}, {"site/B.HTM", "b"}},
         1},
        {"page: a page another program holds is reported and counted",
         [](InProcessRun& r) {
             siteWithOnePage(r, false);
             r.write("site/B.HTM", "b");
             r.lockFile("site/B.HTM");
         },
         {"site/", "n"},
         {std::string("site/B.HTM") + kPageLocked, " 1  total files converted.",
          " 1  files were locked or in use and couldn't be modified."},
         {"site/B.HTM" + kConverted},
         {{"site/B.HTM", "b"}},
         1},
        {"page: any other failure of the append is reported with its message and counted",
         [](InProcessRun& r) {
             siteWithOnePage(r, false);
             r.prepare = [](Services& services) {
                 partsOf(services).drive.setWriteCall([](int fd, const char* data, std::size_t count, std::int64_t offset) -> long {
                     if (std::string_view(data, count) == kFix) {
                         errno = ENOSPC;
                         return -1;
                     }
                     return static_cast<long>(::pwrite(fd, data, count, offset));  // the log's lines
                 });
             };
         },
         {"site/", "n"},
         {std::string("site/A.HTM") + kPageFailed + "Disk full", " 0  total files converted.",
          " 1  files couldn't be modified: Disk full."},
         {"converted successfully", "files were locked or in use"},
         {{"site/A.HTM", "a"}},
         1},
        {"held: another run holds the page directory, the run ends before its listing",
         [](InProcessRun& r) {
             siteWithOnePage(r, false);
             r.lockFile("site");
         },
         {"site/", "n"},
         {kAnotherRun},
         {"total files converted", "converted successfully", "An unexpected error"},
         {{"site/A.HTM", "a"}, {"site/dir.tmp", std::nullopt}, {"nixward.log", std::nullopt}},
         3},
        {"held: another run holds it during the backup, no answer takes the run past it",
         [](InProcessRun& r) {
             siteWithOnePage(r, true);
             r.lockFile("site");
         },
         {"site/", "y", "y", "y"},
         {kAnotherRun},
         {backupExists, kIgnoreError, "total files converted"},
         {{"site/A.HTM", "a"}, {"site/NWBACKUP", std::nullopt}, {"site/dir.tmp", std::nullopt}},
         3},
        {"listing: a directory name the name rules refuse is explained",
         [](InProcessRun& r) { siteWithOnePage(r, false); },
         {"a+b/", "n"},
         {"a+b/", kListingNameBad},
         {"total files converted", "An unexpected error"},
         {{"site/A.HTM", "a"}},
         3},
        {"last resort: a listing command too long to run",
         [](InProcessRun& r) { siteWithOnePage(r, false); },
         {std::string(60, 'd') + "/", "n"},
         {kUnexpected,
          kExpected, "Module: MSDOSlistfiles , errcode: 5 "},
         {"total files converted"},
         {{"site/A.HTM", "a"}},
         3},
    };
    for (const WholeRunCase& c : cases) {
        SCOPED_TRACE(std::string("branch: ") + c.branch);
        InProcessRun r;
        c.setUp(r);
        RunOutcome outcome = r.run(c.replies);
        EXPECT_EQ(outcome.status, c.status) << outcome.output;
        EXPECT_EQ(outcome.errorCode, 0) << "the handler ends the run through endProgram\n" << outcome.output;
        expectLinesInOrder(outcome, c.lines);
        for (const std::string& text : c.absent) EXPECT_FALSE(outcome.mentions(text)) << text << "\n" << outcome.output;
        for (const auto& [path, bytes] : c.files) {
            if (bytes) EXPECT_EQ(r.read(path), *bytes) << path;
            else EXPECT_FALSE(r.exists(path)) << path;
        }
    }
}

TEST(StageHandler, PageFailuresReachTheLogToo) {
    InProcessRun r;
    siteWithOnePage(r, false);
    r.write("site/B.HTM", "b");
    ::chmod((r.scratch / "site/B.HTM").c_str(), 0444);
    RunOutcome outcome = r.run({"site/", "n"});
    const std::string log = r.read("nixward.log");
    // Both lines are searched for as one string, which also proves that they are neighbours, that
    // the converted page comes first and that each ends in CR LF.
    EXPECT_NE(log.find("site/A.HTM converted successfully\r\nsite/B.HTM" + std::string(kPageLocked) + "\r\n"),
              std::string::npos)
        << log;
}

struct DirectCase {
    const char* branch;
    // Fills a fresh state with what the run would hold when the failure came, above all the stage,
    // because several branches depend on it.
    std::function<void(RunState&)> state;
    StepPlace at;  // where the failure was
    int code;
    std::vector<std::string> replies;
    HandlerExit exit;
    std::vector<std::string> lines;
    // Looks at what the output cannot show, such as the error code, the busy flag and the
    // counters.
    std::function<void(const HandlerOutcome&)> check;
};

// Branches whose failures a whole run cannot be made to raise from outside.
TEST(StageHandler, BranchesEnteredFromTheTrap) {
    const std::vector<DirectCase> cases = {
        {"fix file: file not found (53) asks for another and jumps back to the fix text",
         [](RunState& s) {
             // Stage and code go together: 53 asks for another file only in this stage. The next
             // case raises the same 53 in the stage of reading the text, and that one ends the
             // run.
             s.stage = kStageOpenFixFile;
             s.fixFileName = "gone.ini";
         },
         placeOf(FixTextStep::kOpen), 53, {"other.ini"}, HandlerExit::kJumpedToFixText,
         {std::string("gone.ini") + kFixNotFound, "? other.ini"},
         [](const HandlerOutcome& o) {
             // The reply has to land in the state, since the step jumped back to opens whatever
             // fixFileName holds; with "gone.ini" left there it would fail again.
             EXPECT_EQ(o.state.fixFileName, "other.ini");
             EXPECT_TRUE(o.busy) << "a plain jump out of the handler does not leave it";
             EXPECT_EQ(o.errorCode, 53) << "the code keeps its value after the jump";
         }},
        {"fix file: another stage's 53 is not the fix file's",
         [](RunState& s) { s.stage = kStageReadHtml; },
         placeOf(FixTextStep::kRead), 53, {}, HandlerExit::kEnded,
         {kUnexpected, "Module: readhtml , errcode: 53 "},
         [](const HandlerOutcome& o) { EXPECT_EQ(o.errorCode, 0); }},
        {"walk: a listing read that fails for good ends the walk in its own stage",
         [](RunState& s) {
             // The stage and file name are those left by the page handled just before, as when the
             // walk goes on to its next line. Only the place, WalkStep::kRead, tells this failure
             // from one of that page.
             s.stage = kStageFixHtmlFile;
             s.fileName = "site/A.HTM";
         },
         placeOf(WalkStep::kRead), 57, {}, HandlerExit::kEnded, {"Module: readdirectory , errcode: 57 "},
         [](const HandlerOutcome& o) {
             EXPECT_EQ(o.state.lockedCount, 0) << "the page before it is not taken for a failed page";
             EXPECT_FALSE(o.mentions("site/A.HTM")) << o.output;
         }},
        {"walk: a line too long to read (5) is passed over while the stage is still fixHTMLfile",
         [](RunState& s) {
             // State and place are the same as in the case before; the code alone decides. 57 ends
             // the run, 5 drops the line and continues.
             s.stage = kStageFixHtmlFile;
             s.fileName = "site/A.HTM";
         },
         placeOf(WalkStep::kRead), 5, {}, HandlerExit::kContinued, {},
         [](const HandlerOutcome& o) {
             EXPECT_EQ(o.state.lockedCount, 0);
             EXPECT_EQ(o.state.lockedFlag, 0);
             EXPECT_FALSE(o.mentions("site/A.HTM")) << o.output;
             // The opposite of the jump to the fix text, where busy stays set and the code stays
             // 53: continuing leaves the handler and clears both.
             EXPECT_FALSE(o.busy);
             EXPECT_EQ(o.errorCode, 0) << "a continue clears the code";
         }},
        {"listing: 64 outside the walk is not the listing's",
         [](RunState& s) { s.stage = kStageListFiles; },
         placeOf(ListingStep::kRun), 64, {}, HandlerExit::kEnded, {"Module: MSDOSlistfiles , errcode: 64 "},
         [](const HandlerOutcome& o) { EXPECT_FALSE(o.mentions(kListingNameBad)) << o.output; }},
    };
    for (const DirectCase& c : cases) {
        SCOPED_TRACE(std::string("branch: ") + c.branch);
        InProcessRun r;
        RunState state;
        c.state(state);
        HandlerOutcome outcome = r.failAt(state, c.at, c.code, c.replies);
        // Cast to int so that a mismatch prints two plain numbers.
        EXPECT_EQ(static_cast<int>(outcome.exit), static_cast<int>(c.exit)) << outcome.output;
        expectLinesInOrder(outcome, c.lines);
        // Calling an empty std::function throws, so a case without a check is passed over here.
        if (c.check) c.check(outcome);
    }
}

}  // namespace
}  // namespace nw::test

namespace nw::test {
namespace {

// A tree's directory that can no longer be listed when its turn comes (it was read when the
// tree was found): the handler says so, in the log too, passes it over and the tree goes on;
// the summary counts it and the run ends with status 1.
TEST(StageHandlerTree, ADirectoryThatCannotBeListedIsPassedOver) {
    struct Case {
        const char* failing;  // the directory below the scratch directory ("" the top)
        std::vector<std::string> lines;
        const char* left;     // the page left as it was
        const char* leftBytes;
    };
    const Case cases[] = {
        {"sub",
         {"A.HTM converted successfully", "SUB\\ passed over: Device I/O error", "Directory TAIL\\",
          "TAIL\\C.HTM converted successfully", " 2  directories worked.", " 1  directories passed over.",
          " 2  total files converted."},
         "sub/b.htm", "B"},
        {"",
         {".\\ passed over: Device I/O error", "Directory SUB\\", "SUB\\B.HTM converted successfully",
          "TAIL\\C.HTM converted successfully", " 2  directories worked.", " 1  directories passed over.",
          " 2  total files converted."},
         "a.htm", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        InProcessRun r;
        r.write("fix.ini", kFix);
        r.write("a.htm", "A");
        r.write("sub/b.htm", "B");
        r.write("tail/c.htm", "C");
        r.arguments = {"-r", "now"};
        const std::string failing = std::string(c.failing).empty() ? r.scratch.path() : r.scratch / c.failing;
        const std::string log = r.scratch / "nixward.log";
        r.prepare = [&](Services& services) {
            // once the log is there, the walk has begun: the tree was found before
            partsOf(services).drive.setFaultHook([&](HostCall call, const std::string& hostPath) {
                return call == HostCall::kReadDirectory && hostPath == failing && ::access(log.c_str(), F_OK) == 0
                           ? EIO
                           : 0;
            });
        };
        RunOutcome outcome = r.run({});
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        expectLinesInOrder(outcome, c.lines);
        EXPECT_EQ(r.read(c.left), c.leftBytes);
        EXPECT_NE(r.read("nixward.log").find(c.lines[std::string(c.failing).empty() ? 0 : 1] + "\r\n"),
                  std::string::npos)
            << r.read("nixward.log");
    }
}

}  // namespace
}  // namespace nw::test
