// Whole runs in this process with a drive whose writes fail as chosen: a page's append that
// comes up short and cannot be put back, log lines that fail. What the run says must match what
// the pages and the log hold.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "run/driver.h"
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

// Three pages in a scratch directory, run with a command-line tail (no questions, backed up)
// and the drive's write call replaced by write.
class FaultyWrites : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        writeFile(dir_ / "fix.ini", kFix);
        for (const char* page : {"a", "b", "c"}) writeFile(dir_ / (std::string(page) + ".htm"), page);
    }

    Outcome run(WriteCall write, FaultHook faults = nullptr) {
        FakeTerminal terminal;
        SystemClock clock;
        Services services(terminal, clock, {"go"}, {});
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

}  // namespace
}  // namespace nw::test
