#pragma once
// The undo run's page routine: a page that ends with the fix is cut back to its length before
// it, every trailing copy of the fix taken off.
#include "run/run.h"

namespace nw {

inline constexpr const char* kRestored = " restored successfully";
inline constexpr const char* kRestoredTotal = " total files restored.";
inline constexpr const char* kWithoutFixTotal = " files did not end with the fix and were left as they were.";

// Cuts the page fileName back to its length before the fix and reports it in green on the
// screen and in the log; a page that does not end with the fix is only counted. The append's
// rules hold: the page is opened as openPage has it, and a failure goes to the handler.
void restorePage(Run& run);

}  // namespace nw
