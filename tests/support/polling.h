#pragma once
// The one bounded poll of the tests: a condition asked again until it holds or the time is up.
#include <functional>

namespace nw::test {

// Milliseconds of a monotonic clock, and a sleep of ms milliseconds.
long monotonicMs();
void sleepMs(int ms);

// Asks test, then again every intervalMs, until it holds (true) or timeoutMs have passed
// without it holding (false). test is asked at least once.
bool pollUntil(const std::function<bool()>& test, int timeoutMs, int intervalMs = 1);

}  // namespace nw::test
