#include "run/inoculation.h"

namespace nw {

void beginLog(Run& r) {
    Steps header{r.services.trap, kLogSteps};
    Files& files = r.services.files;
    RunState& s = r.state;
    header.step(1, [&] { s.stage = kStageBeginLogFile; });
    header.step(2, [&] {
        files.open(s.logFileName, 4, FileMode::kOutput);
        // Each line reaches the disk as its page is done, so a crash never loses the record of
        // which pages already have the fix.
        files.setWriteThrough(4, true);
    });
    header.step(3, [&] { files.printToFile(4, {"------"}); });
    header.step(4, [&] {
        System& system = r.services.system;
        files.printToFile(4, {"Nixwarden! logfile " + system.dateText() + "," + system.timeText()});
    });
    header.step(5, [&] { files.printToFile(4, {"------"}); });
}

bool pageEndsWithFix(Run& r) { return r.services.files.endsWithData(3, r.state.fixText); }

namespace {

// A page whose last bytes are the fix already: closed unchanged, shown and logged, counted.
void reportAlreadyFixed(Run& r) {
    Trap& trap = r.services.trap;
    Steps page{trap, kPageSteps};
    Files& files = r.services.files;
    RunState& s = r.state;
    page.step(14, [&] { files.close({3}); });
    page.step(15, [&] { r.services.console.setColour(7); });
    page.step(16, [&] { s.message = s.fileName + kAlreadyHasFix; });
    page.step(17, [&] { r.services.console.printLine(s.message); });
    trap.step(kPageAlreadyLog, [&] { files.printToFile(4, {s.message}); });
    page.step(19, [&] { s.alreadyFixedCount += 1; });
}

}  // namespace

void inoculatePage(Run& r) {
    Trap& trap = r.services.trap;
    Steps page{trap, kPageSteps};
    Files& files = r.services.files;
    RunState& s = r.state;
    page.step(1, [&] { s.stage = kStageFixHtmlFile; });
    page.step(2, [&] {
        s.lockedFlag = 0;
        s.pageLength = -1;
    });
    trap.step(kPageOpen, [&] { files.openPage(s.fileName, 3); });
    // A failed test counts as true: the append that follows then finds the page closed and is
    // passed over, so a page that could not be looked at is never appended to.
    if (trap.ifTest(kPageEndRead, [&] {
            s.pageLength = files.byteLength(3);
            return !pageEndsWithFix(r);
        })) {
        trap.step(kPageAppend, [&] {
            std::int64_t length = files.byteLength(3);
            s.pageLength = length;
            files.binaryWrite(3, length + 1, s.fixText);
        });
        trap.step(kPageClose, [&] { files.close({3}); });
        if (page.ifTest(6, [&] { return s.lockedFlag == 0; })) {
            page.step(7, [&] { r.services.console.setColour(2); });
            page.step(8, [&] { s.message = s.fileName + " converted successfully"; });
            page.step(9, [&] { r.services.console.printLine(s.message); });
            trap.step(kPageLog, [&] { files.printToFile(4, {s.message}); });
            page.step(11, [&] { s.convertedCount += 1; });
        }
    } else {
        reportAlreadyFixed(r);
    }
    page.step(12, [&] { trap.leaveSubroutine(); });
}

}  // namespace nw
