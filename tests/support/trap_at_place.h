#pragma once
// A step at a place written out, block and number, which the run cannot write: for the tests of
// the trap itself, of places no block declares, and of the handler entered at a chosen step.
#include <utility>

#include "services/trap.h"

namespace nw::test {

struct TrapAtPlace {
    // Runs op as the step at place, as a block's Steps runs one of its own.
    template <class Op>
    static void step(Trap& trap, StepPlace place, Op&& op) {
        trap.step(place, std::forward<Op>(op));
    }
};

}  // namespace nw::test
