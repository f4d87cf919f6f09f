#include "services/fatal_report.h"

#include <cstdio>
#include <string>

namespace nw {

void reportFatalError(ErrorState& errors, Console& console, int code, int line,
                      std::uint16_t blockId, std::uint16_t stepNumber) {
    // The report keeps the code so that the exit sequence asks for a key.
    errors.errorCode = static_cast<std::uint16_t>(code);
    std::string report;
    report += errorMessage(code);
    if (code != kNoLineNumber) report += " in line " + std::to_string(line) + " of ";
    char address[16];
    std::snprintf(address, sizeof address, "%04X:%04X", blockId, stepNumber);
    report += "module NOSCRIPT at address ";
    report += address;
    console.lineBreak();
    console.writeRaw(report);
    console.lineBreak();
    console.flush();
    throw ProgramEnd{};
}

}  // namespace nw
