#include "run/usage.h"

#include "run/listing.h"
#include "services/shown_text.h"

namespace nw {

namespace {

// The help, in two parts around the longest page directory the run takes.
constexpr const char* kUsageBeforeLongest =
    "Usage: nixwarden [--help | -h | -? | /? | --version | --dry-run | --undo]\n"
    "                 [--recursive | -r] [--yes | -y] [WORD]\n"
    "\n"
    "Appends the HTML fix kept in fix.ini to the end of every .HTM page of one\n"
    "directory, so that the popup code a free web host inserts into its pages stops\n"
    "working. Pages are seen under their DOS short names, which end in .HTM also for\n"
    "names such as index.html, page.htm~, old.htm-1 or page.html5: those pages are\n"
    "changed too. A page that is a symbolic link is never written through; one that\n"
    "leads nowhere (a loop, nothing there) is reported, passed over by the backup,\n"
    "and costs no other page its fix.\n"
    "\n"
    "Started without arguments it asks for the directory of the pages (ending in /\n"
    "or \\, at most ";
constexpr const char* kUsageAfterLongest =
    " characters) and whether to back the pages up into its\n"
    "subdirectory NWBACKUP first. After a backup, fix.ini is looked up and the log\n"
    "nixward.log written in that directory; otherwise in the current one. The\n"
    "listing dir.tmp is left in the page directory. The copies keep their pages'\n"
    "modes exactly and are put on disk before any page changes (if that fails, the\n"
    "backup has failed and the program asks whether to go on); the log is put on\n"
    "disk before the summary says it was saved.\n"
    "\n"
    "Started with a WORD, any other argument that does not begin with - (such as now\n"
    "or a slash switch), it works on the current directory and backs it up without\n"
    "asking, but it still asks when NWBACKUP exists already (overwrite?),\n"
    "when the backup fails (go on?) and when fix.ini is missing or empty (another\n"
    "name?). With no input to answer (standard input at its end) such a run then\n"
    "ends with the report \"Input past end of file in line 900 ...\" and changes no\n"
    "page. Every later run finds the NWBACKUP of the first: --yes answers yes to\n"
    "\"Overwrite files in it?\" (and to no other question), so that nixwarden --yes now\n"
    "goes on from cron. Overwriting never puts a page that already ends with the fix\n"
    "over its copy: that copy is kept (\"Already has the fix, its copy kept\"), so\n"
    "NWBACKUP keeps the pages as they were before their fix.\n"
    "\n"
    "No run works in a backup: one whose page directory is NWBACKUP (in any letters)\n"
    "or lies inside one, however it is reached, is refused before it writes anything.\n"
    "\n"
    "A page whose last bytes already are the fix is left as it is (\"already has the\n"
    "fix\"), so running it again changes no page. One run at a time works on a\n"
    "directory: a second one, under any spelling of the directory, is refused before\n"
    "it writes anything there.\n"
    "\n"
    "With --recursive (-r) one run does a whole site: the top directory (the one\n"
    "typed, or the current one with a WORD) and every directory below it, each\n"
    "directory's pages before those of its subdirectories. The tree is found and\n"
    "every directory of it held before anything is written; links to directories\n"
    "are named and not followed, directories named NWBACKUP in any letters are\n"
    "never entered, and a directory that cannot be read, or that another run holds,\n"
    "is named in red and passed over (status 1). fix.ini is looked up as for one\n"
    "directory; nixward.log, dir.tmp and the one NWBACKUP (the tree's pages in\n"
    "directories of the same names) are at the top, and nothing of the run's goes\n"
    "into a subdirectory; the log names each page by its path from the top. Below\n"
    "the top any depth is worked on.\n"
    "From cron or a deploy script: cd /srv/site && nixwarden -r --yes now, and\n"
    "look at the exit status. To undo a tree: nixwarden -r --undo at its top.\n"
    "\n"
    "To undo, run nixwarden --undo in the page directory: every page that ends with\n"
    "the fix in fix.ini there is cut back to what it was before (every copy of the\n"
    "fix at its end goes). Read-only pages, pages in use and links are left alone and\n"
    "said; NWBACKUP is not needed and not touched.\n"
    "\n"
    "  --help, -h, -?, /?  show this text and exit\n"
    "  --version           show the version and exit\n"
    "  --dry-run           show what a run with a WORD would do in the current\n"
    "                      directory, page by page, changing nothing and asking\n"
    "                      nothing\n"
    "  --undo              cut the fix off every page of the current directory\n"
    "  --recursive, -r     the directory and every directory below it, in one run\n"
    "                      (with --dry-run and --undo too)\n"
    "  --yes, -y           answer yes to \"Overwrite files in it?\"; no other question\n"
    "  WORD                anything not beginning with -: the unattended run\n"
    "\n"
    "Any other argument beginning with - is refused: the program says so on standard\n"
    "error, exits with status 2 and touches nothing.\n"
    "\n"
    "EXIT STATUS\n"
    "  0    the summary was reached and every regular page now ends with the fix\n"
    "       (converted, or it had it); --undo: every page with the fix was restored.\n"
    "       Links, entries that are no regular file and second names of a changed\n"
    "       page do not count against it.\n"
    "  1    the summary was reached, but a regular page was left without the fix\n"
    "       (read-only, in use, a write that failed, gone), or a directory of the\n"
    "       tree was passed over\n"
    "  2    a usage error: an unknown option\n"
    "  3    the run ended before its summary: an error report, input past its end,\n"
    "       a question answered no, another run on the directory, a run in NWBACKUP\n"
    "  128+N  stopped by signal N, after its own report (130 for Ctrl+C)\n"
    "  --dry-run: 0 when it looked, 1 when it could not (another run is working\n"
    "       there, the directory lies in NWBACKUP, or with -r a directory of the\n"
    "       tree would be passed over)\n";

std::string usageText() {
    return kUsageBeforeLongest + std::to_string(kLongestPageDirectory) + kUsageAfterLongest;
}

// Whole-argument, case-sensitive match: "--Help" is not help and ends up refused as unknown. "/?"
// is the one spelling without a leading '-', so the unknown-option test would let it through as a
// WORD if it were missing here.
bool isHelp(const std::string& argument) {
    return argument == "--help" || argument == "-h" || argument == "-?" || argument == "/?";
}

// Shared by isKnownOption and the asksFor functions, so the spelling let through is the spelling
// acted on.
constexpr const char* kUndoOption = "--undo";
constexpr const char* kDryRunOption = "--dry-run";

bool isYes(const std::string& argument) { return argument == "--yes" || argument == "-y"; }
bool isTree(const std::string& argument) { return argument == "--recursive" || argument == "-r"; }

bool isKnownOption(const std::string& argument) {
    return isHelp(argument) || argument == "--version" || argument == kUndoOption || argument == kDryRunOption ||
           isYes(argument) || isTree(argument);
}

UsageReply unknownOption(const std::string& argument) {
    // The argument is shown as names are, so that what was typed cannot drive the terminal.
    return {"nixwarden: unknown option '" + shownText(argument) + "'\nTry 'nixwarden --help'.\n", true,
            kUnknownOptionStatus};
}

}  // namespace

// Three separate passes make the kind of argument decide, not its position: "--version --bogus -h"
// gives the help, "--version --bogus" the refusal of --bogus, and "--undo --version" the version.
std::optional<UsageReply> usageReply(const std::vector<std::string>& arguments) {
    // Asking for help anywhere on the line, in any of the spellings people try, never starts
    // an unattended run.
    for (const std::string& argument : arguments)
        if (isHelp(argument)) return UsageReply{usageText()};
    // A mistyped option must never be taken for the word that starts an unattended run.
    for (const std::string& argument : arguments)
        if (argument.starts_with('-') && !isKnownOption(argument)) return unknownOption(argument);
    // Uses the reply's defaults, standard output and status 0. NW_VERSION has to be a string
    // literal, as it is joined to its neighbours at compile time.
    for (const std::string& argument : arguments)
        if (argument == "--version") return UsageReply{"nixwarden " NW_VERSION "\n"};
    // Reached with no arguments, with plain words, and with --dry-run or --undo.
    return std::nullopt;
}

// Does not check the other arguments: "--dry-run --bogus" is true here, so usageReply must have
// been asked before.
bool asksForDryRun(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (argument == kDryRunOption) return true;
    return false;
}

// Independent of asksForDryRun: with both options on the line both return true, and the caller's
// order of asking decides.
bool asksForUndo(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (argument == kUndoOption) return true;
    return false;
}

bool asksForYes(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (isYes(argument)) return true;
    return false;
}

bool asksForTree(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (isTree(argument)) return true;
    return false;
}

std::vector<std::string> wordsOf(const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
    for (const std::string& argument : arguments)
        if (!isKnownOption(argument)) words.push_back(argument);
    return words;
}

}  // namespace nw
