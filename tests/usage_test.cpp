// --help, --version and the arguments that look like options.
#include "run/usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/listing.h"
#include "support/scratch.h"

namespace nw {
namespace {

// What usageReply can decide for a command line. kRun stands for an empty optional; each of the
// others fixes a text, a stream and an exit status.
enum class Answer { kRun, kHelp, kVersion, kUnknown };

// refused has a default so that a row can leave it out unless the answer is kUnknown, the one case
// that reads it.
struct ArgumentCase {
    std::vector<std::string> arguments;
    Answer answer;
    std::string refused{};  // the argument an unknown-option answer names
};

TEST(Usage, EachArgumentEitherAnswersOrStartsARun) {
    const ArgumentCase cases[] = {
        {{}, Answer::kRun},
        {{"now"}, Answer::kRun},
        {{"/h"}, Answer::kRun},  // a slash switch other than /? is a word
        {{"?"}, Answer::kRun},
        {{"now", "later"}, Answer::kRun},
        {{"--dry-run"}, Answer::kRun},  // the look, which usageReply leaves to the caller
        {{"--dry-run", "--help"}, Answer::kHelp},
        {{"--dry-run", "-n"}, Answer::kUnknown, "-n"},
        {{"--help"}, Answer::kHelp},
        {{"-h"}, Answer::kHelp},
        {{"-?"}, Answer::kHelp},
        {{"/?"}, Answer::kHelp},
        {{"now", "--help"}, Answer::kHelp},
        {{"-x", "--help"}, Answer::kHelp},  // help anywhere wins
        {{"--version", "-h"}, Answer::kHelp},
        {{"--version"}, Answer::kVersion},
        {{"now", "--version"}, Answer::kVersion},
        {{"-v"}, Answer::kUnknown, "-v"},
        {{"-V"}, Answer::kUnknown, "-V"},
        {{"-H"}, Answer::kUnknown, "-H"},
        {{"--HELP"}, Answer::kUnknown, "--HELP"},
        {{"-help"}, Answer::kUnknown, "-help"},
        {{"--usage"}, Answer::kUnknown, "--usage"},
        {{"--versio"}, Answer::kUnknown, "--versio"},
        {{"-"}, Answer::kUnknown, "-"},
        {{"--"}, Answer::kUnknown, "--"},
        {{"now", "-x"}, Answer::kUnknown, "-x"},
        {{"-a", "-b"}, Answer::kUnknown, "-a"},  // the first one is named
        {{"-x", "--version"}, Answer::kUnknown, "-x"},
        {{"--undo"}, Answer::kRun},
        {{"now", "--undo"}, Answer::kRun},
        {{"--undo", "-x"}, Answer::kUnknown, "-x"},
        {{"--undo", "--version"}, Answer::kVersion},
        {{"--UNDO"}, Answer::kUnknown, "--UNDO"},
        {{"-undo"}, Answer::kUnknown, "-undo"},
        {{"-r"}, Answer::kRun},
        {{"--recursive", "now"}, Answer::kRun},
        {{"-r", "--undo", "--dry-run"}, Answer::kRun},
        {{"-R"}, Answer::kUnknown, "-R"},
        {{"--recurse"}, Answer::kUnknown, "--recurse"},
        {{"-r", "--help"}, Answer::kHelp},
    };
    for (const ArgumentCase& c : cases) {
        const std::string line = testing::PrintToString(c.arguments);
        const std::optional<UsageReply> reply = usageReply(c.arguments);
        if (c.answer == Answer::kRun) {
            EXPECT_FALSE(reply.has_value()) << line;
            continue;
        }
        ASSERT_TRUE(reply.has_value()) << line;
        switch (c.answer) {
        case Answer::kHelp:
            EXPECT_EQ(reply->text.rfind("Usage: nixwarden", 0), 0u) << line;
            EXPECT_FALSE(reply->toStandardError) << line;
            EXPECT_EQ(reply->exitStatus, 0) << line;
            break;
        case Answer::kVersion:
            EXPECT_EQ(reply->text, "nixwarden " NW_VERSION "\n") << line;
            EXPECT_FALSE(reply->toStandardError) << line;
            EXPECT_EQ(reply->exitStatus, 0) << line;
            break;
        default:
            EXPECT_EQ(reply->text, "nixwarden: unknown option '" + c.refused + "'\nTry 'nixwarden --help'.\n") << line;
            EXPECT_TRUE(reply->toStandardError) << line;
            EXPECT_EQ(reply->exitStatus, 2) << line;
        }
    }
}

// usageReply gives no answer to --dry-run alone, so the caller learns of it through asksForDryRun.
// A shortened --dry does not count.
TEST(Usage, DryRunAnywhereOnTheLineAsksForTheLook) {
    EXPECT_TRUE(asksForDryRun({"--dry-run"}));
    EXPECT_TRUE(asksForDryRun({"now", "--dry-run"}));
    EXPECT_FALSE(asksForDryRun({"now"}));
    EXPECT_FALSE(asksForDryRun({"--dry"}));
    EXPECT_FALSE(asksForDryRun({}));
}

// The hyphens and the lower case are part of the option: a bare undo is an ordinary word.
TEST(Usage, OnlyTheUndoOptionAsksForTheUndo) {
    EXPECT_TRUE(asksForUndo({"--undo"}));
    EXPECT_TRUE(asksForUndo({"now", "--undo"}));
    EXPECT_FALSE(asksForUndo({}));
    EXPECT_FALSE(asksForUndo({"undo"}));
    EXPECT_FALSE(asksForUndo({"--UNDO"}));
}

// --yes answers the overwrite question; options are no words, so only the others switch the
// questions off.
TEST(Usage, YesIsAnOptionAndNoWord) {
    EXPECT_TRUE(asksForYes({"--yes", "now"}));
    EXPECT_TRUE(asksForYes({"now", "-y"}));
    EXPECT_FALSE(asksForYes({"now"}));
    EXPECT_FALSE(asksForYes({"yes"}));
    EXPECT_EQ(wordsOf({"--yes", "now", "-y", "--undo"}), (std::vector<std::string>{"now"}));
    EXPECT_EQ(wordsOf({"-y"}), (std::vector<std::string>{}));
    EXPECT_EQ(wordsOf({"yes", "/q"}), (std::vector<std::string>{"yes", "/q"}));
}

// --recursive asks for the tree; it is an option, no word, so -r alone still asks the questions.
TEST(Usage, RecursiveIsAnOptionAndNoWord) {
    EXPECT_TRUE(asksForTree({"-r"}));
    EXPECT_TRUE(asksForTree({"now", "--recursive"}));
    EXPECT_FALSE(asksForTree({"now"}));
    EXPECT_FALSE(asksForTree({"r"}));
    EXPECT_FALSE(asksForTree({"-R"}));
    EXPECT_EQ(wordsOf({"-r", "now", "--recursive"}), (std::vector<std::string>{"now"}));
    EXPECT_EQ(wordsOf({"-r"}), (std::vector<std::string>{}));
}

// The help names every option the program knows, so that a refused one can be looked up.
TEST(Usage, HelpListsEveryOption) {
    const std::string help = usageReply({"--help"})->text;
    for (const char* option : {"--help", "-h", "-?", "/?", "--version", "--dry-run", "--undo", "--yes", "-y",
                               "--recursive", "-r", "NWBACKUP", "EXIT STATUS"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    std::size_t lineStart = 0;
    while (lineStart < help.size()) {
        const std::size_t end = help.find('\n', lineStart);
        EXPECT_LE(end - lineStart, 80u) << help.substr(lineStart, end - lineStart);
        lineStart = end + 1;
    }
}

// The longest page directory the run takes follows from the listing command's limit; the help,
// the manual and the README say the same number.
TEST(Usage, TheLongestPageDirectoryIsSaidAlike) {
    // The two lengths pin the constant from both sides: at the limit the command is exactly full,
    // and one character more takes it over.
    EXPECT_EQ(listingCommand(std::string(kLongestPageDirectory, 'd')).size(), kLongestCommand);
    EXPECT_GT(listingCommand(std::string(kLongestPageDirectory + 1, 'd')).size(), kLongestCommand);
    // Built from the constant, so a changed limit fails here until all three texts give the new
    // number.
    const std::string said = "at most " + std::to_string(kLongestPageDirectory) + " characters";
    EXPECT_NE(usageReply({"--help"})->text.find(said), std::string::npos) << said;
    for (const char* document : {"/doc/nixwarden.1", "/README.md"}) {
        // the words as they read, whatever line they are wrapped on and however indented
        std::string text;
        // Each run of spaces and newlines becomes one space, and leading ones are dropped. "at
        // most", a line break, four spaces and the number thus read as "at most" and the number
        // with a single space between.
        for (char c : test::readFile(std::string(NW_SOURCE_DIR) + document)) {
            const bool blank = c == ' ' || c == '\n';
            if (!blank || (!text.empty() && text.back() != ' ')) text += blank ? ' ' : c;
        }
        EXPECT_NE(text.find(said), std::string::npos) << document << ": " << said;
    }
}

}  // namespace
}  // namespace nw
