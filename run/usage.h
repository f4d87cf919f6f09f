#pragma once
// What the program answers to its options before any run starts: the help, the version, and
// an argument that looks like an option it does not know.
#include <optional>
#include <string>
#include <vector>

namespace nw {

// The answer to the command line when it asks for one instead of a run.
struct UsageReply {
    std::string text;                // what to print, lines ended by LF
    bool toStandardError = false;    // the text goes to standard error (an unknown option)
    int exitStatus = 0;              // the program's status after printing it
};

// The status after an unknown option: the command line was wrong and nothing ran.
inline constexpr int kUnknownOptionStatus = 2;

// The help for --help, -h, -? or /? anywhere on the line; else, for the first argument that
// begins with '-' and is no option of the program, "unknown option" on standard error with
// status 2; else the version for --version; nothing when the arguments start a run.
std::optional<UsageReply> usageReply(const std::vector<std::string>& arguments);

// True when the arguments ask for the look before a run (--dry-run anywhere on the line) and
// usageReply has no answer for them.
bool asksForDryRun(const std::vector<std::string>& arguments);
// True when the arguments ask for the undo run (--undo anywhere on the line): every page of the
// current directory cut back to what it was before the fix.
bool asksForUndo(const std::vector<std::string>& arguments);
// True when the arguments hold --yes or -y: "Overwrite files in it?" is answered yes without
// being asked (and no other question is).
bool asksForYes(const std::vector<std::string>& arguments);
// True when the arguments hold --recursive or -r: the run works on the top directory and every
// directory below it.
bool asksForTree(const std::vector<std::string>& arguments);
// The arguments that are no option of the program, in order: the words whose tail switches
// the questions off.
std::vector<std::string> wordsOf(const std::vector<std::string>& arguments);

}  // namespace nw
