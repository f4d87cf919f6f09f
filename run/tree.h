#pragma once
// The tree run (--recursive): the top and every directory below it, found and held before
// anything is written, backed up into the one NWBACKUP at the top, then worked on one after
// another with the one log and the one listing file at the top.
#include <string>
#include <vector>

#include "run/run.h"

namespace nw {

// The line before a directory's pages: "Directory " and its path from the top (".\" for it).
inline constexpr const char* kTreeDirectory = "Directory ";
inline constexpr const char* kTreeTop = ".\\";
// After the path of a link to a directory, which the tree run never follows.
inline constexpr const char* kLinkNotFollowed = " is a link to a directory, not followed";
// After the path of a directory that could not be read or held: why.
inline constexpr const char* kDirectoryPassedOver = " passed over: ";
// After the path of a directory another run holds.
inline constexpr const char* kDirectoryHeld =
    " is held by another run: passed over, with the directories below it";
// The tree's own lines of the summary, after their counts.
inline constexpr const char* kDirectoriesWorked = " directories worked.";
inline constexpr const char* kDirectoriesPassedOver = " directories passed over.";

// The path from the top as a line shows it (".\" for the top itself).
inline std::string shownTreePath(const TreeDirectory& directory) {
    return directory.path.empty() ? std::string(kTreeTop) : directory.path;
}

// The red line of a directory passed over for a failure: its path, and the failure's own line
// when it has one, else its code's message.
std::string passedOverLine(const std::string& path, const RaisedError& raised);

// Into the top (the directory typed, or the current one), names of any depth from there on,
// the top held (another run's hold ends the run), every directory below it found in order and
// held (one another run holds is passed over, with those below it).
void enterTree(Run& run);

// Every directory of the tree below the current directory, the top, from the top down, each
// before the directories in it; a directory that cannot be read below the top is kept, with
// its red line, to be passed over. The top that cannot be read raises.
std::vector<TreeDirectory> findDirectories(Run& run);
// Holds every directory of run.state.treeDirectories below the top: one another run holds is
// passed over, with the directories below it (left out); one that cannot be held otherwise is
// passed over alone.
void holdBelowTop(Run& run);

// The backup of every directory below the top, after the top's own: a directory of the same
// name in NWBACKUP's copy of its parent, and its pages copied there.
void backUpTree(Run& run);

// Enters the tree unless the backup did, writes the log's header, then lists and walks each
// directory of the tree in turn.
void workTree(Run& run);

}  // namespace nw
