#pragma once
// The fatal report: what a failure that no handler takes prints before the program ends.
#include <cstdint>

#include "services/console.h"
#include "services/errors.h"

namespace nw {

// The fatal report on standard output (the message, " in line N of" unless it is
// "No line number in ", "module NOSCRIPT at address BBBB:SSSS"), then the exit sequence with the
// code still set. The address is the failing step's block id and step number in hex.
[[noreturn]] void reportFatalError(ErrorState& errors, Console& console, int code, int line,
                                   std::uint16_t blockId, std::uint16_t stepNumber);

}  // namespace nw
