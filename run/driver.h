#pragma once
// The run driver: the stages of one run in their fixed order, then the summary.
#include "run/run.h"

namespace nw {

// The program's exit status, so that a script can tell how a run ended.
inline constexpr int kStatusDone = 0;        // the summary, every regular page with the fix
inline constexpr int kStatusPagesLeft = 1;   // the summary, but some regular page left without it
inline constexpr int kStatusEndedEarly = 3;  // ended before the summary (2 is a usage error)
inline constexpr int kStatusStopped = 128;   // plus the signal that stopped the run

// Performs one whole run, ending in the exit sequence, and returns its exit status.
int runProgram(Services& services);

// Regular pages the run found and left without the fix (or, undoing, with it): read-only, in
// use, gone, an end read, append, cut or close that failed, left changed. Links, entries that
// are no regular file and other names of a page changed under its first one do not count.
int pagesLeftWithoutFix(const RunState& state);

// The exit status of a run that ended so: 128 + the signal when one stopped it; 3 when it
// ended before its summary was shown whole (a report, a declined question, input past end,
// another run's hold, a directory refused); else 1 when a regular page was left without the
// fix and 0 when none was.
int exitStatus(const RunState& state, const ErrorState& errors);

// The closing summary: totals, the backup line and the log line, in colour 7.
void printSummary(Run& run);

}  // namespace nw
