#pragma once
// The start-up dialogue: banner, the handler's installation, the two questions, the backup step.
#include <string_view>

#include "run/run.h"

namespace nw {

inline constexpr const char* kTitleLine =
    "Nixwarden! - Avoid unwanted Popup-ads on your free webpage - [v1.0]";
inline constexpr const char* kCreditLine =
    "Appends your HTML fix to each page of one directory to keep host popups shut.";
// A run whose page directory is NWBACKUP, or lies inside one, ends with this line.
inline constexpr const char* kInBackup =
    "The page directory is an NWBACKUP directory or lies inside one: no run works in a backup. "
    "Nothing was written.";

// Banner, handler, questions (unless a word on the command line switched them off), the end of
// a run whose page directory lies in a backup, and the backup step unless the user declined it.
void runDialogue(Run& run);

// True for a directory named from the current one ("site/", "C:site\\"); "" is not.
bool isRelativeDirectory(std::string_view path);

// The backup step: into the page directory, make NWBACKUP, copy the pages there.
void backUpPages(Run& run);

}  // namespace nw
