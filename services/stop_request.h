#pragma once
// Stop requests from outside the run (signals), as the run sees them.
namespace nw {

enum class StopRequest { kNone, kBreakKey, kFromOutside };

// What has asked the run to stop since it started.
StopRequest pendingStop();

// True when something has asked the run to stop (pendingStop is then not kNone).
bool stopPending();

}  // namespace nw
