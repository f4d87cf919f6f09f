// The whole program, run as its users run it with input and output redirected: files before,
// the arguments and the typed replies, then the lines it printed and the files it left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "run/listing.h"
#include "support/live_program.h"
#include "support/program_runner.h"
#include "support/program_texts.h"

namespace nw::test {
namespace {

// The fix most scenarios expect at the end of a page. It is compared as raw bytes, so its CR LF
// end counts too: one scenario gives a page kFix.substr(1), the same text without its first byte,
// and expects the whole fix to be appended after it.
const std::string kFix = "<script>window.open=function(){};</script>\r\n";  // ends with CR LF
const std::string kOtherFix = "<!-- other fix -->";
// The three page texts end differently on purpose of the checks: kIndex in CR LF, kAbout in no
// line end at all, kStory in a lone LF. The expected result is plain concatenation of page and
// fix, so a line end added, dropped or changed between the two would show in at least one of the
// pages.
const std::string kIndex = "<html><body>Index</body></html>\r\n";
const std::string kAbout = "<html>About</html>";
const std::string kStory = "<html>A story</html>\n";

// The texts the run prints, exactly (more in support/program_texts.h).
const std::string kMissing = kPageFailed + "File not found";
const std::string kLinkRefused = kPageFailed + "Symbolic link";
const std::string kSameFile = kPageFailed + "Same file as ";
const std::string kNotAFile = "Not a regular file, passed over";  // the copy's line
const std::string kNotRegular = kPageFailed + "Not a regular file";
const std::string kHeaderRule = "------";
// The leading ~ makes lineMatches treat the rest as a regular expression. The date and time differ
// from run to run, so just the digits' number and the separators are checked, not whether they
// form a real date.
const std::string kHeaderLine = "~Nixwarden! logfile \\d\\d-\\d\\d-\\d{4},\\d\\d:\\d\\d:\\d\\d";
const std::string kAnyLines = "...";  // any number of lines: what the interpreter says

// A page directory of length characters once {D} is the scratch directory ("/tmp/nwXXXXXX"), in
// parts of at most eight letters, each its own short name.
std::string pageDirectoryOf(std::size_t length) {
    // The text starts with the placeholder "{D}/", 4 characters, while the count below starts at
    // the 14 characters of "/tmp/nwXXXXXX/". The returned text is therefore 10 characters shorter
    // than the path the program receives, and substr(4) turns it into a path relative to the
    // scratch directory. The length holds just for a scratch path of exactly that shape.
    std::string directory = "{D}/";
    // Each part costs its letters plus one slash. For length 55 the count goes 14, 23, 32, 41, 50
    // with four full parts of eight; then min(8, 55 - 50 - 1) = 4 adds "abcd/" and reaches 55. A
    // length of 14 or less adds no part and leaves "{D}/".
    for (std::size_t typed = std::string_view("/tmp/nwXXXXXX/").size(); typed < length;) {
        const std::size_t part = std::min<std::size_t>(8, length - typed - 1);
        directory += std::string("abcdefgh").substr(0, part) + "/";
        typed += part + 1;
    }
    return directory;
}

// The longest page directory the run takes (55 characters), and one character more.
const std::string kDeep55 = pageDirectoryOf(kLongestPageDirectory);
// Differs from kDeep55 in its last part alone, "abcde/" in place of "abcd/", so a pair of
// scenarios can show the limit from both sides with the same number of parts.
const std::string kDeep56 = pageDirectoryOf(kLongestPageDirectory + 1);

// How prepare makes an entry. Directories, pipes, links and sparse files are finished inside its
// switch; the other kinds fall through to an ordinary write of the bytes, followed by a change of
// mode or a lock. The three restricted directories are first made with mode 0755 and lose their
// permissions in a second pass, so a new restricted kind has to be added in both places and in the
// clean-up at the end of the scenario test.
enum class Kind {
    kFile,
    kReadOnly,
    kOwnerOnly,  // a file of mode 600
    kSetuid,     // a file of mode 4755
    // An ordinary file that a LockHolder keeps locked from prepare until the test clears its
    // locks, which is after the last run.
    kHeldOpen,
    kDirectory,
    kUnwritableDirectory,  // mode 555, set after every other entry is made
    kUnreadableDirectory,  // mode 300, set after every other entry is made
    kUnsearchableDirectory,  // mode 600 (no way through it), set after every other entry is made
    // A named pipe that nothing opens at its other end. A program that opened it in the usual
    // blocking way would wait for good, which the test would report as a hang.
    kFifo,
    kSymlink,   // bytes: where the link points
    kHardLink,  // bytes: the file it is another name of, relative to the scratch directory
    kSparse,    // bytes: its length in decimal; every byte a zero, none stored
};

// One entry made before the run. The list is worked through in order: a hard link needs its target
// listed earlier, and a directory, pipe or link needs its parent to exist by then. Files such as
// "site/index.htm" are listed without an entry for "site", as writeFile is relied on to make the
// directory.
struct Before {
    std::string path{};  // relative to the scratch directory
    // What this holds depends on kind: the content, a link's target or a length. {D} is replaced
    // in the path but not here, so a symbolic link is given a target relative to its own
    // directory.
    std::string bytes{};
    Kind kind = Kind::kFile;
};

// One expectation about a file once all runs are over. A size of 0 or more takes the place of the
// content check, and then bytes is not looked at; otherwise an unset bytes demands that the file
// be absent. The mode is checked in addition to either. An entry with nothing but a path therefore
// means "must not exist".
struct After {
    std::string path{};                  // relative; letters matched in any case
    std::optional<std::string> bytes{};  // nothing: the file must not exist
    std::int64_t size = -1;              // 0 or more: its length, not its bytes, is checked
    int mode = -1;                       // 0 or more: its permission bits
};

struct Scenario {
    const char* name{};
    std::vector<Before> before{};
    std::vector<std::string> arguments{};
    std::string input{};
    InputKind inputKind = InputKind::kBytes;
    int runs = 1;  // the same again in the same directory; the lines are those of the last run
    // The lines after the banner, CR LF ended: exact, "~regex", or "..." for any lines.
    std::vector<std::string> lines{};
    std::vector<After> after{};
    std::string logPath{};            // where the log must be (empty: checked through `after`)
    std::vector<std::string> log{};   // its lines after the three header lines
    std::string backupPath{};         // the backup directory with these page contents
    std::vector<std::string> backup{};
    bool unprivileged = false;        // run by a user who is not root (as nobody when root runs the tests)
    // The listing command's own interpreter (COMSPEC): a shell script, written as lister.sh in
    // the scratch directory. Empty: the program's own.
    std::string lister{};
    // The last run's exit status: 0 every regular page has the fix, 1 some page was left
    // without it, 3 the run ended before its summary, 128 + N stopped by signal N.
    int status = 0;
};

// GoogleTest finds this overload by the argument's namespace and uses it to print a parameter.
// Without it a failure would show the bytes of the whole structure. The name must not be null
// here, nor where the suite is instantiated.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// Puts the real scratch path in place of each {D}, in paths, arguments, typed input and expected
// lines, because the path is not known until the test runs. The text is taken by value, so the
// shared scenario stays as it was for the next use.
std::string replaced(std::string text, const std::string& directory) {
    // The search goes on after the inserted path, not inside it. With a 13-character directory,
    // "{D}/web" becomes the path plus "/web" and the next search starts at position 13; a path
    // that itself held {D} could not keep the loop going.
    for (std::size_t at = text.find("{D}"); at != std::string::npos; at = text.find("{D}", at + directory.size()))
        text.replace(at, 3, directory);
    return text;
}

// Compares one line. A ~ in first place switches to a regular expression, so a literal line that
// starts with ~ cannot be expected this way, while "STORY~1.HTM" is compared as plain text.
bool lineMatches(const std::string& expected, const std::string& actual) {
    // regex_match must cover the whole line, so the patterns need no anchors and extra text at
    // either end fails.
    if (!expected.empty() && expected[0] == '~') return std::regex_match(actual, std::regex(expected.substr(1)));
    return expected == actual;
}

// Matches the expected lines from e on against the printed lines from a on, by recursion. Callers
// start with 0 and 0. The recursion goes one level deeper per expected line and backs up when a
// guess for "..." does not work out.
bool linesMatch(const std::vector<std::string>& expected, std::size_t e, const std::vector<std::string>& actual,
                std::size_t a) {
    // With the expectations used up the output must be used up too, so unexpected lines at the end
    // fail. A pattern that ends in "..." gets here with a at the end.
    if (e == expected.size()) return a == actual.size();
    if (expected[e] == kAnyLines) {
        // Tries each number of skipped lines, from none to all that are left, hence <= and not <.
        // Expecting {"...", kOpening} against {"A.HTM", "        1 file(s) copied", kOpening}
        // fails with 0 and 1 lines skipped and succeeds with 2. The shortest skip that lets the
        // rest match wins.
        for (std::size_t skip = a; skip <= actual.size(); ++skip)
            if (linesMatch(expected, e + 1, actual, skip)) return true;
        return false;
    }
    // The order of the conditions matters: the bound is tested before actual[a] is read, and the
    // recursion starts only once this line fits. Output that ends too early therefore gives false,
    // not a read past the end.
    return a < actual.size() && lineMatches(expected[e], actual[a]) && linesMatch(expected, e + 1, actual, a + 1);
}

// The brackets make blanks at a line's ends visible in a failure message. Several expected lines
// have them, such as "Module:  , errcode: 62 ".
std::string shown(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  [" + line + "]\n";
    return text;
}

// A relative path resolved part by part with the letters in any case, as the program's names
// resolve; the path as written when nothing matches.
std::string findIgnoringCase(const std::string& root, const std::string& relative) {
    // Grows by one resolved part per pass. Each pass lists the directory reached so far, so a part
    // is looked up under the real spelling of the parts before it.
    std::string path = root;
    std::size_t start = 0;
    // The condition is <= so that the last part, which no slash follows, is handled as well. For
    // "site/NWBACKUP", 13 characters, the parts start at 0 and 5; after the second one start is 14
    // and the loop ends. An empty relative path makes one pass with an empty part and gives the
    // root followed by a slash.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(start, end - start);
        // The fallback when no name matches. It keeps checks for absence working: "site/NWBACKUP"
        // that was not made stays a path at which exists finds nothing.
        std::string chosen = part;
        // The loop does not stop at a match, so with two names that differ just in case the later
        // one is taken. A scenario should not leave such a pair in one directory and then check
        // one of them.
        for (const std::string& name : directoryNames(path)) {
            // Equal length has to be known first: std::equal with three iterators reads as many
            // characters from part as name has, and would run past a shorter part.
            if (name.size() == part.size() &&
                std::equal(name.begin(), name.end(), part.begin(),
                           [](char x, char y) { return std::tolower(x) == std::tolower(y); }))
                chosen = name;
        }
        path += "/" + chosen;
        start = end + 1;
    }
    return path;
}

// Lines written by the run to redirected standard output end in CR LF, and no terminal
// sequence reaches it.
void expectPlainText(const std::string& out) {
    // Used for the screen output and for the log. The checks do not end the test, so one pass
    // reports each stray byte with its position.
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "an escape byte in redirected output";
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Both directions are needed. Looking back from each LF finds "a\nb", looking ahead from
        // each CR finds "a\rb", and "\r\r\n" fails at its first CR. The index tests keep a line
        // end at the very start or end of the text from reading outside it.
        if (out[i] == '\n') {
            EXPECT_TRUE(i > 0 && out[i - 1] == '\r') << "a lone LF at byte " << i;
        }
        if (out[i] == '\r') {
            EXPECT_TRUE(i + 1 < out.size() && out[i + 1] == '\n') << "a lone CR at byte " << i;
        }
    }
}

// Checks the five lines printed ahead of anything else, whatever the scenario; the caller drops
// them before it compares the rest.
void expectBanner(const std::vector<std::string>& lines) {
    // A failed ASSERT leaves this function, not the test that called it. The indexing below is
    // protected, but the caller goes on and has to cope with fewer than five lines itself.
    ASSERT_GE(lines.size(), 5u);
    // rfind with position 0 can only match at the start, so this asks whether the line begins with
    // the title and lets more text follow it.
    EXPECT_EQ(lines[0].rfind(kTitleLine, 0), 0u) << lines[0];
    EXPECT_FALSE(lines[1].empty()) << "a credit line";
    EXPECT_EQ(lines[2], "Please be sure to read the README first.");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "");
}

