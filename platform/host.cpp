#include "platform/host.h"

#include <csignal>

extern char** environ;

namespace nw {

volatile std::sig_atomic_t gStopSignal = 0;

namespace {

extern "C" void recordStop(int signal) { gStopSignal = signal; }

}  // namespace

std::vector<std::string> hostEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
    return entries;
}

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = recordStop;
    sigemptyset(&action.sa_mask);
    // No restart: a wait for a key or for input comes back, so the run sees the request at once.
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
}

bool stopIsBreakKey(int signal) { return signal == SIGINT; }

}  // namespace nw
