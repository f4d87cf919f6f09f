/*
 * Waits for a condition against the monotonic clock, so setting the wall clock neither shortens
 * nor stretches a wait.
 */
#include "support/polling.h"

#include <time.h>
#include <unistd.h>

namespace nw::test {

long monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void sleepMs(int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); }

bool pollUntil(const std::function<bool()>& test, int timeoutMs, int intervalMs) {
    const long end = monotonicMs() + timeoutMs;
    while (!test()) {
        // Looked at only after test failed, so a late success still counts.
        if (monotonicMs() > end) return false;
        sleepMs(intervalMs);
    }
    return true;
}

}  // namespace nw::test
