// Whole runs in this process with a drive whose writes fail as chosen: a page's append that
// comes up short and cannot be put back, log lines that fail; and whose directory readings
// fail. What the run says must match what the pages and the log hold.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "run/driver.h"
#include "run/dry_run.h"
#include "services/service_parts.h"
#include "services/services.h"
#include "support/fake_terminal.h"
#include "support/scratch.h"
#include "support/lines.h"
#include "support/program_texts.h"

namespace nw::test {
namespace {

const std::string kFix = "<script>window.open=function(){};</script>\r\n";

struct Outcome {
    std::vector<std::string> lines;  // what the run printed
    std::string log;
};

bool hasLine(const Outcome& outcome, const std::string& line) { return test::hasLine(outcome.lines, line); }

std::string shown(const Outcome& outcome) { return shownLines(outcome.lines); }

// What a run is started with: its arguments and environment, and its redirected input.
struct Start {
    std::vector<std::string> arguments{"go"};
    std::vector<std::string> environment;
    std::string input;
};

// Three pages in a scratch directory, run with a command-line tail (no questions, backed up)
// and the drive's write call replaced by write.
class FaultyWrites : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        writeFile(dir_ / "fix.ini", kFix);
        for (const char* page : {"a", "b", "c"}) writeFile(dir_ / (std::string(page) + ".htm"), page);
    }

    Outcome run(WriteCall write, FaultHook faults = nullptr, const Start& start = Start{}) {
        FakeTerminal terminal;
        for (unsigned char c : start.input) terminal.input.push_back(c);
        SystemClock clock;
        Services services(terminal, clock, start.arguments, start.environment);
        partsOf(services).drive.setWriteCall(std::move(write));
        partsOf(services).drive.setFaultHook(std::move(faults));
        runProgram(services);
        return Outcome{crlfLines(terminal.output), readFile(dir_ / "nixward.log")};
    }

    std::string page(const char* name) { return readFile(dir_ / name); }

    ScratchDirectory dir_{ScratchDirectory::kEntered};
};

long plainWrite(int fd, const char* data, std::size_t count, std::int64_t offset) {
    return static_cast<long>(pwrite(fd, data, count, static_cast<off_t>(offset)));
}

// After putting a few bytes of the fix, the descriptor is swapped for one that only reads the
// same file: the put-back (a truncate) then fails too, as on a file system gone read-only.
long shortAndStuck(int fd, const char* data, std::size_t count, std::int64_t offset) {
    if (std::string(data, count) != kFix) return plainWrite(fd, data, count, offset);
    long put = plainWrite(fd, data, 5, offset);
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) return -1;
    path[length] = '\0';
    int readOnly = ::open(path, O_RDONLY | O_CLOEXEC);
    if (readOnly < 0) return -1;
    dup2(readOnly, fd);
    ::close(readOnly);
    return put;
}

TEST_F(FaultyWrites, APageThatCannotBePutBackIsSaidInRedAndCounted) {
    bool once = false;
    Outcome outcome = run([&once](int fd, const char* data, std::size_t count, std::int64_t offset) -> long {
        if (once || std::string(data, count) != kFix) return plainWrite(fd, data, count, offset);
        once = true;
        return shortAndStuck(fd, data, count, offset);
    });
    EXPECT_EQ(page("a.htm"), 'a' + kFix.substr(0, 5)) << "the double fault did not happen";
    EXPECT_EQ(page("b.htm"), "b" + kFix);
    EXPECT_EQ(page("c.htm"), "c" + kFix);
    const std::string red =
        "A.HTM was left changed and could not be put back: Device fault (restore it from \\NWBACKUP)";
    EXPECT_TRUE(hasLine(outcome, red)) << shown(outcome);
    EXPECT_FALSE(hasLine(outcome, "A.HTM" + kConverted)) << shown(outcome);
    EXPECT_TRUE(hasLine(outcome, " 2  total files converted.")) << shown(outcome);
    EXPECT_TRUE(hasLine(outcome, " 1 " + kNotPutBackTotal)) << shown(outcome);
    EXPECT_FALSE(hasLine(outcome, " 1 " + kLockedTotal)) << "the page was not locked\n" << shown(outcome);
    EXPECT_NE(outcome.log.find(red + "\r\n"), std::string::npos) << outcome.log;
    EXPECT_EQ(readFile(dir_ / "NWBACKUP/a.htm"), "a") << "the copy to restore from";
}

