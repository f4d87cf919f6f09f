// The step map, every address of the program written out.
//
// To add a step: declare it in its block's list in run/steps.h, with the next free number of
// that block (past the highest, so that no address moves), write its statement through the
// block's Steps by that name, and add its line to the table below in program order. A change
// to this table is a change of the fatal reports users quote and of the places the handler
// resumes at: it is reviewed as such, never made to follow the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "run/steps.h"

namespace nw {
namespace {

std::string address(StepPlace place) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%04X line %3d", place.block.id, place.step, place.block.line);
    return text;
}

// Step appears in no parameter, so it can't be deduced and the caller has to name it, as in
// addBlock<Step>(table). Rows are appended in the order declaredSteps gives them and are not
// sorted, which lets the table check that order as well as the numbers.
template <class Step>
void addBlock(std::vector<std::string>& table) {
    for (const NamedStep<Step>& named : declaredSteps(Step{}))
        table.push_back(address(placeOf(named.step)) + " " + blockName(Step{}) + "::" + named.name);
}

// Keeps the order and any duplicates of the places, so comparing the result with a list checks a
// set's order too. An empty span gives an empty vector.
std::vector<std::string> addresses(std::span<const StepPlace> places) {
    std::vector<std::string> out;
    for (const StepPlace& place : places) out.push_back(address(place));
    return out;
}

TEST(StepMap, EveryAddressOfTheProgram) {
    // Rows stand in declaration order, not by number: in block 0003 step 0006 comes first, and in
    // block 0009 step 000D stands between 0003 and 0004. A step inserted in the middle of a block
    // therefore shows up as a higher number between lower ones, while its neighbours keep theirs.
    const std::vector<std::string> expected = {
        "0001:0001 line   0 DriverStep::kResetLocked",
        "0001:0002 line   0 DriverStep::kNameLog",
        "0001:0003 line   0 DriverStep::kClearScreen",
        "0001:0004 line   0 DriverStep::kUndoOption",
        "0001:0005 line   0 DriverStep::kYesOption",
        "0001:0006 line   0 DriverStep::kTreeOption",
        "0001:0007 line   0 DriverStep::kTreeTest",
        "0002:0001 line   0 BannerStep::kTitleColour",
        "0002:0002 line   0 BannerStep::kTitle",
        "0002:0003 line   0 BannerStep::kCreditColour",
        "0002:0004 line   0 BannerStep::kCredit",
        "0002:0005 line   0 BannerStep::kReadmeColour",
        "0002:0006 line   0 BannerStep::kReadme",
        "0002:0007 line   0 BannerStep::kTextColour",
        "0002:0008 line   0 BannerStep::kBlank",
        "0002:0009 line   0 BannerStep::kSecondBlank",
        "0002:000A line   0 BannerStep::kInstallHandler",
        "0003:0006 line   0 QuestionStep::kUndoTest",
        "0003:0000 line   0 QuestionStep::kTailTest",
        "0003:0001 line   0 QuestionStep::kDirectoryPrompt",
        "0003:0002 line   0 QuestionStep::kDirectoryHint",
        "0003:0003 line   0 QuestionStep::kAskDirectory",
        "0003:0004 line   0 QuestionStep::kAskBackup",
        "0003:0005 line   0 QuestionStep::kDeclinedTest",
        "0003:0007 line   0 QuestionStep::kInBackupTest",
        "0003:0008 line   0 QuestionStep::kInBackupColour",
        "0003:0009 line   0 QuestionStep::kSayInBackup",
        "0003:000A line   0 QuestionStep::kTreeTest",
        "0004:0001 line   0 BackupStep::kStage",
        "0004:0002 line   0 BackupStep::kEnterDirectory",
        "0004:0006 line   0 BackupStep::kHold",
        "0004:0003 line   0 BackupStep::kMake",
        "0004:0007 line   0 BackupStep::kReadFix",
        "0004:0004 line   0 BackupStep::kCopy",
        "0004:0008 line   0 BackupStep::kTreeTest",
        "0004:0005 line   0 BackupStep::kDone",
        "0005:0001 line  10 FixTextStep::kAnnounce",
        "0005:0002 line  10 FixTextStep::kFirstTest",
        "0005:0003 line  10 FixTextStep::kDefaultName",
        "0005:0004 line  10 FixTextStep::kStage",
        "0005:0005 line  10 FixTextStep::kOpen",
        "0005:0006 line  10 FixTextStep::kEmptyTest",
        "0005:0007 line  10 FixTextStep::kJumpToHandler",
        "0005:0008 line  10 FixTextStep::kReadStage",
        "0005:0009 line  10 FixTextStep::kMeasure",
        "0005:000A line  10 FixTextStep::kRead",
        "0005:000B line  10 FixTextStep::kClose",
        "0006:0001 line  10 ListingStep::kStage",
        "0006:0004 line  10 ListingStep::kHold",
        "0006:0002 line  10 ListingStep::kCommand",
        "0006:0003 line  10 ListingStep::kRun",
        "0007:0001 line  10 LogStep::kStage",
        "0007:0002 line  10 LogStep::kOpen",
        "0007:0003 line  10 LogStep::kRule",
        "0007:0004 line  10 LogStep::kDateLine",
        "0007:0005 line  10 LogStep::kClosingRule",
        "0008:0001 line  10 WalkStep::kStage",
        "0008:0002 line  10 WalkStep::kPath",
        "0008:0003 line  10 WalkStep::kOpen",
        "0008:0004 line  10 WalkStep::kEndTest",
        "0008:0005 line  10 WalkStep::kRead",
        "0008:0006 line  10 WalkStep::kColumnReset",
        "0008:0007 line  10 WalkStep::kEntryTest",
        "0008:0008 line  10 WalkStep::kColumnNext",
        "0008:0009 line  10 WalkStep::kCopyLine",
        "0008:000A line  10 WalkStep::kBaseEndTest",
        "0008:000B line  10 WalkStep::kBaseCut",
        "0008:000C line  10 WalkStep::kPageName",
        "0008:000D line  10 WalkStep::kExtensionTest",
        "0008:000F line  10 WalkStep::kUndoTest",
        "0008:0010 line  10 WalkStep::kRestore",
        "0008:000E line  10 WalkStep::kInoculate",
        "0009:0001 line  10 PageStep::kStage",
        "0009:0002 line  10 PageStep::kReset",
        "0009:0003 line  10 PageStep::kOpen",
        "0009:000D line  10 PageStep::kNeedsFixTest",
        "0009:0004 line  10 PageStep::kAppend",
        "0009:0005 line  10 PageStep::kClose",
        "0009:0006 line  10 PageStep::kUnlockedTest",
        "0009:0007 line  10 PageStep::kGreen",
        "0009:0008 line  10 PageStep::kMessage",
        "0009:0009 line  10 PageStep::kShow",
        "0009:000A line  10 PageStep::kLog",
        "0009:000B line  10 PageStep::kCount",
        "0009:000E line  10 PageStep::kCloseUnchanged",
        "0009:000F line  10 PageStep::kAlreadyColour",
        "0009:0010 line  10 PageStep::kAlreadyMessage",
        "0009:0011 line  10 PageStep::kShowAlready",
        "0009:0012 line  10 PageStep::kLogAlready",
        "0009:0013 line  10 PageStep::kCountAlready",
        "0009:000C line  10 PageStep::kReturn",
        "000A:0001 line  10 SummaryStep::kColour",
        "000A:0002 line  10 SummaryStep::kBlank",
        "000A:0003 line  10 SummaryStep::kBackupTest",
        "000A:0004 line  10 SummaryStep::kBackupSaved",
        "000A:0020 line  10 SummaryStep::kTreeTest",
        "000A:0021 line  10 SummaryStep::kWorked",
        "000A:0022 line  10 SummaryStep::kPassedTest",
        "000A:0023 line  10 SummaryStep::kPassed",
        "000A:000D line  10 SummaryStep::kUndoTest",
        "000A:000E line  10 SummaryStep::kRestored",
        "000A:000F line  10 SummaryStep::kWithoutFixTest",
        "000A:0010 line  10 SummaryStep::kWithoutFix",
        "000A:0005 line  10 SummaryStep::kConverted",
        "000A:0011 line  10 SummaryStep::kAlreadyTest",
        "000A:0012 line  10 SummaryStep::kAlready",
        "000A:0006 line  10 SummaryStep::kLockedTest",
        "000A:0007 line  10 SummaryStep::kLocked",
        "000A:0013 line  10 SummaryStep::kLinksTest",
        "000A:0014 line  10 SummaryStep::kLinks",
        "000A:0015 line  10 SummaryStep::kNotFilesTest",
        "000A:0016 line  10 SummaryStep::kNotFiles",
        "000A:0017 line  10 SummaryStep::kSameFilesTest",
        "000A:0018 line  10 SummaryStep::kSameFiles",
        "000A:0019 line  10 SummaryStep::kGoneTest",
        "000A:001A line  10 SummaryStep::kGone",
        "000A:001B line  10 SummaryStep::kFailedTest",
        "000A:001C line  10 SummaryStep::kFailed",
        "000A:001D line  10 SummaryStep::kNotPutBackTest",
        "000A:001E line  10 SummaryStep::kNotPutBack",
        "000A:0009 line  10 SummaryStep::kCloseLog",
        "000A:000A line  10 SummaryStep::kLogTest",
        "000A:0008 line  10 SummaryStep::kLogSaved",
        "000A:000B line  10 SummaryStep::kLogColour",
        "000A:000C line  10 SummaryStep::kSayLogNotWritten",
        "000A:001F line  10 SummaryStep::kShown",
        "000B:0001 line 900 HandlerStep::kRed",
        "000B:0027 line 900 HandlerStep::kHeldTest",
        "000B:0028 line 900 HandlerStep::kSayHeld",
        "000B:0002 line 900 HandlerStep::kFixFileTest",
        "000B:0003 line 900 HandlerStep::kSayFixNotFound",
        "000B:0004 line 900 HandlerStep::kAskFixFile",
        "000B:0005 line 900 HandlerStep::kCloseAll",
        "000B:0006 line 900 HandlerStep::kBackupTest",
        "000B:0007 line 900 HandlerStep::kExistsTest",
        "000B:0008 line 900 HandlerStep::kAskOverwrite",
        "000B:0009 line 900 HandlerStep::kOverwriteTest",
        "000B:000A line 900 HandlerStep::kOverwrite",
        "000B:000B line 900 HandlerStep::kSayBackupFailed",
        "000B:000C line 900 HandlerStep::kAskIgnore",
        "000B:000D line 900 HandlerStep::kIgnoreTest",
        "000B:0026 line 900 HandlerStep::kIgnore",
        "000B:0029 line 900 HandlerStep::kTreeListingTest",
        "000B:002A line 900 HandlerStep::kTreePassedOver",
        "000B:002B line 900 HandlerStep::kLogTreePassed",
        "000B:002C line 900 HandlerStep::kCountTreePassed",
        "000B:002D line 900 HandlerStep::kTreeContinue",
        "000B:000E line 900 HandlerStep::kPageTest",
        "000B:000F line 900 HandlerStep::kPageOwnTest",
        "000B:0010 line 900 HandlerStep::kSettle",
        "000B:001E line 900 HandlerStep::kNotPutBackTest",
        "000B:001F line 900 HandlerStep::kNotConvertedTest",
        "000B:0025 line 900 HandlerStep::kRefusedTest",
        "000B:0020 line 900 HandlerStep::kLockedCodeTest",
        "000B:0011 line 900 HandlerStep::kFailedColour",
        "000B:0012 line 900 HandlerStep::kFailedMessage",
        "000B:0013 line 900 HandlerStep::kShowFailed",
        "000B:0014 line 900 HandlerStep::kLogFailed",
        "000B:0015 line 900 HandlerStep::kMarkLocked",
        "000B:0016 line 900 HandlerStep::kCountLeft",
        "000B:0021 line 900 HandlerStep::kLogLineTest",
        "000B:0022 line 900 HandlerStep::kKeepLogFailure",
        "000B:0023 line 900 HandlerStep::kListingReadTest",
        "000B:0024 line 900 HandlerStep::kWalkStage",
        "000B:0017 line 900 HandlerStep::kContinue",
        "000B:0018 line 900 HandlerStep::kListingNameTest",
        "000B:0019 line 900 HandlerStep::kListingNameColour",
        "000B:001A line 900 HandlerStep::kSayListingNameBad",
        "000B:001B line 900 HandlerStep::kUnexpected",
        "000B:001C line 900 HandlerStep::kNoSuchThing",
        "000B:001D line 900 HandlerStep::kModule",
        "000C:0001 line  10 UndoStep::kStage",
        "000C:0002 line  10 UndoStep::kReset",
        "000C:0003 line  10 UndoStep::kOpen",
        "000C:0004 line  10 UndoStep::kMeasure",
        "000C:0005 line  10 UndoStep::kCutTest",
        "000C:0006 line  10 UndoStep::kCut",
        "000C:0007 line  10 UndoStep::kClose",
        "000C:0008 line  10 UndoStep::kUnlockedTest",
        "000C:0009 line  10 UndoStep::kGreen",
        "000C:000A line  10 UndoStep::kMessage",
        "000C:000B line  10 UndoStep::kShow",
        "000C:000C line  10 UndoStep::kLog",
        "000C:000D line  10 UndoStep::kCount",
        "000C:000E line  10 UndoStep::kCloseUncut",
        "000C:0011 line  10 UndoStep::kUnlockedUncutTest",
        "000C:000F line  10 UndoStep::kCountWithoutFix",
        "000C:0010 line  10 UndoStep::kReturn",
        "000D:0001 line   0 TreeStep::kStage",
        "000D:0002 line   0 TreeStep::kEnterTop",
        "000D:0003 line   0 TreeStep::kDeepNames",
        "000D:0004 line   0 TreeStep::kHoldTop",
        "000D:0005 line   0 TreeStep::kFind",
        "000D:0006 line   0 TreeStep::kHoldBelow",
        "000D:0007 line   0 TreeStep::kFound",
        "000D:0008 line   0 TreeStep::kBackupFirst",
        "000D:000E line   0 TreeStep::kHoldCopiesOnDisk",
        "000D:0009 line   0 TreeStep::kBackupMoreTest",
        "000D:000A line   0 TreeStep::kBackupPassedTest",
        "000D:000B line   0 TreeStep::kMakeCopyDirectory",
        "000D:000C line   0 TreeStep::kCopyBelow",
        "000D:000D line   0 TreeStep::kBackupNext",
        "000D:000F line   0 TreeStep::kPutCopiesOnDisk",
        "000E:0001 line  10 TreeWalkStep::kFoundTest",
        "000E:0002 line  10 TreeWalkStep::kFirst",
        "000E:0003 line  10 TreeWalkStep::kMoreTest",
        "000E:0004 line  10 TreeWalkStep::kPassedTest",
        "000E:0005 line  10 TreeWalkStep::kPassedColour",
        "000E:0006 line  10 TreeWalkStep::kSayPassed",
        "000E:0007 line  10 TreeWalkStep::kLogPassed",
        "000E:0008 line  10 TreeWalkStep::kCountPassed",
        "000E:0009 line  10 TreeWalkStep::kHeadColour",
        "000E:000A line  10 TreeWalkStep::kSayDirectory",
        "000E:000B line  10 TreeWalkStep::kLogDirectory",
        "000E:000C line  10 TreeWalkStep::kLinks",
        "000E:000D line  10 TreeWalkStep::kDirectory",
        "000E:000E line  10 TreeWalkStep::kCloseListing",
        "000E:0011 line  10 TreeWalkStep::kListedTest",
        "000E:000F line  10 TreeWalkStep::kCountWorked",
        "000E:0010 line  10 TreeWalkStep::kNext",
    };
    std::vector<std::string> declared;
    // The lambda has no parameter to deduce Step from; forEachStepBlock supplies the block's type
    // as an explicit template argument. The blocks' order in the table is the order of these
    // calls, and a block left out of them would leave its rows missing from declared.
    forEachStepBlock([&]<class Step>() { addBlock<Step>(declared); });
    // Vector equality compares length and then element by element, so a renamed, renumbered,
    // moved, added or dropped step fails here, as does a changed block line.
    EXPECT_EQ(declared, expected);
}

// A source file as the compiler sees its code: comments, and what string and character
// literals hold, blanked, so that neither can look like a statement.
std::string codeOf(const std::string& text) {
    // Characters are overwritten in place and none is removed, so an offset in the result is the
    // same offset in the source. A call such as page.step(kOpen, "a, b") keeps its shape with only
    // blanks between the quotes.
    std::string code = text;
    for (std::size_t i = 0; i < code.size(); ++i) {
        // Comments are looked for before quotes, so an apostrophe in a comment opens no literal.
        // The reverse holds too: the quote branch moves past a literal's content, so a "//" inside
        // a string is not taken for a comment.
        if (code.compare(i, 2, "//") == 0) {
            for (; i < code.size() && code[i] != '\n'; ++i) code[i] = ' ';
        } else if (code.compare(i, 2, "/*") == 0) {
            std::size_t end = code.find("*/", i + 2);
            // The end moves past the closing mark so that it is blanked as well. A comment with no
            // end runs to the end of the text.
            end = end == std::string::npos ? code.size() : end + 2;
            for (; i < end; ++i)
                if (code[i] != '\n') code[i] = ' ';
            // The inner loop leaves i on the first character after the comment, and the outer loop
            // is about to add one. Without this step back that character would be skipped, and it
            // may open a literal or another comment.
            --i;
        } else if (code[i] == '"' || code[i] == '\'') {
            // The opening quote is remembered so that only the same kind closes the literal: an
            // apostrophe inside a double-quoted string is blanked like any other character.
            const char quote = code[i];
            // Both quotes stay in place. The loop stops on the closing one, and the outer loop's
            // increment then steps over it, so it isn't taken for the start of a new literal.
            for (++i; i < code.size() && code[i] != quote; ++i) {
                // A backslash is blanked and stepped over, and the next line blanks the character
                // it escapes. An escaped quote is thus not seen by the loop's condition and
                // doesn't end the literal early.
                if (code[i] == '\\') code[i++] = ' ';
                code[i] = ' ';
            }
        }
    }
    return code;
}

// Where every step is written in the run's sources: "PageStep::kOpen" for each statement
// written through a block's Steps (page.step(kOpen, ...) after Steps<PageStep> page{...}),
// and what a statement names that is not one block's step, written out.
struct StepUses {
    // Keyed by block and step name, and summed over the source files, so a step written once in
    // each of two files counts 2.
    std::map<std::string, int> count;
    // Messages ready for the report. The test starts its list of errors from these, so a single
    // entry fails it.
    std::vector<std::string> odd;
};

// Works in two passes over code already blanked by codeOf: first the Steps variables, then the
// statements, each tied to a variable by name and position. It adds to uses without clearing it,
// so one StepUses can gather several files, but variables are looked up within the one file only.
// The file name serves only the messages.
void addUses(const std::string& file, const std::string& code, StepUses& uses) {
    // Group 1 is the block's type and group 2 the variable: "Steps<PageStep> page{" gives PageStep
    // and page. The opening brace or parenthesis is required, so a reference parameter such as
    // "Steps<PageStep>& page" is not a declaration here. The patterns are static because building
    // a regex is costly and this function runs once per file.
    static const std::regex declaration(R"(\bSteps\s*<\s*(\w+)\s*>\s*(\w+)\s*[{(])");
    // Groups are the variable, the method and the first argument up to its comma:
    // "page.ifTest(kUnlockedTest," gives page, ifTest and kUnlockedTest. A new method of Steps
    // that takes a step has to be added to this list of names, or the steps written through it are
    // counted as unwritten.
    static const std::regex statement(
        R"(\b(\w+)\s*\.\s*(step|ifTest|whileTest|untilTest|callSubroutine)\s*\(\s*([^,()]*?)\s*,)");
    // Accepts a bare name or one qualified by a single block, with the qualifier in group 1 and
    // the name in group 2. It is matched against the whole argument, so an expression choosing
    // between two steps does not pass.
    static const std::regex stepName(R"((?:(\w+)\s*::\s*)?(k\w+))");
    struct Declared {
        // Offset of the declaration in the code, on the same scale as the position of a
        // statement's match, so that the two can be compared.
        std::ptrdiff_t at;
        std::string variable, block;
    };
    // Filled from left to right and so ordered by offset, which the search for the latest
    // declaration below relies on.
    std::vector<Declared> declared;
    for (auto m = std::sregex_iterator(code.begin(), code.end(), declaration); m != std::sregex_iterator(); ++m)
        declared.push_back({m->position(), (*m)[2], (*m)[1]});
    for (auto m = std::sregex_iterator(code.begin(), code.end(), statement); m != std::sregex_iterator(); ++m) {
        // the block of the latest Steps of that name before the statement, the one in scope
        const Declared* steps = nullptr;
        // The loop has no break, so the last fitting declaration wins. With page declared at
        // offsets 100 and 900, a statement at 950 gets the second and one at 500 the first. The
        // pointer stays valid because declared no longer grows once this pass has begun.
        for (const Declared& d : declared)
            if (d.variable == (*m)[1] && d.at < m->position()) steps = &d;
        if (steps == nullptr) continue;  // not a block's Steps
        // The argument needs a variable of its own: the match results in name hold iterators into
        // this string and are read after the match.
        const std::string argument = (*m)[3];
        std::smatch name;
        // For a variable of block PageStep, both "kOpen" and "PageStep::kOpen" go on to be
        // counted, while "UndoStep::kOpen" or anything that is not a lone step name is reported.
        // The qualifier is compared only if one was written.
        if (!std::regex_match(argument, name, stepName) || (name[1].matched && name[1] != steps->block)) {
            uses.odd.push_back(file + ": " + std::string((*m)[0]) + " names no step of " + steps->block);
            continue;
        }
        // The key takes its block from the variable's declaration, so qualified and bare spellings
        // are counted together. It has to equal the key the test builds from blockName, so
        // blockName must spell the block as the sources do between the angle brackets.
        ++uses.count[steps->block + "::" + std::string(name[2])];
    }
}

// Every declared step is written at exactly one statement of the run: a step declared but
// never written would keep an address no report can show, and one written twice would give
// two statements one resume point.
TEST(StepMap, EveryDeclaredStepIsWrittenAtExactlyOneStatement) {
    std::vector<std::filesystem::path> sources;
    // The iterator does not descend, so a source in a subdirectory of run would not be read and
    // the steps written there would be reported as written at 0 statements.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(NW_SOURCE_DIR) + "/run"))
        if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h") sources.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the messages in the same order from run to
    // run.
    std::sort(sources.begin(), sources.end());
    // Stops at the cause if the directory holds no sources, instead of going on to report the
    // declared steps one by one as unwritten.
    ASSERT_FALSE(sources.empty());
    StepUses uses;
    for (const std::filesystem::path& source : sources) {
        std::ifstream in(source);
        // A file that can't be opened would read as empty text and its steps would look unwritten,
        // so the test ends here and names the file.
        ASSERT_TRUE(in) << source;
        // The braces matter: with parentheses this line could be parsed as the declaration of a
        // function.
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Only the file name is passed on, behind a fixed "run/", so the messages don't depend on
        // where the source tree lies.
        addUses("run/" + source.filename().string(), codeOf(text), uses);
    }
    std::vector<std::string> wrong = uses.odd;
    // A working copy from which the declared steps are struck off. What is left after the loop was
    // written in the sources but is in no block's list.
    std::map<std::string, int> unseen = uses.count;
    forEachStepBlock([&]<class Step>() {
        for (const NamedStep<Step>& named : declaredSteps(Step{})) {
            const std::string step = std::string(blockName(Step{})) + "::" + named.name;
            // A step that no statement names counts as 0 and is reported just below, in the same
            // way as one written twice.
            const int times = unseen.contains(step) ? unseen[step] : 0;
            // Struck off even when the count is wrong, so that a step written twice is reported
            // once and doesn't come up again as undeclared.
            unseen.erase(step);
            if (times != 1) wrong.push_back(step + " written at " + std::to_string(times) + " statements");
        }
    });
    for (const auto& [step, times] : unseen) wrong.push_back(step + " written but not declared");
    // Comparing with an empty list, rather than asking whether wrong is empty, makes a failure
    // print the messages themselves.
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

// The sets the handler keys on hold their steps and no other.
TEST(StepMap, TheHandlersSets) {
    // By the table above this is BackupStep::kMake. The sets are compared as full addresses and in
    // order, so a set that gains, loses or reorders a step fails here even when the step map
    // itself is unchanged.
    EXPECT_EQ(addresses(kMakingBackupDirectory), (std::vector<std::string>{"0004:0003 line   0"}));
    EXPECT_EQ(addresses(kBackupHold), (std::vector<std::string>{"0004:0006 line   0"}));
    EXPECT_EQ(addresses(kListingHold), (std::vector<std::string>{"0006:0004 line  10"}));
    // This is TreeStep::kHoldTop alone; the block's other holds, kHoldBelow at 0006 and
    // kHoldCopiesOnDisk at 000E, are not in the set.
    EXPECT_EQ(addresses(kTreeHold), (std::vector<std::string>{"000D:0004 line   0"}));
    EXPECT_EQ(addresses(kListingRun), (std::vector<std::string>{"0006:0003 line  10"}));
    // In order these are PageStep's kOpen, kNeedsFixTest, kAppend and kClose. As in the table,
    // 000D stands second because it follows the order of the program, not of the numbers.
    EXPECT_EQ(addresses(kPageOwnSteps), (std::vector<std::string>{"0009:0003 line  10", "0009:000D line  10",
                                                                  "0009:0004 line  10", "0009:0005 line  10"}));
    // Two log lines, kLog and kLogAlready, because PageStep has a separate one for a page that is
    // already converted; UndoStep's set below has only kLog.
    EXPECT_EQ(addresses(kPageLogLine), (std::vector<std::string>{"0009:000A line  10", "0009:0012 line  10"}));
    // These are UndoStep's kOpen, kMeasure, kCut and kClose. The gap at 0005 is kCutTest, which is
    // not in the set, whereas PageStep's set above does include its test.
    EXPECT_EQ(addresses(kUndoOwnSteps), (std::vector<std::string>{"000C:0003 line  10", "000C:0004 line  10",
                                                                  "000C:0006 line  10", "000C:0007 line  10"}));
    EXPECT_EQ(addresses(kUndoLogLine), (std::vector<std::string>{"000C:000C line  10"}));
    // WalkStep's kEndTest and kRead: the test for the end of the listing belongs to the set as
    // well as the read that follows it.
    EXPECT_EQ(addresses(kListingReads), (std::vector<std::string>{"0008:0004 line  10", "0008:0005 line  10"}));
}

}  // namespace
}  // namespace nw
