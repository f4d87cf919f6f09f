#pragma once
// The run's one error handler: it decides by the stage and the code what a failure means.
#include "run/pages_left.h"
#include "run/run.h"

namespace nw {

inline constexpr const char* kFixNotFound = " not found. Please tell me the file that contains the HTML fix:";
inline constexpr const char* kBackupExists = "Backup directory \\NWBACKUP already exists. Overwrite files in it?";
// Follows kBackupExists on its line when --yes has answered it.
inline constexpr const char* kAnsweredByYes = " y (--yes)";
inline constexpr const char* kBackupFailed = "An unexpected error occured while backing up files. (";
inline constexpr const char* kIgnoreError = "Ignore this error and Continue?";
inline constexpr const char* kLogNotWritten = "Log file NIXWARD.LOG could not be written in full: ";
inline constexpr const char* kAnotherRun =
    "Another Nixwarden run is working on this directory; try again when it is done.";
inline constexpr const char* kListingNameBad =
    ": File or directory not found. (Make sure to include final '\\' on pathnames.)";

// Installs the handler on the run's trap.
void installStageHandler(Run& run);

// The handler itself: entered after a failure, or by the fix text's jump for an empty file.
void handleStageError(Run& run);

}  // namespace nw
