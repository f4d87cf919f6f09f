#include "run/fix_text.h"

namespace nw {

namespace {

void attempt(Run& r, bool first) {
    Trap& trap = r.services.trap;
    Files& files = r.services.files;
    RunState& s = r.state;
    trap.step(kFixTextSteps, 1, [&] { r.services.console.printLine("Opening data file, fix.ini"); });
    if (trap.test(kFixTextSteps, 2, true, [&] { return first; }))
        trap.step(kFixTextSteps, 3, [&] { s.fixFileName = "fix.ini"; });
    trap.step(kFixTextSteps, 4, [&] { s.stage = kStageOpenFixFile; });
    trap.step(kFixTextSteps, 5, [&] { files.open(s.fixFileName, 1, FileMode::kBinary); });
    // An empty (or just created) fix file goes straight to the handler, with no error raised.
    if (trap.test(kFixTextSteps, 6, true, [&] { return files.byteLength(1) == 0; }))
        trap.step(kFixTextSteps, 7, [&] { trap.jumpToHandler(); });
    trap.step(kFixTextSteps, 8, [&] { s.stage = kStageReadHtml; });
    trap.step(kFixTextSteps, 9, [&] {
        std::int64_t length = files.byteLength(1);
        // The fix is held whole or not at all: a file past the longest string ends the run.
        if (static_cast<std::size_t>(length) > kMaxString) raiseError(kIllegalFunctionCall);
        s.fixText.assign(static_cast<std::size_t>(length), ' ');
    });
    trap.step(kFixTextSteps, 10, [&] { files.binaryRead(1, s.fixText); });
    trap.step(kFixTextSteps, 11, [&] { files.closeAll(); });
}

}  // namespace

void loadFixText(Run& r) {
    bool first = true;
    for (;;) {
        try {
            attempt(r, first);
            return;
        } catch (const JumpToFixText&) {
            first = false;
        }
    }
}

}  // namespace nw
