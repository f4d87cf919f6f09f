#pragma once
// The program's own texts as the tests look for them, each defined once. Those the program
// declares are taken from there (as std::string, under the program's names, so that they join
// with "+"); the others are written out here exactly as the program prints them.
#include <string>

#include "run/dialogue.h"
#include "run/inoculation.h"
#include "run/fix_text.h"
#include "run/stage_handler.h"
#include "run/undo.h"

namespace nw::test {

inline const std::string kTitleLine = nw::kTitleLine;
inline const std::string kFixNotFound = nw::kFixNotFound;
inline const std::string kBackupExists = nw::kBackupExists;
inline const std::string kIgnoreError = nw::kIgnoreError;
inline const std::string kPageLocked = nw::kPageLocked;
inline const std::string kPageFailed = nw::kPageFailed;
inline const std::string kPageNotPutBack = nw::kPageNotPutBack;
inline const std::string kLockedTotal = nw::kLockedTotal;
inline const std::string kLinksTotal = nw::kLinksTotal;
inline const std::string kNotFilesTotal = nw::kNotFilesTotal;
inline const std::string kSameFilesTotal = nw::kSameFilesTotal;
inline const std::string kGoneTotal = nw::kGoneTotal;
inline const std::string kFailedTotal = nw::kFailedTotal;
inline const std::string kNotPutBackTotal = nw::kNotPutBackTotal;
inline const std::string kListingNameBad = nw::kListingNameBad;
inline const std::string kAnotherRun = nw::kAnotherRun;
inline const std::string kAlreadyHasFix = nw::kAlreadyHasFix;
inline const std::string kAlreadyFixedTotal = nw::kAlreadyFixedTotal;
inline const std::string kRestored = nw::kRestored;
inline const std::string kRestoredTotal = nw::kRestoredTotal;
inline const std::string kWithoutFixTotal = nw::kWithoutFixTotal;
inline const std::string kFixTooLarge = nw::kFixTooLarge;
inline const std::string kInBackup = nw::kInBackup;
inline const std::string kAnsweredByYes = nw::kAnsweredByYes;

inline const std::string kAskDirectory = "Directory of the HTML files you wish to inoculate against annoying popup ads:";
inline const std::string kAskDirectoryHint = "(Must include trailing backslash; ex. C:\\MYPAGES\\ )";
inline const std::string kAskBackup = "(Would you like to back up your HTML files first?) ";
inline const std::string kOpening = "Opening data file, fix.ini";
inline const std::string kBackedUp = "Backup files were saved to directory \\NWBACKUP.";
inline const std::string kLogSaved = "Log file saved to NIXWARD.LOG (in case stuff scrolled offscreen too fast).";
inline const std::string kUnexpected = "An unexpected error has occured in the program.";
inline const std::string kExpected = "Yeah, I know, there's no such thing as an 'expected' error...";
inline const std::string kConverted = " converted successfully";
// The copy's line after the name of a page that has the fix and a copy already.
inline const std::string kCopyKept = "Already has the fix, its copy kept";
// The fatal report of the handler's own failure, as a pattern line ("~" and a regular expression).
inline const std::string kFatal900 =
    "~Input past end of file in line 900 of module NOSCRIPT at address [0-9A-F]{4}:[0-9A-F]{4}";

}  // namespace nw::test
