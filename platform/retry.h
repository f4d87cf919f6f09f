#pragma once
// System calls that a signal may interrupt before they do anything (on network and user-space
// file systems they are interrupted for real): asked again until they give a true answer.
#include <cerrno>
#include <type_traits>

namespace nw {

// Calls call() again for as long as it fails with EINTR and gives its last answer. A call
// answering a pointer fails with nullptr, any other with -1. A call that may fail with
// nullptr without setting errno (readdir at the end) clears errno itself before the call.
template <typename Call>
auto retryInterrupted(Call&& call) {
    for (;;) {
        auto answer = call();
        bool failed;
        if constexpr (std::is_pointer_v<decltype(answer)>)
            failed = answer == nullptr;
        else
            failed = answer == -1;
        if (!failed || errno != EINTR) return answer;
    }
}

}  // namespace nw
