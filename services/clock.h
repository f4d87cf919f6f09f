#pragma once
// The clock seam: the time of day for the clock texts, and a steady clock that paces the
// drawing. Tests give a fixed clock.
#include <cstdint>

namespace nw {

struct LocalTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // The local time now.
    virtual LocalTime now() = 0;
    // Microseconds on a clock that only goes forward, whatever happens to the time of day;
    // only differences between two readings mean anything.
    virtual std::int64_t steadyMicroseconds() = 0;
};

class SystemClock : public Clock {
public:
    LocalTime now() override;  // local time
    std::int64_t steadyMicroseconds() override;
};

}  // namespace nw
