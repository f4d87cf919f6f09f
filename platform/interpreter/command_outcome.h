#pragma once
// What a command of the interpreter came to, and how it prints its lines: shared by the
// interpreter and the commands it runs.
#include <functional>
#include <string_view>

#include "platform/dos_types.h"

namespace nw {

struct CommandOutcome {
    bool started = true;            // false: the interpreter could not be started
    bool outOfMemory = false;       // with started false: too little memory
    DosError copyFailure = DosError::kNone;  // the first failure of a COPY
    DosError listingFailure = DosError::kNone;  // a dir that could not read its directory
    DosError flushFailure = DosError::kNone;  // what another interpreter wrote is not on disk
};

// Prints one line of the interpreter's output (through the console).
using LinePrinter = std::function<void(std::string_view line)>;

}  // namespace nw
