#pragma once
// Error trapping: the one installed handler, steps that know their place, continuing with the
// step after a failed one, and local subroutine calls whose return survives a failure.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "services/console.h"
#include "services/errors.h"
#include "services/stop_request.h"

namespace nw {

// A numbered block of steps (a stage, the handler) and the numbered line its steps belong to.
// The id names the block.
struct Block {
    std::uint16_t id;
    std::uint16_t line;

    friend constexpr bool operator==(Block a, Block b) { return a.id == b.id; }
};

// Where a step stands: its block and its number there. A fatal report shows it as the
// address BBBB:SSSS (block id and step number in hex).
struct StepPlace {
    Block block{0, 0};
    std::uint16_t step = 0;

    friend constexpr bool operator==(StepPlace a, StepPlace b) { return a.block == b.block && a.step == b.step; }
};

// Thrown by continueWithNextStep; the failed step's wrapper catches it and returns normally.
struct ContinueSignal {};

struct TrapState {
    bool installed = false;
    bool handlerBusy = false;
    StepPlace failurePoint{};
    StepPlace current{};            // the step in progress
    std::vector<int> activations{0};  // pending subroutine calls, one count per activation
};

// A block's steps written by their names (services/steps.h), and the tests' own way to a step
// at a place written out (tests/support/trap_at_place.h): the only callers of a step.
template <class Step>
class Steps;
namespace test {
struct TrapAtPlace;
}

inline constexpr std::size_t kStackDepth = 64;  // activations and calls together

class Trap {
public:
    Trap(ErrorState& errors, Console& console);

    // Installs the handler; neither clears handlerBusy nor changes the error code.
    void installErrorHandler(std::function<void()> handler);

    // Continues the run with the step after the failure point: does not come back.
    // Raises 20 when the handler is not busy.
    [[noreturn]] void continueWithNextStep();
    // The routine's return; 3 when no call is pending in this activation.
    void leaveSubroutine();
    // A plain jump into the handler's steps from the run: it runs, not busy.
    void jumpToHandler();

    // Where the last failure that entered the handler was: at place, or at one of places (a
    // named set of steps, services/steps.h).
    bool failedAt(StepPlace place) const { return state_.failurePoint == place; }
    bool failedIn(std::span<const StepPlace> places) const;
    // The step in progress is one of block's.
    bool stepIsIn(Block block) const { return state_.current.block == block; }

    bool handlerBusy() const { return state_.handlerBusy; }
    const TrapState& state() const { return state_; }
    // The fatal report for code at the step in progress, then the exit sequence.
    [[noreturn]] void reportFatalError(int code);
    // Called as a step begins, with the step in progress set, whenever a stop is pending (the run's
    // signal flag); may end the program.
    void setStepCheck(std::function<void()> check) { stepCheck_ = std::move(check); }
    // Called with each line a failure says (in red, on a line of its own, before the handler
    // runs or the fatal report), once it is shown: the run copies it into its log.
    void setSaidCopy(std::function<void(std::string_view)> copy) { saidCopy_ = std::move(copy); }

private:
    // A step is run only by its block's Steps (services/steps.h), by its declared name, never
    // by a place written as a number; the tests of the trap itself reach it through their own
    // TrapAtPlace.
    template <class Step>
    friend class Steps;
    friend struct ::nw::test::TrapAtPlace;

    // Runs one step. A raised code goes to the handler when it can take it; when the handler
    // continues, the step returns and the caller goes on with the next step.
    template <class Op>
    void step(StepPlace place, Op&& op) {
        enter(place);
        try {
            op();
        } catch (const RaisedError& raised) {
            failed(raised);
        }
    }

    // Tests as steps of their own. Each says what a test that failed, and was continued,
    // counts as: the run goes on right after the test as the step rules have it.
    // A conditional's test: a failure counts as true, so the branch it governs follows.
    template <class Cond>
    bool ifTest(StepPlace place, Cond&& cond) {
        return test(place, true, std::forward<Cond>(cond));
    }
    // The test at the top of a loop (go on while true): a failure counts as false, so the loop
    // is finished.
    template <class Cond>
    bool whileTest(StepPlace place, Cond&& cond) {
        return test(place, false, std::forward<Cond>(cond));
    }
    // The test at the bottom of a loop (finished when true; do ... while (!untilTest(...))): a
    // failure counts as true, so the loop is finished.
    template <class Cond>
    bool untilTest(StepPlace place, Cond&& cond) {
        return test(place, true, std::forward<Cond>(cond));
    }

    // A call of routine as a local subroutine, as the step at place.
    void callSubroutine(StepPlace place, const std::function<void()>& routine);

    // Every step of every page passes here: the check is called only once a stop is pending.
    void enter(StepPlace place) {
        state_.current = place;
        if (stopFlag_ != 0 && stepCheck_) stepCheck_();
    }
    template <class Cond>
    bool test(StepPlace place, bool failureCountsAs, Cond&& cond) {
        enter(place);
        try {
            return cond();
        } catch (const RaisedError& raised) {
            failed(raised);
            return failureCountsAs;
        }
    }
    // A raised code: the line it says shown (and copied), then the handler or the fatal report.
    void failed(const RaisedError& raised);

    ErrorState& errors_;
    Console& console_;
    TrapState state_;
    std::function<void()> handler_;
    std::function<void()> stepCheck_;
    std::function<void(std::string_view)> saidCopy_;
    const volatile std::sig_atomic_t& stopFlag_ = stopFlag();  // read in place at every step
};

}  // namespace nw
