/*
 * Checks how System turns directory, listing, locking and copying failures into numbered errors,
 * which interpreter runs a command line, and how the command tail, date and time texts are formed.
 * The fixture enters a scratch directory and builds System over a drive, a fake terminal and a
 * fixed clock, so a test can compare the raised code with what is left on the disk and the
 * terminal. Host failures that are hard to cause on demand come from the drive's fault hook, while
 * descriptor and file size limits are set in a forked child. Many steps use relative paths and so
 * rely on the process's current directory being the scratch one.
 */
#include "services/system.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>

#include "platform/drive/dos_drive.h"
#include "services/display.h"
#include "services/errors.h"
#include "services/files.h"
#include "support/fake_terminal.h"
#include "support/fixed_clock.h"
#include "support/scratch.h"
#include "support/raised_by.h"

namespace nw {
namespace {

using test::FixedClock;
using test::raisedBy;

// Gives an empty string when getcwd fails, so a comparison with a scratch path then fails rather
// than reading an unset buffer.
std::string currentHostDirectory() {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
}

// Members are built in the order declared: display takes terminal, and console takes both, so
// terminal has to stay above them.
class SystemTest : public ::testing::Test {
protected:
    test::ScratchDirectory scratch{test::ScratchDirectory::kEntered};
    test::FakeTerminal terminal;
    Display display{terminal};
    Console console{terminal, display};
    DosDrive drive;
    FixedClock clock;

    // Systems built here share the fixture's drive, terminal and clock, so a fault hook set on the
    // drive or output left in the terminal carries over from one System to the next within a test.
    System systemWith(std::vector<std::string> environment, std::vector<std::string> arguments = {}) {
        return System(drive, console, display, clock, std::move(arguments), std::move(environment));
    }