// Builds the files of a scenario in two passes: first all entries, then the directory modes that
// would get in the way of making them. The locks are handed out to the caller because they must
// outlast this function and stay in force while the program runs.
void prepare(const ScratchDirectory& dir, const Scenario& s, std::vector<std::unique_ptr<LockHolder>>& locks) {
    for (const Before& b : s.before) {
        std::string path = dir / replaced(b.path, dir.path());
        switch (b.kind) {
            case Kind::kDirectory:
            case Kind::kUnwritableDirectory:
            case Kind::kUnreadableDirectory:
            // The result is not checked because the directory may be there already: several rows
            // list "site/index.htm" first and then "site" with its restricted kind, where mkdir
            // fails and the second pass still sets the mode. The continue belongs to the for loop
            // and skips the file writing below the switch.
            case Kind::kUnsearchableDirectory: ::mkdir(path.c_str(), 0755); continue;
            case Kind::kFifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; continue;
            // The target is stored as text and not looked up, so a link to nothing, a link to
            // itself or two links to each other can be made in any order. It is resolved later
            // from the link's own directory: "../outside.htm" in site/ names the file above it.
            case Kind::kSymlink: ASSERT_EQ(::symlink(b.bytes.c_str(), path.c_str()), 0) << path; continue;
            // Here both names are resolved from the scratch directory, unlike a symbolic link's
            // target, and the first must exist: "site/one.htm" is listed before "site/hard.htm"
            // for this reason.
            case Kind::kHardLink: ASSERT_EQ(::link((dir / b.bytes).c_str(), path.c_str()), 0) << path; continue;
            case Kind::kSparse:
                writeFile(path, "");
                // Lengthening an empty file leaves a hole that reads as zeros. That gives a page
                // of 2147483647 bytes or a fix of 16777216 without writing them, on a file system
                // that supports holes.
                ASSERT_EQ(::truncate(path.c_str(), std::stoll(b.bytes)), 0) << path;
                continue;
            default: break;
        }
        writeFile(path, b.bytes);
        // The modes are set after the bytes are written. With 0444 set first an ordinary user
        // could not write the file, and a write by such a user may clear the setuid bit, which
        // would spoil the 4755 case.
        if (b.kind == Kind::kReadOnly) ::chmod(path.c_str(), 0444);
        if (b.kind == Kind::kOwnerOnly) ::chmod(path.c_str(), 0600);
        if (b.kind == Kind::kSetuid) ::chmod(path.c_str(), 04755);
        if (b.kind == Kind::kHeldOpen) {
            // The holder is kept through a pointer, so it stays at the same place when the vector
            // grows. The assertion that follows makes sure the lock is really held; otherwise a
            // page that was changed would look like a fault of the program.
            locks.push_back(std::make_unique<LockHolder>(path));
            ASSERT_TRUE(locks.back()->locked()) << path;
        }
    }
    // Second pass, once nothing more has to be made. An ordinary user could not add entries to a
    // directory of mode 0555, nor reach the files in one of mode 0600, so the order of the passes
    // lets a row list its entries freely.
    for (const Before& b : s.before) {
        std::string path = dir / replaced(b.path, dir.path());
        if (b.kind == Kind::kUnwritableDirectory) ::chmod(path.c_str(), 0555);
        if (b.kind == Kind::kUnreadableDirectory) ::chmod(path.c_str(), 0300);
        if (b.kind == Kind::kUnsearchableDirectory) ::chmod(path.c_str(), 0600);
    }
}

// Everything in the scratch directory given to the user the run takes.
void giveTo(const std::string& path, unsigned user) {
    // lstat looks at a link itself. Together with lchown and the skipped chmod, this keeps the
    // walk from changing what a link points to, and a link to a directory is not walked into, so
    // loops of links do no harm.
    struct stat st {};
    // An entry that cannot be examined is passed over without a word, and nothing below it is
    // visited.
    if (::lstat(path.c_str(), &st) != 0) return;
    ::lchown(path.c_str(), user, user);
    // a change of owner clears the setuid and setgid bits: the file keeps the mode it was given
    if (!S_ISLNK(st.st_mode)) ::chmod(path.c_str(), st.st_mode & 07777);
    if (!S_ISDIR(st.st_mode)) return;
    // Works from the top down: a directory changes hands before its contents do. Root can still
    // enter it, whatever its new owner and mode.
    for (const std::string& name : directoryNames(path)) giveTo(path + "/" + name, user);
}

// Compares what the runs left behind with the three groups of expectations: single files, the log
// and the backup directory. An ASSERT that fails ends this function, so the checks after it are
// not made, while the calling test goes on with its clean-up.
void checkFiles(const ScratchDirectory& dir, const Scenario& s) {
    for (const After& a : s.after) {
        std::string path = findIgnoringCase(dir.path(), replaced(a.path, dir.path()));
        struct stat st {};
        // The length comes from the file's status, so a page of nearly 2 GiB is checked without
        // being read into memory. The entry itself has to exist for this.
        if (a.size >= 0) {
            ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
            EXPECT_EQ(st.st_size, a.size) << path;
        } else if (!a.bytes) {
            EXPECT_FALSE(exists(path)) << path << " should not be there";
        } else {
            EXPECT_EQ(readFile(path), *a.bytes) << path;
        }
        // Made on top of the checks above. The mask 07777 keeps the permission bits together with
        // setuid, setgid and sticky and drops the file type, so the setuid page can be compared
        // with 04755.
        if (a.mode >= 0) {
            ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
            EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(a.mode)) << path;
        }
    }
    if (!s.logPath.empty()) {
        std::string log = readFile(findIgnoringCase(dir.path(), s.logPath));
        // The three header lines are expected once, however often the program ran, and no further
        // lines are tolerated unless a row says so. Four converted pages make seven lines. After
        // three runs the log must hold the last run's lines alone, so each run has to start it
        // afresh.
        std::vector<std::string> expected = {kHeaderRule, kHeaderLine, kHeaderRule};
        for (const std::string& line : s.log) expected.push_back(replaced(line, dir.path()));
        std::vector<std::string> actual = crlfLines(log);
        EXPECT_TRUE(linesMatch(expected, 0, actual, 0)) << "log " << s.logPath << ":\n" << shown(actual);
        // Checked on the raw bytes, because the list of lines does not say how the last one ended.
        EXPECT_TRUE(log.size() >= 2 && log.substr(log.size() - 2) == "\r\n") << "the log's last line ends in CR LF";
        expectPlainText(log);
    }
    if (!s.backupPath.empty()) {
        std::string backup = findIgnoringCase(dir.path(), s.backupPath);
        EXPECT_TRUE(isDirectory(backup)) << backup;
        // The copies are compared by content and not by name, both sides sorted, so a row may list
        // them in any order. Duplicates count: where a page is also reached through a link, its
        // text must appear twice. The directory named b.htm in one row's backup is expected to add
        // nothing.
        std::vector<std::string> contents;
        for (const auto& [name, bytes] : snapshot(backup)) contents.push_back(bytes);
        std::vector<std::string> expected = s.backup;
        std::sort(contents.begin(), contents.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(contents, expected) << "the pages copied into " << backup;
    }
}

// Has no state of its own. Each scenario becomes a separate test with its own directory, so the
// scenarios do not depend on one another or on their order.
class ProgramScenario : public testing::TestWithParam<Scenario> {};

TEST_P(ProgramScenario, LinesAndFiles) {
    const Scenario& s = GetParam();
    ScratchDirectory dir;
    std::vector<std::unique_ptr<LockHolder>> locks;
    prepare(dir, s, locks);
    ProgramRun run;
    // root may write anywhere: a run refused for permission needs an ordinary user
    if (s.unprivileged && ::geteuid() == 0) {
        constexpr unsigned kNobody = 65534;
        giveTo(dir.path(), kNobody);
        run.userId = kNobody;
    }
    for (const std::string& a : s.arguments) run.arguments.push_back(replaced(a, dir.path()));
    run.input = replaced(s.input, dir.path());
    run.inputKind = s.inputKind;
    if (!s.lister.empty()) {
        writeFile(dir / "lister.sh", s.lister);
        ASSERT_EQ(::chmod((dir / "lister.sh").c_str(), 0755), 0);
        run.comspec = dir / "lister.sh";
    }
    ProgramResult result;
    for (int i = 0; i < s.runs; ++i) {
        result = runBuiltProgram(dir.path(), run);
        if (run.userId && result.exited && result.status == kCannotTakeUser)
            GTEST_SKIP() << "no unprivileged user can be taken here to run " << s.name;
        ASSERT_FALSE(result.timedOut) << "the program hung; it printed:\n" << result.out;
        ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.out << result.err;
    }
    EXPECT_EQ(result.status, s.status) << result.out;
    EXPECT_EQ(result.err, "");
    expectPlainText(result.out);
    std::vector<std::string> lines = crlfLines(result.out);
    expectBanner(lines);
    std::vector<std::string> afterBanner(lines.begin() + std::min<std::size_t>(5, lines.size()), lines.end());
    std::vector<std::string> expected;
    for (const std::string& line : s.lines) expected.push_back(replaced(line, dir.path()));
    EXPECT_TRUE(linesMatch(expected, 0, afterBanner, 0)) << "expected:\n" << shown(expected) << "got:\n"
                                                         << shown(afterBanner);
    locks.clear();
    checkFiles(dir, s);
    // so that the scratch directory can be removed by a user who is not root
    for (const Before& b : s.before)
        if (b.kind == Kind::kUnwritableDirectory || b.kind == Kind::kUnreadableDirectory ||
            b.kind == Kind::kUnsearchableDirectory)
            ::chmod((dir / replaced(b.path, dir.path())).c_str(), 0755);
}

// A listing command that writes the listing of site/ for these base names (each a page of
// extension HTM), then removes site/gone.htm: a page gone after the listing.
std::string listerOf(const std::vector<std::string>& bases) {
    std::string script = "#!/bin/sh\nprintf ' Directory of C:\\\\SITE\\r\\n\\r\\n";
    for (std::string base : bases) {
        base.resize(9, ' ');
        script += base + "HTM         1 01-01-26  1:00p\\r\\n";
    }
    return script + "' > site/dir.tmp\nrm -f site/gone.htm\n";
}

// The pages of a small site under site/, in host names of every kind.
std::vector<Before> site(const std::string& fix = kFix) {
    // The fix has to stay the first entry, as siteWithoutFix removes that one. The pages cover
    // mixed letter case, an extension of four letters, which makes the short name STORY~1.HTM, an
    // empty file, and a neighbour that is no page and must not change.
    return {{"fix.ini", fix},
            {"site/index.htm", kIndex},
            {"site/About.Htm", kAbout},
            {"site/story.html", kStory},
            {"site/empty.htm", ""},
            {"site/notes.txt", "not a page"}};
}

std::vector<Before> siteWithoutFix() {
    std::vector<Before> pages = site();
    // Removes fix.ini by its position. The rows that use this list make the program ask for
    // another fix file.
    pages.erase(pages.begin());
    return pages;
}

// The two questions as they appear with the replies filled in. A reply is echoed exactly as typed,
// so the arguments keep blanks and quotes: for "   site/   " the third line is "?    site/   ".
// The backup question and its reply share one line.
std::vector<std::string> questions(const std::string& directoryEcho, const std::string& backupEcho) {
    return {kAskDirectory, kAskDirectoryHint, "? " + directoryEcho, kAskBackup + backupEcho};
}

