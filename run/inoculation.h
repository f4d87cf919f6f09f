#pragma once
// Appending the fix to one page, and the run log that records every page.
#include "run/run.h"

namespace nw {

// Step numbers of the page routine's open, append and close, the page's own steps, and of the
// page's log line.
inline constexpr int kPageOpenStep = 3;
inline constexpr int kPageAppendStep = 4;
inline constexpr int kPageCloseStep = 5;
inline constexpr int kPageLogStep = 10;

// Creates the log (replacing an old one) and writes its three header lines.
void beginLog(Run& run);

// Appends fixText to the page fileName, reports it in green on the screen and in the log.
void inoculatePage(Run& run);

}  // namespace nw
