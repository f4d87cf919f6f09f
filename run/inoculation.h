#pragma once
// Appending the fix to one page, and the run log that records every page.
#include "run/run.h"

namespace nw {

// Creates the log (replacing an old one) and writes its three header lines.
void beginLog(Run& run);

inline constexpr const char* kAlreadyHasFix = " already has the fix";
inline constexpr const char* kAlreadyFixedTotal = " files already had the fix and were left as they were.";

// Appends fixText to the page fileName, reports it in green on the screen and in the log; a page
// that already ends with the fix is left as it is and reported so.
void inoculatePage(Run& run);

// True when the open page (file 3) already ends with the whole fix text: one read of the fix's
// length at its end. Transfer codes on failure.
bool pageEndsWithFix(Run& run);

}  // namespace nw
