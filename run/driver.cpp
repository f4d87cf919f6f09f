#include "run/driver.h"

#include <exception>
#include <new>

#include "run/dialogue.h"
#include "run/fix_text.h"
#include "run/inoculation.h"
#include "run/listing.h"
#include "run/undo.h"
#include "run/stage_handler.h"
#include "run/usage.h"
#include "services/number_text.h"
#include "services/stop_request.h"

namespace nw {

namespace {

void runStages(Run& r) {
    Steps driver{r.services.trap, kDriverSteps};
    RunState& s = r.state;
    driver.step(1, [&] { s.lockedCount = 0; });
    driver.step(2, [&] { s.logFileName = "nixward.log"; });
    driver.step(3, [&] { r.services.console.clearScreen(); });
    driver.step(4, [&] { s.undoing = asksForUndo(r.services.system.arguments()); });
    runDialogue(r);
    loadFixText(r);
    produceListing(r);
    beginLog(r);
    walkListing(r);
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

// Closes the log before the summary says whether it was saved. A line that failed to go out
// but stayed waiting in the log's buffer goes out now; one lost with the log's number (a write
// that came up short frees it) stays a failure, and so does a close that fails.
void closeLog(Run& r) {
    Files& files = r.services.files;
    if (!files.isOpen(4)) {
        if (r.state.logFailure == 0) r.state.logFailure = kBadFileNameOrNumber;
        return;
    }
    try {
        files.close({4});
        r.state.logFailure = 0;
    } catch (const RaisedError& raised) {
        r.state.logFailure = raised.code;
    }
}

}  // namespace

void printSummary(Run& r) {
    Steps summary{r.services.trap, kSummarySteps};
    Console& console = r.services.console;
    RunState& s = r.state;
    summary.step(1, [&] { console.setColour(7); });
    summary.step(2, [&] { console.printLine(""); });
    // Only a backup that went through says so: after a failure the user chose to pass over,
    // some page may have no copy.
    if (summary.ifTest(3, [&] { return backupIsWhole(s); }))
        summary.step(4, [&] { console.printLine("Backup files were saved to directory \\NWBACKUP."); });
    if (summary.ifTest(13, [&] { return s.undoing; })) {
        summary.step(14, [&] { console.printStatement({singleText(s.restoredCount), kRestoredTotal}); });
        if (summary.ifTest(15, [&] { return s.withoutFixCount != 0; }))
            summary.step(16, [&] { console.printStatement({singleText(s.withoutFixCount), kWithoutFixTotal}); });
    } else {
        summary.step(5, [&] {
            console.printStatement({singleText(s.convertedCount), " total files converted."});
        });
        // Shown only when there are any, so that a first run's summary stays as it always was.
        if (summary.ifTest(17, [&] { return s.alreadyFixedCount != 0; }))
            summary.step(18, [&] { console.printStatement({singleText(s.alreadyFixedCount), kAlreadyFixedTotal}); });
    }
    if (summary.ifTest(6, [&] { return s.lockedCount != 0; }))
        summary.step(7, [&] {
            console.printStatement({singleText(s.lockedCount),
                                    " files were locked or in use and couldn't be modified."});
        });
    summary.step(9, [&] { closeLog(r); });
    if (summary.ifTest(10, [&] { return s.logFailure == 0; })) {
        summary.step(8, [&] {
            console.printLine("Log file saved to NIXWARD.LOG (in case stuff scrolled offscreen too fast).");
        });
    } else {
        summary.step(11, [&] { console.setColour(4); });
        summary.step(12, [&] { console.printLine(kLogNotWritten + errorMessage(s.logFailure)); });
    }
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
    }
    exitSequence(services);
    return 0;
}

}  // namespace nw
