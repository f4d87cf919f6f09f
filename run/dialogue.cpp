#include "run/dialogue.h"

#include "run/stage_handler.h"

namespace nw {

namespace {

void showBanner(Run& r) {
    Steps banner{r.services.trap, kBannerSteps};
    Console& console = r.services.console;
    banner.step(1, [&] { console.setColour(15); });
    banner.step(2, [&] { console.printLine(kTitleLine); });
    banner.step(3, [&] { console.setColour(7); });
    banner.step(4, [&] { console.printLine(kCreditLine); });
    banner.step(5, [&] { console.setColour(8); });
    banner.step(6, [&] { console.printLine("Please be sure to read the README first."); });
    banner.step(7, [&] { console.setColour(7); });
    banner.step(8, [&] { console.printLine(""); });
    banner.step(9, [&] { console.printLine(""); });
    banner.step(10, [&] { installStageHandler(r); });
}

// Returns false when the user declined the backup.
bool askQuestions(Run& r) {
    Steps questions{r.services.trap, kQuestionSteps};
    Console& console = r.services.console;
    Keyboard& keyboard = r.services.keyboard;
    RunState& s = r.state;
    questions.step(1, [&] {
        console.printLine("Directory of the HTML files you wish to inoculate against annoying popup ads:");
    });
    questions.step(2, [&] { console.printLine("(Must include trailing backslash; ex. C:\\MYPAGES\\ )"); });
    questions.step(3, [&] { s.htmlDirectory = keyboard.askReply("", QuestionKind::kWithQuestionMark); });
    questions.step(4, [&] {
        s.answer = keyboard.askReply("(Would you like to back up your HTML files first?) ", QuestionKind::kPromptOnly);
    });
    return !questions.ifTest(5, [&] { return yesNoLetter(s.answer) == "n"; });
}

}  // namespace

bool isRelativeDirectory(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    return !path.empty() && path[0] != '\\' && path[0] != '/';
}

void backUpPages(Run& r) {
    Trap& trap = r.services.trap;
    Steps backup{trap, kBackupSteps};
    System& system = r.services.system;
    RunState& s = r.state;
    backup.step(1, [&] { s.stage = kStageBackupFiles; });
    backup.step(2, [&] {
        system.changeDirectory(s.htmlDirectory);
        // Now that the pages are in the current directory, a relative name would point below
        // them: from here on they are named from the current directory.
        if (isRelativeDirectory(s.htmlDirectory)) s.htmlDirectory.clear();
    });
    // From here to the summary no other run may work in the directory the backup writes in.
    trap.step(kBackupHold, [&] { system.holdDirectoryOf("NWBACKUP"); });
    trap.step(kBackupMake, [&] { system.makeDirectory("NWBACKUP"); });
    backup.step(4, [&] { system.runCommand("COPY *.HTM NWBACKUP"); });
    backup.step(5, [&] { s.backupDone = 1; });
}

void runDialogue(Run& r) {
    showBanner(r);
    Steps questions{r.services.trap, kQuestionSteps};
    // The undo asks nothing and makes no backup: it works on the current directory as it is.
    if (questions.ifTest(6, [&] { return r.state.undoing; })) return;
    // A command-line tail switches the questions off: the current directory, backed up.
    bool backUp = true;
    if (questions.ifTest(0, [&] { return r.services.system.commandTail().empty(); }))
        backUp = askQuestions(r);
    if (backUp) backUpPages(r);
}

}  // namespace nw
