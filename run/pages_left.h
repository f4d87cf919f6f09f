#pragma once
// What became of a page the run did not change, and the words for it: its red line (on the
// screen and in the log), the summary's line for its kind, and what the dry run says of it.
#include <string>
#include <vector>

#include "run/run_state.h"
#include "services/page_kinds.h"

namespace nw {

inline constexpr const char* kPageLocked = " is read-only or in use by another program";
inline constexpr const char* kPageFailed = " could not be modified: ";
inline constexpr const char* kPageNotPutBack = " was left changed and could not be put back: ";
inline constexpr const char* kRestoreFromBackup = " (restore it from \\NWBACKUP)";

// The summary's words after each count of pages left as they were.
inline constexpr const char* kLockedTotal = " files were locked or in use and couldn't be modified.";
inline constexpr const char* kLinksTotal = " files were symbolic links and couldn't be modified.";
inline constexpr const char* kNotFilesTotal = " entries were not regular files and couldn't be modified.";
inline constexpr const char* kSameFilesTotal = " files were the same files as other pages and couldn't be modified.";
inline constexpr const char* kGoneTotal = " files were gone and couldn't be modified.";
inline constexpr const char* kFailedTotal = " files couldn't be modified: ";  // the reason and "." follow
inline constexpr const char* kNotPutBackTotal = " files were left changed and couldn't be put back.";

// Why a page was left without the fix, as the summary counts it.
enum class PageLeft {
    kLocked,      // read-only, or in use by another program
    kLink,        // a symbolic link
    kNotAFile,    // a directory, pipe, socket or device named like a page
    kSameFile,    // another name of a page changed under its first name
    kGone,        // no longer there when it was opened
    kFailed,      // its end read, append, cut or close failed: counted by the failure's code
    kNotPutBack,  // left changed, and it could not be put back
};

// What a refused entry's red line says after kPageFailed ("Symbolic link", "Not a regular
// file", "Same file as " and sameAs); empty for a page and for a read-only or in-use one,
// whose line is kPageLocked.
std::string refusalReason(PageKind kind, const std::string& sameAs);

// The dry run's words for a page's entry of this kind, the red line's own words: "symbolic
// link, left as it is", "read-only, left as it is", ...; "gets the fix" for a page.
std::string lookWords(PageKind kind, const std::string& sameAs);

// What a page whose own steps failed is counted as: by what its entry is (kind), else by the
// code: 75 and 70 read-only or in use, 53 gone, any other a failure by its code.
PageLeft pageLeftBy(PageKind kind, int code);

// Counts one page under left in the run's state (kFailed: under code).
void countPageLeft(RunState& state, PageLeft left, int code);

// The text after the count of the summary's line for the pages that failed with code.
std::string failedTotal(int code);

}  // namespace nw
