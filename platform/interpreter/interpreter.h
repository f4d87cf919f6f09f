#pragma once
// Our stand-in for the DOS command interpreter: the two command lines the run issues (COPY and
// dir), parsed here and never handed to a shell. Another named interpreter: platform/interpreter/process.h.
#include <string_view>

#include "platform/interpreter/command_outcome.h"
#include "platform/drive/dos_drive.h"

namespace nw {

// True when the interpreter path names our own stand-in (ends in COMMAND.COM, any case).
bool isOwnInterpreter(std::string_view interpreterPath);

// Runs commandText with our own interpreter; a COPY keeps the older copy of a file that ends
// with keptEnd, and puts its copies on disk unless onDisk is false (see runCopy).
CommandOutcome runOwnInterpreter(DosDrive& drive, std::string_view commandText, const LinePrinter& print,
                                 std::string_view keptEnd = {}, bool onDisk = true);

}  // namespace nw
