#pragma once
// The step map: every numbered block of the run, every step of each by name and number, and
// the named sets of steps the handler keys on.
//
// A step number is two things at once: the fatal report's address ("... at address
// 0009:0004" is block 9, step 4) and the handler's resume point (a continue goes on with the
// statement after the failed one). So numbers are declared here, written out, never computed;
// renumbering a step changes the reports users quote. To add a step: declare it in its block's
// list with the next free number of that block (past the highest, so that no address moves),
// write the statement through the block's Steps with its name, and add it to the written-out
// table in tests/steps_test.cpp. To add a block: list it in NW_STEP_BLOCKS, then declare its
// steps. Each list is in program order, the order the statements are written, which is the
// order a continue follows; the numbers need not be.
#include "services/steps.h"

namespace nw {

// The numbered blocks of steps and the lines they belong to, each listed here once, as (the
// enum of its steps, the block, its id, its line): the start-up belongs to line 0, everything
// from the fix-file announcement on to line 10, the handler to line 900. A fatal report's
// address is the block id and the step number within it, in hex. Every block listed declares
// its steps below, and a block's steps can be written only once it is listed.
#define NW_STEP_BLOCKS(X)                        \
    X(DriverStep, kDriverSteps, 0x0001, 0)       \
    X(BannerStep, kBannerSteps, 0x0002, 0)       \
    X(QuestionStep, kQuestionSteps, 0x0003, 0)   \
    X(BackupStep, kBackupSteps, 0x0004, 0)       \
    X(FixTextStep, kFixTextSteps, 0x0005, 10)    \
    X(ListingStep, kListingSteps, 0x0006, 10)    \
    X(LogStep, kLogSteps, 0x0007, 10)            \
    X(WalkStep, kWalkSteps, 0x0008, 10)          \
    X(PageStep, kPageSteps, 0x0009, 10)          \
    X(SummaryStep, kSummarySteps, 0x000A, 10)    \
    X(HandlerStep, kHandlerSteps, 0x000B, 900)   \
    X(UndoStep, kUndoSteps, 0x000C, 10)          \
    X(TreeStep, kTreeSteps, 0x000D, 0)           \
    X(TreeWalkStep, kTreeWalkSteps, 0x000E, 10)
NW_STEP_BLOCKS(NW_DECLARE_BLOCK)
static_assert(idsAreUnique(std::array{NW_STEP_BLOCKS(NW_BLOCK_CONSTANT)}), "two blocks have the same id");

// The run's start (run/driver.cpp).
#define NW_DRIVER_STEPS(X) \
    X(kResetLocked, 1)     \
    X(kNameLog, 2)         \
    X(kClearScreen, 3)     \
    X(kUndoOption, 4)      \
    X(kYesOption, 5)       \
    X(kTreeOption, 6)      \
    X(kTreeTest, 7)
NW_DECLARE_STEPS(DriverStep, NW_DRIVER_STEPS);
#undef NW_DRIVER_STEPS

// The banner, and the handler's installation after it (run/dialogue.cpp).
#define NW_BANNER_STEPS(X) \
    X(kTitleColour, 1)     \
    X(kTitle, 2)           \
    X(kCreditColour, 3)    \
    X(kCredit, 4)          \
    X(kReadmeColour, 5)    \
    X(kReadme, 6)          \
    X(kTextColour, 7)      \
    X(kBlank, 8)           \
    X(kSecondBlank, 9)     \
    X(kInstallHandler, 10)
NW_DECLARE_STEPS(BannerStep, NW_BANNER_STEPS);
#undef NW_BANNER_STEPS

// The undo's test, the command-line tail's test, then the questions (run/dialogue.cpp). The
// tail's test is numbered 0 so that the questions keep 1 to 5. The test of a page directory in
// a backup, made for the undo and after the questions, and its refusal come last.
#define NW_QUESTION_STEPS(X) \
    X(kUndoTest, 6)          \
    X(kTailTest, 0)          \
    X(kDirectoryPrompt, 1)   \
    X(kDirectoryHint, 2)     \
    X(kAskDirectory, 3)      \
    X(kAskBackup, 4)         \
    X(kDeclinedTest, 5)      \
    X(kInBackupTest, 7)      \
    X(kInBackupColour, 8)    \
    X(kSayInBackup, 9)       \
    X(kTreeTest, 10)
NW_DECLARE_STEPS(QuestionStep, NW_QUESTION_STEPS);
#undef NW_QUESTION_STEPS

// The backup (run/dialogue.cpp).
#define NW_BACKUP_STEPS(X) \
    X(kStage, 1)           \
    X(kEnterDirectory, 2)  \
    X(kHold, 6)            \
    X(kMake, 3)            \
    X(kReadFix, 7)         \
    X(kCopy, 4)            \
    X(kTreeTest, 8)        \
    X(kDone, 5)
NW_DECLARE_STEPS(BackupStep, NW_BACKUP_STEPS);
#undef NW_BACKUP_STEPS

// One attempt at the fix file (run/fix_text.cpp).
#define NW_FIX_TEXT_STEPS(X) \
    X(kAnnounce, 1)          \
    X(kFirstTest, 2)         \
    X(kDefaultName, 3)       \
    X(kStage, 4)             \
    X(kOpen, 5)              \
    X(kEmptyTest, 6)         \
    X(kJumpToHandler, 7)     \
    X(kReadStage, 8)         \
    X(kMeasure, 9)           \
    X(kRead, 10)             \
    X(kClose, 11)
NW_DECLARE_STEPS(FixTextStep, NW_FIX_TEXT_STEPS);
#undef NW_FIX_TEXT_STEPS

// The listing command (run/listing.cpp).
#define NW_LISTING_STEPS(X) \
    X(kStage, 1)            \
    X(kHold, 4)             \
    X(kCommand, 2)          \
    X(kRun, 3)
NW_DECLARE_STEPS(ListingStep, NW_LISTING_STEPS);
#undef NW_LISTING_STEPS

// The log and its header (run/inoculation.cpp).
#define NW_LOG_STEPS(X) \
    X(kStage, 1)        \
    X(kOpen, 2)         \
    X(kRule, 3)         \
    X(kDateLine, 4)     \
    X(kClosingRule, 5)
NW_DECLARE_STEPS(LogStep, NW_LOG_STEPS);
#undef NW_LOG_STEPS

// The walk through the listing, one line at a time (run/listing.cpp).
#define NW_WALK_STEPS(X)  \
    X(kStage, 1)          \
    X(kPath, 2)           \
    X(kOpen, 3)           \
    X(kEndTest, 4)        \
    X(kRead, 5)           \
    X(kColumnReset, 6)    \
    X(kEntryTest, 7)      \
    X(kColumnNext, 8)     \
    X(kCopyLine, 9)       \
    X(kBaseEndTest, 10)   \
    X(kBaseCut, 11)       \
    X(kPageName, 12)      \
    X(kExtensionTest, 13) \
    X(kUndoTest, 15)      \
    X(kRestore, 16)       \
    X(kInoculate, 14)
NW_DECLARE_STEPS(WalkStep, NW_WALK_STEPS);
#undef NW_WALK_STEPS

// The page routine, a local subroutine of the walk (run/inoculation.cpp). A page that already
// ends with the fix takes the steps from 14 on instead of the append.
#define NW_PAGE_STEPS(X)    \
    X(kStage, 1)            \
    X(kReset, 2)            \
    X(kOpen, 3)             \
    X(kNeedsFixTest, 13)    \
    X(kAppend, 4)           \
    X(kClose, 5)            \
    X(kUnlockedTest, 6)     \
    X(kGreen, 7)            \
    X(kMessage, 8)          \
    X(kShow, 9)             \
    X(kLog, 10)             \
    X(kCount, 11)           \
    X(kCloseUnchanged, 14)  \
    X(kAlreadyColour, 15)   \
    X(kAlreadyMessage, 16)  \
    X(kShowAlready, 17)     \
    X(kLogAlready, 18)      \
    X(kCountAlready, 19)    \
    X(kReturn, 12)
NW_DECLARE_STEPS(PageStep, NW_PAGE_STEPS);
#undef NW_PAGE_STEPS

// The summary (run/driver.cpp). The log's line keeps 8 although the close (9) and its test (10)
// come before it: the line says the log was saved only once the close has shown it was, and
// moving the number would move the line's address.
#define NW_SUMMARY_STEPS(X)  \
    X(kColour, 1)            \
    X(kBlank, 2)             \
    X(kBackupTest, 3)        \
    X(kBackupSaved, 4)       \
    X(kTreeTest, 32)         \
    X(kWorked, 33)           \
    X(kPassedTest, 34)       \
    X(kPassed, 35)           \
    X(kUndoTest, 13)         \
    X(kRestored, 14)         \
    X(kWithoutFixTest, 15)   \
    X(kWithoutFix, 16)       \
    X(kConverted, 5)         \
    X(kAlreadyTest, 17)      \
    X(kAlready, 18)          \
    X(kLockedTest, 6)        \
    X(kLocked, 7)            \
    X(kLinksTest, 19)        \
    X(kLinks, 20)            \
    X(kNotFilesTest, 21)     \
    X(kNotFiles, 22)         \
    X(kSameFilesTest, 23)    \
    X(kSameFiles, 24)        \
    X(kGoneTest, 25)         \
    X(kGone, 26)             \
    X(kFailedTest, 27)       \
    X(kFailed, 28)           \
    X(kNotPutBackTest, 29)   \
    X(kNotPutBack, 30)       \
    X(kCloseLog, 9)          \
    X(kLogTest, 10)          \
    X(kLogSaved, 8)          \
    X(kLogColour, 11)        \
    X(kSayLogNotWritten, 12) \
    X(kShown, 31)
NW_DECLARE_STEPS(SummaryStep, NW_SUMMARY_STEPS);
#undef NW_SUMMARY_STEPS

// The stage handler (run/stage_handler.cpp), its branches in the order they are tried. Steps
// added to a branch after the first numbering took numbers past the highest (30 on), so that
// no address moved; the continue after "Ignore this error and Continue?" is 38 for that reason
// (its first numbering, 14, was also the page branch's test), and another run's hold, tried
// first, is 39 and 40; a tree's directory that cannot be listed is 41 to 45.
#define NW_HANDLER_STEPS(X)   \
    X(kRed, 1)                \
    X(kHeldTest, 39)          \
    X(kSayHeld, 40)           \
    X(kFixFileTest, 2)        \
    X(kSayFixNotFound, 3)     \
    X(kAskFixFile, 4)         \
    X(kCloseAll, 5)           \
    X(kBackupTest, 6)         \
    X(kExistsTest, 7)         \
    X(kAskOverwrite, 8)       \
    X(kOverwriteTest, 9)      \
    X(kOverwrite, 10)         \
    X(kSayBackupFailed, 11)   \
    X(kAskIgnore, 12)         \
    X(kIgnoreTest, 13)        \
    X(kIgnore, 38)            \
    X(kTreeListingTest, 41)   \
    X(kTreePassedOver, 42)    \
    X(kLogTreePassed, 43)     \
    X(kCountTreePassed, 44)   \
    X(kTreeContinue, 45)      \
    X(kPageTest, 14)          \
    X(kPageOwnTest, 15)       \
    X(kSettle, 16)            \
    X(kNotPutBackTest, 30)    \
    X(kNotConvertedTest, 31)  \
    X(kRefusedTest, 37)       \
    X(kLockedCodeTest, 32)    \
    X(kFailedColour, 17)      \
    X(kFailedMessage, 18)     \
    X(kShowFailed, 19)        \
    X(kLogFailed, 20)         \
    X(kMarkLocked, 21)        \
    X(kCountLeft, 22)         \
    X(kLogLineTest, 33)       \
    X(kKeepLogFailure, 34)    \
    X(kListingReadTest, 35)   \
    X(kWalkStage, 36)         \
    X(kContinue, 23)          \
    X(kListingNameTest, 24)   \
    X(kListingNameColour, 25) \
    X(kSayListingNameBad, 26) \
    X(kUnexpected, 27)        \
    X(kNoSuchThing, 28)       \
    X(kModule, 29)
NW_DECLARE_STEPS(HandlerStep, NW_HANDLER_STEPS);
#undef NW_HANDLER_STEPS

// The undo's page routine, a local subroutine of the walk in the undo run (run/undo.cpp). A page
// that does not end with the fix takes the steps from 14 on instead of the cut.
#define NW_UNDO_STEPS(X)          \
    X(kStage, 1)                  \
    X(kReset, 2)                  \
    X(kOpen, 3)                   \
    X(kMeasure, 4)                \
    X(kCutTest, 5)                \
    X(kCut, 6)                    \
    X(kClose, 7)                  \
    X(kUnlockedTest, 8)           \
    X(kGreen, 9)                  \
    X(kMessage, 10)               \
    X(kShow, 11)                  \
    X(kLog, 12)                   \
    X(kCount, 13)                 \
    X(kCloseUncut, 14)            \
    X(kUnlockedUncutTest, 17)     \
    X(kCountWithoutFix, 15)       \
    X(kReturn, 16)
NW_DECLARE_STEPS(UndoStep, NW_UNDO_STEPS);
#undef NW_UNDO_STEPS

// A tree run's start (run/tree.cpp): into the top, the tree found and held before anything is
// written; and, in the backup, a copy of each directory below the top made in NWBACKUP and its
// pages copied there.
#define NW_TREE_STEPS(X)       \
    X(kStage, 1)               \
    X(kEnterTop, 2)            \
    X(kDeepNames, 3)           \
    X(kHoldTop, 4)             \
    X(kFind, 5)                \
    X(kHoldBelow, 6)           \
    X(kFound, 7)               \
    X(kBackupFirst, 8)         \
    X(kHoldCopiesOnDisk, 14)   \
    X(kBackupMoreTest, 9)      \
    X(kBackupPassedTest, 10)   \
    X(kMakeCopyDirectory, 11)  \
    X(kCopyBelow, 12)          \
    X(kBackupNext, 13)         \
    X(kPutCopiesOnDisk, 15)
NW_DECLARE_STEPS(TreeStep, NW_TREE_STEPS);
#undef NW_TREE_STEPS

// A tree run's work (run/tree.cpp): the log, then each directory in turn, its line, its links,
// its listing and its walk; a directory passed over is said and counted.
#define NW_TREE_WALK_STEPS(X) \
    X(kFoundTest, 1)          \
    X(kFirst, 2)              \
    X(kMoreTest, 3)           \
    X(kPassedTest, 4)         \
    X(kPassedColour, 5)       \
    X(kSayPassed, 6)          \
    X(kLogPassed, 7)          \
    X(kCountPassed, 8)        \
    X(kHeadColour, 9)         \
    X(kSayDirectory, 10)      \
    X(kLogDirectory, 11)      \
    X(kLinks, 12)             \
    X(kDirectory, 13)         \
    X(kCloseListing, 14)      \
    X(kListedTest, 17)        \
    X(kCountWorked, 15)       \
    X(kNext, 16)
NW_DECLARE_STEPS(TreeWalkStep, NW_TREE_WALK_STEPS);
#undef NW_TREE_WALK_STEPS

// Calls visit.template operator()<Step>() for the steps of every block, in the list's order.
template <class Visit>
constexpr void forEachStepBlock(Visit&& visit) {
#define NW_VISIT_BLOCK(Name, blockConstant, blockId, blockLine) visit.template operator()<Name>();
    NW_STEP_BLOCKS(NW_VISIT_BLOCK)
#undef NW_VISIT_BLOCK
}
// Asks every block listed for its steps: a block listed without them does not compile.
static_assert(
    [] {
        bool everyBlockHasSteps = true;
        forEachStepBlock([&]<class Step>() { everyBlockHasSteps &= !declaredSteps(Step{}).empty(); });
        return everyBlockHasSteps;
    }(),
    "a block is listed with no steps");

// The sets of steps the handler keys on, by name: a step is in a set only by being listed in
// it, never by its number lying between two others. The stop check keys on whole blocks (the
// page's and the handler's).
// Making NWBACKUP: only it can find the directory there already.
inline constexpr auto kMakingBackupDirectory = stepSet(BackupStep::kMake);
// Holding the directory the backup writes in, and the page directory before the listing: 70
// there is another run's hold.
inline constexpr auto kBackupHold = stepSet(BackupStep::kHold);
inline constexpr auto kListingHold = stepSet(ListingStep::kHold);
// Holding a tree's top: 70 there is another run's hold.
inline constexpr auto kTreeHold = stepSet(TreeStep::kHoldTop);
// Running the listing command: in a tree, a directory that cannot be listed is passed over.
inline constexpr auto kListingRun = stepSet(ListingStep::kRun);
// The page's own open, end read, append and close: a failure there may have left the page
// changed, or leaves it open.
inline constexpr auto kPageOwnSteps =
    stepSet(PageStep::kOpen, PageStep::kNeedsFixTest, PageStep::kAppend, PageStep::kClose);
// The undo's own open, end reads, cut and close.
inline constexpr auto kUndoOwnSteps = stepSet(UndoStep::kOpen, UndoStep::kMeasure, UndoStep::kCut, UndoStep::kClose);
// The page's line in the log, converted or already fixed, and the undo's.
inline constexpr auto kPageLogLine = stepSet(PageStep::kLog, PageStep::kLogAlready);
inline constexpr auto kUndoLogLine = stepSet(UndoStep::kLog);
// The listing's end-of-file test and the reading of its next line.
inline constexpr auto kListingReads = stepSet(WalkStep::kEndTest, WalkStep::kRead);

}  // namespace nw
