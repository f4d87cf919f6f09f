#include "run/usage.h"

namespace nw {

namespace {

constexpr const char* kUsage =
    "Usage: nixwarden [--help | --version | ANY]\n"
    "\n"
    "Appends the HTML fix kept in fix.ini to the end of every .HTM page of one directory,\n"
    "so that the popup code a free web host inserts into its pages stops working.\n"
    "\n"
    "Started without arguments it asks for the directory of the pages (ending in / or \\)\n"
    "and whether to back the pages up into its subdirectory NWBACKUP first. After a\n"
    "backup, fix.ini is looked up and the log nixward.log written in that directory;\n"
    "otherwise in the current one. The listing dir.tmp is left in the page directory.\n"
    "\n"
    "Started with any other argument it asks nothing: it backs up and inoculates the\n"
    "pages of the current directory.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

std::optional<std::string> usageReply(const std::vector<std::string>& arguments) {
    // Asking for help anywhere on the line, in any of the spellings people try, never starts
    // an unattended run.
    for (const std::string& argument : arguments)
        if (argument == "--help" || argument == "-h" || argument == "-?" || argument == "/?")
            return std::string(kUsage);
    for (const std::string& argument : arguments)
        if (argument == "--version") return std::string("nixwarden " NW_VERSION "\n");
    return std::nullopt;
}

}  // namespace nw
