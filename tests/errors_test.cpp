// Error codes: the conversion to a 16-bit integer, the messages, and the break path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "services/display.h"
#include "services/errors.h"
#include "support/fake_terminal.h"
#include "support/raised_by.h"

namespace nw::test {
namespace {

// Table-driven checks in which each case runs the call and compares both what it returns or writes
// and the error code it raises. The conversion and the break path report through exceptions, so a
// lambda or a throw assertion catches them before the results are read. No state passes between
// the tests.
TEST(ToInteger16, RoundsHalvesToEvenAndRaisesOverflowOutsideTheRange) {
    struct Case {
        double value;
        std::optional<int> result;  // nothing: code 6
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // A half goes to its even neighbour before the range is checked: 32767.5 becomes 32768 and
    // raises 6, while -32768.5 becomes -32768 and still fits.
    const std::vector<Case> cases = {
        {0.0, 0},         {0.4, 0},          {0.5, 0},          {1.5, 2},           {2.5, 2},
        {2.6, 3},         {-0.5, 0},         {-1.5, -2},        {-2.5, -2},         {-2.6, -3},
        {32767.0, 32767}, {32767.4, 32767},  {32767.5, std::nullopt}, {32768.0, std::nullopt},
        {-32768.0, -32768}, {-32768.5, -32768}, {-32768.6, std::nullopt}, {-32769.0, std::nullopt},
        {nan, std::nullopt}, {infinity, std::nullopt}, {-infinity, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("toInteger16(" + std::to_string(c.value) + ")");
        std::int16_t got = 0;
        // If the conversion throws, the assignment never happens and got keeps its 0, so got is
        // compared only where a result is expected.
        std::optional<int> code = raisedBy([&] { got = toInteger16(c.value); });
        if (c.result) {
            EXPECT_EQ(code, std::nullopt);
            EXPECT_EQ(got, *c.result);
        } else {
            EXPECT_EQ(code, 6);
        }
    }
}

TEST(ErrorMessages, CodesWithoutATextAreUnprintable) {
    EXPECT_EQ(errorMessage(61), "Disk full");
    EXPECT_EQ(errorMessage(kOutOfStackSpace), "Out of stack space");
    EXPECT_EQ(errorMessage(kInternalError), "Internal error");
    // The streamed code tells which loop value failed.
    for (int code : {0, 1, 2, 51, 255, 257, 1000}) EXPECT_EQ(errorMessage(code), "Unprintable error") << code;
}

TEST(BreakPath, WritesBreakAndLeavesTheCodeTheStopCallsFor) {
    struct Case {
        StopRequest request;
        std::uint16_t code;  // not 0: the exit sequence asks for a key
    };
    for (const Case& c : {Case{StopRequest::kBreakKey, kBreakCode}, Case{StopRequest::kFromOutside, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.request));
        FakeTerminal terminal;
        Display display(terminal);
        Console console(terminal, display);
        ErrorState errors;
        // Starting from a nonzero code proves that the outside stop resets it to 0.
        errors.errorCode = 53;
        // Leaves the cursor mid-line, so an added line break before *Break* would show.
        console.writeRaw("? ab");
        EXPECT_THROW(breakProgram(errors, console, c.request), ProgramEnd);
        EXPECT_EQ(terminal.output, "? ab*Break*") << "where output stands, sent at once";
        EXPECT_EQ(errors.errorCode, c.code);
    }
}

}  // namespace
}  // namespace nw::test
