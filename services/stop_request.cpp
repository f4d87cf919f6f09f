/*
 * Translates the host's stop signal number, 0 for none, into the run's terms.
 */
#include "services/stop_request.h"

#include "platform/host.h"

namespace nw {

bool stopPending() { return stopSignal() != 0; }

const volatile std::sig_atomic_t& stopFlag() { return gStopSignal; }

StopRequest pendingStop() {
    // Read once, so that both tests below judge the same signal.
    int signal = stopSignal();
    if (signal == 0) return StopRequest::kNone;
    return stopIsBreakKey(signal) ? StopRequest::kBreakKey : StopRequest::kFromOutside;
}

}  // namespace nw
