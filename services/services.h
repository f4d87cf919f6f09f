#pragma once
// Every service of one run, built once by main and passed to the run.
#include <string>
#include <vector>

#include "platform/drive/dos_drive.h"
#include "platform/terminal/terminal.h"
#include "services/console.h"
#include "services/display.h"
#include "services/errors.h"
#include "services/files.h"
#include "services/keyboard.h"
#include "services/system.h"
#include "services/trap.h"

namespace nw {

struct Services {
    Services(Terminal& terminal, Clock& clock, std::vector<std::string> arguments,
             std::vector<std::string> environment);

    Terminal& terminal;
    ErrorState errors;
    Display display;  // before the console, which draws on it
    Console console;
    DosDrive drive;
    Files files;
    System system;
    Keyboard keyboard;
    Trap trap;
};

// The exit sequence: every file closed, then "Hit any key to return to system" when the error
// code is not 0 and both standard input and output are the terminal; then the terminal is put back.
void exitSequence(Services& services);

}  // namespace nw