// Returns a new list with b after a. A braced list gives the compiler nothing to deduce T from, so
// at least one argument has to be a real vector: concat({kOpening}, summary(1, 0, true)) works
// because of the second.
template <class T>
std::vector<T> concat(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The pages a run leaves as they were, by why, as its summary counts them.
struct Left {
    int locked = 0;  // read-only or in use
    int links = 0;
    int notFiles = 0;
    int sameFiles = 0;
    int gone = 0;
    std::vector<std::pair<std::string, int>> failed{};  // the reason, the count
    int notPutBack = 0;
};

// The summary's lines for the pages left as they were, each only when it has any.
std::vector<std::string> leftLines(const Left& left) {
    std::vector<std::string> lines;
    auto add = [&](int count, const std::string& words) {
        if (count != 0) lines.push_back(" " + std::to_string(count) + " " + words);
    };
    add(left.locked, kLockedTotal);
    add(left.links, kLinksTotal);
    add(left.notFiles, kNotFilesTotal);
    add(left.sameFiles, kSameFilesTotal);
    add(left.gone, kGoneTotal);
    for (const auto& [reason, count] : left.failed) add(count, kFailedTotal + reason + ".");
    add(left.notPutBack, kNotPutBackTotal);
    return lines;
}

std::vector<std::string> summary(int converted, const Left& left, bool backedUp, int already = 0) {
    std::vector<std::string> lines = {""};
    if (backedUp) lines.push_back(kBackedUp);
    lines.push_back(" " + std::to_string(converted) + "  total files converted.");
    if (already != 0) lines.push_back(" " + std::to_string(already) + " " + kAlreadyFixedTotal);
    lines = concat(lines, leftLines(left));
    lines.push_back(kLogSaved);
    return lines;
}

// A summary whose pages left as they were are all read-only or in use.
std::vector<std::string> summary(int converted, int locked, bool backedUp, int already = 0) {
    return summary(converted, Left{.locked = locked}, backedUp, already);
}

// The undo's summary: pages restored, pages that did not end with the fix, pages refused.
std::vector<std::string> undoSummary(int restored, int withoutFix, const Left& left) {
    std::vector<std::string> lines = {"", " " + std::to_string(restored) + " " + kRestoredTotal};
    if (withoutFix != 0) lines.push_back(" " + std::to_string(withoutFix) + " " + kWithoutFixTotal);
    lines = concat(lines, leftLines(left));
    lines.push_back(kLogSaved);
    return lines;
}

std::vector<std::string> undoSummary(int restored, int withoutFix, int locked) {
    return undoSummary(restored, withoutFix, Left{.locked = locked});
}

// A fix of 1 MiB whose first line is 100,000 bytes long, then lines of every byte (NUL,
// Ctrl-Z and lone CRs among them).
std::string bigFix() {
    // The four characters of "<!--" are taken off the 100000, so the line is that long before its
    // CR LF and the text has 100002 bytes at this point.
    std::string fix = "<!--" + std::string(100000 - 4, 'x') + "\r\n";
    // Adds one byte at a time, going through all 256 values again and again, until the text has
    // 1048576 bytes. That takes 948574 bytes, or 3705 full rounds and a part of one, and the last
    // byte is 93, a ]. The fix thus ends in the middle of a line, which shows that no line end is
    // added.
    for (int n = 0; fix.size() < 1024 * 1024; ++n) fix += static_cast<char>(n % 256);
    fix.resize(1024 * 1024);
    return fix;
}
const std::string kBigFix = bigFix();

// In the order the program is expected to take them, sorted by name. The directory stays as typed,
// while the page names are short names in capitals: story.html becomes STORY~1.HTM because its
// extension is cut to three letters.
const std::vector<std::string> kSitePages = {"site/ABOUT.HTM", "site/EMPTY.HTM", "site/INDEX.HTM", "site/STORY~1.HTM"};

// Gives the line for each page that got the fix. It keeps the order of the list, so the caller
// must pass the pages in the order they are handled. The same result serves as screen lines and
// log lines.
std::vector<std::string> converted(const std::vector<std::string>& pages) {
    std::vector<std::string> lines;
    for (const std::string& page : pages) lines.push_back(page + kConverted);
    return lines;
}

// The counterpart for pages that were left alone because their end already is the whole fix. The
// order is again the caller's.
std::vector<std::string> alreadyFixed(const std::vector<std::string>& pages) {
    std::vector<std::string> lines;
    for (const std::string& page : pages) lines.push_back(page + kAlreadyHasFix);
    return lines;
}

// The site after a run without backup: each page followed by the fix the given number of times,
// the text file untouched and no NWBACKUP. The row with three runs in a row still passes 1, which
// states that repeated runs add nothing.
std::vector<After> siteAfter(const std::string& fix, int times = 1) {
    std::string appended;
    for (int i = 0; i < times; ++i) appended += fix;
    return {{"site/index.htm", kIndex + appended},   {"site/About.Htm", kAbout + appended},
            {"site/story.html", kStory + appended}, {"site/empty.htm", appended},
            {"site/notes.txt", "not a page"},       {"site/NWBACKUP", std::nullopt}};
}

// For runs that end before any page is opened for the fix. Rows add what else must be absent, such
// as the log, with concat.
std::vector<After> siteUnchanged() {
    return {{"site/index.htm", kIndex}, {"site/About.Htm", kAbout}, {"site/story.html", kStory}, {"site/empty.htm", ""}};
}

// The pages as they were before the fix, since the copies are made first. The order is free
// because checkFiles sorts both sides.
const std::vector<std::string> kBackedUpPages = {kIndex, kAbout, kStory, ""};
// Names without "site/", as printed when a backup was made and the program works inside the page
// directory. They are not in printing order, so rows pass them through sortedConverted.
const std::vector<std::string> kBarePages = {"INDEX.HTM", "EMPTY.HTM", "ABOUT.HTM", "STORY~1.HTM"};

// Sorts its own copy of the list by byte value before it makes the lines: ABOUT, EMPTY, INDEX,
// STORY~1. Sorting names and not finished lines keeps the text after the name out of the
// comparison.
std::vector<std::string> sortedConverted(std::vector<std::string> pages) {
    std::sort(pages.begin(), pages.end());
    return converted(pages);
}

// The pages with text put before each name.
std::vector<std::string> prefixed(const std::string& text, const std::vector<std::string>& pages) {
    // Used where a longer way to the same directory was typed: "nodir/../" before "site/ABOUT.HTM"
    // gives the name as the program prints it, with the dots left in.
    std::vector<std::string> out;
    for (const std::string& page : pages) out.push_back(text + page);
    return out;
}

// The pages of site/ with another directory text in place of "site/".
std::vector<std::string> withDirectory(const std::string& directory, const std::vector<std::string>& pages) {
    std::vector<std::string> out;
    // Drops everything up to and including the first slash, so "site/ABOUT.HTM" with "site/x/../"
    // becomes "site/x/../ABOUT.HTM". A name without a slash is kept whole, because npos + 1 wraps
    // round to 0.
    for (const std::string& page : pages) out.push_back(directory + page.substr(page.find('/') + 1));
    return out;
}

const Scenario kScenarios[] = {
    {.name = "PagesInoculatedByteExactWithoutBackup",
     .before = site(),
     .input = "site/\r\nn\r\n",
     .lines = concat(concat(concat(questions("site/", "n"), {kOpening}), converted(kSitePages)), summary(4, 0, false)),
     .after = concat(siteAfter(kFix), {{"fix.ini", kFix}, {"site/nixward.log", std::nullopt}}),
     .logPath = "nixward.log",
     .log = converted(kSitePages)},
    {.name = "OneByteFixAppendedToEveryPage",
     .before = site("x"),
     .input = "site/\r\nn\r\n",
     .lines = concat(concat(concat(questions("site/", "n"), {kOpening}), converted(kSitePages)), summary(4, 0, false)),
     .after = siteAfter("x"),
     .logPath = "nixward.log",
     .log = converted(kSitePages)},
    // A page whose last bytes already are the fix is left as it is: three runs in a row give
    // one fix, and the second and third runs say so for every page.
    {.name = "ThreeRunsInARowAppendTheFixOnce",
     .before = site(),
     .input = "site/\r\nn\r\n",
     .runs = 3,
     .lines = concat(concat(concat(questions("site/", "n"), {kOpening}), alreadyFixed(kSitePages)),
                     summary(0, 0, false, 4)),
     .after = siteAfter(kFix, 1),
     .logPath = "nixward.log",
     .log = alreadyFixed(kSitePages)},
    // Only the page's end counts: the fix elsewhere in it, an older fix at its end, or the end
    // of the fix without its start get the fix appended; a read-only page that has it is no
    // failure.
    {.name = "OnlyAnEndThatIsTheWholeFixIsLeftAlone",
     .before = {{"fix.ini", kFix},
                {"site/a.htm", "A" + kFix},
                {"site/b.htm", "B" + kOtherFix},
                {"site/c.htm", kFix + "C"},
                {"site/d.htm", kFix.substr(1)},
                {"site/e.htm", kFix},
                {"site/f.htm", "F" + kFix, Kind::kReadOnly},
                {"site/g.htm", kFix + kFix}},
     .input = "site/\r\nn\r\n",
     .lines = concat(concat(questions("site/", "n"),
                            {kOpening, "site/A.HTM" + kAlreadyHasFix, "site/B.HTM" + kConverted, "site/C.HTM" + kConverted,
                             "site/D.HTM" + kConverted, "site/E.HTM" + kAlreadyHasFix, "site/F.HTM" + kAlreadyHasFix,
                             "site/G.HTM" + kAlreadyHasFix}),
                     summary(3, 0, false, 4)),
     .after = {{"site/a.htm", "A" + kFix},
               {"site/b.htm", "B" + kOtherFix + kFix},
               {"site/c.htm", kFix + "C" + kFix},
               {"site/d.htm", kFix.substr(1) + kFix},
               {"site/e.htm", kFix},
               {"site/f.htm", "F" + kFix},
               {"site/g.htm", kFix + kFix}},
     .logPath = "nixward.log",
     .log = {"site/A.HTM" + kAlreadyHasFix, "site/B.HTM" + kConverted, "site/C.HTM" + kConverted,
             "site/D.HTM" + kConverted, "site/E.HTM" + kAlreadyHasFix, "site/F.HTM" + kAlreadyHasFix,
             "site/G.HTM" + kAlreadyHasFix}},
    // --undo after three appends of an older version: every trailing copy goes, the page is
    // its old bytes again. Pages without the fix at their end are only counted; NWBACKUP and
    // the pages' neighbours are left alone.
    {.name = "UndoAfterThreeOlderAppendsGivesTheOldBytesBack",
     .before = {{"fix.ini", kFix},
                {"index.htm", kIndex + kFix + kFix + kFix},
                {"About.Htm", kAbout + kFix},
                {"story.html", kFix + kStory},
                {"plain.htm", kAbout},
                {"only.htm", kFix},
                {"other.htm", kAbout + kOtherFix},
                {"notes.txt", "notes" + kFix},
                {"NWBACKUP/index.htm", "old copy"}},
     .arguments = {"--undo"},
     .inputKind = InputKind::kDevNull,
     .lines = concat({kOpening, "ABOUT.HTM" + kRestored, "INDEX.HTM" + kRestored, "ONLY.HTM" + kRestored},
                     undoSummary(3, 3, 0)),
     .after = {{"index.htm", kIndex},
               {"About.Htm", kAbout},
               {"story.html", kFix + kStory},
               {"plain.htm", kAbout},
               {"only.htm", ""},
               {"other.htm", kAbout + kOtherFix},
               {"notes.txt", "notes" + kFix},
               {"NWBACKUP/index.htm", "old copy"},
               {"fix.ini", kFix}},
     .logPath = "nixward.log",
     .log = {"ABOUT.HTM" + kRestored, "INDEX.HTM" + kRestored, "ONLY.HTM" + kRestored}},
    // The undo keeps the append's rules: a read-only page and a page another program holds
    // are left as they are and said in red, a link is never followed (its target, in a
    // directory of its own, keeps its fix).
    {.name = "UndoLeavesReadOnlyLockedAndLinkPagesAndSaysSo",
     .before = {{"fix.ini", kFix},
                {"sub/outside.htm", "outside" + kFix},
                {"a.htm", "A" + kFix},
                {"b.htm", "B" + kFix, Kind::kReadOnly},
                {"c.htm", "C" + kFix, Kind::kHeldOpen},
                {"d.htm", "sub/outside.htm", Kind::kSymlink},
                {"e.htm", "", Kind::kFifo}},
     .arguments = {"--undo"},
     .inputKind = InputKind::kDevNull,
     .lines = concat({kOpening, "A.HTM" + kRestored, "B.HTM" + kPageLocked, "C.HTM" + kPageLocked, "D.HTM" + kLinkRefused,
                      "E.HTM" + kNotRegular},
                     undoSummary(1, 0, Left{.locked = 2, .links = 1, .notFiles = 1})),
     .after = {{"a.htm", "A"}, {"b.htm", "B" + kFix, -1, 0444}, {"c.htm", "C" + kFix}, {"sub/outside.htm", "outside" + kFix}},
     .logPath = "nixward.log",
     .log = {"A.HTM" + kRestored, "B.HTM" + kPageLocked, "C.HTM" + kPageLocked, "D.HTM" + kLinkRefused,
             "E.HTM" + kNotRegular},
     .status = 1},
    {.name = "LineFeedEndedRepliesAndBlanksAroundTheDirectory",
     .before = site(),
     .input = "   site/   \nN\n",
     .lines = concat(concat(concat(questions("   site/   ", "N"), {kOpening}), converted(kSitePages)),
                     summary(4, 0, false)),
     .after = siteAfter(kFix),
     .logPath = "nixward.log",
     .log = converted(kSitePages)},
    // The listing's directory is named by the same rules as the pages: a ".." takes away the
    // part before it, whether that part exists or not, so the pages listed are the pages opened.
    {.name = "DotDotAfterAMissingDirectoryNamesTheSite",
     .before = site(),
     .input = "nodir/../site/\r\nn\r\n",
     .lines = concat(concat(concat(questions("nodir/../site/", "n"), {kOpening}),
                            converted(prefixed("nodir/../", kSitePages))),
                     summary(4, 0, false)),
     .after = concat(siteAfter(kFix), {{"nodir", std::nullopt}}),
     .logPath = "nixward.log",
     .log = converted(prefixed("nodir/../", kSitePages))},
    {.name = "DotDotAfterAMissingSubdirectoryOfTheSite",
     .before = site(),
     .input = "site/x/../\r\nn\r\n",
     .lines = concat(concat(concat(questions("site/x/../", "n"), {kOpening}),
                            converted(withDirectory("site/x/../", kSitePages))),
                     summary(4, 0, false)),
     .after = concat(siteAfter(kFix), {{"site/x", std::nullopt}}),
     .logPath = "nixward.log",
     .log = converted(withDirectory("site/x/../", kSitePages))},
    {.name = "DirectoryWithoutPages",
     .before = {{"fix.ini", kFix}, {"site/notes.txt", "text"}},
     .input = "site/\r\nn\r\n",
     .lines = concat(concat(questions("site/", "n"), {kOpening}), summary(0, 0, false)),
     .after = {{"site/notes.txt", "text"}},
     .logPath = "nixward.log",
     .log = {}},
    {.name = "ReadOnlyLockedAndDirectoryPagesAmongGoodOnes",
     .before = {{"fix.ini", kFix},
                {"site/a.htm", "A"},
                {"site/b.htm", "B", Kind::kReadOnly},
                {"site/c.htm", "C", Kind::kHeldOpen},
                {"site/d.htm", "D"},
                {"site/x.htm", "", Kind::kDirectory}},
     .input = "site/\r\nn\r\n",
     .lines = concat(concat(questions("site/", "n"), {kOpening, "site/A.HTM" + kConverted, "site/B.HTM" + kPageLocked,
                                                      "site/C.HTM" + kPageLocked, "site/D.HTM" + kConverted,
                                                      "site/X.HTM" + kNotRegular}),
                     summary(2, Left{.locked = 2, .notFiles = 1}, false)),
     .after = {{"site/a.htm", "A" + kFix}, {"site/b.htm", "B"}, {"site/c.htm", "C"}, {"site/d.htm", "D" + kFix}},
     .logPath = "nixward.log",
     .log = {"site/A.HTM" + kConverted, "site/B.HTM" + kPageLocked, "site/C.HTM" + kPageLocked, "site/D.HTM" + kConverted,
             "site/X.HTM" + kNotRegular},
     .status = 1},
    // One entry of every kind a page's name can stand for, and a page of each way a page fails:
    // each red line says why in the dry run's words, on the screen and in the log, and the
    // summary counts each kind on a line of its own (the locked line only the read-only page and
    // the one another program holds).
    {.name = "EveryKindOfEntryIsSaidInItsOwnWordsAndCountedOnItsOwnLine",
     .before = {{"fix.ini", kFix},
                {"site/a.htm", "A"},
                {"site/big.htm", "2147483647", Kind::kSparse},
                {"site/dir.htm", "", Kind::kDirectory},
                {"site/fifo.htm", "", Kind::kFifo},
                {"site/gone.htm", "G"},
                {"site/hard.htm", "H"},
                {"site/held.htm", "L", Kind::kHeldOpen},
                {"site/link.htm", "a.htm", Kind::kSymlink},
                {"site/ro.htm", "R", Kind::kReadOnly},
                {"site/twin.htm", "site/hard.htm", Kind::kHardLink}},
     .input = "site/\r\nn\r\n",
     .lines = concat(concat(questions("site/", "n"),
                            {kOpening, "site/A.HTM" + kConverted, "site/BIG.HTM" + kPageFailed + "Bad record number",
                             "site/DIR.HTM" + kNotRegular, "site/FIFO.HTM" + kNotRegular, "site/GONE.HTM" + kMissing,
                             "site/HARD.HTM" + kConverted, "site/HELD.HTM" + kPageLocked, "site/LINK.HTM" + kLinkRefused,
                             "site/RO.HTM" + kPageLocked, "site/TWIN.HTM" + kSameFile + "site/HARD.HTM"}),
                     summary(2,
                             Left{.locked = 2, .links = 1, .notFiles = 2, .sameFiles = 1, .gone = 1,
                                  .failed = {{"Bad record number", 1}}},
                             false)),
     .after = {{"site/a.htm", "A" + kFix}, {"site/hard.htm", "H" + kFix}, {"site/held.htm", "L"}, {"site/ro.htm", "R"},
               {"site/gone.htm", std::nullopt}, {.path = "site/big.htm", .size = 2147483647}},
     .logPath = "nixward.log",
     .log = {"site/A.HTM" + kConverted, "site/BIG.HTM" + kPageFailed + "Bad record number", "site/DIR.HTM" + kNotRegular,
             "site/FIFO.HTM" + kNotRegular, "site/GONE.HTM" + kMissing, "site/HARD.HTM" + kConverted,
             "site/HELD.HTM" + kPageLocked, "site/LINK.HTM" + kLinkRefused, "site/RO.HTM" + kPageLocked,
             "site/TWIN.HTM" + kSameFile + "site/HARD.HTM"},
     .lister = listerOf({"A", "BIG", "DIR", "FIFO", "GONE", "HARD", "HELD", "LINK", "RO", "TWIN"}),
     .status = 1},
    // A pipe is never waited on: the copy passes it over with a line, the page routine refuses it.
    {.name = "PipeAmongThePagesWithoutBackup",
     .before = {{"fix.ini", kFix}, {"site/a.htm", "A"}, {"site/x.htm", "", Kind::kFifo}},
     .input = "site/\r\nn\r\n",
     .lines = concat(concat(questions("site/", "n"), {kOpening, "site/A.HTM" + kConverted, "site/X.HTM" + kNotRegular}),
                     summary(1, Left{.notFiles = 1}, false)),
     .after = {{"site/a.htm", "A" + kFix}},
     .logPath = "nixward.log",
     .log = {"site/A.HTM" + kConverted, "site/X.HTM" + kNotRegular}},
    {.name = "PipeAmongThePagesIsPassedOverByTheBackup",
     .before = {{"site/fix.ini", kFix}, {"site/a.htm", "A"}, {"site/x.htm", "", Kind::kFifo}},
     .input = "site/\r\ny\r\n",
     .lines = concat(concat(questions("site/", "y"), {"A.HTM", "X.HTM", kNotAFile, "        1 file(s) copied", kOpening,
                                                      "A.HTM" + kConverted, "X.HTM" + kNotRegular}),
                     summary(1, Left{.notFiles = 1}, true)),
     .after = {{"site/a.htm", "A" + kFix}},
     .logPath = "site/nixward.log",
     .log = {"A.HTM" + kConverted, "X.HTM" + kNotRegular},
     .backupPath = "site/NWBACKUP",
     .backup = {"A"}},
    // A symbolic link is never written through (ext.htm would lead out of the site); a second
    // name of a page already changed is not changed again. HARD.HTM sorts before ONE.HTM.
    {.name = "LinksOfBothKindsChangeNoFileTwice",
     .before = {{"fix.ini", kFix}, {"outside.htm", "outside"}, {"site/about.htm", kAbout},
                {"site/ext.htm", "../outside.htm", Kind::kSymlink}, {"site/link.htm", "about.htm", Kind::kSymlink},
                {"site/one.htm", "one"}, {"site/hard.htm", "site/one.htm", Kind::kHardLink}},
     .input = "site/\r\nn\r\n",
     .lines = concat(concat(questions("site/", "n"),
                            {kOpening, "site/ABOUT.HTM" + kConverted, "site/EXT.HTM" + kLinkRefused,
                             "site/HARD.HTM" + kConverted, "site/LINK.HTM" + kLinkRefused,
                             "site/ONE.HTM" + kSameFile + "site/HARD.HTM"}),
                     summary(2, Left{.links = 2, .sameFiles = 1}, false)),
     .after = {{"outside.htm", "outside"}, {"site/about.htm", kAbout + kFix}, {"site/one.htm", "one" + kFix}},
     .logPath = "nixward.log",
     .log = {"site/ABOUT.HTM" + kConverted, "site/EXT.HTM" + kLinkRefused, "site/HARD.HTM" + kConverted,
             "site/LINK.HTM" + kLinkRefused, "site/ONE.HTM" + kSameFile + "site/HARD.HTM"}},
    {.name = "LinksAreReadThroughByTheBackup",
     .before = {{"site/fix.ini", kFix}, {"outside.htm", "outside"}, {"site/about.htm", kAbout},
                {"site/ext.htm", "../outside.htm", Kind::kSymlink}, {"site/link.htm", "about.htm", Kind::kSymlink},
                {"site/one.htm", "one"}, {"site/hard.htm", "site/one.htm", Kind::kHardLink}},
     .input = "site/\r\ny\r\n",
     .lines = concat(concat(questions("site/", "y"),
                            {kAnyLines, "        5 file(s) copied", kOpening, "ABOUT.HTM" + kConverted,
                             "EXT.HTM" + kLinkRefused, "HARD.HTM" + kConverted, "LINK.HTM" + kLinkRefused,
                             "ONE.HTM" + kSameFile + "HARD.HTM"}),
                     summary(2, Left{.links = 2, .sameFiles = 1}, true)),
     .after = {{"outside.htm", "outside"}, {"site/about.htm", kAbout + kFix}, {"site/one.htm", "one" + kFix}},
     .backupPath = "site/NWBACKUP",
     .backup = {kAbout, "outside", "one", kAbout, "one"}},
    // Links whose targets cannot be reached are listed as themselves: a loop (no page), a
    // link to nothing and one through a file cost no page beside them, and are refused as
    // links are.
    {.name = "LoopAndStaleLinksBesideThePages",
     .before = {{"fix.ini", kFix}, {"site/a.htm", "A"}, {"site/b.htm", "B"}, {"site/loopa", "loopb", Kind::kSymlink},
                {"site/loopb", "loopa", Kind::kSymlink}, {"site/stale.htm", "gone.htm", Kind::kSymlink},
                {"site/through.htm", "../fix.ini/x", Kind::kSymlink}},
     .input = "site/\r\nn\r\n",
     .lines = concat(concat(questions("site/", "n"), {kOpening, "site/A.HTM" + kConverted, "site/B.HTM" + kConverted,
                                                      "site/STALE.HTM" + kLinkRefused, "site/THROUGH.HTM" + kLinkRefused}),
                     summary(2, Left{.links = 2}, false)),
     .after = {{"site/a.htm", "A" + kFix}, {"site/b.htm", "B" + kFix}, {"fix.ini", kFix}},
     .logPath = "nixward.log",
     .log = {"site/A.HTM" + kConverted, "site/B.HTM" + kConverted, "site/STALE.HTM" + kLinkRefused,
             "site/THROUGH.HTM" + kLinkRefused}},
    {.name = "LoopAndStaleLinksArePassedOverByTheBackup",
     .before = {{"site/fix.ini", kFix}, {"site/a.htm", "A"}, {"site/b.htm", "B"}, {"site/loopa", "loopb", Kind::kSymlink},
                {"site/loopb", "loopa", Kind::kSymlink}, {"site/stale.htm", "gone.htm", Kind::kSymlink},
                {"site/loop.htm", "loop.htm", Kind::kSymlink}},
     .input = "site/\r\ny\r\n",
     .lines = concat(concat(questions("site/", "y"),
                            {"A.HTM", "B.HTM", "LOOP.HTM", kNotAFile, "STALE.HTM", kNotAFile, "        2 file(s) copied",
                             kOpening, "A.HTM" + kConverted, "B.HTM" + kConverted, "LOOP.HTM" + kLinkRefused,
                             "STALE.HTM" + kLinkRefused}),
                     summary(2, Left{.links = 2}, true)),
     .after = {{"site/a.htm", "A" + kFix}, {"site/b.htm", "B" + kFix}},
     .logPath = "site/nixward.log",
     .log = {"A.HTM" + kConverted, "B.HTM" + kConverted, "LOOP.HTM" + kLinkRefused, "STALE.HTM" + kLinkRefused},
     .backupPath = "site/NWBACKUP",
     .backup = {"A", "B"}},
    // A link into a directory the user may not search is listed as itself too.
    {.name = "LinkIntoADirectoryTheUserCannotSearch",
     .before = {{"fix.ini", kFix}, {"site/a.htm", "A"}, {"site/closed/p.htm", "P"},
                {"site/closed", "", Kind::kUnsearchableDirectory}, {"site/secret.htm", "closed/p.htm", Kind::kSymlink}},
     .input = "site/\r\nn\r\n",
     .lines = concat(concat(questions("site/", "n"), {kOpening, "site/A.HTM" + kConverted, "site/SECRET.HTM" + kLinkRefused}),
                     summary(1, Left{.links = 1}, false)),
     .after = {{"site/a.htm", "A" + kFix}},
     .logPath = "nixward.log",
     .log = {"site/A.HTM" + kConverted, "site/SECRET.HTM" + kLinkRefused},
     .unprivileged = true},
    // 2,147,483,647 bytes, no block stored: the fix would go past the last position a page can
    // have, so the page is refused before anything is written, and the run goes on.
    {.name = "PageOf2GiBIsRefusedAndTheRunGoesOn",
     .before = {{"fix.ini", kFix}, {"site/a.htm", "A"}, {"site/big.htm", "2147483647", Kind::kSparse}},
     .input = "site/\r\nn\r\n",
     .lines = concat(concat(questions("site/", "n"),
                            {kOpening, "site/A.HTM" + kConverted, "site/BIG.HTM could not be modified: Bad record number"}),
                     summary(1, Left{.failed = {{"Bad record number", 1}}}, false)),
     .after = {{"site/a.htm", "A" + kFix}, {.path = "site/big.htm", .size = 2147483647}},
     .logPath = "nixward.log",
     .log = {"site/A.HTM" + kConverted, "site/BIG.HTM could not be modified: Bad record number"},
     .status = 1},
    // A fix may hold up to 16 MiB with lines of any length, appended byte for byte; one
    // byte more is refused before the listing, so no page, listing or log is touched.
    {.name = "FixOfOneMiBWithALongLineIsAppendedByteForByte",
     .before = {{"fix.ini", kBigFix}, {"site/a.htm", "A"}, {"site/b.htm", ""}},
     .input = "site/\r\nn\r\n",
     .lines = concat(concat(questions("site/", "n"), {kOpening, "site/A.HTM" + kConverted, "site/B.HTM" + kConverted}),
                     summary(2, 0, false)),
     .after = {{"site/a.htm", "A" + kBigFix}, {"site/b.htm", kBigFix}, {"fix.ini", kBigFix}}},
    {.name = "FixOf16MiBIsAppended",
     .before = {{"fix.ini", "16777216", Kind::kSparse}, {"site/a.htm", "A"}},
     .input = "site/\r\nn\r\n",
     .lines = concat(concat(questions("site/", "n"), {kOpening, "site/A.HTM" + kConverted}), summary(1, 0, false)),
     .after = {{.path = "site/a.htm", .size = 1 + 16777216}}},
    {.name = "FixOverTheLimitIsRefusedBeforeAnyPage",
     .before = {{"site/fix.ini", "16777217", Kind::kSparse}, {"site/a.htm", "A"}},
     .input = "site/\r\ny\r\n",
     .lines = concat(questions("site/", "y"), {kAnyLines, kOpening, "fix.ini" + kFixTooLarge}),
     .after = {{"site/a.htm", "A"}, {"site/dir.tmp", std::nullopt}, {"site/nixward.log", std::nullopt}},
     .backupPath = "site/NWBACKUP",
     .backup = {"A"},
     .status = 3},
    {.name = "OwnerOnlyPageKeepsItsModeInTheBackup",
     .before = {{"site/fix.ini", kFix}, {"site/secret.htm", "S", Kind::kOwnerOnly}},
     .input = "site/\r\ny\r\n",
     .lines = concat(concat(questions("site/", "y"), {kAnyLines, kOpening, "SECRET.HTM" + kConverted}),
                     summary(1, 0, true)),
     .after = {{.path = "site/NWBACKUP/secret.htm", .bytes = "S", .mode = 0600}, {"site/secret.htm", "S" + kFix}},
     .backupPath = "site/NWBACKUP",
     .backup = {"S"}},
    // The copies keep their pages' modes exactly, and the second run's backup replaces the
    // read-only copy the first one made.
    // The second run keeps the copy of the page that has the fix, as the first run made it.
    {.name = "CopiesOfA444AndA4755PageKeepTheirModes",
     .before = {{"site/fix.ini", kFix}, {"site/ro.htm", "R", Kind::kReadOnly}, {"site/suid.htm", "S", Kind::kSetuid}},
     .input = "site/\r\ny\r\ny\r\n",
     .runs = 2,
     .lines = concat(concat(questions("site/", "y"), {kBackupExists + "y", "RO.HTM", "SUID.HTM", kCopyKept,
                                                      "        1 file(s) copied", kOpening, "RO.HTM" + kPageLocked,
                                                      "SUID.HTM" + kAlreadyHasFix}),
                     summary(0, 1, true, 1)),
     .after = {{.path = "site/NWBACKUP/ro.htm", .bytes = "R", .mode = 0444},
               {.path = "site/NWBACKUP/suid.htm", .bytes = "S", .mode = 04755},
               {"site/ro.htm", "R"}, {"site/suid.htm", "S" + kFix}},
     .status = 1},
    // Run by the pages' owner, who may not write the older read-only copy: it is removed and
    // made anew all the same (the backup directory's write permission is enough).
    {.name = "AnOlderReadOnlyCopyIsReplacedByThePagesOwner",
     .before = {{"site/fix.ini", kFix}, {"site/ro.htm", "R", Kind::kReadOnly}, {"site/suid.htm", "S", Kind::kSetuid},
                {"site/NWBACKUP/ro.htm", "old", Kind::kReadOnly}},
     .input = "site/\r\ny\r\ny\r\n",
     .lines = concat(concat(questions("site/", "y"), {kBackupExists + "y", "RO.HTM", "SUID.HTM", "        2 file(s) copied",
                                                      kOpening, "RO.HTM" + kPageLocked, "SUID.HTM" + kConverted}),
                     summary(1, 1, true)),
     .after = {{.path = "site/NWBACKUP/ro.htm", .bytes = "R", .mode = 0444},
               {.path = "site/NWBACKUP/suid.htm", .bytes = "S", .mode = 04755}, {"site/suid.htm", "S" + kFix}},
     .unprivileged = true,
     .status = 1},
    // One page without its copy: the others are still copied, the handler asks, and after "y"
    // the summary does not claim a backup.
    {.name = "ACopyThatFailsLeavesTheBackupLineOut",
     .before = {{"site/fix.ini", kFix}, {"site/a.htm", "a"}, {"site/b.htm", "b"}, {"site/c.htm", "c"},
                {"site/NWBACKUP", "", Kind::kDirectory}, {"site/NWBACKUP/b.htm", "", Kind::kDirectory}},
     .input = "site/\r\ny\r\ny\r\ny\r\n",
     .lines = concat(concat(questions("site/", "y"),
                            {kBackupExists + "y", "A.HTM", "B.HTM", "Access denied", "C.HTM", "        2 file(s) copied",
                             "An unexpected error occured while backing up files. ( 75 , 0 )", kIgnoreError + "y", kOpening,
                             "A.HTM" + kConverted, "B.HTM" + kConverted, "C.HTM" + kConverted}),
                     summary(3, 0, false)),
     .after = {{"site/b.htm", "b" + kFix}},
     .backupPath = "site/NWBACKUP",
     .backup = {"a", "c"}},
    // Refused for permission is not "already exists": the general question, with the code.
    {.name = "PageDirectoryTheUserCannotWrite",
     .before = {{"site/fix.ini", kFix}, {"site/index.htm", kIndex}, {"site", "", Kind::kUnwritableDirectory}},
     .input = "site/\r\ny\r\nn\r\n",
     .lines = concat(questions("site/", "y"),
                     {"An unexpected error occured while backing up files. ( 70 , 0 )", kIgnoreError + "n"}),
     .after = {{"site/index.htm", kIndex}, {"site/NWBACKUP", std::nullopt}, {"site/nixward.log", std::nullopt}},
     .unprivileged = true,
     .status = 3},
    // A listing that cannot read the directory is no listing: the run ends in the listing stage.
    {.name = "PageDirectoryTheUserCannotRead",
     .before = {{"fix.ini", kFix}, {"site/index.htm", kIndex}, {"site", "", Kind::kUnreadableDirectory}},
     .input = "site/\r\nn\r\n",
     .lines = concat(questions("site/", "n"),
                     {kOpening, "Access denied", kUnexpected, kExpected, "Module: MSDOSlistfiles , errcode: 75 "}),
     .after = {{"site/index.htm", kIndex}, {"nixward.log", std::nullopt}},
     .unprivileged = true,
     .status = 3},
    {.name = "MissingFixFileThenAGoodName",
     .before = concat({{"other.fix", kOtherFix}}, siteWithoutFix()),
     .input = "site/\r\nn\r\nother.fix\r\n",
     .lines = concat(concat(concat(questions("site/", "n"), {kOpening, "fix.ini" + kFixNotFound, "? other.fix", kOpening}),
                            converted(kSitePages)),
                     summary(4, 0, false)),
     .after = concat(siteAfter(kOtherFix), {{"fix.ini", ""}, {"other.fix", kOtherFix}}),
     .logPath = "nixward.log",
     .log = converted(kSitePages)},
    {.name = "SecondMissingNameAndALongOneAskAgain",
     .before = concat({{"other.fix", kOtherFix}}, siteWithoutFix()),
     .input = "site/\r\nn\r\nnone.fix\r\nabcdefghijklmnopqr\r\nother.fix\r\n",
     .lines = concat(concat(concat(questions("site/", "n"),
                                   {kOpening, "fix.ini" + kFixNotFound, "? none.fix", kOpening, "none.fix" + kFixNotFound,
                                    "? abcdefghijklmnopqr", kOpening, "abcdefghijklmnopqr", kFixNotFound, "? other.fix",
                                    kOpening}),
                            converted(kSitePages)),
                     summary(4, 0, false)),
     .after = concat(siteAfter(kOtherFix), {{"fix.ini", ""}, {"none.fix", ""}}),
     .logPath = "nixward.log",
     .log = converted(kSitePages)},
    {.name = "FixFileInAMissingDirectoryEndsTheRun",
     .before = siteWithoutFix(),
     .input = "site/\r\nn\r\nnodir/fix.ini\r\n",
     .lines = concat(questions("site/", "n"), {kOpening, "fix.ini" + kFixNotFound, "? nodir/fix.ini", kOpening, kUnexpected,
                                               kExpected, "Module: openFixFile , errcode: 76 "}),
     .after = concat(siteUnchanged(), {{"fix.ini", ""}, {"nixward.log", std::nullopt}, {"site/dir.tmp", std::nullopt}}),
     .status = 3},
    // Names the name rules refuse name the host entries they spell: the page directory, its
    // listing, its backup and the fix file alike.
    {.name = "PageDirectoryWithDotsNamedAsTyped",
     .before = {{"fix.ini", kFix}, {"www.example.com/index.htm", kIndex}, {"www.example.com/About.Htm", kAbout}},
     .input = "www.example.com/\r\nn\r\n",
     .lines = concat(concat(concat(questions("www.example.com/", "n"), {kOpening}),
                            converted({"www.example.com/ABOUT.HTM", "www.example.com/INDEX.HTM"})),
                     summary(2, 0, false)),
     .after = {{"www.example.com/index.htm", kIndex + kFix}, {"www.example.com/About.Htm", kAbout + kFix},
               {"dir.tmp", std::nullopt}},
     .logPath = "nixward.log",
     .log = converted({"www.example.com/ABOUT.HTM", "www.example.com/INDEX.HTM"})},
    {.name = "PageDirectoryWithAPlusBackedUp",
     .before = {{"c++/fix.ini", kFix}, {"c++/index.htm", kIndex}},
     .input = "c++/\r\ny\r\n",
     .lines = concat(concat(concat(questions("c++/", "y"), {kAnyLines, kOpening}), converted({"INDEX.HTM"})),
                     summary(1, 0, true)),
     .after = {{"c++/index.htm", kIndex + kFix}, {"nixward.log", std::nullopt}},
     .logPath = "c++/nixward.log",
     .log = converted({"INDEX.HTM"}),
     .backupPath = "c++/NWBACKUP",
     .backup = {kIndex}},
    {.name = "FixFileWithADashNamedAsTyped",
     .before = concat({{"popup-fix.ini", kOtherFix}}, siteWithoutFix()),
     .input = "site/\r\nn\r\npopup-fix.ini\r\n",
     .lines = concat(concat(concat(questions("site/", "n"),
                                   {kOpening, "fix.ini" + kFixNotFound, "? popup-fix.ini", kOpening}),
                            converted(kSitePages)),
                     summary(4, 0, false)),
     .after = concat(siteAfter(kOtherFix), {{"fix.ini", ""}, {"popup-fix.ini", kOtherFix}}),
     .logPath = "nixward.log",
     .log = converted(kSitePages)},
    {.name = "BackupAcceptedWithY",
     .before = {{"site/fix.ini", kFix}, {"site/index.htm", kIndex}, {"site/About.Htm", kAbout},
                {"site/story.html", kStory}, {"site/empty.htm", ""}},
     .input = "site/\r\ny\r\n",
     .lines = concat(concat(concat(questions("site/", "y"), {kAnyLines, kOpening}), sortedConverted(kBarePages)),
                     summary(4, 0, true)),
     .after = {{"site/index.htm", kIndex + kFix}, {"site/empty.htm", kFix}, {"nixward.log", std::nullopt},
               {"fix.ini", std::nullopt}, {"dir.tmp", std::nullopt}},
     .logPath = "site/nixward.log",
     .log = sortedConverted(kBarePages),
     .backupPath = "site/NWBACKUP",
     .backup = kBackedUpPages},
    {.name = "BackupAcceptedWithAnEmptyReply",
     .before = {{"site/fix.ini", kFix}, {"site/index.htm", kIndex}, {"site/About.Htm", kAbout},
                {"site/story.html", kStory}, {"site/empty.htm", ""}},
     .input = "site/\r\n\r\n",
     .lines = concat(concat(concat(questions("site/", ""), {kAnyLines, kOpening}), sortedConverted(kBarePages)),
                     summary(4, 0, true)),
     .after = {{"site/index.htm", kIndex + kFix}},
     .logPath = "site/nixward.log",
     .log = sortedConverted(kBarePages),
     .backupPath = "site/NWBACKUP",
     .backup = kBackedUpPages},
    {.name = "BackupDirectoryExistsOverwriteWithY",
     .before = {{"site/fix.ini", kFix}, {"site/index.htm", kIndex}, {"site/NWBACKUP/index.htm", "old copy"}},
     .input = "site/\r\ny\r\nY\r\n",
     .lines = concat(concat(questions("site/", "y"), {kBackupExists + "Y", kAnyLines, kOpening, "INDEX.HTM" + kConverted}),
                     summary(1, 0, true)),
     .after = {{"site/index.htm", kIndex + kFix}},
     .logPath = "site/nixward.log",
     .log = {"INDEX.HTM" + kConverted},
     .backupPath = "site/NWBACKUP",
     .backup = {kIndex}},
    {.name = "BackupDirectoryExistsDeclinedEndsWithoutSummaryOrLog",
     .before = {{"site/fix.ini", kFix}, {"site/index.htm", kIndex}, {"site/NWBACKUP/index.htm", "old copy"}},
     .input = "site/\r\ny\r\nn\r\n",
     .lines = concat(questions("site/", "y"), {kBackupExists + "n"}),
     .after = {{"site/index.htm", kIndex}, {"site/NWBACKUP/index.htm", "old copy"}, {"site/nixward.log", std::nullopt},
               {"nixward.log", std::nullopt}, {"site/dir.tmp", std::nullopt}},
     .status = 3},
    {.name = "BackupErrorContinuedGoesOnWithTheNextStep",
     .before = {{"fix.ini", kFix}, {"top.htm", "top"}},
     .input = "nosuch/\r\ny\r\nyes\r\n",
     .lines = concat(questions("nosuch/", "y"),
                     {"An unexpected error occured while backing up files. ( 76 , 0 )", kIgnoreError + "yes", kAnyLines,
                      kOpening, kAnyLines, kUnexpected, kExpected, "Module: readdirectory , errcode: 76 "}),
     .after = {{"top.htm", "top"}},
     .logPath = "nixward.log",
     .log = {},
     .backupPath = "NWBACKUP",
     .backup = {"top"},
     .status = 3},
    {.name = "BackupErrorNotContinuedEnds",
     .before = {{"fix.ini", kFix}, {"top.htm", "top"}},
     .input = "nosuch/\r\ny\r\nno\r\n",
     .lines = concat(questions("nosuch/", "y"),
                     {"An unexpected error occured while backing up files. ( 76 , 0 )", kIgnoreError + "no"}),
     .after = {{"top.htm", "top"}, {"NWBACKUP", std::nullopt}, {"nixward.log", std::nullopt}},
     .status = 3},
    {.name = "TailModeFirstRunBacksUpTheCurrentDirectory",
     .before = {{"fix.ini", kFix}, {"index.htm", kIndex}, {"About.Htm", kAbout}},
     .arguments = {"now"},
     .inputKind = InputKind::kDevNull,
     .lines = concat({kAnyLines, kOpening, "ABOUT.HTM" + kConverted, "INDEX.HTM" + kConverted}, summary(2, 0, true)),
     .after = {{"index.htm", kIndex + kFix}, {"About.Htm", kAbout + kFix}, {"fix.ini", kFix}},
     .logPath = "nixward.log",
     .log = {"ABOUT.HTM" + kConverted, "INDEX.HTM" + kConverted},
     .backupPath = "NWBACKUP",
     .backup = {kIndex, kAbout}},
    {.name = "TailModeStartsForAnyArgumentButTheHelpSpellings",
     .before = {{"fix.ini", kFix}, {"index.htm", kIndex}},
     .arguments = {"now", "?", "/h"},
     .inputKind = InputKind::kDevNull,
     .lines = concat({kAnyLines, kOpening, "INDEX.HTM" + kConverted}, summary(1, 0, true)),
     .after = {{"index.htm", kIndex + kFix}},
     .backupPath = "NWBACKUP",
     .backup = {kIndex}},
    // A name's control bytes are shown as '?' on standard output (the short name of the page
    // with the escape already has none); UTF-8 passes, and the log keeps the names' bytes.
    {.name = "NamesThatWouldDriveTheTerminalShowQuestionMarks",
     .before = {{"fix.ini", kFix},
                {"\x9b" "2J.htm", "a"},
                {"\xc2\x9b" "2J.htm", "b"},
                {"caf\xc3\xa9.htm", "c"},
                {"\x1b]0;OWNED\a\x1b[2J.htm", "d"}},
     .arguments = {"now"},
     .inputKind = InputKind::kDevNull,
     .lines = concat({"CAF\xc3\xa9.HTM", "__0_OW~1.HTM", "?2J.HTM", "?2J.HTM", "        4 file(s) copied", kOpening,
                      "CAF\xc3\xa9.HTM" + kConverted, "__0_OW~1.HTM" + kConverted, "?2J.HTM" + kConverted,
                      "?2J.HTM" + kConverted},
                     summary(4, 0, true)),
     .after = {{"\x9b" "2J.htm", "a" + kFix}, {"\xc2\x9b" "2J.htm", "b" + kFix}, {"caf\xc3\xa9.htm", "c" + kFix}},
     .logPath = "nixward.log",
     .log = {"CAF\xc3\xa9.HTM" + kConverted, "__0_OW~1.HTM" + kConverted, "\x9b" "2J.HTM" + kConverted,
             "\xc2\x9b" "2J.HTM" + kConverted}},
    // Answered yes, the second run copies no page that has the fix over its copy: the backup
    // still holds the pages as they were before the first run.
    {.name = "TailModeSecondRunAsksAboutTheBackupDirectory",
     .before = {{"fix.ini", kFix}, {"index.htm", kIndex}, {"About.Htm", kAbout}},
     .arguments = {"now"},
     .input = "y\r\n",
     .runs = 2,
     .lines = concat({kBackupExists + "y", kAnyLines, kOpening, "ABOUT.HTM" + kAlreadyHasFix, "INDEX.HTM" + kAlreadyHasFix},
                     summary(0, 0, true, 2)),
     .after = {{"index.htm", kIndex + kFix}, {"About.Htm", kAbout + kFix}},
     .logPath = "nixward.log",
     .log = {"ABOUT.HTM" + kAlreadyHasFix, "INDEX.HTM" + kAlreadyHasFix},
     .backupPath = "NWBACKUP",
     .backup = {kIndex, kAbout}},
    {.name = "TailModeSecondRunWithoutInputEndsInTheFatalReport",
     .before = {{"fix.ini", kFix}, {"index.htm", kIndex}},
     .arguments = {"now"},
     .inputKind = InputKind::kDevNull,
     .runs = 2,
     .lines = {kBackupExists, kFatal900},
     .after = {{"index.htm", kIndex + kFix}},
     .status = 3},
    {.name = "NoTrailingBackslashLongLastPart",
     .before = {{"fix.ini", kFix}, {"mypages/index.htm", kIndex}},
     .input = "{D}/mypages\r\nn\r\n",
     .lines = concat(questions("{D}/mypages", "n"), {kOpening, kAnyLines, "{D}/mypages", kListingNameBad}),
     .after = {{"mypages/index.htm", kIndex}},
     .logPath = "nixward.log",
     .log = {},
     .status = 3},
    {.name = "NoTrailingBackslashShortLastPart",
     .before = {{"fix.ini", kFix}, {"web/index.htm", kIndex}},
     .input = "{D}/web\r\nn\r\n",
     .lines = concat(concat(questions("{D}/web", "n"), {kOpening, "{D}/webINDEX.HTM" + kMissing}),
                     summary(0, Left{.gone = 1}, false)),
     .after = {{"web/index.htm", kIndex}, {"webindex.htm", std::nullopt}},
     .logPath = "nixward.log",
     .log = {"{D}/webINDEX.HTM" + kMissing},
     .status = 1},
    {.name = "PageDirectoryOf55CharactersIsListed",
     .before = {{"fix.ini", kFix}, {kDeep55.substr(4) + "index.htm", kIndex}},
     .input = kDeep55 + "\r\nn\r\n",
     .lines = concat(concat(questions(kDeep55, "n"), {kOpening, kDeep55 + "INDEX.HTM" + kConverted}), summary(1, 0, false)),
     .after = {{kDeep55.substr(4) + "index.htm", kIndex + kFix}},
     .logPath = "nixward.log",
     .log = {kDeep55 + "INDEX.HTM" + kConverted}},
    {.name = "PageDirectoryOf56CharactersIsRefused",
     .before = {{"fix.ini", kFix}, {kDeep56.substr(4) + "index.htm", kIndex}},
     .input = kDeep56 + "\r\nn\r\n",
     .lines = concat(questions(kDeep56, "n"), {kOpening, kUnexpected, kExpected, "Module: MSDOSlistfiles , errcode: 5 "}),
     .after = {{kDeep56.substr(4) + "index.htm", kIndex}, {kDeep56.substr(4) + "dir.tmp", std::nullopt},
               {"nixward.log", std::nullopt}},
     .status = 3},
    {.name = "CommaReplyIsAskedAgain",
     .before = site(),
     .input = "site,1/\r\nsite/\r\nn\r\n",
     .lines = concat(concat({kAskDirectory, kAskDirectoryHint, "? site,1/", "", "Redo from start", "? site/",
                             kAskBackup + "n", kOpening},
                            converted(kSitePages)),
                     summary(4, 0, false)),
     .after = siteAfter(kFix),
     .logPath = "nixward.log",
     .log = converted(kSitePages)},
    {.name = "QuotedRepliesAndTextAfterTheQuote",
     .before = site(),
     .input = "\"site/\"x\r\n  \"site/\"  \r\n\"n\"\r\n",
     .lines = concat(concat({kAskDirectory, kAskDirectoryHint, "? \"site/\"x", "", "Redo from start",
                             "?   \"site/\"  ", kAskBackup + "\"n\"", kOpening},
                            converted(kSitePages)),
                     summary(4, 0, false)),
     .after = siteAfter(kFix),
     .logPath = "nixward.log",
     .log = converted(kSitePages)},
    {.name = "EndOfInputAtTheDirectoryQuestion",
     .before = site(),
     .inputKind = InputKind::kDevNull,
     .lines = {kAskDirectory, kAskDirectoryHint, "? " + kUnexpected, kExpected, "Module:  , errcode: 62 "},
     .after = concat(siteUnchanged(), {{"nixward.log", std::nullopt}, {"site/dir.tmp", std::nullopt}}),
     .status = 3},
    {.name = "EndOfInputInTheMiddleOfAReply",
     .before = site(),
     .input = "site/",
     .lines = {kAskDirectory, kAskDirectoryHint, "? " + kUnexpected, kExpected, "Module:  , errcode: 62 "},
     .after = concat(siteUnchanged(), {{"nixward.log", std::nullopt}}),
     .status = 3},
    {.name = "EndOfInputAtTheBackupQuestion",
     .before = site(),
     .input = "site/\r\n",
     .lines = {kAskDirectory, kAskDirectoryHint, "? site/", kAskBackup, kUnexpected, kExpected,
               "Module:  , errcode: 62 "},
     .after = concat(siteUnchanged(), {{"nixward.log", std::nullopt}, {"site/NWBACKUP", std::nullopt}}),
     .status = 3},
    {.name = "EndOfInputAtTheFixFileQuestion",
     .before = siteWithoutFix(),
     .input = "site/\r\nn\r\n",
     .lines = concat(questions("site/", "n"), {kOpening, "fix.ini" + kFixNotFound, "? fix.ini" + kFixNotFound, "? ", kFatal900}),
     .after = concat(siteUnchanged(), {{"fix.ini", ""}, {"nixward.log", std::nullopt}}),
     .status = 3},
    {.name = "EndOfInputAtTheOverwriteQuestion",
     .before = {{"site/fix.ini", kFix}, {"site/index.htm", kIndex}, {"site/NWBACKUP/index.htm", "old copy"}},
     .input = "site/\r\ny\r\n",
     .lines = concat(questions("site/", "y"), {kBackupExists, kFatal900}),
     .after = {{"site/index.htm", kIndex}, {"site/NWBACKUP/index.htm", "old copy"}, {"site/nixward.log", std::nullopt}},
     .status = 3},
    {.name = "EndOfInputAtTheIgnoreQuestion",
     .before = {{"fix.ini", kFix}, {"top.htm", "top"}},
     .input = "nosuch/\r\ny\r\n",
     .lines = concat(questions("nosuch/", "y"),
                     {"An unexpected error occured while backing up files. ( 76 , 0 )", kIgnoreError, kFatal900}),
     .after = {{"top.htm", "top"}, {"NWBACKUP", std::nullopt}, {"nixward.log", std::nullopt}},
     .status = 3},
    {.name = "BreakByteAtTheDirectoryQuestion",
     .before = site(),
     .input = std::string("sit\x03"),
     .lines = {kAskDirectory, kAskDirectoryHint, "? *Break*"},
     .after = concat(siteUnchanged(), {{"nixward.log", std::nullopt}}),
     .status = 130},
    {.name = "BreakByteAtTheBackupQuestion",
     .before = site(),
     .input = std::string("site/\r\n\x03"),
     .lines = {kAskDirectory, kAskDirectoryHint, "? site/", kAskBackup + "*Break*"},
     .after = concat(siteUnchanged(), {{"nixward.log", std::nullopt}, {"site/NWBACKUP", std::nullopt}}),
     .status = 130},
    {.name = "BreakByteAtTheFixFileQuestion",
     .before = siteWithoutFix(),
     .input = std::string("site/\r\nn\r\noth\x03"),
     .lines = concat(questions("site/", "n"), {kOpening, "fix.ini" + kFixNotFound, "? *Break*"}),
     .after = concat(siteUnchanged(), {{"fix.ini", ""}, {"nixward.log", std::nullopt}}),
     .status = 130},
    {.name = "BreakByteAtTheOverwriteQuestion",
     .before = {{"site/fix.ini", kFix}, {"site/index.htm", kIndex}, {"site/NWBACKUP/index.htm", "old copy"}},
     .input = std::string("site/\r\ny\r\n\x03"),
     .lines = concat(questions("site/", "y"), {kBackupExists + "*Break*"}),
     .after = {{"site/index.htm", kIndex}, {"site/NWBACKUP/index.htm", "old copy"}, {"site/nixward.log", std::nullopt}},
     .status = 130},
    {.name = "BreakByteAtTheIgnoreQuestion",
     .before = {{"fix.ini", kFix}, {"top.htm", "top"}},
     .input = std::string("nosuch/\r\ny\r\n\x03"),
     .lines = concat(questions("nosuch/", "y"),
                     {"An unexpected error occured while backing up files. ( 76 , 0 )", kIgnoreError + "*Break*"}),
     .after = {{"top.htm", "top"}, {"NWBACKUP", std::nullopt}, {"nixward.log", std::nullopt}},
     .status = 130},
    // 254 blanks and n make a reply of 255 characters, taken whole: n, no backup.
    {.name = "ReplyOf255CharactersIsTakenWhole",
     .before = {{"site/fix.ini", kFix}, {"fix.ini", kOtherFix}, {"site/index.htm", kIndex}},
     .input = "site/\r\n" + std::string(254, ' ') + "n\r\n",
     .lines = concat({kAskDirectory, kAskDirectoryHint, "? site/", kAnyLines, kOpening, "site/INDEX.HTM" + kConverted},
                     summary(1, 0, false)),
     .after = {{"site/index.htm", kIndex + kOtherFix}, {"site/NWBACKUP", std::nullopt}},
     .logPath = "nixward.log",
     .log = {"site/INDEX.HTM" + kConverted}},
    // With 255 blanks first the n would be the 256th character: refused, the reply is empty,
    // which means yes.
    {.name = "TwoHundredFiftySixthCharacterIsRefused",
     .before = {{"site/fix.ini", kFix}, {"fix.ini", kOtherFix}, {"site/index.htm", kIndex}},
     .input = "site/\r\n" + std::string(255, ' ') + "n\r\n",
     .lines = concat({kAskDirectory, kAskDirectoryHint, "? site/", kAnyLines, kOpening, "INDEX.HTM" + kConverted},
                     summary(1, 0, true)),
     .after = {{"site/index.htm", kIndex + kFix}},
     .logPath = "site/nixward.log",
     .log = {"INDEX.HTM" + kConverted},
     .backupPath = "site/NWBACKUP",
     .backup = {kIndex}},
};

// Names each test after its row instead of its index. GoogleTest needs these names to be unique
// and made of letters and digits, which is why the rows' names are written without blanks or
// dashes.
INSTANTIATE_TEST_SUITE_P(Runs, ProgramScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& param) { return std::string(param.param.name); });

