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
    using enum FixTextStep;
    Steps<FixTextStep> fix{trap};
    Files& files = r.services.files;
    RunState& s = r.state;
    fix.step(kAnnounce, [&] { r.services.console.printLine("Opening data file, fix.ini"); });
    if (fix.ifTest(kFirstTest, [&] { return first; }))
        fix.step(kDefaultName, [&] { s.fixFileName = kFixFileName; });
    fix.step(kStage, [&] { s.stage = kStageOpenFixFile; });
    fix.step(kOpen, [&] { files.open(s.fixFileName, 1, FileMode::kBinary); });
    // An empty (or just created) fix file goes straight to the handler, with no error raised.
    if (fix.ifTest(kEmptyTest, [&] { return files.byteLength(1) == 0; }))
        fix.step(kJumpToHandler, [&] { trap.jumpToHandler(); });
    fix.step(kReadStage, [&] { s.stage = kStageReadHtml; });
    fix.step(kMeasure, [&] {
        std::int64_t length = files.byteLength(1);
        // The fix is held whole or not at all, so one past the limit is refused here, before
        // the listing and before any page.
        if (length > kMaxFixText) refuseFixText(r);
        s.fixText.assign(static_cast<std::size_t>(length), ' ');
    });
    fix.step(kRead, [&] { files.binaryRead(1, s.fixText); });
    fix.step(kClose, [&] { files.closeAll(); });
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
