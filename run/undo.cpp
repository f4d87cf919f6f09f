#include "run/undo.h"

namespace nw {

void restorePage(Run& r) {
    Trap& trap = r.services.trap;
    Steps undo{trap, kUndoSteps};
    Files& files = r.services.files;
    RunState& s = r.state;
    undo.step(1, [&] { s.stage = kStageUndoHtmlFile; });
    undo.step(2, [&] {
        s.lockedFlag = 0;
        s.pageLength = -1;
        s.pageTarget = -1;
    });
    trap.step(kUndoOpen, [&] { files.openPage(s.fileName, 3); });
    undo.step(4, [&] {
        std::int64_t length = files.byteLength(3);
        std::int64_t copies = files.trailingCopies(3, s.fixText);
        s.pageLength = length;
        s.pageTarget = length - copies * static_cast<std::int64_t>(s.fixText.size());
    });
    // A failed test counts as true: the cut that follows then finds the page closed by the
    // handler and is passed over.
    if (undo.ifTest(5, [&] { return s.pageTarget != s.pageLength; })) {
        // One cut for every copy at once: the page is either as it was or as it was before the
        // fix, never in between.
        undo.step(6, [&] {
            if (s.pageTarget < 0) raiseError(kIllegalFunctionCall);
            files.setLength(3, s.pageTarget);
        });
        trap.step(kUndoClose, [&] { files.close({3}); });
        if (undo.ifTest(8, [&] { return s.lockedFlag == 0; })) {
            undo.step(9, [&] { r.services.console.setColour(2); });
            undo.step(10, [&] { s.message = s.fileName + kRestored; });
            undo.step(11, [&] { r.services.console.printLine(s.message); });
            trap.step(kUndoLog, [&] { files.printToFile(4, {s.message}); });
            undo.step(13, [&] { s.restoredCount += 1; });
        }
    } else {
        undo.step(14, [&] { files.close({3}); });
        // a page that could not be opened or looked at is counted with the failures, not here
        if (undo.ifTest(17, [&] { return s.lockedFlag == 0; }))
            undo.step(15, [&] { s.withoutFixCount += 1; });
    }
    undo.step(16, [&] { trap.leaveSubroutine(); });
}

}  // namespace nw
