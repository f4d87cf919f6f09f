#include "run/undo.h"

namespace nw {

void restorePage(Run& r) {
    using enum UndoStep;
    Trap& trap = r.services.trap;
    Steps<UndoStep> undo{trap};
    Files& files = r.services.files;
    RunState& s = r.state;
    undo.step(kStage, [&] { s.stage = kStageUndoHtmlFile; });
    undo.step(kReset, [&] {
        s.lockedFlag = 0;
        s.pageLength = -1;
        s.pageTarget = -1;
    });
    undo.step(kOpen, [&] { files.openPage(s.fileName, 3); });
    undo.step(kMeasure, [&] {
        std::int64_t length = files.byteLength(3);
        std::int64_t copies = files.trailingCopies(3, s.fixText);
        s.pageLength = length;
        s.pageTarget = length - copies * static_cast<std::int64_t>(s.fixText.size());
    });
    // A page that failed before it was measured goes the uncut way and is not counted there.
    if (undo.ifTest(kCutTest, [&] { return s.pageTarget != s.pageLength; })) {
        // One cut for every copy at once: the page is either as it was or as it was before the
        // fix, never in between.
        undo.step(kCut, [&] {
            if (s.pageTarget < 0) raiseError(kIllegalFunctionCall);
            files.setLength(3, s.pageTarget);
        });
        undo.step(kClose, [&] { files.close({3}); });
        if (undo.ifTest(kUnlockedTest, [&] { return s.lockedFlag == 0; })) {
            undo.step(kGreen, [&] { r.services.console.setColour(2); });
            undo.step(kMessage, [&] { s.message.assign(s.fileName).append(kRestored); });
            undo.step(kShow, [&] { r.services.console.printLine(s.message); });
            undo.step(kLog, [&] { files.printToFile(4, {s.message}); });
            undo.step(kCount, [&] { s.restoredCount += 1; });
        }
    } else {
        undo.step(kCloseUncut, [&] { files.close({3}); });
        // a page that could not be opened or looked at is counted with the failures, not here
        if (undo.ifTest(kUnlockedUncutTest, [&] { return s.lockedFlag == 0; }))
            undo.step(kCountWithoutFix, [&] { s.withoutFixCount += 1; });
    }
    undo.step(kReturn, [&] { trap.leaveSubroutine(); });
}

}  // namespace nw
