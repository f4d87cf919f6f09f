#include "platform/host.h"

#include <poll.h>
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <ctime>

extern char** environ;

namespace nw {

volatile std::sig_atomic_t gStopSignal = 0;

namespace {

volatile std::sig_atomic_t gResized = 0;

extern "C" void recordStop(int signal) { gStopSignal = signal; }

extern "C" void recordResize(int) { gResized = 1; }

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

long monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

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
    for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

int waitForInput(int fd, int timeoutMs) {
    // The flag is looked at with the stop signals held back, and ppoll lets them in only for
    // the wait: a check of the flag followed by a plain wait would miss a signal that came
    // between the two, and then wait for input that may never come.
    sigset_t stops, outside;
    sigemptyset(&stops);
    for (int signal : kStopSignals) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, &outside);
    const long deadline = monotonicMs() + timeoutMs;
    int answer;
    for (;;) {
        if (gStopSignal != 0) {
            errno = EINTR;
            answer = -1;
            break;
        }
        timespec limit{};
        if (timeoutMs >= 0) {
            const long left = deadline > monotonicMs() ? deadline - monotonicMs() : 0;
            limit.tv_sec = left / 1000;
            limit.tv_nsec = (left % 1000) * 1000000L;
        }
        pollfd wanted{fd, POLLIN, 0};
        const int ready = ::ppoll(&wanted, 1, timeoutMs >= 0 ? &limit : nullptr, &outside);
        // another signal (a resize) comes back here and the wait goes on
        if (ready < 0 && errno == EINTR) continue;
        answer = ready < 0 ? -1 : (ready > 0 ? 1 : 0);
        break;
    }
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &outside, nullptr);
    errno = error;
    return answer;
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
