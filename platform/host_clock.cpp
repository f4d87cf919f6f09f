#include "platform/host_clock.h"

#include <ctime>

namespace nw {

namespace {

// tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes 2024, 1.
HostTime fromParts(const std::tm& parts, int hundredths) {
    HostTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.hundredths = hundredths;
    return t;
}

}  // namespace

// Nanoseconds are cut, not rounded: 999,999,999 gives 99 hundredths, never 100.
HostTime hostTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    localtime_r(&now.tv_sec, &parts);
    return fromParts(parts, static_cast<int>(now.tv_nsec / 10'000'000));
}

std::int64_t hostSteadyMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// A moment whose year does not fit tm gives HostTime's defaults, midnight on 1 January 1980.
HostTime hostTimeOf(std::int64_t secondsSinceEpoch) {
    time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    std::tm parts{};
    if (localtime_r(&seconds, &parts) == nullptr) return HostTime{};
    return fromParts(parts, 0);
}

}  // namespace nw
