#pragma once
// The run driver: the stages of one run in their fixed order, then the summary.
#include "run/run.h"

namespace nw {

// Performs one whole run, ending in the exit sequence. Always returns the exit status 0.
int runProgram(Services& services);

// The closing summary: totals, the backup line and the log line, in colour 7.
void printSummary(Run& run);

}  // namespace nw
