#include "services/services.h"

#include <chrono>
#include <thread>

#include "services/service_parts.h"

namespace nw {

Services::Services(Terminal& term, Clock& clock, std::vector<std::string> arguments,
                   std::vector<std::string> environment)
    : parts_(std::make_unique<ServiceParts>(term, clock)),
      console(term, parts_->display),
      files(parts_->drive),
      system(parts_->drive, console, parts_->display, clock, std::move(arguments), std::move(environment)),
      keyboard(console, parts_->display, term, errors),
      trap(errors, console) {
    // No page the drive opened ahead stays locked while the run waits for the user.
    keyboard.setBeforeWait([this] { parts_->drive.gate().pass(DriveOperation::kUserWait); });
}

Services::~Services() = default;

ServiceParts& partsOf(Services& services) { return *services.parts_; }

void exitSequence(Services& services) {
    try {
        services.files.closeAll();
    } catch (const RaisedError&) {
        // Closing frees every record whatever happens; the run is over, so nothing more to say.
    }
    // The run is over: another one may work on its directories now, even while this one
    // still waits for a key.
    services.system.releaseDirectories();
    if (services.errors.errorCode != 0 && partsOf(services).terminal.inputIsTerminal() &&
        partsOf(services).terminal.outputIsTerminal()) {
        services.console.lineBreak();
        services.console.writeRaw("Hit any key to return to system");
        services.console.flush();
        // A short pause, so that a key still held down does not answer the prompt at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        services.keyboard.waitForAnyKey();
        services.console.lineBreak();
    }
    services.console.restoreTerminal();
}

}  // namespace nw
