#pragma once
// The host's local time, for the clock texts and the dates of a directory listing, and its
// steady clock.
#include <cstdint>

namespace nw {

struct HostTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The local time now, to the hundredth of a second.
HostTime hostTimeNow();

// Microseconds since some fixed moment, on a clock that never goes back (CLOCK_MONOTONIC).
std::int64_t hostSteadyMicroseconds();

// The local time of a moment given in seconds since the epoch (hundredths 0).
HostTime hostTimeOf(std::int64_t secondsSinceEpoch);

}  // namespace nw