// A log line's write that fails, by its errno: never taken for a page that is read-only or in
// use; a line lost with the log (a full disk frees its number) makes the summary say so, one
// that failed for a moment goes out with the next.
struct LogFault {
    const char* name;
    int error;
    bool logWhole;
    const char* summaryLine;
};

class LogLineFaults : public FaultyWrites, public testing::WithParamInterface<LogFault> {};

TEST_P(LogLineFaults, PagesCountedOnceAndTheLogJudgedByWhatItHolds) {
    const LogFault& fault = GetParam();
    bool once = false;
    Outcome outcome = run([&](int fd, const char* data, std::size_t count, std::int64_t offset) -> long {
        if (once || std::string(data, count).find("A.HTM converted") == std::string::npos)
            return plainWrite(fd, data, count, offset);
        once = true;
        errno = fault.error;
        return -1;
    });
    ASSERT_TRUE(once) << "the log line was never written";
    for (const char* page : {"A.HTM", "B.HTM", "C.HTM"}) {
        EXPECT_TRUE(hasLine(outcome, std::string(page) + kConverted)) << page << "\n" << shown(outcome);
        EXPECT_FALSE(hasLine(outcome, std::string(page) + kPageLocked)) << shown(outcome);
    }
    EXPECT_TRUE(hasLine(outcome, " 3  total files converted.")) << shown(outcome);
    for (const std::string& line : outcome.lines)
        EXPECT_EQ(line.find("files were locked"), std::string::npos) << line;
    EXPECT_TRUE(hasLine(outcome, fault.summaryLine)) << shown(outcome);
    bool whole = outcome.log.find("A.HTM converted successfully\r\nB.HTM converted successfully\r\n"
                                  "C.HTM converted successfully\r\n") != std::string::npos;
    EXPECT_EQ(whole, fault.logWhole) << outcome.log;
}

INSTANTIATE_TEST_SUITE_P(Errors, LogLineFaults,
                         testing::Values(LogFault{"ReadOnly", EACCES, true, kLogSaved.c_str()},
                                         LogFault{"Locked", EAGAIN, true, kLogSaved.c_str()},
                                         LogFault{"DeviceError", EIO, true, kLogSaved.c_str()},
                                         LogFault{"DiskFull", ENOSPC, false,
                                                  "Log file NIXWARD.LOG could not be written in full: Disk full"}),
                         [](const testing::TestParamInfo<LogFault>& row) { return row.param.name; });

// The log is put on disk once, before the summary says it was saved; a flush that fails is
// said as a log that could not be written, and the pages stay counted as they are.
TEST_F(FaultyWrites, ALogThatCannotBePutOnDiskIsNotSaidSaved) {
    struct Case {
        int error;
        std::string summaryLine;
    };
    for (const Case& c : {Case{0, kLogSaved}, Case{EIO, "Log file NIXWARD.LOG could not be written in full: Device I/O error"},
                          Case{ENOSPC, "Log file NIXWARD.LOG could not be written in full: Disk full"}}) {
        ScratchDirectory fresh{ScratchDirectory::kEntered};
        writeFile(fresh / "fix.ini", kFix);
        for (const char* page : {"a", "b", "c"}) writeFile(fresh / (std::string(page) + ".htm"), page);
        int flushes = 0;
        Outcome outcome = run(plainWrite, [&](HostCall call, const std::string&) {
            if (call != HostCall::kFlush) return 0;
            ++flushes;
            return c.error;
        });
        EXPECT_EQ(flushes, 1) << "one flush for the whole log, none per page";
        EXPECT_TRUE(hasLine(outcome, c.summaryLine)) << shown(outcome);
        EXPECT_EQ(hasLine(outcome, kLogSaved), c.error == 0) << shown(outcome);
        EXPECT_TRUE(hasLine(outcome, " 3  total files converted.")) << shown(outcome);
        EXPECT_EQ(readFile(fresh / "b.htm"), "b" + kFix);
    }
}

// A listing of A.HTM and GHOST.HTM, a page that is not there.
const std::string kGhostLister =
    "#!/bin/sh\n"
    "printf ' Directory of C:\\\\X\\r\\n\\r\\nA        HTM         1 01-01-26  1:00p\\r\\n"
    "GHOST    HTM         1 01-01-26  1:00p\\r\\n' > dir.tmp\n";

