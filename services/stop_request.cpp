/*
 * Translates the host's recorded signal number, 0 for none, into the run's stop requests and back.
 */
#include "services/stop_request.h"

#include "platform/host.h"

namespace nw {

bool stopPending() { return stopSignal() != 0; }

const volatile std::sig_atomic_t& stopFlag() { return gStopSignal; }

int stopSignalOf(StopRequest request) {
    if (request == StopRequest::kNone) return 0;
    int signal = stopSignal();
    return signal != 0 ? signal : SIGINT;
}

StopRequest pendingStop() {
    // Read once, so a signal arriving midway cannot split the two tests.
    int signal = stopSignal();
    if (signal == 0) return StopRequest::kNone;
    return stopIsBreakKey(signal) ? StopRequest::kBreakKey : StopRequest::kFromOutside;
}

}  // namespace nw
