#include "run/stage_handler.h"

#include "run/fix_text.h"
#include "run/dialogue.h"
#include "run/inoculation.h"

namespace nw {

namespace {

std::uint16_t code(const Run& r) { return currentErrorCode(r.services.errors); }

bool takesFixFile(Run& r) {
    Files& files = r.services.files;
    return r.state.stage == kStageOpenFixFile &&
           (code(r) == 53 || (files.isOpen(1) && files.byteLength(1) == 0));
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

bool failedInTheCopy(const Run& r) {
    const StepPlace& at = r.services.trap.state().failurePoint;
    return at.block.id == kBackupSteps.id && at.step == kBackupCopyStep;
}

[[noreturn]] void handleBackupFailure(Run& r) {
    Trap& trap = r.services.trap;
    // A copy refused by a read-only older copy is not the backup directory existing: it gets the
    // general question, not the offer to overwrite.
    if (trap.test(kHandlerSteps, 7, true, [&] { return code(r) == 75 && !failedInTheCopy(r); }))
        askToGoOn(r, 8, kBackupExists);
    trap.step(kHandlerSteps, 11, [&] {
        r.services.console.printStatement({kBackupFailed, integerText(code(r)), ",",
                                           integerText(errorLineNumber(r.services.errors)), ")"});
    });
    askToGoOn(r, 12, kIgnoreError);
}

// A page that failed on its way to the fix: reported and counted once, left as it was.
void recordPageFailure(Run& r, const std::string& reason) {
    Trap& trap = r.services.trap;
    RunState& s = r.state;
    trap.step(kHandlerSteps, 17, [&] { r.services.console.setColour(4); });
    trap.step(kHandlerSteps, 18, [&] { s.message = s.fileName + reason; });
    trap.step(kHandlerSteps, 19, [&] { r.services.console.printLine(s.message); });
    trap.step(kHandlerSteps, 20, [&] { r.services.files.printToFile(4, {s.message}); });
    trap.step(kHandlerSteps, 21, [&] { s.lockedFlag = 1; });
    trap.step(kHandlerSteps, 22, [&] { s.lockedCount += 1; });
}

bool failedOnThePage(const Run& r) {
    const StepPlace& at = r.services.trap.state().failurePoint;
    return at.block.id == kPageSteps.id && at.step >= kPageOpenStep && at.step <= kPageCloseStep;
}

[[noreturn]] void handlePageFailure(Run& r) {
    Trap& trap = r.services.trap;
    // A link, or another name of a page already changed, is refused for what it is.
    if (trap.test(kHandlerSteps, 30, true, [&] {
            return r.state.lockedFlag == 0 && failedOnThePage(r) && !r.services.files.refusalReason().empty();
        })) {
        recordPageFailure(r, kPageFailed + r.services.files.refusalReason());
    } else if (trap.test(kHandlerSteps, 15, true, [&] { return code(r) == 75 || code(r) == 70; })) {
        recordPageFailure(r, kPageLocked);
    } else if (trap.test(kHandlerSteps, 16, true, [&] {
                   // Any other failure of the open, the write or the close (a full disk, say) also
                   // leaves the page unchanged: it is reported and counted, never called converted.
                   return r.state.lockedFlag == 0 && failedOnThePage(r);
               })) {
        recordPageFailure(r, kPageFailed + errorMessage(code(r)));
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
    if (trap.test(kHandlerSteps, 24, true, [&] { return code(r) == 64 && s.stage == kStageReadDirectory; })) {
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