    // A script that writes each of its arguments on a line of its own into args.txt.
    std::string recordingScript(const std::string& body = "") {
        std::string path = scratch / "recorder";
        // The arguments are recorded before body runs, so a body such as "exit 3" cannot prevent
        // the record. The absolute path of args.txt keeps the result independent of the script's
        // current directory.
        test::writeFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + (scratch / "args.txt") +
                                "\n" + body);
        // Without the execute bit the script could not be started, which is the very failure
        // InterpreterChoice provokes with plain.txt.
        chmod(path.c_str(), 0755);
        return path;
    }
};

// The cases depend on their order: the first makes the NWBACKUP that the next two collide with,
// and the last leaves the process in Site for the check after the loop.
TEST_F(SystemTest, DirectoryAnswers) {
    ASSERT_FALSE(scratch.path().empty());
    mkdir("Site", 0755);
    test::writeFile(scratch / "page.htm", "x");
    struct Case {
        const char* what;
        bool make;
        const char* path;
        // nullopt means that the step must raise nothing.
        std::optional<int> code;
    };
    const Case cases[] = {
        {"make a new directory", true, "NWBACKUP", std::nullopt},
        {"make it again", true, "NWBACKUP", 75},
        {"make it again in another case", true, "nwbackup", 75},
        {"make over an existing file", true, "page.htm", 75},
        {"make with a missing parent", true, "missing/child", 76},
        {"make on another drive", true, "D:\\NEW", 76},
        {"change to a missing directory", false, "missing", 76},
        {"change to a file", false, "page.htm", 76},
        {"change on another drive", false, "D:\\", 76},
        {"change with an empty path", false, "", std::nullopt},
        {"change in another case", false, "SITE", std::nullopt},
    };
    for (const Case& c : cases) {
        // The current directory belongs to the process, not to a System, so a change that
        // succeeded would otherwise shift the relative paths of the cases after it.
        ASSERT_EQ(chdir(scratch.path().c_str()), 0);
        System system = systemWith({});
        std::optional<int> code = raisedBy([&] {
            if (c.make) system.makeDirectory(c.path);
            else system.changeDirectory(c.path);
        });
        EXPECT_EQ(code, c.code) << c.what;
    }
    // The directory made has the name as typed; the change went to the host's Site.
    EXPECT_TRUE(test::exists(scratch / "NWBACKUP"));
    EXPECT_EQ(currentHostDirectory(), scratch / "Site");
}

// Refused for permission is not the name existing: 70, so the backup gets its general question.
TEST_F(SystemTest, DirectoryRefusedForPermissionRaises70) {
    for (int error : {EACCES, EPERM, EROFS}) {
        // The hook answers with the errno a host call is to fail with, and 0 for calls it leaves
        // alone. Setting it again replaces the one from the round before.
        drive.setFaultHook([error](HostCall call, const std::string&) { return call == HostCall::kMakeDirectory ? error : 0; });
        System system = systemWith({});
        EXPECT_EQ(raisedBy([&] { system.makeDirectory("NWBACKUP"); }), 70) << error;
    }
    EXPECT_FALSE(test::exists(scratch / "NWBACKUP"));
}

// A listing that could not read its directory raises the failure's code.
TEST_F(SystemTest, UnreadListingRaisesItsCode) {
    mkdir("site", 0755);
    // The same step gives different codes by errno: a refusal (EACCES) becomes 75, a device
    // failure (EIO) 57.
    for (auto [error, code] : {std::pair{EACCES, 75}, std::pair{EIO, 57}}) {
        // A new drive has no directory read from an earlier round, so the listing has to make the
        // reading that the hook fails.
        DosDrive fresh;
        // Before C++20 a lambda cannot capture a structured binding by name, so error = error
        // copies it into an ordinary capture.
        fresh.setFaultHook([&, error = error](HostCall call, const std::string& hostPath) {
            return call == HostCall::kReadDirectory && hostPath == scratch / "site" ? error : 0;
        });
        System system(fresh, console, display, clock, {}, {});
        EXPECT_EQ(raisedBy([&] { system.runCommand("dir site/ > site/dir.tmp"); }), code) << error;
    }
}

// A directory on the way that the system failed to read is no missing one: holding the pages'
// directory fails, so that no later step that reads it works there unlocked.
TEST_F(SystemTest, HoldingADirectoryThatCouldNotBeReachedRaisesItsCode) {
    mkdir("site", 0755);
    const std::string here = currentHostDirectory();
    // Cuts the last component off to get the parent: "/tmp/run" has its last slash at 4, which
    // leaves "/tmp".
    const std::string above = here.substr(0, here.rfind('/'));
    struct Case {
        std::string unread;  // the directory whose reading fails
        int error;
        std::string fileName;
        int code;  // never 70, which says another run holds the directory
    };
    // Three cases fail the reading of the parent, which lies on the way even to a name with no
    // directory part such as NWBACKUP; the last fails the current directory itself, on the way to
    // site.
    for (const Case& c : {Case{above, EIO, "site/dir.tmp", 57}, Case{above, EMFILE, "NWBACKUP", 67},
                          Case{above, EROFS, "NWBACKUP", 75}, Case{here, EIO, "site/dir.tmp", 57}}) {
        DosDrive fresh;
        fresh.setFaultHook([&](HostCall call, const std::string& hostPath) {
            return call == HostCall::kReadDirectory && hostPath == c.unread ? c.error : 0;
        });
        System system(fresh, console, display, clock, {}, {});
        EXPECT_EQ(raisedBy([&] { system.holdDirectoryOf(c.fileName); }), c.code) << c.unread << " " << c.error;
    }
}

// A failure on a directory the drive could not read carries the line that names it, by its
// host path with its controls shown as '?', in the listing command's words; any other failure
// carries none.
TEST_F(SystemTest, AFailureOnADirectoryNotReadNamesIt) {
    const std::string here = currentHostDirectory();
    const std::string above = here.substr(0, here.rfind('/'));
    // Holds a real escape byte followed by "[2J". Only that byte is a control, so the expected
    // line reads "si?[2Jte" with the rest unchanged.
    const std::string odd = "si\x1b[2Jte";
    for (const char* directory : {"site", "site/sub", "si\x1b[2Jte"}) mkdir(directory, 0755);
    test::writeFile(scratch / "site/a.htm", "a");
    struct Case {
        const char* what;
        std::string unread;  // the directory whose readings fail from the nth on
        int error;
        // Counts from 0: with 0 the first reading already fails, with 1 the first succeeds and the
        // second fails.
        int from;
        std::function<void(System&, Files&)> step;
        // Empty where the failure must carry no line.
        std::string said;
    };
    auto hold = [](System& system, Files&) { system.holdDirectoryOf("site/dir.tmp"); };
    // The returned step keeps its own copy of name, because it runs in the loop, long after this
    // call's parameter is gone.
    auto openIn = [](std::string name) {
        return [name](System&, Files& files) { files.open(name, 1, FileMode::kInput); };
    };
    auto list = [](System& system, Files&) { system.runCommand("dir site\\sub\\ > list.tmp"); };
    // site is read whole, then changed: b.htm, not in its table, has it read again
    auto again = [this](System&, Files& files) {
        files.open("site/a.htm", 1, FileMode::kInput);
        files.close({1});
        // Adding a file changes site after its table was read, so the look for the absent b.htm
        // cannot be settled from that table. This second reading is number 1, the one the case
        // fails with EACCES.
        test::writeFile(scratch / "site/new.htm", "");
        files.open("site/b.htm", 1, FileMode::kInput);
    };
    for (const Case& c : {
             Case{"holding", above, EIO, 0, hold, "Error reading directory - " + above},
             Case{"a file's directory", here + "/site", EIO, 0, openIn("site/a.htm"),
                  "Error reading directory - " + here + "/site"},
             Case{"no descriptor", here + "/site", EMFILE, 0, openIn("site/a.htm"),
                  "Error reading directory - " + here + "/site"},
             Case{"read again, refused", here + "/site", EACCES, 1, again, "Access denied - " + here + "/site"},
             Case{"controls in its name", here + "/" + odd, EIO, 0, openIn(odd + "/a.htm"),
                  "Error reading directory - " + here + "/si?[2Jte"},
             Case{"the listing's way", here + "/site", EIO, 0, list, "Error reading directory - " + here + "/site"},
             Case{"a file not there", "", 0, 0, openIn("site/none.htm"), ""},
             // a look for a backup that fails is no answer that the run is outside one
             Case{"the backup look", above, EIO, 0,
                  [](System& system, Files&) { system.directoryLiesIn("site", "NWBACKUP"); },
                  "Error reading directory - " + above},
         }) {
        // Takes away what an earlier "read again" case added, so that writing new.htm is again a
        // change to the directory. A missing file is no problem, as the result is ignored.
        std::remove((scratch / "site/new.htm").c_str());
        DosDrive fresh;
        int readings = 0;
        fresh.setFaultHook([&](HostCall call, const std::string& hostPath) {
            // The count goes up only for readings of the directory asked about, since && stops
            // before readings++ on other calls. With from = 1 the first such reading tests 0 >= 1
            // and passes, the second tests 1 >= 1 and fails.
            return call == HostCall::kReadDirectory && hostPath == c.unread && readings++ >= c.from ? c.error : 0;
        });
        System system(fresh, console, display, clock, {}, {});
        Files files(fresh);
        // Stays nullopt when nothing is raised, which differs from an empty text, so a step that
        // wrongly succeeds fails even the case that expects no line.
        std::optional<std::string> said;
        try {
            c.step(system, files);
        } catch (const RaisedError& raised) {
            said = raised.said;
        }
        files.closeAll();
        EXPECT_EQ(said, c.said) << c.what;
    }
}

// A tree's directories: the directories of one in the listing's order, links to directories
// told, one named as asked (in any letters) marked; one that cannot be read raises.
TEST_F(SystemTest, SubdirectoriesOfADirectory) {
    // beta is made before Alpha on purpose: the expected ALPHA, BETA order then cannot come from
    // the order of creation.
    for (const char* directory : {"site", "site/beta", "site/Alpha", "site/nwBackup", "elsewhere"})
        ASSERT_EQ(mkdir((scratch / directory).c_str(), 0755), 0) << directory;
    ASSERT_EQ(mkdir((scratch / "site/beta/deep").c_str(), 0755), 0);
    test::writeFile(scratch / "site/page.htm", "x");
    ASSERT_EQ(symlink((scratch / "elsewhere").c_str(), (scratch / "site/out").c_str()), 0);
    // A link to a file, its target relative to site where the link lies. Neither it nor page.htm
    // may appear among the directories.
    ASSERT_EQ(symlink("page.htm", (scratch / "site/pagelink").c_str()), 0);
    System system = systemWith({});
    std::vector<std::string> seen;
    for (const Subdirectory& sub : system.subdirectoriesOf("site", "NWBACKUP"))
        seen.push_back(sub.shortName + (sub.link ? " link" : "") + (sub.namedAsked ? " asked" : ""));
    EXPECT_EQ(seen, (std::vector<std::string>{"ALPHA", "BETA", "NWBACKUP asked", "OUT link"}));
    std::vector<std::string> below;
    // The path mixes cases and ends in a backslash, yet has to reach the host's site/beta.
    for (const Subdirectory& sub : system.subdirectoriesOf("site\\BETA\\", "NWBACKUP")) below.push_back(sub.shortName);
    EXPECT_EQ(below, std::vector<std::string>{"DEEP"});
    EXPECT_EQ(raisedBy([&] { system.subdirectoriesOf("site\\NOSUCH", "NWBACKUP"); }), kPathNotFound);
}

// The copy of a tree's directory gets the host name of the one it copies, however long; one
// there already is taken, and a file of that name refused.
TEST_F(SystemTest, ADirectoryMadeLikeAnother) {
    // The short name used below drops the spaces, keeps the first six letters in capitals and adds
    // a number: "A Long Directory Name" gives ALONGD~1.
    ASSERT_EQ(mkdir((scratch / "A Long Directory Name").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((scratch / "copies").c_str(), 0755), 0);
    System system = systemWith({});
    const std::string made = system.makeDirectoryLike("copies", "ALONGD~1");
    EXPECT_TRUE(test::isDirectory(scratch / "copies/A Long Directory Name"));
    EXPECT_EQ(made, "ALONGD~1");
    // The second call finds the directory already there and must give the same name; trailing
    // backslashes on both paths make no difference.
    EXPECT_EQ(system.makeDirectoryLike("copies\\", "ALONGD~1\\"), made);
    test::writeFile(scratch / "files/A Long Directory Name", "x");
    EXPECT_EQ(raisedBy([&] { system.makeDirectoryLike("files", "ALONGD~1"); }), kPathFileAccessError);
}

// Past 124 characters a command line runs, and past 129 a name is taken, once deep names are
// asked for (a tree run below its top); before, neither.
TEST_F(SystemTest, DeepNamesOnceAsked) {
    // Each part is named after the length so far (level0/, level7/, level14/), and the loop ends
    // at 201 characters, well past the 129 limit. With at most three digits a part has no more
    // than eight characters, so upper-casing is enough to turn it into its DOS name.
    std::string deep;
    while (deep.size() < 200) deep += "level" + std::to_string(deep.size()) + "/";
    test::writeFile(scratch / (deep + "page.htm"), "x");
    std::string dosDeep = deep;
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char first.
    for (char& c : dosDeep) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    System system = systemWith({});
    const std::string longCommand(kLongestCommand + 1, 'x');
    // The same System gets both steps before and after allowDeepNames, so the difference can only
    // come from that call. The overlong command raises 5, while the overlong name is passed over
    // without an error.
    EXPECT_EQ(raisedBy([&] { system.runCommand(longCommand); }), 5);
    system.holdDirectoryOf(dosDeep + "dir.tmp");
    EXPECT_TRUE(test::anotherCouldLock(scratch / deep));  // a name over 129 characters holds nothing
    system.allowDeepNames();
    EXPECT_EQ(raisedBy([&] { system.runCommand(longCommand); }), std::nullopt);
    system.holdDirectoryOf(dosDeep + "dir.tmp");
    EXPECT_FALSE(test::anotherCouldLock(scratch / deep));
}

// Holding directories stops, with 67, where the descriptors would run short for the run.
TEST_F(SystemTest, HoldingPastTheDescriptorsRaises67) {
    // (names made by appending: "d" + std::to_string(i) draws a false -Wrestrict from GCC 12 at -O3)
    auto named = [](const char* first, int i, const char* rest) {
        std::string made = first;
        made += std::to_string(i);
        made += rest;
        return made;
    };
    for (int i = 0; i < 200; ++i) ASSERT_EQ(mkdir((scratch / named("d", i, "")).c_str(), 0755), 0);
    // The lowered descriptor limit would stay with the test process for the tests after this one,
    // so it is set in a child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit {100, 100};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(10);
        System system = systemWith({});
        int held = 0;
        std::optional<int> code;
        // The assignment inside the condition keeps the last result: nullopt lets the loop count
        // the directory and go on, a code ends it. The bound of 200 stops it if no code comes.
        while (held < 200 && !(code = raisedBy([&] { system.holdDirectoryOf(named("D", held, "\\dir.tmp")); })))
            ++held;
        // Exit status 0 requires the code for too many files after at least one directory was held
        // and before 100 were; 10 and 11 tell a failed setup from a wrong outcome. _exit ends the
        // child here, so it neither returns into the test runner nor runs the fixture's clean-up
        // on the parent's directory.
        _exit(code == kTooManyFiles && held > 0 && held < 100 ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SystemTest, EmptyPathLeavesTheCurrentDirectory) {
    System system = systemWith({});
    system.changeDirectory("");
    EXPECT_EQ(currentHostDirectory(), scratch.path());
}

// A row of x names no command, so the interpreter's complaint proves that the longest text got
// past the length check. One character more raises 5 and prints nothing, so it was refused before
// being interpreted.
TEST_F(SystemTest, CommandTextLimit) {
    System system = systemWith({});
    std::string longest(kLongestCommand, 'x');
    EXPECT_EQ(raisedBy([&] { system.runCommand(longest); }), std::nullopt);
    EXPECT_EQ(terminal.output, "Bad command or file name\r\n");

    terminal.output.clear();
    EXPECT_EQ(raisedBy([&] { system.runCommand(longest + "x"); }), 5);
    EXPECT_EQ(terminal.output, "");
}

// The length limit holds for an outside interpreter too: the script writes args.txt as soon as it
// runs, so its absence shows that it was not started.
TEST_F(SystemTest, TooLongCommandStartsNoProgram) {
    System system = systemWith({"COMSPEC=" + recordingScript()});
    EXPECT_EQ(raisedBy([&] { system.runCommand(std::string(125, 'x')); }), 5);
    EXPECT_FALSE(test::exists(scratch / "args.txt"));
}

TEST_F(SystemTest, InterpreterChoice) {
    std::string script = recordingScript();
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        // This and scriptRuns are both false where COMSPEC names a program that cannot be started:
        // the run raises 5 and does not fall back to the built-in interpreter.
        bool ownRuns;     // our interpreter answered
        bool scriptRuns;  // the recording script ran
        std::optional<int> code;
    };
    const std::vector<Case> cases = {
        {"no COMSPEC", {"PATH=/bin"}, true, false, std::nullopt},
        {"COMMAND.COM in lower case", {"COMSPEC=c:\\dos\\command.com"}, true, false, std::nullopt},
        {"only exactly COMSPEC= counts", {"comspec=" + script, "COMSPECX=" + script}, true, false, std::nullopt},
        {"the first COMSPEC wins", {"COMSPEC=" + script, "COMSPEC=\\COMMAND.COM"}, false, true, std::nullopt},
        {"a missing program", {"COMSPEC=/nonexistent/shell"}, false, false, 5},
        {"a file that cannot be executed", {"COMSPEC=" + (scratch / "plain.txt")}, false, false, 5},
    };
    // Has no execute permission and no script header, unlike the recorder.
    test::writeFile(scratch / "plain.txt", "text");
    for (const Case& c : cases) {
        // A record left by an earlier case would pass for this one's. On a case with no record the
        // failing unlink is harmless.
        unlink((scratch / "args.txt").c_str());
        terminal.output.clear();
        System system = systemWith(c.environment);
        EXPECT_EQ(raisedBy([&] { system.runCommand("frobnicate"); }), c.code) << c.what;
        EXPECT_EQ(terminal.output.find("Bad command or file name") != std::string::npos, c.ownRuns) << c.what;
        // The script writes one argument per line, so this text means exactly two arguments: /C
        // and the command.
        EXPECT_EQ(test::readFile(scratch / "args.txt") == "/C\nfrobnicate\n", c.scriptRuns) << c.what;
    }
}

TEST_F(SystemTest, OtherInterpreterGetsTheTextUntouched) {
    // The text reaches the program as one argument and never passes through a shell.
    const std::string text = "dir `touch a` $(touch b); touch c & touch d | touch e > dir.tmp";
    System system = systemWith({"COMSPEC=" + recordingScript("exit 3\n")});
    EXPECT_EQ(raisedBy([&] { system.runCommand(text); }), std::nullopt);  // its exit status is not read
    // The whole text on one line shows that it arrived as a single argument; splitting at its
    // spaces would have given several lines.
    EXPECT_EQ(test::readFile(scratch / "args.txt"), "/C\n" + text + "\n");
    for (const char* made : {"a", "b", "c", "d", "e", "dir.tmp"}) EXPECT_FALSE(test::exists(scratch / made)) << made;
}

TEST_F(SystemTest, CopyFailuresRaiseTheirCodes) {
    test::writeFile(scratch / "index.htm", "<p>page</p>");
    struct Case {
        const char* what;
        std::function<void()> setUp;
        int code;
    };
    // The order matters: the second case's setUp makes NWBACKUP, which the first needs to be
    // absent.
    const std::vector<Case> cases = {
        {"no backup directory", [] {}, 57},
        {"a directory in the copy's place", [&] {
             mkdir("NWBACKUP", 0755);
             mkdir("NWBACKUP/index.htm", 0755);
         }, 75},
    };
    for (const Case& c : cases) {
        c.setUp();
        System system = systemWith({});
        EXPECT_EQ(raisedBy([&] { system.runCommand("COPY *.HTM NWBACKUP"); }), c.code) << c.what;
    }
    // The failed copy must not have removed or replaced the directory standing in its way.
    EXPECT_TRUE(test::isDirectory(scratch / "NWBACKUP/index.htm"));
}

TEST_F(SystemTest, PageInUseStopsTheCopyWithPermissionDenied) {
    test::writeFile(scratch / "index.htm", "<p>page</p>");
    mkdir("NWBACKUP", 0755);
    test::LockHolder holder(scratch / "index.htm", test::LockKind::kFlock);
    // Without the lock in place the copy would meet no obstacle, and the test would say nothing
    // about pages in use.
    ASSERT_TRUE(holder.locked());
    System system = systemWith({});
    EXPECT_EQ(raisedBy([&] { system.runCommand("COPY *.HTM NWBACKUP"); }), 70);
    EXPECT_FALSE(test::exists(scratch / "NWBACKUP/index.htm"));
}

TEST_F(SystemTest, FullDiskStopsTheCopyWithDiskFull) {
    // A real short write: the file size limit makes the host refuse the write past it.
    test::writeFile(scratch / "index.htm", std::string(8192, 'p'));
    mkdir("NWBACKUP", 0755);
    pid_t child = fork();
    if (child == 0) {
        // By default SIGXFSZ kills the process on a write past the limit. Ignored, it lets the
        // write fail with an error that the copy can report.
        signal(SIGXFSZ, SIG_IGN);
        // Half the page's 8192 bytes, so the copy starts well and fails partway. The limit is set
        // in the child, leaving the parent free to write files of any size.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        System system = systemWith({});
        std::optional<int> code = raisedBy([&] { system.runCommand("COPY *.HTM NWBACKUP"); });
        // The raised code travels to the parent as the exit status, 0 standing for no error.
        _exit(code.value_or(0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 61);
    // The part already written must be gone too, or a cut-off page would look like a backup.
    EXPECT_FALSE(test::exists(scratch / "NWBACKUP/index.htm"));
}

TEST(CommandTail, FromTheArguments) {
    struct Case {
        std::vector<std::string> arguments;
        std::string tail;
    };
    // Arguments are joined with one space, then leading spaces go, so {"", ""} joins to " " and
    // ends up empty. Trailing spaces and a leading tab stay, text from a carriage return on is
    // cut, and only ASCII letters are raised: \xe4 is unchanged.
    const Case cases[] = {
        {{}, ""},
        {{"  abc def  "}, "ABC DEF  "},
        {{"abc", "def"}, "ABC DEF"},
        {{"   "}, ""},
        {{"", ""}, ""},
        {{"-x", "Mixed\xe4"}, "-X MIXED\xe4"},
        {{"one\rtwo"}, "ONE"},
        {{"\tz"}, "\tZ"},
    };
    for (const Case& c : cases) EXPECT_EQ(commandTailFrom(c.arguments), c.tail) << ::testing::PrintToString(c.arguments);
}

TEST(ClockTexts, DateAndTime) {
    struct Case {
        LocalTime time;
        const char* date;
        const char* clock;
    };
    // The fields run from year down to hundredths. From 50 hundredths the time rounds up and
    // carries: 9:05:59.50 becomes 09:06:00. The carry stops at the hour, so 23:59:59.50 reads
    // 24:00:00 and the date stays 11-30.
    const Case cases[] = {
        {{1998, 7, 4, 9, 5, 7, 50}, "07-04-1998", "09:05:08"},
        {{1998, 7, 4, 9, 5, 7, 49}, "07-04-1998", "09:05:07"},
        {{1980, 1, 1, 0, 0, 0, 0}, "01-01-1980", "00:00:00"},
        {{1999, 12, 31, 9, 5, 59, 50}, "12-31-1999", "09:06:00"},
        {{2000, 1, 1, 9, 59, 59, 99}, "01-01-2000", "10:00:00"},
        {{2024, 11, 30, 23, 59, 59, 50}, "11-30-2024", "24:00:00"},
        {{2009, 2, 28, 13, 4, 5, 0}, "02-28-2009", "13:04:05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dateText(c.time), c.date);
        EXPECT_EQ(timeText(c.time), c.clock) << c.date;
    }
}

// Uses values from the two tables above, to show that System passes its own clock and arguments
// through the same rules.
TEST_F(SystemTest, TextsComeFromTheClock) {
    clock.time = {1998, 7, 4, 9, 5, 7, 50};
    System system = systemWith({}, {"  go"});
    EXPECT_EQ(system.dateText(), "07-04-1998");
    EXPECT_EQ(system.timeText(), "09:05:08");
    EXPECT_EQ(system.commandTail(), "GO");
}

// Reads the machine's real clock, so only ranges can be checked; a host whose date is set before
// 2020 fails here.
TEST(SystemClockTest, GivesAPlausibleLocalTime) {
    SystemClock clock;
    LocalTime now = clock.now();
    EXPECT_GE(now.year, 2020);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour >= 0 && now.hour <= 23 && now.hundredths >= 0 && now.hundredths <= 99);
    // Both texts have a fixed width, with zeros filling short numbers: MM-DD-YYYY is 10 characters
    // and HH:MM:SS is 8.
    EXPECT_EQ(dateText(now).size(), 10u);
    EXPECT_EQ(timeText(now).size(), 8u);
}

}  // namespace
}  // namespace nw
