// The run driver's ways out, in this process: an exception that unwinds past every step still
// ends in the fatal report and the exit sequence.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/in_process_run.h"

namespace nw::test {
namespace {

TEST(RunDriver, AnExceptionFromAStepEndsInTheFatalReport) {
    struct Case {
        const char* thrown;
        std::function<void()> fault;
        std::uint16_t code;
        std::string report;
    };
    // The clock is read by the log header's second line: step 4 of the log's block, line 10.
    const std::vector<Case> cases = {
        {"out_of_range", [] { throw std::out_of_range("at"); }, kInternalError,
         "Internal error in line 10 of module NOSCRIPT at address 0007:0004"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, 7, "Out of memory in line 10 of module NOSCRIPT at address 0007:0004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thrown);
        InProcessRun r;
        r.write("site/A.HTM", "a");
        r.write("fix.ini", "FIX");
        r.clock.fault = c.fault;
        RunOutcome outcome = r.run({"site/", "n"});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.errorCode, c.code) << "the exit sequence sees the report's code";
        ASSERT_GE(outcome.lines.size(), 2u) << outcome.output;
        EXPECT_EQ(outcome.lines.back(), c.report) << outcome.output;
        EXPECT_EQ(outcome.lines[outcome.lines.size() - 2], "") << "the report starts on a line of its own";
        EXPECT_EQ(r.read("nixward.log"), "------\r\n") << "the log is closed with what it holds";
        EXPECT_EQ(r.read("site/A.HTM"), "a");
        EXPECT_EQ(r.terminal.rawDepth, 0);
    }
}

}  // namespace
}  // namespace nw::test