// What each argument does in a directory of pages: help and the version answer and touch
// nothing, an argument that looks like an option the program does not know is refused on
// standard error with status 2 and touches nothing, and any other argument starts the
// unattended run.
TEST(ProgramArguments, EachArgumentAnswersRefusesOrRuns) {
    enum class Does { kAnswers, kRefuses, kRuns };
    struct Case {
        std::vector<std::string> arguments;
        Does does;
        std::string expected;  // the start of standard output, or all of standard error
    };
    const std::string refusal = "nixwarden: unknown option '";
    const std::string tryHelp = "'\nTry 'nixwarden --help'.\n";
    const Case cases[] = {
        {{"--help"}, Does::kAnswers, "Usage: nixwarden"},
        {{"-h"}, Does::kAnswers, "Usage: nixwarden"},
        {{"-?"}, Does::kAnswers, "Usage: nixwarden"},
        {{"/?"}, Does::kAnswers, "Usage: nixwarden"},
        {{"--version"}, Does::kAnswers, "nixwarden 1.0"},
        {{"--dry-run"}, Does::kAnswers, "Dry run in "},
        {{"now", "--dry-run"}, Does::kAnswers, "Dry run in "},
        {{"now", "--help"}, Does::kAnswers, "Usage:"},
        {{"now", "-h"}, Does::kAnswers, "Usage:"},
        {{"-v"}, Does::kRefuses, refusal + "-v" + tryHelp},
        {{"-V"}, Does::kRefuses, refusal + "-V" + tryHelp},
        {{"-H"}, Does::kRefuses, refusal + "-H" + tryHelp},
        {{"--HELP"}, Does::kRefuses, refusal + "--HELP" + tryHelp},
        {{"-help"}, Does::kRefuses, refusal + "-help" + tryHelp},
        {{"--usage"}, Does::kRefuses, refusal + "--usage" + tryHelp},
        {{"now", "-"}, Does::kRefuses, refusal + "-" + tryHelp},
        {{"now"}, Does::kRuns, ""},
        {{"/h"}, Does::kRuns, ""},
        {{"--UNDO"}, Does::kRefuses, refusal + "--UNDO" + tryHelp},
        {{"--yes", "now"}, Does::kRuns, ""},
        {{"now", "-y"}, Does::kRuns, ""},
        {{"--YES", "now"}, Does::kRefuses, refusal + "--YES" + tryHelp},
        {{"-Y", "now"}, Does::kRefuses, refusal + "-Y" + tryHelp},
    };
    for (const Case& c : cases) {
        const std::string line = testing::PrintToString(c.arguments);
        ScratchDirectory dir;
        writeFile(dir / "fix.ini", kFix);
        writeFile(dir / "index.htm", kIndex);
        auto before = snapshot(dir.path());
        ProgramRun run;
        run.arguments = c.arguments;
        run.inputKind = InputKind::kDevNull;
        ProgramResult result = runBuiltProgram(dir.path(), run);
        ASSERT_TRUE(result.exited) << line;
        switch (c.does) {
        case Does::kAnswers:
            EXPECT_EQ(result.status, 0) << line;
            EXPECT_EQ(result.out.rfind(c.expected, 0), 0u) << line << result.out;
            EXPECT_EQ(result.err, "") << line;
            break;
        case Does::kRefuses:
            EXPECT_EQ(result.status, 2) << line;
            EXPECT_EQ(result.out, "") << line;
            EXPECT_EQ(result.err, c.expected) << line;
            break;
        case Does::kRuns:
            EXPECT_EQ(result.status, 0) << line;
            EXPECT_EQ(readFile(dir / "index.htm"), kIndex + kFix) << line;
            EXPECT_EQ(readFile(dir / "NWBACKUP/index.htm"), kIndex) << line;
            continue;
        }
        EXPECT_EQ(snapshot(dir.path()), before) << line;
        EXPECT_EQ(directoryNames(dir.path()), (std::vector<std::string>{"fix.ini", "index.htm"})) << line;
    }
}

