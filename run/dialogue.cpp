#include "run/dialogue.h"

#include "run/fix_text.h"
#include "run/stage_handler.h"
#include "run/tree.h"
#include "run/usage.h"

namespace nw {

namespace {

void showBanner(Run& r) {
    using enum BannerStep;
    Steps<BannerStep> banner{r.services.trap};
    Console& console = r.services.console;
    banner.step(kTitleColour, [&] { console.setColour(15); });
    banner.step(kTitle, [&] { console.printLine(kTitleLine); });
    banner.step(kCreditColour, [&] { console.setColour(7); });
    banner.step(kCredit, [&] { console.printLine(kCreditLine); });
    banner.step(kReadmeColour, [&] { console.setColour(8); });
    banner.step(kReadme, [&] { console.printLine("Please be sure to read the README first."); });
    banner.step(kTextColour, [&] { console.setColour(7); });
    banner.step(kBlank, [&] { console.printLine(""); });
    banner.step(kSecondBlank, [&] { console.printLine(""); });
    banner.step(kInstallHandler, [&] { installStageHandler(r); });
}

// Returns false when the user declined the backup.
bool askQuestions(Run& r) {
    using enum QuestionStep;
    Steps<QuestionStep> questions{r.services.trap};
    Console& console = r.services.console;
    Keyboard& keyboard = r.services.keyboard;
    RunState& s = r.state;
    questions.step(kDirectoryPrompt, [&] {
        console.printLine("Directory of the HTML files you wish to inoculate against annoying popup ads:");
    });
    questions.step(kDirectoryHint, [&] { console.printLine("(Must include trailing backslash; ex. C:\\MYPAGES\\ )"); });
    questions.step(kAskDirectory, [&] { s.htmlDirectory = keyboard.askReply("", QuestionKind::kWithQuestionMark); });
    questions.step(kAskBackup, [&] {
        s.answer = keyboard.askReply("(Would you like to back up your HTML files first?) ", QuestionKind::kPromptOnly);
    });
    return !questions.ifTest(kDeclinedTest, [&] { return yesNoLetter(s.answer) == "n"; });
}

// The page directory a run works on is a backup's, or lies inside one: the run ends here, before
// anything is written (no backup, no fix file, no listing, no log), so that a run started
// there never backs the backup up into itself nor puts the fix on the copies.
void refuseBackupDirectory(Run& r) {
    using enum QuestionStep;
    Steps<QuestionStep> questions{r.services.trap};
    Console& console = r.services.console;
    if (!questions.ifTest(kInBackupTest, [&] {
            return r.services.system.directoryLiesIn(r.state.htmlDirectory, kBackupDirectory);
        }))
        return;
    questions.step(kInBackupColour, [&] { console.setColour(4); });
    questions.step(kSayInBackup, [&] { console.printLine(kInBackup); });
    endProgram(r.services.errors);
}

// The fix as the fix stage will find it in the page directory, read without making the file:
// the copy keeps the older copy of a page that ends with it. Missing, empty or too large, it is
// no fix, and every page is copied as it is.
void readFixForCopy(Run& r) {
    Files& files = r.services.files;
    RunState& s = r.state;
    s.backupFix.clear();
    try {
        files.openToLook(kFixFileName, 1);
        std::int64_t length = files.byteLength(1);
        if (length > 0 && length <= kMaxFixText) {
            s.backupFix.assign(static_cast<std::size_t>(length), ' ');
            files.binaryRead(1, s.backupFix);
        }
    } catch (const RaisedError&) {
        s.backupFix.clear();
    }
    files.close({1});
}

}  // namespace

bool isRelativeDirectory(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    return !path.empty() && path[0] != '\\' && path[0] != '/';
}

void backUpPages(Run& r) {
    using enum BackupStep;
    Steps<BackupStep> backup{r.services.trap};
    System& system = r.services.system;
    RunState& s = r.state;
    backup.step(kStage, [&] { s.stage = kStageBackupFiles; });
    backup.step(kEnterDirectory, [&] {
        system.changeDirectory(s.htmlDirectory);
        // Now that the pages are in the current directory, a relative name would point below
        // them: from here on they are named from the current directory.
        if (isRelativeDirectory(s.htmlDirectory)) s.htmlDirectory.clear();
    });
    // From here to the summary no other run may work in the directory the backup writes in.
    backup.step(kHold, [&] { system.holdDirectoryOf(kBackupDirectory); });
    backup.step(kMake, [&] { system.makeDirectory(kBackupDirectory); });
    backup.step(kReadFix, [&] { readFixForCopy(r); });
    backup.step(kCopy, [&] { system.runCommand("COPY *.HTM " + std::string(kBackupDirectory), s.backupFix); });
    if (backup.ifTest(kTreeTest, [&] { return s.tree; })) backUpTree(r);
    backup.step(kDone, [&] { s.backupDone = 1; });
}

void runDialogue(Run& r) {
    showBanner(r);
    Steps<QuestionStep> questions{r.services.trap};
    // The undo asks nothing and makes no backup: it works on the current directory as it is.
    if (questions.ifTest(QuestionStep::kUndoTest, [&] { return r.state.undoing; })) {
        refuseBackupDirectory(r);
        return;
    }
    // A word on the command line switches the questions off: the current directory, backed
    // up. The options are no words: --yes alone still asks.
    bool backUp = true;
    if (questions.ifTest(QuestionStep::kTailTest, [&] {
            return commandTailFrom(wordsOf(r.services.system.arguments())).empty();
        }))
        backUp = askQuestions(r);
    // The page directory is known now, typed or the current one, and nothing is written yet.
    refuseBackupDirectory(r);
    if (!backUp) return;
    // A tree is found and held before its backup writes anything.
    if (questions.ifTest(QuestionStep::kTreeTest, [&] { return r.state.tree; })) enterTree(r);
    backUpPages(r);
}

}  // namespace nw
