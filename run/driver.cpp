#include "run/driver.h"

#include <exception>
#include <new>

#include "run/dialogue.h"
#include "run/fix_text.h"
#include "run/inoculation.h"
#include "run/listing.h"
#include "run/pages_left.h"
#include "run/stage_handler.h"
#include "run/tree.h"
#include "run/undo.h"
#include "run/usage.h"
#include "services/number_text.h"
#include "services/stop_request.h"

namespace nw {

namespace {

void runStages(Run& r) {
    using enum DriverStep;
    Steps<DriverStep> driver{r.services.trap};
    RunState& s = r.state;
    driver.step(kResetLocked, [&] { s.lockedCount = 0; });
    driver.step(kNameLog, [&] { s.logFileName = kLogFileName; });
    driver.step(kClearScreen, [&] { r.services.console.clearScreen(); });
    driver.step(kUndoOption, [&] { s.undoing = asksForUndo(r.services.system.arguments()); });
    driver.step(kYesOption, [&] { s.overwriteAnswered = asksForYes(r.services.system.arguments()); });
    driver.step(kTreeOption, [&] { s.tree = asksForTree(r.services.system.arguments()); });
    runDialogue(r);
    loadFixText(r);
    if (driver.ifTest(kTreeTest, [&] { return s.tree; })) {
        workTree(r);
    } else {
        produceListing(r);
        beginLog(r);
        walkListing(r);
    }
    printSummary(r);
    endProgram(r.services.errors);
}

// Checked as every step begins, outside the page routine, so that a page is never left between
// its fix and its log line: a stop signal ends the run through the break path.
void stopWhenAsked(Services& services) {
    StopRequest stop = pendingStop();
    if (stop == StopRequest::kNone) return;
    Trap& trap = services.trap;
    if (trap.stepIsIn(kPageSteps) || trap.stepIsIn(kUndoSteps) || trap.stepIsIn(kHandlerSteps)) return;
    breakProgram(services.errors, services.console, stop);
}

// The fatal report for a failure that unwound past every step, named by the step in progress.
void reportUnwound(Services& services, int code) {
    try {
        services.trap.reportFatalError(code);
    } catch (const ProgramEnd&) {
    }
}

// Puts the log on disk and closes it before the summary says whether it was saved. A line that
// failed to go out but stayed waiting in the log's buffer goes out now; one lost with the
// log's number (a write that came up short frees it) stays a failure, and so do a flush and a
// close that fail. One flush for the whole log, not one per page line.
void closeLog(Run& r) {
    // The summary so far is on the screen while the disk takes the log.
    r.services.console.flush();
    Files& files = r.services.files;
    if (!files.isOpen(4)) {
        if (r.state.logFailure == 0) r.state.logFailure = kBadFileNameOrNumber;
        return;
    }
    try {
        files.saveToDisk(4);
        files.close({4});
        r.state.logFailure = 0;
    } catch (const RaisedError& raised) {
        r.state.logFailure = raised.code;
    }
}

// The summary's lines for the pages left as they were for another reason than a lock, each
// only when there are such pages, so that a run where every page is a plain one says what it
// always said.
void printPagesLeft(Run& r) {
    using enum SummaryStep;
    Steps<SummaryStep> summary{r.services.trap};
    Console& console = r.services.console;
    const RunState& s = r.state;
    if (summary.ifTest(kLinksTest, [&] { return s.linkCount != 0; }))
        summary.step(kLinks, [&] { console.printStatement({singleText(s.linkCount), kLinksTotal}); });
    if (summary.ifTest(kNotFilesTest, [&] { return s.notAFileCount != 0; }))
        summary.step(kNotFiles, [&] { console.printStatement({singleText(s.notAFileCount), kNotFilesTotal}); });
    if (summary.ifTest(kSameFilesTest, [&] { return s.sameFileCount != 0; }))
        summary.step(kSameFiles, [&] { console.printStatement({singleText(s.sameFileCount), kSameFilesTotal}); });
    if (summary.ifTest(kGoneTest, [&] { return s.goneCount != 0; }))
        summary.step(kGone, [&] { console.printStatement({singleText(s.goneCount), kGoneTotal}); });
    if (summary.ifTest(kFailedTest, [&] { return !s.failedPages.empty(); }))
        summary.step(kFailed, [&] {
            // one line for each reason, in the order the pages met them
            for (const FailedPages& failed : s.failedPages)
                console.printStatement({singleText(failed.count), failedTotal(failed.code)});
        });
    if (summary.ifTest(kNotPutBackTest, [&] { return s.notPutBackCount != 0; }))
        summary.step(kNotPutBack, [&] { console.printStatement({singleText(s.notPutBackCount), kNotPutBackTotal}); });
}

}  // namespace

void printSummary(Run& r) {
    using enum SummaryStep;
    Steps<SummaryStep> summary{r.services.trap};
    Console& console = r.services.console;
    RunState& s = r.state;
    summary.step(kColour, [&] { console.setColour(7); });
    summary.step(kBlank, [&] { console.printLine(""); });
    // Only a backup that went through says so: after a failure the user chose to pass over,
    // some page may have no copy.
    if (summary.ifTest(kBackupTest, [&] { return backupIsWhole(s); }))
        summary.step(kBackupSaved, [&] { console.printLine("Backup files were saved to directory \\NWBACKUP."); });
    if (summary.ifTest(kTreeTest, [&] { return s.tree; })) {
        summary.step(kWorked, [&] { console.printStatement({singleText(s.directoriesWorked), kDirectoriesWorked}); });
        if (summary.ifTest(kPassedTest, [&] { return s.directoriesPassedOver != 0; }))
            summary.step(kPassed, [&] {
                console.printStatement({singleText(s.directoriesPassedOver), kDirectoriesPassedOver});
            });
    }
    if (summary.ifTest(kUndoTest, [&] { return s.undoing; })) {
        summary.step(kRestored, [&] { console.printStatement({singleText(s.restoredCount), kRestoredTotal}); });
        if (summary.ifTest(kWithoutFixTest, [&] { return s.withoutFixCount != 0; }))
            summary.step(kWithoutFix, [&] { console.printStatement({singleText(s.withoutFixCount), kWithoutFixTotal}); });
    } else {
        summary.step(kConverted, [&] {
            console.printStatement({singleText(s.convertedCount), " total files converted."});
        });
        // Shown only when there are any, so that a first run's summary stays as it always was.
        if (summary.ifTest(kAlreadyTest, [&] { return s.alreadyFixedCount != 0; }))
            summary.step(kAlready, [&] { console.printStatement({singleText(s.alreadyFixedCount), kAlreadyFixedTotal}); });
    }
    if (summary.ifTest(kLockedTest, [&] { return s.lockedCount != 0; }))
        summary.step(kLocked, [&] { console.printStatement({singleText(s.lockedCount), kLockedTotal}); });
    printPagesLeft(r);
    summary.step(kCloseLog, [&] { closeLog(r); });
    if (summary.ifTest(kLogTest, [&] { return s.logFailure == 0; })) {
        summary.step(kLogSaved, [&] {
            console.printLine("Log file saved to NIXWARD.LOG (in case stuff scrolled offscreen too fast).");
        });
    } else {
        summary.step(kLogColour, [&] { console.setColour(4); });
        summary.step(kSayLogNotWritten, [&] { console.printLine(kLogNotWritten + errorMessage(s.logFailure)); });
    }
    summary.step(kShown, [&] { s.summaryShown = true; });
}

int pagesLeftWithoutFix(const RunState& s) {
    // A link's file is not the page's own, an entry that is no regular file holds no page, and
    // a second name's file was changed under its first: none of them is a page left undone.
    float left = s.lockedCount + s.goneCount + s.notPutBackCount;
    for (const FailedPages& failed : s.failedPages) left += failed.count;
    return static_cast<int>(left);
}

int exitStatus(const RunState& s, const ErrorState& errors) {
    if (errors.stopSignal != 0) return kStatusStopped + errors.stopSignal;
    if (!s.summaryShown) return kStatusEndedEarly;
    // a directory of the tree passed over is work left undone too
    return pagesLeftWithoutFix(s) > 0 || s.directoriesPassedOver != 0 ? kStatusPagesLeft : kStatusDone;
}

int runProgram(Services& services) {
    services.trap.setStepCheck([&services] { stopWhenAsked(services); });
    Run run{RunState{}, services};
    try {
        runStages(run);
    } catch (const ProgramEnd&) {
        // every way out of the run lands here: the end, a handler branch, a break, a fatal report
    } catch (const std::bad_alloc&) {
        reportUnwound(services, kOutOfMemory);
    } catch (const std::exception&) {
        // A broken invariant (an .at() out of range, say) still ends through the exit sequence:
        // the files are closed and the terminal put back.
        reportUnwound(services, kInternalError);
    } catch (...) {
        // So does anything else that unwinds this far: a code raised by a statement outside
        // every step, which no handler saw, or something that is no std::exception at all.
        reportUnwound(services, kInternalError);
    }
    exitSequence(services);
    return exitStatus(run.state, services.errors);
}

}  // namespace nw
