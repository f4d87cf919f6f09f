// The run driver's ways out, in this process: an exception that unwinds past every step still
// ends in the fatal report and the exit sequence.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "services/service_parts.h"
#include "support/in_process_run.h"

namespace nw::test {
namespace {

const std::string kHeader = "------\r\nNixwarden! logfile 03-05-2024,14:07:09\r\n------\r\n";

TEST(RunDriver, AnExceptionFromAStepEndsInTheFatalReport) {
    struct Case {
        const char* thrown;
        std::function<void(InProcessRun&)> fault;
        std::uint16_t code;
        std::string report;
        std::string log;  // the log, closed with what it holds
    };
    // The addresses are pinned: they are what users quote from a fatal report, and the handler
    // keys on the page's steps by the same numbers. A change here means a step was added, moved
    // or renumbered, which is a change of the program's reports (see the step map in
    // run/steps.h and its table, tests/steps_test.cpp), never a side effect.
    const std::vector<Case> cases = {
        // The clock is read by the log header's second line: step 4 of the log's block, line 10.
        {"out_of_range from the clock", [](InProcessRun& r) { r.clock.fault = [] { throw std::out_of_range("at"); }; },
         kInternalError, "Internal error in line 10 of module NOSCRIPT at address 0007:0004", "------\r\n"},
        {"an int from the clock, no std::exception",
         [](InProcessRun& r) { r.clock.fault = [] { throw 42; }; }, kInternalError,
         "Internal error in line 10 of module NOSCRIPT at address 0007:0004", "------\r\n"},
        {"bad_alloc from the clock", [](InProcessRun& r) { r.clock.fault = [] { throw std::bad_alloc(); }; }, 7,
         "Out of memory in line 10 of module NOSCRIPT at address 0007:0004", "------\r\n"},
        // The page's append (PageStep::kAppend): step 4 of the page's block.
        {"bad_alloc from the page's append",
         [](InProcessRun& r) {
             r.prepare = [](Services& services) {
                 partsOf(services).drive.setWriteCall([](int fd, const char* data, std::size_t count,
                                                std::int64_t offset) -> long {
                     if (std::string_view(data, count) == "FIX") throw std::bad_alloc();
                     return static_cast<long>(::pwrite(fd, data, count, offset));  // the log's lines
                 });
             };
         },
         7, "Out of memory in line 10 of module NOSCRIPT at address 0009:0004", kHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thrown);
        InProcessRun r;
        r.write("site/A.HTM", "a");
        r.write("fix.ini", "FIX");
        c.fault(r);
        RunOutcome outcome = r.run({"site/", "n"});
        EXPECT_EQ(outcome.status, 3) << "a fatal report ends the run before its summary";
        EXPECT_EQ(outcome.errorCode, c.code) << "the exit sequence sees the report's code";
        ASSERT_GE(outcome.lines.size(), 2u) << outcome.output;
        EXPECT_EQ(outcome.lines.back(), c.report) << outcome.output;
        EXPECT_EQ(outcome.lines[outcome.lines.size() - 2], "") << "the report starts on a line of its own";
        EXPECT_EQ(r.read("nixward.log"), c.log) << "the log is closed with what it holds";
        EXPECT_EQ(r.read("site/A.HTM"), "a");
        EXPECT_EQ(r.terminal.rawDepth, 0);
    }
}

}  // namespace
}  // namespace nw::test
