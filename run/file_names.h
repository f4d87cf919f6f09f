#pragma once
// The names of the files the run reads and makes, and of the backup directory: each named here
// once. The program's own texts that mention one ("Opening data file, fix.ini") keep their words.
#include <string_view>

namespace nw {

inline constexpr std::string_view kFixFileName = "fix.ini";          // the fix, unless another is named
inline constexpr std::string_view kLogFileName = "nixward.log";      // the log, beside the fix file
inline constexpr std::string_view kListingFileName = "dir.tmp";      // the listing, in the page directory
inline constexpr std::string_view kBackupDirectory = "NWBACKUP";     // the copies, below the page directory

}  // namespace nw
