#pragma once
// Our stand-in for the DOS command interpreter: the two command lines the run issues (COPY and
// dir), parsed here and never handed to a shell; and starting another named interpreter directly.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_drive.h"

namespace nw {

struct CommandOutcome {
    bool started = true;            // false: the interpreter could not be started
    bool outOfMemory = false;       // with started false: too little memory
    DosError copyFailure = DosError::kNone;  // the first failure of a COPY
    DosError listingFailure = DosError::kNone;  // a dir that could not read its directory
};

// Prints one line of the interpreter's output (through the console).
using LinePrinter = std::function<void(std::string_view line)>;

// True when the interpreter path names our own stand-in (ends in COMMAND.COM, any case).
bool isOwnInterpreter(std::string_view interpreterPath);

// Runs commandText with our own interpreter.
CommandOutcome runOwnInterpreter(DosDrive& drive, std::string_view commandText, const LinePrinter& print);

// Starts the program at interpreterPath directly (no shell) with the arguments "/C" and
// commandText and the given environment, and waits for it.
CommandOutcome runExternalInterpreter(const std::string& interpreterPath, std::string_view commandText,
                                      const std::vector<std::string>& environment);

}  // namespace nw