// A directory the drive had to read to name a file, and could not: one line names it, once
// for each failure, in the words of the listing command, right before what the failure shows
// as ever (the last-resort report, a page's red line), and in the log
// when it is open.
TEST_F(FaultyWrites, ADirectoryThatCouldNotBeReadIsNamedBeforeTheFailure) {
    const std::string above = dir_.path().substr(0, dir_.path().rfind('/'));
    const std::string lister = dir_ / "lister.sh";
    writeFile(lister, kGhostLister);
    ::chmod(lister.c_str(), 0755);
    const Start goOn{{"go"}, {}, "y\r\n"}, stop{{"go"}, {}, "n\r\n"}, asked{{}, {}, "\r\nn\r\n"};
    const Start listed{{}, {"COMSPEC=" + lister}, "\r\nn\r\n"};
    struct Case {
        const char* what;
        Start start;
        std::string unread;  // the directory whose readings fail ("" for none)
        int error;
        bool whileLogged;                // only once the log is there
        std::vector<std::string> shown;  // the line, then what the failure shows after it
        std::size_t lines;               // how often the line is shown
        bool logged;                     // the line is in the log, before the page's line
    };
    const std::string parentLine = "Error reading directory - " + above;
    const std::string hereLine = "Error reading directory - " + dir_.path();
    const std::string ghostLine = "GHOST.HTM" + kPageFailed + "Device I/O error";
    const std::string backup57 = "An unexpected error occured while backing up files. ( 57 , 0 )";
    for (const Case& c : {
             // the look for a backup around the page directory reads the directories above it
             // first, and a failure there ends the run before anything is written
             Case{"backup look", goOn, above, EIO, false,
                  {parentLine, kUnexpected, kExpected, "Module:  , errcode: 57 "}, 1, false},
             Case{"backup look, no descriptor", stop, above, EMFILE, false,
                  {parentLine, kUnexpected, kExpected, "Module:  , errcode: 67 "}, 1, false},
             Case{"backup look, no backup asked", asked, above, EIO, false,
                  {parentLine, kUnexpected, kExpected, "Module:  , errcode: 57 "}, 1, false},
             Case{"a page, logged", listed, dir_.path(), EIO, true, {hereLine, ghostLine}, 1, true},
             Case{"no fault", goOn, "", 0, false, {}, 0, false},
         }) {
        std::filesystem::remove_all(dir_ / "NWBACKUP");
        std::filesystem::remove(dir_ / "nixward.log");
        std::filesystem::remove(dir_ / "stray");
        bool strayMade = false;
        Outcome outcome = run(plainWrite, [&](HostCall call, const std::string& hostPath) {
            // the first page's open changes the directory, so the next name not in its table
            // reads it again
            if (c.whileLogged && call == HostCall::kOpen && hostPath == dir_ / "a.htm" && !strayMade) {
                writeFile(dir_ / "stray", "");
                strayMade = true;
            }
            if (call != HostCall::kReadDirectory || hostPath != c.unread) return 0;
            return c.whileLogged && !strayMade ? 0 : c.error;
        }, c.start);
        std::vector<std::string> named;
        for (const std::string& line : outcome.lines)
            if (line.rfind("Error reading directory", 0) == 0) named.push_back(line);
        EXPECT_EQ(named.size(), c.lines) << c.what << "\n" << shown(outcome);
        if (!c.shown.empty()) {
            auto at = std::find(outcome.lines.begin(), outcome.lines.end(), c.shown[0]);
            ASSERT_NE(at, outcome.lines.end()) << c.what << "\n" << shown(outcome);
            std::vector<std::string> from(at, std::min(outcome.lines.end(), at + static_cast<long>(c.shown.size())));
            EXPECT_EQ(from, c.shown) << c.what << "\n" << shown(outcome);
        }
        EXPECT_EQ(outcome.log.find(hereLine + "\r\n" + ghostLine + "\r\n") != std::string::npos, c.logged)
            << c.what << "\n" << outcome.log;
    }
}

// The look before a run says the same line before its own when the directory above cannot be
// read, and looks at nothing.
TEST_F(FaultyWrites, TheDryRunNamesADirectoryItCouldNotRead) {
    const std::string above = dir_.path().substr(0, dir_.path().rfind('/'));
    FakeTerminal terminal;
    SystemClock clock;
    Services services(terminal, clock, {"--dry-run"}, {});
    partsOf(services).drive.setFaultHook([&](HostCall call, const std::string& hostPath) {
        return call == HostCall::kReadDirectory && hostPath == above ? EIO : 0;
    });
    EXPECT_EQ(runDryRun(services), 1);
    EXPECT_EQ(terminal.output, "Error reading directory - " + above +
                                   "\nnixwarden --dry-run: the current directory cannot be looked at: Device I/O error\n");
}

}  // namespace
}  // namespace nw::test
