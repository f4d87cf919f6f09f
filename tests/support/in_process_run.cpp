/*
 * Drives the program inside the test process and turns what it leaves into an outcome a test can
 * check. Both ways in load the replies into the fake terminal, enter the scratch directory, build
 * fresh services, run, and then cut the collected output into lines. One calls runProgram; the
 * other raises an error at a chosen step and notes how control came back. The terminal and clock
 * carry over between runs, the services do not.
 */
#include "support/in_process_run.h"

#include <unistd.h>

#include <stdexcept>

#include "run/driver.h"
#include "run/fix_text.h"
#include "run/stage_handler.h"
#include "support/lines.h"
#include "support/trap_at_place.h"

namespace nw::test {

namespace {

// Every run starts where the fixture does, whatever directory an earlier one changed into.
void enter(const ScratchDirectory& scratch) {
    if (scratch.path().empty() || ::chdir(scratch.path().c_str()) != 0)
        throw std::runtime_error("no scratch directory to run in");
}

}  // namespace

// The test:: qualifier is needed because the member of the same name would hide the free function.
bool Transcript::hasLine(std::string_view line) const { return test::hasLine(lines, line); }

bool Transcript::mentions(std::string_view text) const { return output.find(text) != std::string::npos; }

// Overlapping matches count, as the search resumes one character on: "aa" is found twice in "aaa".
int Transcript::count(std::string_view text) const {
    int n = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
    return n;
}

void InProcessRun::write(const std::string& path, const std::string& bytes) const {
    writeFile(scratch / path, bytes);
}

std::string InProcessRun::read(const std::string& path) const {
    return readFile(scratch / path);
}

bool InProcessRun::exists(const std::string& path) const { return test::exists(scratch / path); }

void InProcessRun::lockFile(const std::string& path) {
    locks_.push_back(std::make_unique<LockHolder>(scratch / path));
    if (!locks_.back()->locked()) throw std::runtime_error("cannot lock " + path);
}

void InProcessRun::feed(const std::vector<std::string>& replies) {
    // Replies an earlier run left unread must go too, or they would answer this run's first
    // questions.
    terminal.output.clear();
    terminal.input.clear();
    for (const std::string& reply : replies) terminal.feed(reply + "\r");
}

RunOutcome InProcessRun::run(const std::vector<std::string>& replies) {
    feed(replies);
    enter(scratch);
    RunOutcome outcome;
    {
        // The services end with this block, before the output is taken, so their error code is
        // copied inside it.
        Services services(terminal, clock, arguments, environment);
        if (prepare) prepare(services);
        outcome.status = runProgram(services);
        outcome.errorCode = services.errors.errorCode;
    }
    enter(scratch);
    outcome.output = terminal.output;
    outcome.lines = crlfLines(outcome.output);
    return outcome;
}

HandlerOutcome InProcessRun::failAt(const RunState& state, StepPlace place, int code,
                                    const std::vector<std::string>& replies,
                                    const std::function<void(Run&)>& before) {
    feed(replies);
    enter(scratch);
    HandlerOutcome outcome;
    {
        Services services(terminal, clock, arguments, environment);
        if (prepare) prepare(services);
        Run run{state, services};
        installStageHandler(run);
        if (before) before(run);
        try {
            // A normal return means the handler continued; its other two exits arrive as
            // exceptions, and any further type passes through, skipping exitSequence.
            TrapAtPlace::step(services.trap, place, [code] { raiseError(code); });
            outcome.exit = HandlerExit::kContinued;
        } catch (const JumpToFixText&) {
            outcome.exit = HandlerExit::kJumpedToFixText;
        } catch (const ProgramEnd&) {
            outcome.exit = HandlerExit::kEnded;
        }
        // Read before exitSequence, so the outcome shows what the handler itself left.
        outcome.errorCode = services.errors.errorCode;
        outcome.busy = services.trap.handlerBusy();
        outcome.state = run.state;
        exitSequence(services);
    }
    enter(scratch);
    outcome.output = terminal.output;
    outcome.lines = crlfLines(outcome.output);
    return outcome;
}

}  // namespace nw::test
