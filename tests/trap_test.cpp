// The trapping machinery on small step lists of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/display.h"
#include "services/steps.h"
#include "services/trap.h"
#include "support/fake_terminal.h"
#include "support/trap_at_place.h"

namespace nw {
namespace {

#define NW_TEST_BLOCKS(X)                   \
    X(MainStep, kMain, 0x0001, 10)          \
    X(HandlerStep, kHandlerBlock, 0x0002, 900)
NW_TEST_BLOCKS(NW_DECLARE_BLOCK)
#define NW_MAIN_STEPS(X) X(kOne, 1) X(kTwo, 2) X(kThree, 3) X(kFour, 4)
NW_DECLARE_STEPS(MainStep, NW_MAIN_STEPS);
#define NW_HANDLER_STEPS(X) X(kGoOn, 1)
NW_DECLARE_STEPS(HandlerStep, NW_HANDLER_STEPS);
using enum MainStep;
using enum HandlerStep;
using test::TrapAtPlace;

// Members are built in declaration order, and each takes references to earlier ones, so terminal
// must stay ahead of display, console and trap, and trap ahead of both step runners.
struct TrapFixture : ::testing::Test {
    test::FakeTerminal terminal;  // output redirected: the fatal report lands in terminal.output
    Display display{terminal};
    Console console{terminal, display};
    ErrorState errors;
    Trap trap{errors, console};
    Steps<MainStep> run{trap};
    Steps<HandlerStep> handler{trap};
    std::vector<std::string> trace;

    // A handler that records the code and line and continues.
    void installContinuing() {
        trap.installErrorHandler([this] {
            trace.push_back("handler " + std::to_string(errors.errorCode) + "@" + std::to_string(errors.errorLine));
            // Continuing from within a handler step moves the current step into the handler's
            // block, yet the trap still resumes after the main step that failed.
            handler.step(kGoOn, [&] { trap.continueWithNextStep(); });
        });
    }
};

TEST_F(TrapFixture, ContinueGoesOnWithTheStepAfterTheFailedOne) {
    installContinuing();
    run.step(kOne, [&] { trace.push_back("1"); });
    run.step(kTwo, [&] {
        trace.push_back("2");
        // Raising abandons the rest of the body, which is why "rest of 2" is absent from the
        // expected trace.
        raiseError(53);
        trace.push_back("rest of 2");
    });
    run.step(kThree, [&] { trace.push_back("3"); });
    EXPECT_EQ(trace, (std::vector<std::string>{"1", "2", "handler 53@10", "3"}));
    // Continuing clears the code but not the line, so a code of 0 is what tells that no error is
    // pending.
    EXPECT_EQ(currentErrorCode(errors), 0);
    EXPECT_EQ(errorLineNumber(errors), 10);  // kept after the continue
    EXPECT_FALSE(trap.handlerBusy());
    EXPECT_EQ(trap.state().failurePoint.step, 2);
}

TEST_F(TrapFixture, FailedTestsCountAsTrueForConditionalsAndFinishedForLoops) {
    installContinuing();
    // a conditional's test: the branch it governs follows
    EXPECT_TRUE(run.ifTest(kOne, [&]() -> bool { raiseError(5); }));
    // a loop tested at its top: the loop is finished
    int rounds = 0;
    // Rounds 0 and 1 pass the test; the third test raises 62 and whileTest yields false, so the
    // body has run twice.
    while (run.whileTest(kTwo, [&]() -> bool {
        if (rounds == 2) raiseError(62);
        return true;
    }))
        ++rounds;
    EXPECT_EQ(rounds, 2);
    // a loop tested at its bottom: finished as well
    int turns = 0;
    // untilTest answers true when finished, so the failure on turn 3 ends the loop instead of
    // repeating it.
    do {
        ++turns;
    } while (!run.untilTest(kThree, [&]() -> bool {
        if (turns == 3) raiseError(6);
        return false;
    }));
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(trace, (std::vector<std::string>{"handler 5@10", "handler 62@10", "handler 6@10"}));
}

TEST_F(TrapFixture, TheHandlerAsksWhereTheFailureWas) {
    constexpr Block kOther{0x0003, 10};
    struct Case {
        StepPlace failure;
        bool atTwo;       // failedAt main:2
        bool twoOrFour;   // failedIn the set of main:2 and main:4
    };
    const std::vector<Case> cases = {
        {{kMain, 2}, true, true},
        {{kMain, 4}, false, true},
        {{kMain, 3}, false, false},  // between the set's steps, not one of them
        {{kMain, 1}, false, false},
        {{kMain, 5}, false, false},
        {{kOther, 2}, false, false},  // the same number in another block
        {{kOther, 3}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.failure.block.id) + ":" + std::to_string(c.failure.step));
        std::vector<bool> seen;
        trap.installErrorHandler([&] {
            seen = {trap.failedAt({kMain, 2}), trap.failedIn(stepSet(kTwo, kFour)),
                    trap.stepIsIn(c.failure.block)};
            handler.step(kGoOn, [&] {
                seen.push_back(trap.stepIsIn(kHandlerBlock));
                trap.continueWithNextStep();
            });
        });
        TrapAtPlace::step(trap, c.failure, [] { raiseError(5); });
        EXPECT_EQ(seen, (std::vector<bool>{c.atTwo, c.twoOrFour, true, true}));
        EXPECT_TRUE(trap.stepIsIn(c.failure.block)) << "back at the failed step";
    }
}

TEST_F(TrapFixture, SubroutineThatFailedHalfWayStillReturnsToItsCaller) {
    installContinuing();
    for (int page = 0; page < 3; ++page) {
        run.callSubroutine(kOne, [&] {
            // The failure resumes at kThree inside the same call, so kFour still runs and returns
            // to the caller.
            run.step(kTwo, [&] { raiseError(75); });
            run.step(kThree, [&] { trace.push_back("after open"); });
            run.step(kFour, [&] { trap.leaveSubroutine(); });
        });
        trace.push_back("back");
    }
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "back"), 3);
    // One entry is left after three calls; an activation not taken off on return would pile up
    // here with every page.
    EXPECT_EQ(trap.state().activations, std::vector<int>{0});
}

