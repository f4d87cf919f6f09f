#include "run/fix_text.h"

namespace nw {

namespace {

[[noreturn]] void refuseFixText(Run& r) {
    r.services.console.setColour(4);
    r.services.console.printLine(r.state.fixFileName + kFixTooLarge);
    endProgram(r.services.errors);
}

void attempt(Run& r, bool first) {
    Trap& trap = r.services.trap;
    Steps fix{trap, kFixTextSteps};
    Files& files = r.services.files;
    RunState& s = r.state;
    fix.step(1, [&] { r.services.console.printLine("Opening data file, fix.ini"); });
    if (fix.ifTest(2, [&] { return first; }))
        fix.step(3, [&] { s.fixFileName = "fix.ini"; });
    fix.step(4, [&] { s.stage = kStageOpenFixFile; });
    fix.step(5, [&] { files.open(s.fixFileName, 1, FileMode::kBinary); });
    // An empty (or just created) fix file goes straight to the handler, with no error raised.
    if (fix.ifTest(6, [&] { return files.byteLength(1) == 0; }))
        fix.step(7, [&] { trap.jumpToHandler(); });
    fix.step(8, [&] { s.stage = kStageReadHtml; });
    fix.step(9, [&] {
        std::int64_t length = files.byteLength(1);
        // The fix is held whole or not at all, so one past the limit is refused here, before
        // the listing and before any page.
        if (length > kMaxFixText) refuseFixText(r);
        s.fixText.assign(static_cast<std::size_t>(length), ' ');
    });
    fix.step(10, [&] { files.binaryRead(1, s.fixText); });
    fix.step(11, [&] { files.closeAll(); });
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
