#pragma once
// A clock for tests that always reads the same moment; a test may make it fail instead, or move
// its steady time on.
#include <functional>

#include "services/system.h"

namespace nw::test {

class FixedClock : public Clock {
public:
    LocalTime time{2024, 3, 5, 14, 7, 9, 0};
    std::function<void()> fault;  // when set, called before the time is read (it may throw)
    LocalTime now() override {
        if (fault) fault();
        return time;
    }
    std::int64_t steady = 0;  // the steady clock's reading, in microseconds
    std::int64_t steadyMicroseconds() override { return steady; }
};

}  // namespace nw::test
