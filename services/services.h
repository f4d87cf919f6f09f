#pragma once
// Every service of one run, built once by main (or a test) and passed to the run. The run is
// handed what it uses; the terminal, the display and the drive under them are the services'
// own (services/service_parts.h shows them to main and the tests).
#include <memory>
#include <string>
#include <vector>

#include "services/console.h"
#include "services/errors.h"
#include "services/files.h"
#include "services/keyboard.h"
#include "services/system.h"
#include "services/trap.h"

namespace nw {

class Terminal;
struct ServiceParts;

class Services {
public:
    Services(Terminal& terminal, Clock& clock, std::vector<std::string> arguments,
             std::vector<std::string> environment);
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

private:
    friend ServiceParts& partsOf(Services& services);
    // First, so that it is built before and outlives the services built on it.
    std::unique_ptr<ServiceParts> parts_;

public:
    ErrorState errors;
    Console console;
    Files files;
    System system;
    Keyboard keyboard;
    Trap trap;
};

// The exit sequence: every file closed, then "Hit any key to return to system" when the error
// code is not 0 and both standard input and output are the terminal; then the terminal is put back.
void exitSequence(Services& services);

}  // namespace nw