// A run with backup and then --undo in the page directory: every page is its old bytes again,
// with its mode and its neighbours; the copies in NWBACKUP are left as the run made them.
TEST(ProgramUndo, AfterOneRunEveryPageIsAsBefore) {
    ScratchDirectory dir;
    // The fix lies in site/ because the backup makes the program work there. The undo is later
    // started with site/ as its directory and needs the same fix to know what to cut.
    writeFile(dir / "site/fix.ini", kFix);
    writeFile(dir / "site/index.htm", kIndex);
    writeFile(dir / "site/About.Htm", kAbout);
    writeFile(dir / "site/story.html", kStory);
    writeFile(dir / "site/empty.htm", "");
    ::chmod((dir / "site/story.html").c_str(), 0640);
    // Taken before the first run, so it holds the four pages and fix.ini but neither log nor
    // backup. The loops at the end go through this list and so check fix.ini as well.
    auto pages = snapshot(dir / "site");
    ProgramRun typed;
    typed.input = "site/\r\ny\r\n";
    ProgramResult first = runBuiltProgram(dir.path(), typed);
    // Makes sure that all four pages really got the fix. If the first run had changed nothing, the
    // pages would equal their old bytes anyway and the undo would pass without having done
    // anything.
    ASSERT_TRUE(hasLine(crlfLines(first.out), " 4  total files converted.")) << first.out;
    // Taken between the two runs, so that a later difference can only come from the undo.
    auto copies = snapshot(dir / "site/NWBACKUP");
    ProgramRun undoRun;
    undoRun.arguments = {"--undo"};
    undoRun.inputKind = InputKind::kDevNull;
    ProgramResult undo = runBuiltProgram(dir / "site", undoRun);
    ASSERT_TRUE(undo.exited);
    EXPECT_EQ(undo.err, "");
    std::vector<std::string> lines = crlfLines(undo.out);
    // All four pages are expected, the once empty one too: it held nothing but the fix and is cut
    // back to length 0. With both other counts at zero the summary shows just the restored line.
    std::vector<std::string> expected = concat(
        {kOpening, "ABOUT.HTM" + kRestored, "EMPTY.HTM" + kRestored, "INDEX.HTM" + kRestored, "STORY~1.HTM" + kRestored},
        undoSummary(4, 0, 0));
    // The five banner lines are skipped here without being checked; the min covers an output
    // shorter than that.
    EXPECT_TRUE(linesMatch(expected, 0, std::vector<std::string>(lines.begin() + std::min<std::size_t>(5, lines.size()),
                                                                   lines.end()),
                           0))
        << undo.out;
    for (const auto& [name, bytes] : pages) EXPECT_EQ(readFile(dir / ("site/" + name)), bytes) << name;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "site/story.html").c_str(), &st), 0);
    // The page was given the unusual mode 0640 before the first run. A program that replaced the
    // page by a new file with a default mode, instead of changing it in place or carrying the mode
    // over, would fail here.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(snapshot(dir / "site/NWBACKUP"), copies) << "the backup is left alone";
    // a second undo finds nothing to cut
    ProgramResult again = runBuiltProgram(dir / "site", undoRun);
    // Zero is printed and not left out, and the four pages move to the other count. The undo can
    // therefore be repeated, and the bytes are compared once more below to show that it cut
    // nothing further.
    EXPECT_TRUE(hasLine(crlfLines(again.out), " 0 " + kRestoredTotal)) << again.out;
    EXPECT_TRUE(hasLine(crlfLines(again.out), " 4 " + kWithoutFixTotal)) << again.out;
    for (const auto& [name, bytes] : pages) EXPECT_EQ(readFile(dir / ("site/" + name)), bytes) << name;
}

