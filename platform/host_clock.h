#pragma once
// The host's local time, for the clock texts and the dates of a directory listing.
#include <cstdint>

namespace nw {

struct HostTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The local time now, to the hundredth of a second.
HostTime hostTimeNow();

// The local time of a moment given in seconds since the epoch (hundredths 0).
HostTime hostTimeOf(std::int64_t secondsSinceEpoch);

}  // namespace nw
