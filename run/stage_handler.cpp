#include "run/stage_handler.h"

#include "run/fix_text.h"
#include "run/tree.h"
#include "services/number_text.h"

namespace nw {

namespace {

using enum HandlerStep;

std::uint16_t code(const Run& r) { return currentErrorCode(r.services.errors); }

[[noreturn]] void lastResort(Run& r);

bool heldByAnotherRun(const Run& r) {
    const Trap& trap = r.services.trap;
    return code(r) == kPermissionDenied && (trap.failedIn(kBackupHold) || trap.failedIn(kListingHold) || trap.failedIn(kTreeHold));
}

bool takesFixFile(Run& r) {
    Files& files = r.services.files;
    return r.state.stage == kStageOpenFixFile &&
           (code(r) == kFileNotFound || (files.isOpen(1) && files.byteLength(1) == 0));
}

[[noreturn]] void askAnotherFixFile(Run& r) {
    Steps<HandlerStep> handler{r.services.trap};
    RunState& s = r.state;
    handler.step(kSayFixNotFound, [&] { r.services.console.printStatement({s.fixFileName, kFixNotFound}); });
    handler.step(kAskFixFile, [&] {
        s.fixFileName = r.services.keyboard.askReply("", QuestionKind::kWithQuestionMark);
    });
    handler.step(kCloseAll, [&] { r.services.files.closeAll(); });
    throw JumpToFixText{};
}

// A backup question's reply, and whether it begins with y: then the run goes on with the step
// after the failed one.
void askGoOn(Run& r, const char* prompt) {
    r.state.answer = r.services.keyboard.askReply(prompt, QuestionKind::kPromptOnly);
}
bool repliedYes(const Run& r) { return yesNoLetter(r.state.answer) == "y"; }

// The two backup questions, each with its own three steps: the question, the test of the
// reply, the continue. With --yes the overwrite question is not asked: it is shown with its
// reply y.
[[noreturn]] void askOverwrite(Run& r) {
    Trap& trap = r.services.trap;
    Steps<HandlerStep> handler{trap};
    handler.step(kAskOverwrite, [&] {
        if (r.state.overwriteAnswered) {
            r.services.console.printLine(kBackupExists + std::string(kAnsweredByYes));
            r.state.answer = "y";
        } else {
            askGoOn(r, kBackupExists);
        }
    });
    if (handler.ifTest(kOverwriteTest, [&] { return repliedYes(r); }))
        handler.step(kOverwrite, [&] { trap.continueWithNextStep(); });
    endProgram(r.services.errors);
}
[[noreturn]] void askIgnore(Run& r) {
    Trap& trap = r.services.trap;
    Steps<HandlerStep> handler{trap};
    handler.step(kAskIgnore, [&] { askGoOn(r, kIgnoreError); });
    if (handler.ifTest(kIgnoreTest, [&] { return repliedYes(r); }))
        handler.step(kIgnore, [&] { trap.continueWithNextStep(); });
    endProgram(r.services.errors);
}

bool failedMakingTheDirectory(const Run& r) { return r.services.trap.failedIn(kMakingBackupDirectory); }

[[noreturn]] void handleBackupFailure(Run& r) {
    Steps<HandlerStep> handler{r.services.trap};
    // Only the making of the backup directory can find it there already: a page directory that
    // cannot be entered, or a copy refused by a directory in its place, gets the general question.
    if (handler.ifTest(kExistsTest, [&] { return code(r) == kPathFileAccessError && failedMakingTheDirectory(r); }))
        askOverwrite(r);
    handler.step(kSayBackupFailed, [&] {
        r.state.backupIncomplete = true;
        r.services.console.printStatement({kBackupFailed, integerText(code(r)), ",",
                                           integerText(errorLineNumber(r.services.errors)), ")"});
    });
    askIgnore(r);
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

// A page that failed on its way to the fix: reported and counted once, under why it was left.
void recordPageFailure(Run& r, const std::string& reason, PageLeft left) {
    Steps<HandlerStep> handler{r.services.trap};
    RunState& s = r.state;
    handler.step(kFailedColour, [&] { r.services.console.setColour(4); });
    handler.step(kFailedMessage, [&] { s.message = s.fileName + reason; });
    handler.step(kShowFailed, [&] { r.services.console.printLine(s.message); });
    handler.step(kLogFailed, [&] { logPageLine(r); });
    handler.step(kMarkLocked, [&] { s.lockedFlag = 1; });
    handler.step(kCountLeft, [&] { countPageLeft(s, left, code(r)); });
}

// The page's own open, end read, append and close, or the undo's own steps; not their log
// lines, not the listing's reads.
bool failedOnThePage(const Run& r) {
    const Trap& trap = r.services.trap;
    return trap.failedIn(kPageOwnSteps) || trap.failedIn(kUndoOwnSteps);
}

bool failedAtAPageLogLine(const Run& r) {
    const Trap& trap = r.services.trap;
    return trap.failedIn(kPageLogLine) || trap.failedIn(kUndoLogLine);
}

// What a page holds after its own append, cut or close failed.
enum class PageHolds { kAsBefore, kWithFix, kCutBack, kPutBack, kNotPutBack };

// Lets go of the page, whatever it holds: after a failure nothing more is done to it.
void closePageQuietly(Files& files) {
    try {
        files.close({3});
    } catch (const RaisedError&) {
        // only looked at, or already settled: what the page holds is known
    }
}

// The undo's page: the cut is one call, so the page is as it was or cut back whole.
PageHolds settleUndonePage(Run& r) {
    Files& files = r.services.files;
    RunState& s = r.state;
    PageHolds holds = PageHolds::kNotPutBack;
    if (s.pageTarget < 0) holds = PageHolds::kAsBefore;
    try {
        if (s.pageTarget >= 0) {
            // a failed close has let go of the page
            if (!files.isOpen(3)) files.openPage(s.fileName, 3);
            std::int64_t length = files.byteLength(3);
            if (length == s.pageTarget) holds = PageHolds::kCutBack;
            if (length == s.pageLength) holds = PageHolds::kAsBefore;
        }
    } catch (const RaisedError&) {
    }
    closePageQuietly(files);
    return holds;
}

// Decides by what the page holds, never by the code alone: the whole fix after its old bytes
// is a converted page; anything else that is longer is cut back to the old bytes. Nothing was
// written while its old length was not known. A failure while looking is an answer here (the
// page could not be put back), not a new entry into the handler.
PageHolds settlePage(Run& r) {
    Files& files = r.services.files;
    RunState& s = r.state;
    if (s.stage == kStageUndoHtmlFile) return settleUndonePage(r);
    if (s.pageLength < 0) {
        // the page was not looked at yet: it is let go of, so the append that follows cannot
        // reach it
        closePageQuietly(files);
        return PageHolds::kAsBefore;
    }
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
    closePageQuietly(files);
    return holds;
}

std::string notPutBackReason(const Run& r) {
    std::string reason = kPageNotPutBack + errorMessage(code(r));
    if (backupIsWhole(r.state)) reason += kRestoreFromBackup;
    return reason;
}

// A directory of a tree whose listing could not be made (gone or unreadable since the tree was
// found): said, in the log too, and passed over; the run goes on with the next directory.
[[noreturn]] void passOverTreeDirectory(Run& r) {
    Trap& trap = r.services.trap;
    Steps<HandlerStep> handler{trap};
    RunState& s = r.state;
    handler.step(kTreePassedOver, [&] {
        TreeDirectory& directory = s.treeDirectories.at(s.treeIndex);
        directory.passedOver = shownTreePath(directory) + kDirectoryPassedOver + errorMessage(code(r));
        s.listingFailed = true;
        s.message = directory.passedOver;
        r.services.console.printLine(s.message);
    });
    handler.step(kLogTreePassed, [&] { logPageLine(r); });
    handler.step(kCountTreePassed, [&] { s.directoriesPassedOver += 1; });
    handler.step(kTreeContinue, [&] { trap.continueWithNextStep(); });
    endProgram(r.services.errors);  // not reached: a continue that fails ends in a fatal report
}

[[noreturn]] void handlePageFailure(Run& r) {
    Trap& trap = r.services.trap;
    Steps<HandlerStep> handler{trap};
    RunState& s = r.state;
    PageHolds holds = PageHolds::kAsBefore;
    PageKind kind = PageKind::kPage;
    std::string sameAs;
    PageLeft left = PageLeft::kFailed;
    if (handler.ifTest(kPageOwnTest, [&] { return s.lockedFlag == 0 && failedOnThePage(r); })) {
        handler.step(kSettle, [&] {
            // what the page's own open found it to be, before a look at what it holds opens it again
            kind = r.services.files.pageKind();
            sameAs = r.services.files.sameAs();
            left = pageLeftBy(kind, code(r));
            holds = settlePage(r);
        });
        // A page that holds the whole fix is converted, and one cut back whole is restored: the
        // steps after the failure say so.
        if (handler.ifTest(kNotPutBackTest, [&] { return holds == PageHolds::kNotPutBack; })) {
            recordPageFailure(r, notPutBackReason(r), PageLeft::kNotPutBack);
        } else if (handler.ifTest(kNotConvertedTest, [&] {
                       return holds != PageHolds::kWithFix && holds != PageHolds::kCutBack;
                   })) {
            // A link, an entry that is no regular file, or another name of a page already
            // changed, is refused for what it is, in the words the dry run gives it.
            if (handler.ifTest(kRefusedTest, [&] { return !refusalReason(kind, sameAs).empty(); }))
                recordPageFailure(r, kPageFailed + refusalReason(kind, sameAs), left);
            else if (handler.ifTest(kLockedCodeTest, [&] { return left == PageLeft::kLocked; }))
                recordPageFailure(r, kPageLocked, left);
            else
                recordPageFailure(r, kPageFailed + errorMessage(code(r)), left);
        }
    } else if (handler.ifTest(kLogLineTest, [&] { return failedAtAPageLogLine(r); })) {
        handler.step(kKeepLogFailure, [&] {
            if (s.logFailure == 0) s.logFailure = code(r);
        });
    } else if (handler.ifTest(kListingReadTest, [&] {
                   // The walk's reads, here because the stage is still the last page's: a line
                   // too long to read is passed over; a listing that cannot be read any further
                   // ends the walk here, with no page after it silently left out.
                   return code(r) != kIllegalFunctionCall && trap.failedIn(kListingReads);
               })) {
        handler.step(kWalkStage, [&] { s.stage = kStageReadDirectory; });
        lastResort(r);
    }
    handler.step(kContinue, [&] { trap.continueWithNextStep(); });
    endProgram(r.services.errors);  // not reached: a continue that fails ends in a fatal report
}

[[noreturn]] void lastResort(Run& r) {
    Steps<HandlerStep> handler{r.services.trap};
    Console& console = r.services.console;
    handler.step(kUnexpected, [&] { console.printLine("An unexpected error has occured in the program."); });
    handler.step(kNoSuchThing, [&] {
        console.printLine("Yeah, I know, there's no such thing as an 'expected' error...");
    });
    handler.step(kModule, [&] {
        console.printStatement({"Module: " + r.state.stage + " , errcode:", integerText(code(r))});
    });
    endProgram(r.services.errors);
}

}  // namespace

void handleStageError(Run& r) {
    Steps<HandlerStep> handler{r.services.trap};
    RunState& s = r.state;
    handler.step(kRed, [&] { r.services.console.setColour(4); });
    // No answer takes a run past another one's hold on the directory: it ends before writing.
    if (handler.ifTest(kHeldTest, [&] { return heldByAnotherRun(r); })) {
        handler.step(kSayHeld, [&] { r.services.console.printLine(kAnotherRun); });
        endProgram(r.services.errors);
    }
    if (handler.ifTest(kFixFileTest, [&] { return takesFixFile(r); })) askAnotherFixFile(r);
    if (handler.ifTest(kBackupTest, [&] { return s.stage == kStageBackupFiles; })) handleBackupFailure(r);
    if (handler.ifTest(kTreeListingTest, [&] {
            return s.tree && s.stage == kStageListFiles && r.services.trap.failedIn(kListingRun);
        }))
        passOverTreeDirectory(r);
    // The page routine leaves its stage set after the page: from the first page on, a failure
    // of the listing walk comes here too, and handlePageFailure tells it by its step.
    if (handler.ifTest(kPageTest, [&] { return s.stage == kStageFixHtmlFile || s.stage == kStageUndoHtmlFile; }))
        handlePageFailure(r);
    if (handler.ifTest(kListingNameTest, [&] { return code(r) == kBadFileName && s.stage == kStageReadDirectory; })) {
        handler.step(kListingNameColour, [&] { r.services.console.setColour(4); });
        handler.step(kSayListingNameBad, [&] {
            r.services.console.printStatement({s.htmlDirectory, kListingNameBad});
        });
        endProgram(r.services.errors);
    }
    lastResort(r);
}

void installStageHandler(Run& r) {
    r.services.trap.installErrorHandler([&r] { handleStageError(r); });
    // What a failure says of itself (the directory that could not be read) goes into the log
    // too while it is open, as a page's line does, and cuts it short the same way.
    r.services.trap.setSaidCopy([&r](std::string_view line) {
        if (!r.services.files.isOpen(4)) return;
        try {
            r.services.files.printToFile(4, {line});
        } catch (const RaisedError& raised) {
            if (r.state.logFailure == 0) r.state.logFailure = raised.code;
        }
    });
}

}  // namespace nw
