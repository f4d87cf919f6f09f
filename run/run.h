#pragma once
// What every stage works on: the run's state and the services it calls.
#include "run/run_state.h"
#include "services/services.h"

namespace nw {

struct Run {
    RunState state;
    Services& services;
};

// The numbered blocks of steps and the lines they belong to: the start-up belongs to line 0,
// everything from the fix-file announcement on to line 10, the handler to line 900. A fatal
// report's address is the block id and the step number within it, in hex.
inline constexpr Block kDriverSteps{0x0001, 0};
inline constexpr Block kBannerSteps{0x0002, 0};
inline constexpr Block kQuestionSteps{0x0003, 0};
inline constexpr Block kBackupSteps{0x0004, 0};
inline constexpr Block kFixTextSteps{0x0005, 10};
inline constexpr Block kListingSteps{0x0006, 10};
inline constexpr Block kLogSteps{0x0007, 10};
inline constexpr Block kWalkSteps{0x0008, 10};
inline constexpr Block kPageSteps{0x0009, 10};
inline constexpr Block kSummarySteps{0x000A, 10};
inline constexpr Block kHandlerSteps{0x000B, 900};
inline constexpr Block kUndoSteps{0x000C, 10};

// The steps that other parts of the run key on, by name (the stop check keys on whole blocks:
// the page's and the handler's). The handler decides by the place of the failure, so the step
// at one of these places is written with its name. Like every step number, they are the fatal
// report's addresses too: renumbering one changes the reports users quote.
inline constexpr StepPlace kBackupHold{kBackupSteps, 6};  // holding the directory the backup writes in
inline constexpr StepPlace kBackupMake{kBackupSteps, 3};  // making NWBACKUP: only it finds it there
inline constexpr StepPlace kListingHold{kListingSteps, 4};  // holding the page directory
inline constexpr StepPlace kWalkTest{kWalkSteps, 4};      // the listing's end-of-file test
inline constexpr StepPlace kWalkRead{kWalkSteps, 5};      // reading the listing's next line
inline constexpr StepPlace kPageOpen{kPageSteps, 3};      // the page's own open, append and close
inline constexpr StepPlace kPageAppend{kPageSteps, 4};
inline constexpr StepPlace kPageClose{kPageSteps, 5};
inline constexpr StepPlace kPageLog{kPageSteps, 10};      // the page's line in the log
inline constexpr StepPlace kPageEndRead{kPageSteps, 13};  // whether the page already ends with the fix
inline constexpr StepPlace kPageAlreadyLog{kPageSteps, 18};  // the log's line for such a page
inline constexpr StepPlace kUndoOpen{kUndoSteps, 3};      // the undo's own open, end reads, cut and close
inline constexpr StepPlace kUndoClose{kUndoSteps, 7};
inline constexpr StepPlace kUndoLog{kUndoSteps, 12};

}  // namespace nw
