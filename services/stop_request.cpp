#include "services/stop_request.h"

namespace nw {

StopRequest pendingStop() {
    int signal = stopSignal();
    if (signal == 0) return StopRequest::kNone;
    return stopIsBreakKey(signal) ? StopRequest::kBreakKey : StopRequest::kFromOutside;
}

}  // namespace nw
