// Nixwarden: appends an HTML fix to every page of one directory.
#include <cstdio>

#include "platform/host.h"
#include "platform/terminal/posix_terminal.h"
#include "run/driver.h"
#include "run/dry_run.h"
#include "run/usage.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (auto reply = nw::usageReply(arguments)) {
        std::fputs(reply->text.c_str(), reply->toStandardError ? stderr : stdout);
        return reply->exitStatus;
    }
    if (nw::asksForDryRun(arguments)) {
        // The look asks nothing and writes nothing, so the default stop signals may end it.
        nw::PosixTerminal terminal;
        nw::SystemClock clock;
        nw::Services services(terminal, clock, arguments, nw::hostEnvironment());
        return nw::runDryRun(services);
    }
    nw::installStopSignals();
    nw::PosixTerminal terminal;
    nw::SystemClock clock;
    nw::Services services(terminal, clock, arguments, nw::hostEnvironment());
    return nw::runProgram(services);
}
