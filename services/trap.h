#pragma once
// Error trapping: the one installed handler, steps that know their place, continuing with the
// step after a failed one, and local subroutine calls whose return survives a failure.
#include <cstdint>
#include <functional>
#include <vector>

#include "services/console.h"
#include "services/errors.h"
#include "services/stop_request.h"

namespace nw {

// A numbered block of steps (a stage, the handler) and the numbered line its steps belong to.
struct Block {
    std::uint16_t id;
    std::uint16_t line;
};

// Where a step stands: its block and its number there. A fatal report shows it as the
// address BBBB:SSSS (block id and step number in hex).
struct StepPlace {
    Block block{0, 0};
    std::uint16_t step = 0;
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

inline constexpr std::size_t kStackDepth = 64;  // activations and calls together

class Trap {
public:
    Trap(ErrorState& errors, Console& console);

    // Installs the handler; neither clears handlerBusy nor changes the error code.
    void installErrorHandler(std::function<void()> handler);

    // Runs one step. A raised code goes to the handler when it can take it; when the handler
    // continues, the step returns and the caller goes on with the next step.
    template <class Op>
    void step(Block block, int number, Op&& op) {
        enter(block, number);
        try {
            op();
        } catch (const RaisedError& raised) {
            failed(raised.code);
        }
    }
    // The test of a conditional (onFailure true: the branch follows) or of a loop (onFailure
    // false: the loop is finished) as a step of its own.
    template <class Cond>
    bool test(Block block, int number, bool onFailure, Cond&& cond) {
        enter(block, number);
        try {
            return cond();
        } catch (const RaisedError& raised) {
            failed(raised.code);
            return onFailure;
        }
    }

    // Continues the run with the step after the failure point: does not come back.
    // Raises 20 when the handler is not busy.
    [[noreturn]] void continueWithNextStep();
    // A call of routine as a local subroutine, as step number of block.
    void callSubroutine(Block block, int number, const std::function<void()>& routine);
    // The routine's return; 3 when no call is pending in this activation.
    void leaveSubroutine();
    // A plain jump into the handler's steps from the run: it runs, not busy.
    void jumpToHandler();

    bool handlerBusy() const { return state_.handlerBusy; }
    const TrapState& state() const { return state_; }
    // The fatal report for code at the step in progress, then the exit sequence.
    [[noreturn]] void reportFatalError(int code);
    // Called as a step begins, with currentStep set, whenever a stop is pending (the run's
    // signal flag); may end the program.
    void setStepCheck(std::function<void()> check) { stepCheck_ = std::move(check); }

private:
    // Every step of every page passes here: the check is called only once a stop is pending.
    void enter(Block block, int number) {
        state_.current = StepPlace{block, static_cast<std::uint16_t>(number)};
        if (stepCheck_ && stopPending()) stepCheck_();
    }
    void failed(int code);

    ErrorState& errors_;
    Console& console_;
    TrapState state_;
    std::function<void()> handler_;
    std::function<void()> stepCheck_;
};

}  // namespace nw