TEST_F(TrapFixture, LeavingWithNoCallPendingRaisesThree) {
    installContinuing();
    run.step(kOne, [&] { trap.leaveSubroutine(); });
    EXPECT_EQ(trace, std::vector<std::string>{"handler 3@10"});
}

TEST_F(TrapFixture, ContinueWhileNotBusyRaisesTwentyToTheHandler) {
    std::vector<int> codes;
    trap.installErrorHandler([&] {
        codes.push_back(errors.errorCode);
        handler.step(kGoOn, [&] { trap.continueWithNextStep(); });
    });
    // A plain jump into the handler's steps: not busy, so its continue is itself a failure.
    run.step(kOne, [&] { trap.jumpToHandler(); });
    // The first pass sees code 0 because nothing failed. Its continue raises 20, which enters the
    // handler again, now busy, so the second continue succeeds.
    EXPECT_EQ(codes, (std::vector<int>{0, 20}));
}

struct FatalCase {
    const char* name;
    std::function<void(Trap&, ErrorState&)> run;
    std::string report;  // what standard output holds afterwards
};

TEST_F(TrapFixture, FatalReports) {
    const std::vector<FatalCase> cases = {
        {"no handler", [](Trap& t, ErrorState&) { TrapAtPlace::step(t, {kMain, 3}, [] { raiseError(61); }); },
         "\r\nDisk full in line 10 of module NOSCRIPT at address 0001:0003\r\n"},
        {"code without text", [](Trap& t, ErrorState&) { TrapAtPlace::step(t, {kMain, 1}, [] { raiseError(1); }); },
         "\r\nUnprintable error in line 10 of module NOSCRIPT at address 0001:0001\r\n"},
        {"failure while busy",
         [](Trap& t, ErrorState&) {
             t.installErrorHandler([&t] { TrapAtPlace::step(t, {kHandlerBlock, 0x1A}, [] { raiseError(61); }); });
             TrapAtPlace::step(t, {kMain, 2}, [] { raiseError(53); });
         },
         "\r\nDisk full in line 900 of module NOSCRIPT at address 0002:001A\r\n"},
        {"no line number in the message",
         [](Trap& t, ErrorState&) { TrapAtPlace::step(t, {kMain, 7}, [&t] { t.reportFatalError(kNoLineNumber); }); },
         "\r\nNo line number in module NOSCRIPT at address 0001:0007\r\n"},
        {"handler runs off its end", [](Trap& t, ErrorState&) {
             t.installErrorHandler([] {});
             TrapAtPlace::step(t, {kMain, 1}, [] { raiseError(5); });
         },
         "\r\nNo RESUME in line 10 of module NOSCRIPT at address 0001:0001\r\n"},
        {"fatal condition even with a handler",
         [](Trap& t, ErrorState&) {
             t.installErrorHandler([] {});
             TrapAtPlace::step(t, {kMain, 1}, [] { raiseError(kOutOfStackSpace); });
         },
         "\r\nOut of stack space in line 10 of module NOSCRIPT at address 0001:0001\r\n"},
    };
    for (const FatalCase& c : cases) {
        test::FakeTerminal term;
        Display dis{term};
        Console con{term, dis};
        ErrorState errs;
        Trap t{errs, con};
        EXPECT_THROW(c.run(t, errs), ProgramEnd) << c.name;
        EXPECT_EQ(term.output, c.report) << c.name;
        EXPECT_NE(errs.errorCode, 0) << c.name;
    }
}

TEST_F(TrapFixture, AfterAJumpOutOfABusyHandlerTheNextFailureIsFatal) {
    struct Jump {};
    trap.installErrorHandler([] { throw Jump{}; });
    EXPECT_THROW(run.step(kOne, [] { raiseError(53); }), Jump);
    // The exception passes out through the step without a continue, so the trap still counts the
    // handler as busy.
    EXPECT_TRUE(trap.handlerBusy());
    // ProgramEnd rather than Jump shows that the handler was not called for the second failure.
    EXPECT_THROW(run.step(kTwo, [] { raiseError(64); }), ProgramEnd);
    EXPECT_NE(terminal.output.find("Bad file name in line 10"), std::string::npos);
}

TEST_F(TrapFixture, EndlessNestingEndsOutOfStackSpace) {
    // Each failure inside the handler's own subroutine calls goes deeper until the stack is gone.
    std::function<void()> deeper = [&] { run.callSubroutine(kOne, deeper); };
    // The function passes itself as the subroutine body and never leaves, so only the trap's own
    // limit on nesting stops it, before the real call stack runs out.
    EXPECT_THROW(deeper(), ProgramEnd);
    EXPECT_NE(terminal.output.find("Out of stack space"), std::string::npos);
}

}  // namespace
}  // namespace nw
