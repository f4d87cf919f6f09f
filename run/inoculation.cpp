#include "run/inoculation.h"

namespace nw {

void beginLog(Run& r) {
    Trap& trap = r.services.trap;
    Files& files = r.services.files;
    RunState& s = r.state;
    trap.step(kLogSteps, 1, [&] { s.stage = kStageBeginLogFile; });
    trap.step(kLogSteps, 2, [&] {
        files.open(s.logFileName, 4, FileMode::kOutput);
        // Each line reaches the disk as its page is done, so a crash never loses the record of
        // which pages already have the fix.
        files.setWriteThrough(4, true);
    });
    trap.step(kLogSteps, 3, [&] { files.printToFile(4, {"------"}); });
    trap.step(kLogSteps, 4, [&] {
        System& system = r.services.system;
        files.printToFile(4, {"Nixwarden! logfile " + system.dateText() + "," + system.timeText()});
    });
    trap.step(kLogSteps, 5, [&] { files.printToFile(4, {"------"}); });
}

void inoculatePage(Run& r) {
    Trap& trap = r.services.trap;
    Files& files = r.services.files;
    RunState& s = r.state;
    trap.step(kPageSteps, 1, [&] { s.stage = kStageFixHtmlFile; });
    trap.step(kPageSteps, 2, [&] {
        s.lockedFlag = 0;
        s.pageLength = -1;
    });
    trap.step(kPageSteps, kPageOpenStep, [&] { files.openPage(s.fileName, 3); });
    trap.step(kPageSteps, kPageAppendStep, [&] {
        std::int64_t length = files.byteLength(3);
        s.pageLength = length;
        files.binaryWrite(3, length + 1, s.fixText);
    });
    trap.step(kPageSteps, kPageCloseStep, [&] { files.close({3}); });
    if (trap.test(kPageSteps, 6, true, [&] { return s.lockedFlag == 0; })) {
        trap.step(kPageSteps, 7, [&] { r.services.console.setColour(2); });
        trap.step(kPageSteps, 8, [&] { s.message = s.fileName + " converted successfully"; });
        trap.step(kPageSteps, 9, [&] { r.services.console.printLine(s.message); });
        trap.step(kPageSteps, kPageLogStep, [&] { files.printToFile(4, {s.message}); });
        trap.step(kPageSteps, 11, [&] { s.convertedCount += 1; });
    }
    trap.step(kPageSteps, 12, [&] { trap.leaveSubroutine(); });
}

}  // namespace nw