// Standard output that fails under the run (a full device) loses the report: that is said once
// on standard error, and the run itself goes on to the end.
TEST(ProgramOutput, FailingStandardOutputIsSaidOnStandardError) {
    // On Linux each write to this device fails as if the disk were full. Where it does not exist
    // there is no simple way to cause that failure, so the test is skipped.
    if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    ScratchDirectory dir;
    writeFile(dir / "fix.ini", kFix);
    writeFile(dir / "index.htm", kIndex);
    ProgramRun run;
    // An argument that starts the unattended run, so no question is asked whose text would be lost
    // along with the rest of the output.
    run.arguments = {"now"};
    run.inputKind = InputKind::kDevNull;
    run.outputPath = "/dev/full";
    ProgramResult result = runBuiltProgram(dir.path(), run);
    ASSERT_TRUE(result.exited);
    // The lost report does not change the status; standard error is the one place where the
    // failure shows.
    EXPECT_EQ(result.status, 0);
    // Compared as a whole, so the message may appear once and not for each line that failed. The
    // words after the last colon are the system's text for a full device.
    EXPECT_EQ(result.err, "nixwarden: the report could not be written to standard output: No space left on device\n");
    EXPECT_EQ(readFile(dir / "index.htm"), kIndex + kFix);
    // The log is written apart from standard output, so the page's line must be in it although the
    // screen lines were lost.
    EXPECT_NE(readFile(dir / "nixward.log").find("INDEX.HTM" + kConverted), std::string::npos);
}

