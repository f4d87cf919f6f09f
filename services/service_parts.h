#pragma once
// The pieces under the services, for main and the tests (a test that makes the drive's writes
// fail, say): the terminal, the display drawn on it, the drive. run/ never sees them.
#include "platform/drive/dos_drive.h"
#include "platform/terminal/terminal.h"
#include "services/display.h"
#include "services/services.h"

namespace nw {

struct ServiceParts {
    // The display's lines are paced by the clock's steady time.
    ServiceParts(Terminal& term, Clock& clock) : terminal(term), display(term, &clock) {}

    Terminal& terminal;
    Display display;  // before the console, which draws on it
    DosDrive drive;
};

// The pieces the services were built on.
ServiceParts& partsOf(Services& services);

}  // namespace nw
