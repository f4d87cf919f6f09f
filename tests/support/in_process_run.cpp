#include "support/in_process_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "run/driver.h"
#include "run/fix_text.h"
#include "run/stage_handler.h"

namespace nw::test {

namespace {

std::vector<std::string> linesOf(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(output.substr(start, end - start));
    if (start < output.size()) lines.push_back(output.substr(start));
    return lines;
}

// Every run starts where the fixture does, whatever directory an earlier one changed into.
void enter(const ScratchDirectory& scratch) {
    if (scratch.path().empty() || ::chdir(scratch.path().c_str()) != 0)
        throw std::runtime_error("no scratch directory to run in");
}

}  // namespace

LocalTime FixedClock::now() {
    if (fault) fault();
    return time;
}

bool Transcript::hasLine(std::string_view line) const {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

bool Transcript::mentions(std::string_view text) const { return output.find(text) != std::string::npos; }

int Transcript::count(std::string_view text) const {
    int n = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
    return n;
}

void InProcessRun::write(const std::string& path, const std::string& bytes) const {
    std::filesystem::path full = scratch / path;
    std::filesystem::create_directories(full.parent_path());
    writeHostFile(full, bytes);
}

std::string InProcessRun::read(const std::string& path) const { return readHostFile(scratch / path); }

bool InProcessRun::exists(const std::string& path) const { return hostExists(scratch / path); }

InProcessRun::~InProcessRun() {
    for (int fd : locked_) ::close(fd);
}

void InProcessRun::lockFile(const std::string& path) {
    // A lock of its own open file: the drive takes it for another program's.
    int fd = ::open((scratch / path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("cannot lock " + path);
    locked_.push_back(fd);
}

void InProcessRun::feed(const std::vector<std::string>& replies) {
    terminal.output.clear();
    terminal.input.clear();
    for (const std::string& reply : replies) terminal.feed(reply + "\r");
}

RunOutcome InProcessRun::run(const std::vector<std::string>& replies) {
    feed(replies);
    enter(scratch);
    RunOutcome outcome;
    {
        Services services(terminal, clock, arguments, environment);
        if (prepare) prepare(services);
        outcome.status = runProgram(services);
        outcome.errorCode = services.errors.errorCode;
    }
    enter(scratch);
    outcome.output = terminal.output;
    outcome.lines = linesOf(outcome.output);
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
            services.trap.step(place, [code] { raiseError(code); });
            outcome.exit = HandlerExit::kContinued;
        } catch (const JumpToFixText&) {
            outcome.exit = HandlerExit::kJumpedToFixText;
        } catch (const ProgramEnd&) {
            outcome.exit = HandlerExit::kEnded;
        }
        outcome.errorCode = services.errors.errorCode;
        outcome.busy = services.trap.handlerBusy();
        outcome.state = run.state;
        exitSequence(services);
    }
    enter(scratch);
    outcome.output = terminal.output;
    outcome.lines = linesOf(outcome.output);
    return outcome;
}

}  // namespace nw::test
