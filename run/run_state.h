#pragma once
// The run-wide state and the stage names.
#include <cstdint>
#include <string>
#include <vector>

namespace nw {

inline constexpr const char* kStageBackupFiles = "backupfiles";
inline constexpr const char* kStageOpenFixFile = "openFixFile";
inline constexpr const char* kStageReadHtml = "readhtml";
inline constexpr const char* kStageListFiles = "MSDOSlistfiles";
inline constexpr const char* kStageBeginLogFile = "beginlogfile";
inline constexpr const char* kStageReadDirectory = "readdirectory";
inline constexpr const char* kStageFixHtmlFile = "fixHTMLfile";
inline constexpr const char* kStageUndoHtmlFile = "undoHTMLfile";
inline constexpr const char* kStageFindTree = "findtree";

// The pages whose own steps failed with one code, and how many.
struct FailedPages {
    int code = 0;
    float count = 0;
};

// A directory of a tree run: its path from the top ("" for the top, "SUB\\DEEP\\" below it),
// the path of its copy in the backup, the links to directories in it (never followed), and why
// it is passed over (empty when it is worked on).
struct TreeDirectory {
    std::string path;
    std::string backupPath;
    std::size_t parent = 0;  // the place of the directory it lies in (the top: its own, 0)
    std::vector<std::string> links;
    std::string passedOver;
};

// Every string starts empty and every number at 0. Numbers are single precision, as printed.
struct RunState {
    std::string logFileName;
    std::string htmlDirectory;
    std::string answer;
    std::string stage;
    float backupDone = 0;
    std::string fixFileName;
    std::string fixText;
    std::string dirCommand;
    std::string listingPath;
    std::string listingLine;
    float column = 0;
    std::string fileName;
    std::string message;
    float lockedFlag = 0;
    // Pages left as they were, by why: read-only or in use by another program (lockedCount),
    // symbolic links, entries that are no regular file, other names of a page changed under its
    // first, pages gone when opened, pages whose end read, append, cut or close failed (by
    // code, in the order first met), and pages left changed that could not be put back.
    float lockedCount = 0;
    float linkCount = 0;
    float notAFileCount = 0;
    float sameFileCount = 0;
    float goneCount = 0;
    std::vector<FailedPages> failedPages;
    float notPutBackCount = 0;
    float convertedCount = 0;
    // Pages whose last bytes already were the fix, left as they were.
    float alreadyFixedCount = 0;
    // The undo run (--undo): every page cut back to its length before the fix.
    bool undoing = false;
    float restoredCount = 0;
    float withoutFixCount = 0;  // undo: pages that did not end with the fix
    // Undo: the length the page is cut back to, -1 until it is known.
    std::int64_t pageTarget = -1;
    // The page's length before its fix went on, -1 until it is known: what a failed append or
    // close is judged against.
    std::int64_t pageLength = -1;
    // The code of the first page line that did not reach the log, 0 while every one did.
    int logFailure = 0;
    // Set when a failure of the backup step was passed over: some page may have no copy.
    bool backupIncomplete = false;
    // --yes: "Overwrite files in it?" is answered yes without asking; no other question is.
    bool overwriteAnswered = false;
    // The fix as fix.ini in the page directory holds it when the pages are copied, empty when
    // it cannot be read: a page that ends with it keeps the copy it has in the backup.
    std::string backupFix;
    // --recursive: the top and every directory below it, found and held before anything is
    // written, in the order they are worked on (each directory's pages before its
    // subdirectories).
    bool tree = false;
    bool treeFound = false;
    std::vector<TreeDirectory> treeDirectories;
    std::size_t treeIndex = 0;
    float directoriesWorked = 0;
    // The listing command of the tree's directory being worked on failed: it is passed over.
    bool listingFailed = false;
    float directoriesPassedOver = 0;
    // Set once the summary has been shown whole: the run did its work.
    bool summaryShown = false;
};

// True when the backup step went through with no failure passed over: every page has a copy.
inline bool backupIsWhole(const RunState& s) { return s.backupDone == 1 && !s.backupIncomplete; }

}  // namespace nw
