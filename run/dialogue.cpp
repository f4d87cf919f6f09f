#include "run/dialogue.h"

#include "run/stage_handler.h"

namespace nw {

namespace {

void showBanner(Run& r) {
    Trap& trap = r.services.trap;
    Console& console = r.services.console;
    trap.step(kBannerSteps, 1, [&] { console.setColour(15); });
    trap.step(kBannerSteps, 2, [&] { console.printLine(kTitleLine); });
    trap.step(kBannerSteps, 3, [&] { console.setColour(7); });
    trap.step(kBannerSteps, 4, [&] { console.printLine(kCreditLine); });
    trap.step(kBannerSteps, 5, [&] { console.setColour(8); });
    trap.step(kBannerSteps, 6, [&] { console.printLine("Please be sure to read the README first."); });
    trap.step(kBannerSteps, 7, [&] { console.setColour(7); });
    trap.step(kBannerSteps, 8, [&] { console.printLine(""); });
    trap.step(kBannerSteps, 9, [&] { console.printLine(""); });
    trap.step(kBannerSteps, 10, [&] { installStageHandler(r); });
}

// Returns false when the user declined the backup.
bool askQuestions(Run& r) {
    Trap& trap = r.services.trap;
    Console& console = r.services.console;
    Keyboard& keyboard = r.services.keyboard;
    RunState& s = r.state;
    trap.step(kQuestionSteps, 1, [&] {
        console.printLine("Directory of the HTML files you wish to inoculate against annoying popup ads:");
    });
    trap.step(kQuestionSteps, 2, [&] { console.printLine("(Must include trailing backslash; ex. C:\\MYPAGES\\ )"); });
    trap.step(kQuestionSteps, 3, [&] { s.htmlDirectory = keyboard.askReply("", QuestionKind::kFirst); });
    trap.step(kQuestionSteps, 4, [&] {
        s.answer = keyboard.askReply("(Would you like to back up your HTML files first?) ", QuestionKind::kSecond);
    });
    return !trap.test(kQuestionSteps, 5, true, [&] { return yesNoLetter(s.answer) == "n"; });
}

}  // namespace

bool isRelativeDirectory(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    return !path.empty() && path[0] != '\\' && path[0] != '/';
}

void backUpPages(Run& r) {
    Trap& trap = r.services.trap;
    System& system = r.services.system;
    RunState& s = r.state;
    trap.step(kBackupSteps, 1, [&] { s.stage = kStageBackupFiles; });
    trap.step(kBackupSteps, 2, [&] {
        system.changeDirectory(s.htmlDirectory);
        // Now that the pages are in the current directory, a relative name would point below
        // them: from here on they are named from the current directory.
        if (isRelativeDirectory(s.htmlDirectory)) s.htmlDirectory.clear();
    });
    trap.step(kBackupSteps, kBackupMakeStep, [&] { system.makeDirectory("NWBACKUP"); });
    trap.step(kBackupSteps, kBackupCopyStep, [&] { system.runCommand("COPY *.HTM NWBACKUP"); });
    trap.step(kBackupSteps, 5, [&] { s.backupDone = 1; });
}

void runDialogue(Run& r) {
    showBanner(r);
    // A command-line tail switches the questions off: the current directory, backed up.
    bool backUp = true;
    if (r.services.trap.test(kQuestionSteps, 0, true, [&] { return r.services.system.commandTail().empty(); }))
        backUp = askQuestions(r);
    if (backUp) backUpPages(r);
}

}  // namespace nw