// Whatever standard input is when it holds nothing (the null device, or not open at all),
// the run ends at the first question through the last-resort report, pages untouched.
TEST(ProgramInput, NoInputAtAllEndsAtTheFirstQuestion) {
    for (InputKind kind : {InputKind::kDevNull, InputKind::kClosed}) {
        ScratchDirectory dir;
        writeFile(dir / "fix.ini", kFix);
        writeFile(dir / "index.htm", kIndex);
        ProgramRun run;
        run.inputKind = kind;
        ProgramResult result = runBuiltProgram(dir.path(), run);
        ASSERT_TRUE(result.exited) << result.out;
        EXPECT_EQ(result.status, 3);
        std::vector<std::string> lines = crlfLines(result.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Module:  , errcode: 62 ") << result.out;
        EXPECT_EQ(readFile(dir / "index.htm"), kIndex);
    }
}

// Every way a run can end, and the status it tells a script: 0 the summary with every regular
// page fixed (or restored), 1 the summary with a regular page left without the fix, 2 a usage
// error, 3 no summary, 128 + N stopped by signal N. The dry run tells 0 for a look and 1 for
// none.
TEST(ProgramExitStatus, EveryWayARunEnds) {
    struct Case {
        const char* name;
        std::vector<Before> before;
        std::vector<std::string> arguments;
        std::string input;  // empty: the null device
        int status;
        std::string line;   // a line of the output that says how it ended ("" none)
        int signal = 0;     // sent while the first question waits (input a pipe held open)
        std::string start{};  // where it starts, below the scratch directory ("" the scratch directory)
        bool held = false;    // another run holds the scratch directory
    };
    const std::vector<Before> page = {{"fix.ini", kFix}, {"index.htm", kIndex}};
    const std::vector<Before> fixed = {{"fix.ini", kFix}, {"index.htm", kIndex + kFix}};
    const Case cases[] = {
        {"EveryPageConverted", page, {"now"}, "", 0, " 1  total files converted."},
        {"EveryPageHadTheFix", fixed, {}, "\r\nn\r\n", 0, " 1 " + kAlreadyFixedTotal},
        {"LinksAndASecondNameOfAPageDoNotCount",
         {{"fix.ini", kFix}, {"index.htm", kIndex}, {"link.htm", "index.htm", Kind::kSymlink},
          {"twin.htm", "index.htm", Kind::kHardLink}},
         {}, "\r\nn\r\n", 0, "LINK.HTM" + kLinkRefused},
        {"EntriesThatAreNoRegularFileDoNotCount",
         concat(page, {{"fifo.htm", "", Kind::kFifo}, {"dir.htm", "", Kind::kDirectory}}), {}, "\r\nn\r\n", 0,
         "FIFO.HTM" + kNotRegular},
        {"AReadOnlyPage", concat(page, {{"ro.htm", "R", Kind::kReadOnly}}), {}, "\r\nn\r\n", 1, "RO.HTM" + kPageLocked},
        {"AnAppendThatFails", concat(page, {{"big.htm", "2147483647", Kind::kSparse}}), {}, "\r\nn\r\n", 1,
         "BIG.HTM" + kPageFailed + "Bad record number"},
        {"APageInUse", concat(page, {{"held.htm", "H", Kind::kHeldOpen}}), {}, "\r\nn\r\n", 1, "HELD.HTM" + kPageLocked},
        {"UndoRestoresEveryPage", concat(fixed, {{"plain.htm", kAbout}}), {"--undo"}, "", 0, "INDEX.HTM" + kRestored},
        {"UndoLeavesAReadOnlyPage", concat(fixed, {{"ro.htm", "R" + kFix, Kind::kReadOnly}}), {"--undo"}, "", 1,
         "RO.HTM" + kPageLocked},
        {"AnUnknownOption", page, {"--force"}, "", 2, ""},
        {"InputPastEndAtTheOverwriteQuestion", concat(page, {{"NWBACKUP", "", Kind::kDirectory}}), {"now"}, "", 3,
         kFatal900},
        {"TheOverwriteQuestionDeclined", concat(page, {{"NWBACKUP", "", Kind::kDirectory}}), {"now"}, "n\r\n", 3,
         kBackupExists + "n"},
        {"YesAloneStillAsksTheQuestions", page, {"--yes"}, "", 3, "Module:  , errcode: 62 "},
        {"AnErrorReport", page, {}, "nosuch/\r\nn\r\n", 3, "Module: readdirectory , errcode: 76 "},
        {"AnotherRunHoldsTheDirectory", page, {"now"}, "", 3, kAnotherRun, 0, "", true},
        {"ARunInsideNwbackup", concat(page, {{"NWBACKUP/a.htm", "A"}}), {}, "NWBACKUP/\r\ny\r\n", 3, kInBackup},
        {"StoppedBySigterm", page, {}, "", 128 + SIGTERM, "? *Break*", SIGTERM},
        {"StoppedBySigint", page, {}, "", 130, "? *Break*", SIGINT},
        {"TheBreakByte", page, {}, "sit\x03", 130, "? *Break*"},
        {"DryRunLooks", concat(page, {{"ro.htm", "R", Kind::kReadOnly}}), {"--dry-run"}, "", 0, ""},
        {"DryRunInsideNwbackup", concat(page, {{"NWBACKUP/a.htm", "A"}}), {"--dry-run"}, "", 1, "", 0, "NWBACKUP"},
        {"DryRunWhileAnotherRunHolds", page, {"--dry-run"}, "", 1, "", 0, "", true},
        {"TreeEveryPageConverted", concat(page, {{"sub/deep/about.htm", kAbout}}), {"-r", "now"}, "", 0,
         " 2  total files converted."},
        {"TreeAReadOnlyPageBelowTheTop", concat(page, {{"sub/ro.htm", "R", Kind::kReadOnly}}), {"-r", "now"}, "", 1,
         "SUB\\RO.HTM" + kPageLocked},
        {"TreeUndoRestoresEveryPage", concat(fixed, {{"sub/about.htm", kAbout + kFix}}), {"-r", "--undo"}, "", 0,
         "SUB\\ABOUT.HTM" + kRestored},
        {"TreeWhileAnotherRunHoldsTheTop", concat(page, {{"sub/about.htm", kAbout}}), {"-r", "now"}, "", 3,
         kAnotherRun, 0, "", true},
        {"TreeTopInsideNwbackup", concat(page, {{"NWBACKUP/sub/a.htm", "A"}}), {"-r", "now"}, "", 3, kInBackup, 0,
         "NWBACKUP"},
        {"TreeTypedTopTooLong", page, {"-r"}, std::string(kLongestPageDirectory + 1, 'd') + "\r\nn\r\n", 3,
         "Module: findtree , errcode: 5 "},
        {"TreeDryRunLooks", concat(page, {{"sub/about.htm", kAbout}}), {"-r", "--dry-run"}, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        std::vector<std::unique_ptr<LockHolder>> locks;
        prepare(dir, Scenario{.before = c.before}, locks);
        if (c.held) locks.push_back(std::make_unique<LockHolder>(dir.path()));
        const std::string start = c.start.empty() ? dir.path() : dir / c.start;
        std::string out;
        int status = -1;
        if (c.signal != 0) {
            LiveProgram program(start, {.input = LiveInput::kHeldPipe});
            ASSERT_TRUE(pollUntil([&] { return program.output().ends_with("C:\\MYPAGES\\ )\r\n? "); }, 10000))
                << program.output();
            program.signal(c.signal);
            std::optional<LiveEnd> end = program.waitForEnd(10000);
            ASSERT_TRUE(end && end->exited) << program.output();
            status = end->status;
            out = program.output();
        } else {
            ProgramRun run;
            run.arguments = c.arguments;
            run.input = c.input;
            run.inputKind = c.input.empty() ? InputKind::kDevNull : InputKind::kBytes;
            ProgramResult result = runBuiltProgram(start, run);
            ASSERT_TRUE(result.exited) << result.out;
            status = result.status;
            out = result.out;
        }
        EXPECT_EQ(status, c.status) << out;
        if (!c.line.empty()) {
            std::vector<std::string> lines = crlfLines(out);
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return lineMatches(c.line, l); }))
                << c.line << " not in:\n" << out;
        }
    }
}

