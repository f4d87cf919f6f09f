#pragma once
// Starting another command interpreter: a program run directly, never through a shell.
#include <string>
#include <string_view>
#include <vector>

#include "platform/interpreter/command_outcome.h"

namespace nw {

// Starts the program at interpreterPath directly (no shell) with the arguments "/C" and
// commandText and the given environment, and waits for it; then flushes the file system of
// the current directory to disk (flushFailure says why it could not be).
CommandOutcome runExternalInterpreter(const std::string& interpreterPath, std::string_view commandText,
                                      const std::vector<std::string>& environment);

}  // namespace nw
