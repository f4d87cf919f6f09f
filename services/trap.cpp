/*
 * Sends a raised error either to the installed handler or to a fatal report, and counts pending
 * subroutine calls. A failure lands in failed(), which saves the place, marks the handler busy and
 * runs it. The handler gets back to the run only through the ContinueSignal that
 * continueWithNextStep() throws.
 */
#include "services/trap.h"

#include "services/fatal_report.h"

namespace nw {

Trap::Trap(ErrorState& errors, Console& console) : errors_(errors), console_(console) {}

void Trap::installErrorHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
    state_.installed = true;
}

// An activation takes a place of its own besides its calls: {2, 0} gives 4.
std::size_t depthOf(const TrapState& state) {
    std::size_t depth = state.activations.size();
    for (int calls : state.activations) depth += static_cast<std::size_t>(calls);
    return depth;
}

void Trap::failed(const RaisedError& raised) {
    const int code = raised.code;
    if (!raised.said.empty()) {
        // what failed, named, before whatever the failure goes on to show
        console_.setColour(4);
        console_.printLine(raised.said);
        if (saidCopy_) saidCopy_(raised.said);
    }
    // A failure inside the busy handler is fatal, so handler runs never nest.
    if (!isTrappable(code) || !state_.installed || state_.handlerBusy) reportFatalError(code);
    errors_.errorCode = static_cast<std::uint16_t>(code);
    errors_.errorLine = state_.current.block.line;
    state_.failurePoint = state_.current;
    state_.handlerBusy = true;
    if (depthOf(state_) >= kStackDepth) reportFatalError(kOutOfStackSpace);
    state_.activations.push_back(0);
    try {
        handler_();
    } catch (const ContinueSignal&) {
        // The handler's activation ends with its own pending calls; the failed one goes on.
        state_.activations.pop_back();
        // The handler's own steps have overwritten current.
        state_.current = state_.failurePoint;
        return;
    }
    // The handler ran off its end while busy.
    reportFatalError(kNoResume);
}

void Trap::continueWithNextStep() {
    if (!state_.handlerBusy) raiseError(kResumeWithoutError);
    errors_.errorCode = 0;
    // Cleared before the throw, so a later failure can enter the handler again.
    state_.handlerBusy = false;
    throw ContinueSignal{};
}

void Trap::callSubroutine(StepPlace place, const std::function<void()>& routine) {
    enter(place);
    // Calls stop at depth 63, leaving the 64th place for a handler's activation.
    if (depthOf(state_) + 1 >= kStackDepth) reportFatalError(kOutOfStackSpace);
    ++state_.activations.back();
    routine();
}

void Trap::leaveSubroutine() {
    int& calls = state_.activations.back();
    // Only the newest count matters: a handler cannot return from a call the run left pending.
    if (calls == 0) raiseError(kReturnWithoutGosub);
    --calls;
}

void Trap::jumpToHandler() { handler_(); }

bool Trap::failedIn(std::span<const StepPlace> places) const {
    for (const StepPlace& place : places)
        if (failedAt(place)) return true;
    return false;
}

void Trap::reportFatalError(int code) {
    const StepPlace& at = state_.current;
    nw::reportFatalError(errors_, console_, code, at.block.line, at.block.id, at.step);
}

}  // namespace nw
