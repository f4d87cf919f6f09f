#pragma once
// Stop requests from outside the run (signals), as the run sees them.
#include <csignal>

namespace nw {

enum class StopRequest { kNone, kBreakKey, kFromOutside };

// What has asked the run to stop since it started.
StopRequest pendingStop();

// True when something has asked the run to stop (pendingStop is then not kNone).
bool stopPending();

// The number of the signal behind request: the one that came, or SIGINT for the break key
// typed at a question, which the terminal in raw mode hands over as a key, not a signal.
int stopSignalOf(StopRequest request);

// The flag the stop signals set, 0 while none came: for a check made so often that a call
// to stopPending would be felt (the trap's, as every step begins). It lives for the run.
const volatile std::sig_atomic_t& stopFlag();

}  // namespace nw
