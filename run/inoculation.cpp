#include "run/inoculation.h"

namespace nw {

void beginLog(Run& r) {
    using enum LogStep;
    Steps<LogStep> header{r.services.trap};
    Files& files = r.services.files;
    RunState& s = r.state;
    header.step(kStage, [&] { s.stage = kStageBeginLogFile; });
    header.step(kOpen, [&] {
        files.open(s.logFileName, 4, FileMode::kOutput);
        // Each line reaches the disk as its page is done, so a crash never loses the record of
        // which pages already have the fix.
        files.setWriteThrough(4, true);
    });
    header.step(kRule, [&] { files.printToFile(4, {"------"}); });
    header.step(kDateLine, [&] {
        System& system = r.services.system;
        files.printToFile(4, {"Nixwarden! logfile " + system.dateText() + "," + system.timeText()});
    });
    header.step(kClosingRule, [&] { files.printToFile(4, {"------"}); });
}

bool pageEndsWithFix(Run& r) { return r.services.files.endsWithData(3, r.state.fixText); }

namespace {

// A page whose last bytes are the fix already: closed unchanged, shown and logged, counted.
void reportAlreadyFixed(Run& r) {
    using enum PageStep;
    Steps<PageStep> page{r.services.trap};
    Files& files = r.services.files;
    RunState& s = r.state;
    page.step(kCloseUnchanged, [&] { files.close({3}); });
    page.step(kAlreadyColour, [&] { r.services.console.setColour(7); });
    page.step(kAlreadyMessage, [&] { s.message.assign(s.fileName).append(kAlreadyHasFix); });
    page.step(kShowAlready, [&] { r.services.console.printLine(s.message); });
    page.step(kLogAlready, [&] { files.printToFile(4, {s.message}); });
    page.step(kCountAlready, [&] { s.alreadyFixedCount += 1; });
}

}  // namespace

void inoculatePage(Run& r) {
    using enum PageStep;
    Trap& trap = r.services.trap;
    Steps<PageStep> page{trap};
    Files& files = r.services.files;
    RunState& s = r.state;
    // The stage stays fixHTMLfile after the page, until the next one: a later failure of the
    // walk is then taken by the handler's page branch (a line too long to read is passed over),
    // while before the first page the same failure ends the run ("Module: readdirectory").
    page.step(kStage, [&] { s.stage = kStageFixHtmlFile; });
    page.step(kReset, [&] {
        s.lockedFlag = 0;
        s.pageLength = -1;
    });
    page.step(kOpen, [&] { files.openPage(s.fileName, 3); });
    // A failed test counts as true: the append that follows then finds the page let go of by
    // the handler and is passed over, so a page that could not be looked at is never changed.
    if (page.ifTest(kNeedsFixTest, [&] {
            s.pageLength = files.byteLength(3);
            return !pageEndsWithFix(r);
        })) {
        page.step(kAppend, [&] {
            std::int64_t length = files.byteLength(3);
            s.pageLength = length;
            files.binaryWrite(3, length + 1, s.fixText);
        });
        page.step(kClose, [&] { files.close({3}); });
        if (page.ifTest(kUnlockedTest, [&] { return s.lockedFlag == 0; })) {
            page.step(kGreen, [&] { r.services.console.setColour(2); });
            // made in the message's own memory, kept from page to page
            page.step(kMessage, [&] { s.message.assign(s.fileName).append(" converted successfully"); });
            page.step(kShow, [&] { r.services.console.printLine(s.message); });
            page.step(kLog, [&] { files.printToFile(4, {s.message}); });
            page.step(kCount, [&] { s.convertedCount += 1; });
        }
    } else {
        reportAlreadyFixed(r);
    }
    page.step(kReturn, [&] { trap.leaveSubroutine(); });
}

}  // namespace nw
