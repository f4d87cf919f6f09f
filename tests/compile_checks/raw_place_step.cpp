// Must not compile with run/'s include directories: the run writes a step only by its declared
// name, through its block's Steps, never at a place written as a number. NW_RAW_CALL is the
// trap's member tried (step, ifTest, whileTest, untilTest, callSubroutine).
#include "services/trap.h"

void stepAtARawPlace(nw::Trap& trap) { trap.NW_RAW_CALL(nw::StepPlace{}, [] { return true; }); }
