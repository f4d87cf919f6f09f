#include "run/stage_handler.h"

#include "run/fix_text.h"
#include "run/dialogue.h"
#include "run/inoculation.h"
#include "run/listing.h"

namespace nw {

namespace {

std::uint16_t code(const Run& r) { return currentErrorCode(r.services.errors); }

[[noreturn]] void lastResort(Run& r);

bool takesFixFile(Run& r) {
    Files& files = r.services.files;
    return r.state.stage == kStageOpenFixFile &&
           (code(r) == kFileNotFound || (files.isOpen(1) && files.byteLength(1) == 0));
}

[[noreturn]] void askAnotherFixFile(Run& r) {
    Trap& trap = r.services.trap;
    RunState& s = r.state;
    trap.step(kHandlerSteps, 3, [&] { r.services.console.printStatement({s.fixFileName, kFixNotFound}); });
    trap.step(kHandlerSteps, 4, [&] { s.fixFileName = r.services.keyboard.askReply("", QuestionKind::kFirst); });
    trap.step(kHandlerSteps, 5, [&] { r.services.files.closeAll(); });
    throw JumpToFixText{};
}

// Both backup questions: a reply beginning with y goes on with the step after the failed one.
[[noreturn]] void askToGoOn(Run& r, int number, const char* prompt) {
    Trap& trap = r.services.trap;
    RunState& s = r.state;
    trap.step(kHandlerSteps, number, [&] { s.answer = r.services.keyboard.askReply(prompt, QuestionKind::kSecond); });
    if (trap.test(kHandlerSteps, number + 1, true, [&] { return yesNoLetter(s.answer) == "y"; }))
        trap.step(kHandlerSteps, number + 2, [&] { trap.continueWithNextStep(); });
    endProgram(r.services.errors);
}

bool failedMakingTheDirectory(const Run& r) {
    const StepPlace& at = r.services.trap.state().failurePoint;
    return at.block.id == kBackupSteps.id && at.step == kBackupMakeStep;
}

[[noreturn]] void handleBackupFailure(Run& r) {
    Trap& trap = r.services.trap;
    // Only the making of the backup directory can find it there already: a page directory that
    // cannot be entered, or a copy refused by a read-only older copy, gets the general question.
    if (trap.test(kHandlerSteps, 7, true, [&] { return code(r) == kPathFileAccessError && failedMakingTheDirectory(r); }))
        askToGoOn(r, 8, kBackupExists);
    trap.step(kHandlerSteps, 11, [&] {
        r.state.backupIncomplete = true;
        r.services.console.printStatement({kBackupFailed, integerText(code(r)), ",",
                                           integerText(errorLineNumber(r.services.errors)), ")"});
    });
    askToGoOn(r, 12, kIgnoreError);
}

// A page line for the log. A log that cannot take it (a full disk) does not end the run: the
// first such failure is kept, and the summary says the log is not complete.
void logPageLine(Run& r) {
    try {
        r.services.files.printToFile(4, {r.state.message});
    } catch (const RaisedError& raised) {
        if (r.state.logFailure == 0) r.state.logFailure = raised.code;
    }
}

// A page that failed on its way to the fix: reported and counted once.
void recordPageFailure(Run& r, const std::string& reason) {
    Trap& trap = r.services.trap;
    RunState& s = r.state;
    trap.step(kHandlerSteps, 17, [&] { r.services.console.setColour(4); });
    trap.step(kHandlerSteps, 18, [&] { s.message = s.fileName + reason; });
    trap.step(kHandlerSteps, 19, [&] { r.services.console.printLine(s.message); });
    trap.step(kHandlerSteps, 20, [&] { logPageLine(r); });
    trap.step(kHandlerSteps, 21, [&] { s.lockedFlag = 1; });
    trap.step(kHandlerSteps, 22, [&] { s.lockedCount += 1; });
}

bool failedAt(const Run& r, std::uint16_t block, int first, int last) {
    const StepPlace& at = r.services.trap.state().failurePoint;
    return at.block.id == block && at.step >= first && at.step <= last;
}

// The page's own open, append and close; not its log line, not the listing's reads.
bool failedOnThePage(const Run& r) { return failedAt(r, kPageSteps.id, kPageOpenStep, kPageCloseStep); }

// What a page holds after its own append or close failed.
enum class PageHolds { kAsBefore, kWithFix, kPutBack, kNotPutBack };

// Decides by what the page holds, never by the code alone: the whole fix after its old bytes
// is a converted page; anything else that is longer is cut back to the old bytes. Nothing was
// written while its old length was not known. A failure while looking is an answer here (the
// page could not be put back), not a new entry into the handler.
PageHolds settlePage(Run& r) {
    Files& files = r.services.files;
    RunState& s = r.state;
    if (s.pageLength < 0) return PageHolds::kAsBefore;
    PageHolds holds = PageHolds::kNotPutBack;
    try {
        // a failed close, or an append that came up short, has let go of the page
        if (!files.isOpen(3)) files.openPage(s.fileName, 3);
        std::int64_t length = files.byteLength(3);
        if (length == s.pageLength) {
            holds = PageHolds::kAsBefore;
        } else if (length > s.pageLength) {
            if (files.endsWith(3, s.pageLength, s.fixText)) {
                holds = PageHolds::kWithFix;
            } else {
                files.setLength(3, s.pageLength);
                holds = PageHolds::kPutBack;
            }
        }
    } catch (const RaisedError&) {
    }
    try {
        files.close({3});
    } catch (const RaisedError&) {
        // only looked at, or already cut back: what the page holds is known
    }
    return holds;
}

std::string notPutBackReason(const Run& r) {
    std::string reason = kPageNotPutBack + errorMessage(code(r));
    if (r.state.backupDone == 1 && !r.state.backupIncomplete) reason += kRestoreFromBackup;
    return reason;
}

[[noreturn]] void handlePageFailure(Run& r) {
    Trap& trap = r.services.trap;
    RunState& s = r.state;
    PageHolds holds = PageHolds::kAsBefore;
    if (trap.test(kHandlerSteps, 15, true, [&] { return s.lockedFlag == 0 && failedOnThePage(r); })) {
        trap.step(kHandlerSteps, 16, [&] { holds = settlePage(r); });
        // A page that holds the whole fix is converted: the steps after the failure say so.
        if (trap.test(kHandlerSteps, 30, true, [&] { return holds == PageHolds::kNotPutBack; })) {
            recordPageFailure(r, notPutBackReason(r));
        } else if (trap.test(kHandlerSteps, 31, true, [&] { return holds != PageHolds::kWithFix; })) {
            // A link, or another name of a page already changed, is refused for what it is.
            if (trap.test(kHandlerSteps, 37, true, [&] { return !r.services.files.refusalReason().empty(); }))
                recordPageFailure(r, kPageFailed + r.services.files.refusalReason());
            else if (trap.test(kHandlerSteps, 32, true, [&] { return code(r) == kPathFileAccessError || code(r) == kPermissionDenied; }))
                recordPageFailure(r, kPageLocked);
            else
                recordPageFailure(r, kPageFailed + errorMessage(code(r)));
        }
    } else if (trap.test(kHandlerSteps, 33, true, [&] { return failedAt(r, kPageSteps.id, kPageLogStep, kPageLogStep); })) {
        trap.step(kHandlerSteps, 34, [&] {
            if (s.logFailure == 0) s.logFailure = code(r);
        });
    } else if (trap.test(kHandlerSteps, 35, true, [&] {
                   // A line too long to read is passed over; a listing that cannot be read any
                   // further ends the walk here, with no page after it silently left out.
                   return code(r) != kIllegalFunctionCall && failedAt(r, kWalkSteps.id, kWalkTestStep, kWalkReadStep);
               })) {
        trap.step(kHandlerSteps, 36, [&] { s.stage = kStageReadDirectory; });
        lastResort(r);
    }
    trap.step(kHandlerSteps, 23, [&] { trap.continueWithNextStep(); });
    endProgram(r.services.errors);  // not reached: a continue that fails ends in a fatal report
}

[[noreturn]] void lastResort(Run& r) {
    Trap& trap = r.services.trap;
    Console& console = r.services.console;
    trap.step(kHandlerSteps, 27, [&] { console.printLine("An unexpected error has occured in the program."); });
    trap.step(kHandlerSteps, 28, [&] { console.printLine("Yeah, I know, there's no such thing as an 'expected' error..."); });
    trap.step(kHandlerSteps, 29, [&] {
        console.printStatement({"Module: " + r.state.stage + " , errcode:", integerText(code(r))});
    });
    endProgram(r.services.errors);
}

}  // namespace

void handleStageError(Run& r) {
    Trap& trap = r.services.trap;
    RunState& s = r.state;
    trap.step(kHandlerSteps, 1, [&] { r.services.console.setColour(4); });
    if (trap.test(kHandlerSteps, 2, true, [&] { return takesFixFile(r); })) askAnotherFixFile(r);
    if (trap.test(kHandlerSteps, 6, true, [&] { return s.stage == kStageBackupFiles; })) handleBackupFailure(r);
    if (trap.test(kHandlerSteps, 14, true, [&] { return s.stage == kStageFixHtmlFile; })) handlePageFailure(r);
    if (trap.test(kHandlerSteps, 24, true, [&] { return code(r) == kBadFileName && s.stage == kStageReadDirectory; })) {
        trap.step(kHandlerSteps, 25, [&] { r.services.console.setColour(4); });
        trap.step(kHandlerSteps, 26, [&] { r.services.console.printStatement({s.htmlDirectory, kListingNameBad}); });
        endProgram(r.services.errors);
    }
    lastResort(r);
}

void installStageHandler(Run& r) {
    r.services.trap.installErrorHandler([&r] { handleStageError(r); });
}

}  // namespace nw
