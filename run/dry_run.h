#pragma once
// The look before a run (--dry-run): what an unattended run would do in the current directory,
// said in plain lines, with nothing written and nothing asked.
#include <string>

#include "run/run.h"

namespace nw {

// What a run would do with one page, as the dry run says it.
enum class PageOutcome {
    kGetsFix,        // the fix is appended
    kHasFix,         // it ends with the fix already and is left as it is
    kReadOnly,       // its owner write bit is clear
    kInUse,          // another program holds a lock on it
    kLink,           // a symbolic link, never written through
    kNotAFile,       // a directory, pipe, socket or device
    kSameFile,       // another name of a page the run changes first
    kRunEndsFirst,   // the fix file ends the run before any page
};

// The words a page's line gives for an outcome (kSameFile: the page's other name is sameAs),
// those the run's red line gives the page.
std::string outcomeText(PageOutcome outcome, const std::string& sameAs);

// Prints the look at the current directory as an argument run would see it: the fix file, the
// backup, one line per page (short name, what a run would do, host name) and the counts. Holds
// the directory as a run does while it looks; opens files only to read them and lets go of each
// at once. Returns the exit status: 0, or 1 when another run holds the directory or it cannot
// be looked at.
int runDryRun(Services& services);

}  // namespace nw
