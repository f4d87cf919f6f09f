#include "platform/host.h"

#include <csignal>

extern char** environ;

namespace nw {

volatile std::sig_atomic_t gStopSignal = 0;

namespace {

volatile std::sig_atomic_t gResized = 0;

extern "C" void recordStop(int signal) { gStopSignal = signal; }

extern "C" void recordResize(int) { gResized = 1; }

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

void installResizeSignal() {
    struct sigaction action {};
    action.sa_handler = recordResize;
    sigemptyset(&action.sa_mask);
    // A resize asks nothing of the run: a wait for a key goes on, and the display follows the
    // new size at its next drawing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    gResized = 0;
}

bool takeResize() {
    if (gResized == 0) return false;
    gResized = 0;
    return true;
}

}  // namespace nw