// A run whose page directory is an NWBACKUP directory (in any letters) or lies inside one, by
// any way of reaching it, is refused before it writes anything: no copy, no fix file, no
// listing, no log, no page changed, anywhere.
TEST(ProgramInBackup, ARunThereWritesNothing) {
    struct Case {
        const char* name;
        std::string start;  // where the program starts, below the scratch directory
        std::vector<std::string> arguments;
        std::string input;
    };
    const Case cases[] = {
        {"StartedInItWithAWord", "site/NWBACKUP", {"now"}, ""},
        {"StartedInItWithYes", "site/NWBACKUP", {"--yes", "now"}, ""},
        {"UndoInIt", "site/NWBACKUP", {"--undo"}, ""},
        {"StartedBelowOneInOtherLetters", "old/nwBackup/deeper", {"now"}, ""},
        {"TypedWithBackup", "", {}, "site/NWBACKUP/\r\ny\r\n"},
        {"TypedWithoutBackup", "", {}, "old/nwbackup/deeper/\r\nn\r\n"},
        {"TypedAsALinkToIt", "", {}, "alias/\r\ny\r\n"},
        {"StartedInTheCurrentDirectoryThroughALink", "alias", {"now"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        writeFile(dir / "site/index.htm", kIndex);
        writeFile(dir / "site/NWBACKUP/index.htm", kIndex);
        writeFile(dir / "old/nwBackup/deeper/a.htm", "A");
        ASSERT_EQ(::symlink("site/NWBACKUP", (dir / "alias").c_str()), 0);
        // fix.ini where each run would look for it first, so that nothing stops it earlier
        for (const char* place : {"fix.ini", "site/NWBACKUP/fix.ini", "old/nwBackup/deeper/fix.ini"})
            writeFile(dir / place, kFix);
        const std::string before = treeListing(dir.path());
        ProgramRun run;
        run.arguments = c.arguments;
        run.input = c.input;
        run.inputKind = c.input.empty() ? InputKind::kDevNull : InputKind::kBytes;
        ProgramResult result = runBuiltProgram(c.start.empty() ? dir.path() : dir / c.start, run);
        ASSERT_TRUE(result.exited) << result.out;
        EXPECT_EQ(result.status, 3);
        std::vector<std::string> lines = crlfLines(result.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), kInBackup) << result.out;
        EXPECT_EQ(treeListing(dir.path()), before) << "something was written";
    }
}

// Unattended re-runs with --yes go on past "Overwrite files in it?" and never put a page that
// has the fix over its copy: the copies of the pages that were there before the first run stay
// byte for byte as those pages were. A page new since, or changed since without the fix, gets
// its copy as it is now.
TEST(ProgramYes, ReRunsKeepTheOriginalsInTheBackup) {
    ScratchDirectory dir;
    const std::string bigOriginal = std::string(200000, 'b') + kFix.substr(0, 10);  // almost the fix at its end
    writeFile(dir / "fix.ini", kFix);
    writeFile(dir / "index.htm", kIndex);
    writeFile(dir / "About.Htm", kAbout);
    writeFile(dir / "big.htm", bigOriginal);
    writeFile(dir / "empty.htm", "");
    ProgramRun run;
    run.arguments = {"--yes", "now"};
    run.inputKind = InputKind::kDevNull;
    ProgramResult first = runBuiltProgram(dir.path(), run);
    ASSERT_TRUE(first.exited);
    EXPECT_EQ(first.status, 0) << first.out;
    const std::map<std::string, std::string> originals = {
        {"About.Htm", kAbout}, {"big.htm", bigOriginal}, {"empty.htm", ""}, {"index.htm", kIndex}};
    EXPECT_EQ(snapshot(dir / "NWBACKUP"), originals);

    writeFile(dir / "new.htm", "<p>new</p>");
    writeFile(dir / "About.Htm", "<html>About, edited</html>");
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again == 0 ? "second run" : "third run");
        ProgramResult next = runBuiltProgram(dir.path(), run);
        ASSERT_TRUE(next.exited);
        EXPECT_EQ(next.status, 0) << next.out;
        std::vector<std::string> lines = crlfLines(next.out);
        EXPECT_TRUE(hasLine(lines, kBackupExists + kAnsweredByYes)) << next.out;
        std::map<std::string, std::string> expected = originals;
        expected["new.htm"] = "<p>new</p>";
        expected["About.Htm"] = "<html>About, edited</html>";
        if (again == 0) {
            // The pages with the fix keep their copies, and say so under their names.
            for (const char* name : {"BIG.HTM", "EMPTY.HTM", "INDEX.HTM"}) {
                auto at = std::find(lines.begin(), lines.end(), name);
                ASSERT_NE(at, lines.end()) << name << "\n" << next.out;
                ASSERT_NE(at + 1, lines.end());
                EXPECT_EQ(*(at + 1), kCopyKept) << name;
            }
            EXPECT_TRUE(hasLine(lines, "        2 file(s) copied")) << next.out;
        } else {
            // Now every page has the fix: the copies of the edited and the new page are kept too.
            EXPECT_TRUE(hasLine(lines, "        0 file(s) copied")) << next.out;
        }
        EXPECT_EQ(snapshot(dir / "NWBACKUP"), expected);
        EXPECT_TRUE(hasLine(lines, kBackedUp)) << next.out;
    }
    EXPECT_EQ(readFile(dir / "index.htm"), kIndex + kFix) << "the fix once, whatever the runs";
    EXPECT_EQ(readFile(dir / "About.Htm"), "<html>About, edited</html>" + kFix);
}

}  // namespace
}  // namespace nw::test
