// Faults from outside while the whole program runs: stop signals, a closed output pipe, a hard
// kill at random moments, a disk that fills up. Whatever happens, no page may be half-changed and
// the log must name the pages that got the fix.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "support/live_program.h"
#include "support/page_set.h"
#include "support/program_runner.h"
#include "support/program_texts.h"
#include "support/tmux_session.h"

namespace nw::test {
namespace {

const std::string kFix = "<script>window.open=function(){};</script>\r\n";
const std::string kNoBackup = "site/\r\nn\r\n";
constexpr int kManyPages = 20000;
constexpr int kEndMs = 20000;

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lastBytes(const std::string& text, std::size_t count = 200) {
    return text.size() <= count ? text : text.substr(text.size() - count);
}

// One directory of 20,000 pages for the whole suite, put back after every run.
class ManyPages : public testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = std::make_unique<ScratchDirectory>();
        writeFile(*root_ / "fix.ini", kFix);
        pages_ = std::make_unique<PageSet>(root_->path(), kManyPages);
    }
    static void TearDownTestSuite() {
        pages_.reset();
        root_.reset();
    }
    void SetUp() override { pages_->restore(); }

    static std::string logPath() { return *root_ / "nixward.log"; }
    static std::size_t sizeOf(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
    }
    static std::size_t logSize() { return sizeOf(logPath()); }

    // Runs the program in directory on input until the log at log has a few hundred lines,
    // sends sig and checks that the run ended through the break path; out is what it printed.
    static void stopWellIntoThePages(const std::string& directory, const std::string& input, const std::string& log,
                                     int sig, std::string& out) {
        LiveProgram program(directory, {.bytes = input});
        ASSERT_TRUE(pollUntil([&] { return sizeOf(log) > 20000; }, kEndMs)) << program.output();
        program.signal(sig);
        std::optional<LiveEnd> end = program.waitForEnd(kEndMs);
        ASSERT_TRUE(end) << "still running after the signal";
        EXPECT_TRUE(end->exited) << "ended by signal " << end->signal;
        EXPECT_EQ(end->status, 128 + sig) << "the signal's status, after the run's own report";
        out = program.output();
        EXPECT_TRUE(endsWith(out, "*Break*")) << lastBytes(out);
    }

    // Every page unchanged or fixed once, every log line exact; the pages the log names.
    static std::set<int> expectConsistent(const PageSet::Outcome& outcome, const LogText& log) {
        EXPECT_TRUE(outcome.damaged.empty()) << outcome.damaged.size() << " pages half-changed, first "
                                             << outcome.damaged.front();
        std::vector<std::string> strange;
        std::set<int> logged = convertedInLog(log, strange);
        EXPECT_TRUE(strange.empty()) << "a log line not as the run writes it: " << strange.front();
        EXPECT_EQ(log.unfinished, "") << "the log ends inside a line";
        if (log.header.size() >= 2) {
            EXPECT_EQ(log.header[0], "------");
            EXPECT_EQ(log.header[1].rfind("Nixwarden! logfile ", 0), 0u) << log.header[1];
        }
        if (log.header.size() == 3) {
            EXPECT_EQ(log.header[2], "------");
        }
        return logged;
    }

    static std::unique_ptr<ScratchDirectory> root_;
    static std::unique_ptr<PageSet> pages_;
};

std::unique_ptr<ScratchDirectory> ManyPages::root_;
std::unique_ptr<PageSet> ManyPages::pages_;

// A stop signal while the pages are being changed: the run ends between two pages, through the
// break path, with every page it changed in the log.
TEST_F(ManyPages, StopSignalsWhilePagesAreChanged) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        pages_->restore();
        std::string out;
        stopWellIntoThePages(root_->path(), kNoBackup, logPath(), sig, out);
        if (HasFatalFailure()) return;
        EXPECT_EQ(out.find("total files converted"), std::string::npos) << "no summary after a stop";
        PageSet::Outcome outcome = pages_->inspect(kFix);
        std::set<int> logged = expectConsistent(outcome, readLog(logPath()));
        EXPECT_EQ(logged, outcome.fixed) << "the log must name exactly the pages changed";
        EXPECT_GT(outcome.fixed.size(), 0u);
        EXPECT_LT(outcome.fixed.size(), static_cast<std::size_t>(kManyPages)) << "the signal came too late to test";
    }
}

// The same from within the pages' directory, where the drive opens the pages ahead on a helper
// thread: the signal still ends the run between two pages, and no page is left locked.
TEST_F(ManyPages, StopSignalsWhilePagesAreOpenedAhead) {
    const std::string site = *root_ / "site";
    const std::string log = site + "/nixward.log";
    writeFile(site + "/fix.ini", kFix);
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        pages_->restore();
        ::unlink(log.c_str());
        std::string out;
        stopWellIntoThePages(site, "\r\nn\r\n", log, sig, out);
        if (HasFatalFailure()) return;
        PageSet::Outcome outcome = pages_->inspect(kFix);
        // named from within the directory: the same lines without the directory typed
        LogText text = readLog(log);
        for (std::string& line : text.pageLines) line.insert(0, "site/");
        std::set<int> logged = expectConsistent(outcome, text);
        EXPECT_EQ(logged, outcome.fixed) << "the log must name exactly the pages changed";
        EXPECT_GT(outcome.fixed.size(), 0u);
        EXPECT_LT(outcome.fixed.size(), static_cast<std::size_t>(kManyPages)) << "the signal came too late to test";
        for (int page = 1; page <= kManyPages; page += 997)
            EXPECT_TRUE(anotherCouldLock(site + "/p" + std::to_string(page) + ".htm")) << page;
    }
    ::unlink((site + "/fix.ini").c_str());
    ::unlink(log.c_str());
}

// A reader that goes away early does not end the run: every page is changed and logged.
TEST_F(ManyPages, ClosedOutputPipeIsIgnored) {
    LiveProgram program(root_->path(), {.bytes = kNoBackup, .output = LiveOutput::kPipe});
    ASSERT_TRUE(pollUntil([&] { return program.output().find("converted successfully") != std::string::npos; }, kEndMs));
    program.closeOutputPipe();
    std::optional<LiveEnd> end = program.waitForEnd(kEndMs);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->exited) << "ended by signal " << end->signal;
    EXPECT_EQ(end->status, 0);
    PageSet::Outcome outcome = pages_->inspect(kFix);
    EXPECT_EQ(outcome.fixed.size(), static_cast<std::size_t>(kManyPages));
    std::set<int> logged = expectConsistent(outcome, readLog(logPath()));
    EXPECT_EQ(logged.size(), static_cast<std::size_t>(kManyPages));
}

// SIGKILL at random moments: never a half-appended page, and the log misses at most the page
// that was in flight.
TEST_F(ManyPages, HardKillAtRandomMoments) {
    long started = monotonicMs();
    {
        LiveProgram whole(root_->path(), {.bytes = kNoBackup});
        ASSERT_TRUE(whole.waitForEnd(kEndMs));
    }
    long wholeRunMs = std::max(20L, monotonicMs() - started);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", a whole run " + std::to_string(wholeRunMs) + " ms");
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment(0, wholeRunMs * 1000);
    int amongPages = 0;
    for (int kill = 0; kill < 12; ++kill) {
        pages_->restore();
        long delayUs = moment(random);
        {
            LiveProgram program(root_->path(), {.bytes = kNoBackup});
            ::usleep(static_cast<useconds_t>(delayUs));
            program.signal(SIGKILL);
            ASSERT_TRUE(program.waitForEnd(kEndMs));
        }
        SCOPED_TRACE("killed after " + std::to_string(delayUs) + " us");
        PageSet::Outcome outcome = pages_->inspect(kFix);
        std::set<int> logged = expectConsistent(outcome, readLog(logPath()));
        std::vector<int> unlogged;
        std::set_difference(outcome.fixed.begin(), outcome.fixed.end(), logged.begin(), logged.end(),
                            std::back_inserter(unlogged));
        EXPECT_LE(unlogged.size(), 1u) << "pages changed but not in the log";
        std::vector<int> untouched;
        std::set_difference(logged.begin(), logged.end(), outcome.fixed.begin(), outcome.fixed.end(),
                            std::back_inserter(untouched));
        EXPECT_TRUE(untouched.empty()) << "the log names a page that was not changed";
        if (!outcome.fixed.empty() && outcome.fixed.size() < static_cast<std::size_t>(kManyPages)) ++amongPages;
    }
    EXPECT_GE(amongPages, 3) << "too few kills landed while pages were being changed";
}

// A second run on the directory the first walks is refused before it writes anything there,
// under any spelling of the directory; the first goes on to its summary, every page fixed once.
TEST_F(ManyPages, ASecondRunWhileTheFirstWalksIsRefused) {
    ASSERT_EQ(::symlink("site", (*root_ / "alias").c_str()) == 0 || errno == EEXIST, true);
    LiveProgram first(root_->path(), {.bytes = kNoBackup});
    ASSERT_TRUE(pollUntil([&] { return logSize() > 20000; }, kEndMs)) << first.output();
    // Held still in the middle of its walk, so that every second run meets it there however
    // fast the machine.
    first.signal(SIGSTOP);
    for (const std::string& spelling : {std::string("site/"), std::string("./site/"), *root_ / "site/",
                                        std::string("alias/")}) {
        SCOPED_TRACE(spelling);
        ProgramRun typed;
        typed.input = spelling + "\r\nn\r\n";
        ProgramResult second = runBuiltProgram(root_->path(), typed);
        ASSERT_TRUE(second.exited);
        EXPECT_EQ(second.status, 3);
        std::vector<std::string> lines = crlfLines(second.out);
        EXPECT_TRUE(hasLine(lines, kAnotherRun)) << second.out;
        EXPECT_EQ(second.out.find("converted"), std::string::npos) << "no page, no summary";
    }
    first.signal(SIGCONT);
    std::optional<LiveEnd> end = first.waitForEnd(kEndMs * 3);
    ASSERT_TRUE(end) << "the first run did not end";
    EXPECT_TRUE(hasLine(crlfLines(first.output()), " " + std::to_string(kManyPages) + "  total files converted."))
        << lastBytes(first.output());
    PageSet::Outcome outcome = pages_->inspect(kFix);
    EXPECT_EQ(outcome.fixed.size(), static_cast<std::size_t>(kManyPages));
    std::set<int> logged = expectConsistent(outcome, readLog(logPath()));
    EXPECT_EQ(logged.size(), static_cast<std::size_t>(kManyPages)) << "the log is the first run's alone";
}

// A stop signal while a question waits for its reply ends the question through the break path.
TEST(StopAtAQuestion, EndsWithBreak) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        ScratchDirectory dir;
        writeFile(dir / "fix.ini", kFix);
        writeFile(dir / "site/a.htm", "A");
        LiveProgram program(dir.path(), {.input = LiveInput::kHeldPipe});
        // The prompt reaches the pipe before the question waits.
        ASSERT_TRUE(pollUntil([&] { return endsWith(program.output(), "C:\\MYPAGES\\ )\r\n? "); }, kEndMs))
            << program.output();
        sleepMs(100);
        program.signal(sig);
        std::optional<LiveEnd> end = program.waitForEnd(kEndMs);
        ASSERT_TRUE(end) << "the question still waits";
        EXPECT_TRUE(end->exited) << "ended by signal " << end->signal;
        EXPECT_EQ(end->status, 128 + sig);
        EXPECT_TRUE(endsWith(program.output(), "\r\n? *Break*")) << lastBytes(program.output());
        EXPECT_EQ(readFile(dir / "site/a.htm"), "A");
        EXPECT_FALSE(exists(dir / "nixward.log"));
    }
}

// A small tmpfs of its own, unmounted at the end; mounted() false where mounting is refused.
class SmallDisk {
public:
    SmallDisk(const std::string& path, const std::string& size) : path_(path) {
        ::mkdir(path.c_str(), 0755);
        if (::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) == 0) {
            mounted_ = true;
        } else {
            error_ = std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

    // Writes a file until the disk is full: no byte free afterwards.
    void fill(const std::string& name) const {
        int fd = ::open((path_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'F');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }

private:
    std::string path_;
    bool mounted_ = false;
    std::string error_;
};

std::vector<std::string> outputLines(LiveProgram& program) { return crlfLines(program.output()); }

// The backup copy runs out of room: the handler shows the code and asks; declining ends the run
// with every page as it was and only whole copies in the backup directory.
TEST(FullDisk, DuringTheBackupCopy) {
    ScratchDirectory dir;
    SmallDisk disk(dir / "site", "256k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
    const std::string big(40000, 'b');
    writeFile(dir / "site/a.htm", big + "a");
    writeFile(dir / "site/b.htm", big + "b");
    writeFile(dir / "site/c.htm", big + "c");
    writeFile(dir / "site/fix.ini", kFix);
    // Room for one copy and a half: a reserve taken back after the disk is full.
    writeFile(dir / "site/reserve", std::string(60000, 'r'));
    disk.fill("filler");
    ::unlink((dir / "site/reserve").c_str());

    LiveProgram program(dir.path(), {.bytes = "site/\r\ny\r\nn\r\n"});
    std::optional<LiveEnd> end = program.waitForEnd(kEndMs);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 3) << "declined: no summary";
    std::vector<std::string> lines = outputLines(program);
    EXPECT_TRUE(hasLine(lines, "An unexpected error occured while backing up files. ( 61 , 0 )")) << shownLines(lines);
    EXPECT_TRUE(hasLine(lines, "Ignore this error and Continue?n")) << shownLines(lines);
    EXPECT_EQ(lines.back(), "Ignore this error and Continue?n");
    for (const char* page : {"a", "b", "c"})
        EXPECT_EQ(readFile(dir / "site/" + page + ".htm"), big + page) << page;
    std::vector<std::string> copies = directoryNames(dir / "site/NWBACKUP");
    EXPECT_EQ(copies.size(), 1u) << "room for one whole copy";
    for (const std::string& copy : copies)
        EXPECT_EQ(readFile(dir / "site/NWBACKUP/" + copy), readFile(dir / "site/" + copy)) << "a partial copy " << copy;
    EXPECT_FALSE(exists(dir / "site/nixward.log"));
}

// A page's append runs out of room: that page stays exactly as it was, is reported and counted;
// pages whose fix fits in the room they already hold are changed.
TEST(FullDisk, DuringAPageAppend) {
    ScratchDirectory dir;
    SmallDisk disk(dir / "site", "256k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
    const std::string fix(3000, 'x');
    writeFile(dir / "fix.ini", fix);  // the fix and the log live outside the small disk
    const std::string small = "<p>small</p>", smaller = "<p>", edge(4000, 'e'), exact(4096, 'f');
    writeFile(dir / "site/small.htm", small);
    writeFile(dir / "site/smaller.htm", smaller);
    writeFile(dir / "site/edge.htm", edge);    // the fix needs a new block after 96 bytes
    writeFile(dir / "site/exact.htm", exact);  // the fix needs a new block at once
    // The listing reuses the block its old file holds.
    writeFile(dir / "site/dir.tmp", "old");
    disk.fill("filler");

    LiveProgram program(dir.path(), {.bytes = kNoBackup});
    std::optional<LiveEnd> end = program.waitForEnd(kEndMs);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 1) << "two pages left without the fix";
    EXPECT_EQ(readFile(dir / "site/small.htm"), small + fix);
    EXPECT_EQ(readFile(dir / "site/smaller.htm"), smaller + fix);
    EXPECT_EQ(readFile(dir / "site/edge.htm"), edge);
    EXPECT_EQ(readFile(dir / "site/exact.htm"), exact);
    const std::vector<std::string> failed = {"site/EDGE.HTM" + kPageFailed + "Disk full",
                                             "site/EXACT.HTM" + kPageFailed + "Disk full"};
    std::vector<std::string> lines = outputLines(program);
    for (const std::string& line : failed) EXPECT_TRUE(hasLine(lines, line)) << line << "\n" << shownLines(lines);
    EXPECT_TRUE(hasLine(lines, " 2  total files converted.")) << shownLines(lines);
    EXPECT_TRUE(hasLine(lines, " 2 " + kFailedTotal + "Disk full.")) << shownLines(lines);
    EXPECT_FALSE(hasLine(lines, " 2 " + kLockedTotal)) << "no page was locked\n" << shownLines(lines);
    LogText log = readLog(dir / "nixward.log");
    std::vector<std::string> logged = log.pageLines;
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged, (std::vector<std::string>{failed[0], failed[1], "site/SMALL.HTM" + kConverted,
                                                "site/SMALLER.HTM" + kConverted}));
}

// A file size limit (ulimit -f) that the second page already reaches: the run is not killed,
// that page is put back and said, the first keeps its fix.
TEST(FileSizeLimit, AnAppendPastItIsPutBackAndSaid) {
    ScratchDirectory dir;
    const std::string fix(100, 'x'), big(3000, 'b');
    writeFile(dir / "fix.ini", fix);
    writeFile(dir / "site/a.htm", "a");
    writeFile(dir / "site/b.htm", big);
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limit = before;
    // At the page's length: the append cannot put a single byte, which is when the system sends
    // SIGXFSZ (a write that crosses the limit only comes up short). The listing and the log stay
    // well below it.
    limit.rlim_cur = big.size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    LiveProgram program(dir.path(), {.bytes = kNoBackup});  // the child takes the limit with it
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::optional<LiveEnd> end = program.waitForEnd(kEndMs);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->exited) << "ended by signal " << end->signal;
    EXPECT_EQ(end->status, 1) << "a page left without the fix";
    EXPECT_EQ(readFile(dir / "site/a.htm"), "a" + fix);
    EXPECT_EQ(readFile(dir / "site/b.htm"), big);
    std::vector<std::string> lines = outputLines(program);
    EXPECT_TRUE(hasLine(lines, "site/A.HTM" + kConverted)) << shownLines(lines);
    EXPECT_TRUE(hasLine(lines, "site/B.HTM" + kPageFailed + "Disk full")) << shownLines(lines);
    EXPECT_TRUE(hasLine(lines, " 1  total files converted.")) << shownLines(lines);
    EXPECT_TRUE(hasLine(lines, " 1 " + kFailedTotal + "Disk full.")) << shownLines(lines);
}

// Bad input, one table: what the user types, what lies on disk, what the terminal is. Each row
// gives the lines the run must show (in order, among others) and whether the site's pages end up
// with the fix; no row may leave a page half-changed.
struct BadInput {
    std::string name{};
    std::string input{};  // the replies; {D} stands for the scratch directory
    std::vector<std::string> arguments{};
    InputKind inputKind = InputKind::kBytes;
    std::function<void(const ScratchDirectory&)> prepare{};
    std::vector<std::string> expect{};  // exact lines, in this order; the last one ends the output
    std::string appended{};             // what site/a.htm and site/b.htm end up with after their bytes
    std::vector<std::pair<std::string, std::optional<std::string>>> files{};  // further files after
    std::string term = "xterm";
    bool comspecLister = false;  // the listing comes from lister.sh in the scratch directory
    int status = 0;              // the exit status: 1 a page left without the fix, 3 no summary
};

const std::string kAlienFix = "<!-- other -->";

std::vector<std::string> lastResort(const std::string& stage, int code) {
    return {kUnexpected, kExpected,
            "Module: " + stage + " , errcode: " + std::to_string(code) + " "};
}

template <class T>
std::vector<T> joined(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> kWholeRun = {kOpening, "site/A.HTM" + kConverted,
                                            "site/B.HTM" + kConverted, "", " 2  total files converted.",
                                            kLogSaved};

void removeFix(const ScratchDirectory& dir) { ::unlink((dir / "fix.ini").c_str()); }

// A name the rules refuse names the host entry it spells; these two spell it only in other
// letters, and as twins leave it open which one was meant, so it names neither.
std::vector<std::string> twinsOf(const std::string& name) {
    std::string upper = name, capital = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    capital[0] = upper[0];
    return {upper, capital};
}

std::function<void(const ScratchDirectory&)> pagesInTwinsOf(const std::string& directory) {
    return [directory](const ScratchDirectory& dir) {
        for (const std::string& twin : twinsOf(directory)) writeFile(dir / twin + "/a.htm", "elsewhere");
    };
}

std::vector<std::pair<std::string, std::optional<std::string>>> untouchedIn(const std::vector<std::string>& twins,
                                                                          const std::string& file,
                                                                          const std::string& bytes) {
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
    for (const std::string& twin : twins) files.emplace_back(twin + file, bytes);
    return files;
}

std::string nameFor(char c) {
    switch (c) {
        case '"': return "Quote";
        case '+': return "Plus";
        case ',': return "Comma";
        case ':': return "Colon";
        case ';': return "Semicolon";
        case '<': return "Less";
        case '=': return "Equals";
        case '>': return "Greater";
        case '[': return "LeftBracket";
        case ']': return "RightBracket";
        default: return "Bar";
    }
}

// Every character the name rules refuse, in the page directory and in the fix file's name, where
// the name names no entry (only case twins of it are there). A comma only gets through the
// reply rules inside double quotes.
std::vector<BadInput> refusedCharacterRows() {
    std::vector<BadInput> rows;
    for (char c : std::string("\"+,:;<=>[]|")) {
        std::string directory = std::string("si") + c + "te";
        std::string typedDirectory = c == ',' ? "\"" + directory + "/\"" : directory + "/";
        rows.push_back({.name = "DirectoryWith" + nameFor(c),
                        .input = typedDirectory + "\r\nn\r\n",
                        .prepare = pagesInTwinsOf(directory),
                        .expect = {"? " + typedDirectory, kAskBackup + "n", kOpening, "File creation error",
                                   directory + "/", kListingNameBad},
                        .files = untouchedIn(twinsOf(directory), "/a.htm", "elsewhere"),
                        .status = 3});
        std::string fixName = std::string("fi") + c + "x.ini";
        std::string typedFix = c == ',' ? "\"" + fixName + "\"" : fixName;
        rows.push_back({.name = "FixNameWith" + nameFor(c),
                        .input = "site/\r\nn\r\n" + typedFix + "\r\n",
                        .prepare = [fixName](const ScratchDirectory& dir) {
                            removeFix(dir);
                            for (const std::string& twin : twinsOf(fixName)) writeFile(dir / twin, kAlienFix);
                        },
                        .expect = joined(std::vector<std::string>{"fix.ini" + kFixNotFound, "? " + typedFix, kOpening}, lastResort("openFixFile", 64)),
                        .files = joined(untouchedIn(twinsOf(fixName), "", kAlienFix),
                                        {{"fix.ini", ""}, {"nixward.log", std::nullopt}}),
                        .status = 3});
    }
    return rows;
}

// The full name of abcdefgh/ twelve times and a file name, from a scratch directory of
// C:\TMP\NWXXXXXX: 16 + 108 characters and the name's.
const std::string kTwelveDeep = "abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh/"
                                "abcdefgh/abcdefgh/";

std::function<void(const ScratchDirectory&)> alienFixAt(const std::string& name) {
    return [name](const ScratchDirectory& dir) {
        removeFix(dir);
        writeFile(dir / name, kAlienFix);
    };
}

const std::string kListerScript =
    "#!/bin/sh\n"
    "# The listing the run reads; then one page goes away and another becomes read-only.\n"
    "printf ' Directory of C:\\\\SITE\\r\\n\\r\\nA        HTM         1 01-01-26  1:00p\\r\\n"
    "GONE     HTM         1 01-01-26  1:00p\\r\\nRO       HTM         1 01-01-26  1:00p\\r\\n' > site/dir.tmp\n"
    "rm -f site/gone.htm\n"
    "chmod 444 site/ro.htm\n";

std::vector<BadInput> otherRows() {
    const std::string blanks250(250, ' ');
    return {
        {.name = "ControlByteInTheDirectory",
         .input = "si\x01te/\r\nn\r\n",
         .prepare = pagesInTwinsOf("si\x01te"),
         .expect = {"? si?te/", kAskBackup + "n", kOpening, "File creation error", "si?te/", kListingNameBad},
         .files = untouchedIn(twinsOf("si\x01te"), "/a.htm", "elsewhere"),
         .status = 3},
        {.name = "ControlByteInTheFixName",
         .input = "site/\r\nn\r\nfi\x01x.ini\r\n",
         .prepare = removeFix,
         .expect = joined(std::vector<std::string>{"fix.ini" + kFixNotFound, "? fi?x.ini", kOpening}, lastResort("openFixFile", 64)),
         .status = 3},
        {.name = "EscapeAndBackspaceEditTheTypedDirectory",
         .input = "junk\x1bsitx\x08" "e/\r\nn\r\n",
         .expect = joined(std::vector<std::string>{"? site/", kAskBackup + "n"}, kWholeRun),
         .appended = kFix},
        {.name = "NulByteInTheDirectoryIsCharacter254",
         .input = std::string("si\0te/\r\nn\r\n", 11),
         .expect = joined(std::vector<std::string>{"? si\xfe" "te/", kAskBackup + "n", kOpening, "File creation error"},
                          lastResort("readdirectory", 76)),
         .status = 3},
        {.name = "DirectoryLineOf255Characters",
         .input = blanks250 + "site/\r\nn\r\n",
         .expect = joined(std::vector<std::string>{"? " + blanks250 + "site/", kAskBackup + "n"}, kWholeRun),
         .appended = kFix},
        // The 256th character, the final slash, is refused: the page names then join the
        // directory's last part to the base name in the parent directory.
        {.name = "DirectoryLineOf256CharactersLosesItsLastCharacter",
         .input = " " + blanks250 + "site/\r\nn\r\n",
         .expect = {"? " + std::string(251, ' ') + "site", kAskBackup + "n", kOpening,
                    "siteA.HTM" + kPageFailed + "File not found",
                    "siteB.HTM" + kPageFailed + "File not found", "", " 0  total files converted.",
                    " 2 " + kGoneTotal, kLogSaved},
         .files = {{"siteA.HTM", std::nullopt}, {"siteB.HTM", std::nullopt}},
         .status = 1},
        {.name = "FullFixNameOf129Characters",
         .input = "site/\r\nn\r\n" + kTwelveDeep + "f.ini\r\n",
         .prepare = alienFixAt(kTwelveDeep + "f.ini"),
         .expect = {"? " + kTwelveDeep + "f.ini", kOpening, "site/A.HTM" + kConverted, kLogSaved},
         .appended = kAlienFix},
        {.name = "FullFixNameOf130Characters",
         .input = "site/\r\nn\r\n" + kTwelveDeep + "fg.ini\r\n",
         .prepare = alienFixAt(kTwelveDeep + "fg.ini"),
         .expect = joined(std::vector<std::string>{"? " + kTwelveDeep + "fg.ini", kOpening}, lastResort("openFixFile", 64)),
         .status = 3},
        {.name = "PageDirectoryThatIsAFile",
         .input = "afile/\r\nn\r\n",
         .prepare = [](const ScratchDirectory& dir) { writeFile(dir / "afile", "x"); },
         .expect = joined(std::vector<std::string>{kOpening, "File creation error"}, lastResort("readdirectory", 76)),
         .files = {{"afile", "x"}},
         .status = 3},
        {.name = "PageDirectoryThatIsAFileWithBackup",
         .input = "afile/\r\ny\r\nn\r\n",
         .prepare = [](const ScratchDirectory& dir) { writeFile(dir / "afile", "x"); },
         .expect = {"An unexpected error occured while backing up files. ( 76 , 0 )", "Ignore this error and Continue?n"},
         .files = {{"afile", "x"}},
         .status = 3},
        {.name = "ListingFileThatIsADirectory",
         .input = "site/\r\nn\r\n",
         .prepare = [](const ScratchDirectory& dir) { ::mkdir((dir / "site/dir.tmp").c_str(), 0755); },
         .expect = joined(std::vector<std::string>{kOpening, "File creation error"}, lastResort("MSDOSlistfiles", 75)),
         .status = 3},
        {.name = "FixFileThatIsADirectory",
         .input = "site/\r\nn\r\n",
         .prepare = [](const ScratchDirectory& dir) {
             removeFix(dir);
             ::mkdir((dir / "fix.ini").c_str(), 0755);
         },
         .expect = joined(std::vector<std::string>{kOpening}, lastResort("openFixFile", 75)),
         .status = 3},
        // Root reads a file of mode 000 all the same: the run goes on with its bytes.
        {.name = "UnreadableFixFileIsReadByRoot",
         .input = "site/\r\nn\r\n",
         .prepare = [](const ScratchDirectory& dir) { ::chmod((dir / "fix.ini").c_str(), 0); },
         .expect = joined(std::vector<std::string>{kAskBackup + "n"}, kWholeRun),
         .appended = kFix},
        // A page gone since the listing is made again, holding the fix alone; one made read-only
        // since is reported and left.
        {.name = "PagesThatVanishOrBecomeReadOnlyAfterTheListing",
         .input = "site/\r\nn\r\n",
         .prepare = [](const ScratchDirectory& dir) {
             writeFile(dir / "site/gone.htm", "G");
             writeFile(dir / "site/ro.htm", "R");
             writeFile(dir / "lister.sh", kListerScript);
             ::chmod((dir / "lister.sh").c_str(), 0755);
         },
         .expect = {kOpening, "site/A.HTM" + kConverted, "site/GONE.HTM" + kPageFailed + "File not found",
                    "site/RO.HTM" + kPageLocked, "", " 1  total files converted.", " 1 " + kLockedTotal,
                    " 1 " + kGoneTotal, kLogSaved},
         .files = {{"site/a.htm", "A" + kFix}, {"site/b.htm", "<b>"}, {"site/GONE.HTM", std::nullopt}, {"site/ro.htm", "R"}},
         .comspecLister = true,
         .status = 1},
        {.name = "NoStandardInputAtTheDirectoryQuestion",
         .inputKind = InputKind::kClosed,
         .expect = {"? An unexpected error has occured in the program.", lastResort("", 62)[1], lastResort("", 62)[2]},
         .status = 3},
        {.name = "EndOfInputAtTheBackupQuestion",
         .input = "site/\r\n",
         .expect = joined(std::vector<std::string>{kAskBackup}, lastResort("", 62)),
         .status = 3},
        {.name = "NoStandardInputAtTheOverwriteQuestion",
         .arguments = {"now"},
         .inputKind = InputKind::kClosed,
         .prepare = [](const ScratchDirectory& dir) { ::mkdir((dir / "NWBACKUP").c_str(), 0755); },
         .expect = {"Backup directory \\NWBACKUP already exists. Overwrite files in it?", kFatal900},
         .status = 3},
        {.name = "NoStandardInputAtTheFixFileQuestion",
         .arguments = {"now"},
         .inputKind = InputKind::kClosed,
         .prepare = [](const ScratchDirectory& dir) {
             removeFix(dir);
             writeFile(dir / "top.htm", "T");
         },
         .expect = {kOpening, "fix.ini" + kFixNotFound, kFatal900},
         .files = {{"top.htm", "T"}, {"fix.ini", ""}, {"nixward.log", std::nullopt}},
         .status = 3},
        {.name = "DumbTerminalNameWithRedirectedOutput",
         .input = "site/\r\nn\r\n",
         .expect = kWholeRun,
         .appended = kFix,
         .term = "dumb"},
        {.name = "NoTerminalNameAtAll",
         .input = "site/\r\nn\r\n",
         .expect = kWholeRun,
         .appended = kFix,
         .term = ""},
    };
}

std::vector<BadInput> badInputRows() { return joined(refusedCharacterRows(), otherRows()); }

// An expected line is exact, or a regular expression after a "~".
bool lineIs(const std::string& expected, const std::string& line) {
    if (!expected.empty() && expected[0] == '~') return std::regex_match(line, std::regex(expected.substr(1)));
    return line == expected;
}

bool inOrder(const std::vector<std::string>& expected, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const std::string& line : lines)
        if (at < expected.size() && lineIs(expected[at], line)) ++at;
    return at == expected.size() && !lines.empty() && lineIs(expected.back(), lines.back());
}

void PrintTo(const BadInput& row, std::ostream* out) { *out << row.name; }

class BadInputRun : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputRun, MessageAndNoPageHalfChanged) {
    const BadInput& row = GetParam();
    ScratchDirectory dir;
    writeFile(dir / "fix.ini", kFix);
    writeFile(dir / "site/a.htm", "A");
    writeFile(dir / "site/b.htm", "<b>");
    if (row.prepare) row.prepare(dir);
    ProgramRun run;
    run.arguments = row.arguments;
    run.input = row.input;
    run.inputKind = row.inputKind;
    run.term = row.term;
    run.timeoutMs = 10000;
    if (row.comspecLister) run.comspec = dir / "lister.sh";
    ProgramResult result = runBuiltProgram(dir.path(), run);
    ASSERT_FALSE(result.timedOut) << "hung; it printed:\n" << result.out;
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.out << result.err;
    EXPECT_EQ(result.status, row.status);
    std::vector<std::string> lines = crlfLines(result.out);
    EXPECT_TRUE(inOrder(row.expect, lines)) << "expected, in order:\n" << shownLines(row.expect) << "got:\n"
                                            << shownLines(lines);
    bool listed = row.comspecLister;
    if (!listed) {
        EXPECT_EQ(readFile(dir / "site/a.htm"), "A" + row.appended);
        EXPECT_EQ(readFile(dir / "site/b.htm"), "<b>" + row.appended);
    }
    for (const auto& [path, bytes] : row.files) {
        if (!bytes) {
            EXPECT_FALSE(exists(dir / path)) << path;
        } else {
            EXPECT_EQ(readFile(dir / path), *bytes) << path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInputRun, testing::ValuesIn(badInputRows()),
                         [](const testing::TestParamInfo<BadInput>& param) { return param.param.name; });

// With no standard output at all, the console's output goes nowhere: no file the run opens may
// take descriptor 1 and receive it (the log would lose its header, a fix file asked for again
// would receive the question's text and hand it to every page).
TEST(NoStandardOutput, ConsoleTextMustNotLandInTheLog) {
    ScratchDirectory dir;
    writeFile(dir / "fix.ini", kFix);
    writeFile(dir / "site/a.htm", "A");
    LiveProgram program(dir.path(), {.bytes = kNoBackup, .output = LiveOutput::kClosed});
    std::optional<LiveEnd> end = program.waitForEnd(kEndMs);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(readFile(dir / "site/a.htm"), "A" + kFix);
    LogText log = readLog(dir / "nixward.log");
    ASSERT_EQ(log.header.size(), 3u);
    EXPECT_EQ(log.header[0], "------");
    EXPECT_EQ(log.header[1].rfind("Nixwarden! logfile ", 0), 0u) << log.header[1];
    EXPECT_EQ(log.pageLines, (std::vector<std::string>{"site/A.HTM" + kConverted}));
}

TEST(NoStandardOutput, ConsoleTextMustNotBecomeTheFix) {
    ScratchDirectory dir;
    writeFile(dir / "site/a.htm", "A");
    LiveProgram program(dir.path(), {.bytes = "site/\r\nn\r\nfix.ini\r\nfix.ini\r\n", .output = LiveOutput::kClosed});
    std::optional<LiveEnd> end = program.waitForEnd(kEndMs);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->exited);
    // The fix file stays empty, so the question comes back until the input runs out.
    EXPECT_EQ(readFile(dir / "fix.ini"), "");
    EXPECT_EQ(readFile(dir / "site/a.htm"), "A");
}

// Output into a file goes out in pieces, yet whole and in order: what the run printed before
// another interpreter starts comes before what that interpreter writes, and nothing is missing
// at the end.
TEST(OutputIntoAFile, WholeAndInOrderAroundAnotherInterpreter) {
    ScratchDirectory dir;
    writeFile(dir / "fix.ini", kFix);
    for (int i = 0; i < 300; ++i) writeFile(dir / ("site/p" + std::to_string(i) + ".htm"), "P");
    // Stands in for the system's interpreter: it says so, and writes no listing.
    writeFile(dir / "interp.sh", "#!/bin/sh\necho FROM THE INTERPRETER\n");
    ASSERT_EQ(::chmod((dir / "interp.sh").c_str(), 0755), 0);
    LiveProgram program(dir.path(), {.bytes = kNoBackup, .environment = {"COMSPEC=" + (dir / "interp.sh")}});
    std::optional<LiveEnd> end = program.waitForEnd(kEndMs);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 3) << "the last-resort report";
    std::string out = program.output();
    std::size_t opening = out.find(kOpening);
    std::size_t foreign = out.find("FROM THE INTERPRETER");
    ASSERT_NE(opening, std::string::npos) << out;
    ASSERT_NE(foreign, std::string::npos) << out;
    EXPECT_LT(opening, foreign);
    // The listing was never written, so the run ends in the last-resort report after the
    // interpreter's line.
    EXPECT_NE(out.find("Module: readdirectory , errcode: 53", foreign), std::string::npos) << out.substr(foreign);

    // Our own interpreter: every page's line and the closing lines reach the file.
    ScratchDirectory own;
    writeFile(own / "fix.ini", kFix);
    for (int i = 0; i < 300; ++i) writeFile(own / ("site/p" + std::to_string(i) + ".htm"), "P");
    LiveProgram whole(own.path(), {.bytes = kNoBackup});
    ASSERT_TRUE(whole.waitForEnd(kEndMs));
    out = whole.output();
    std::size_t lines = 0;
    for (std::size_t at = out.find("converted successfully"); at != std::string::npos;
         at = out.find("converted successfully", at + 1))
        ++lines;
    EXPECT_EQ(lines, 300u);
    EXPECT_NE(out.find("Log file saved to NIXWARD.LOG"), std::string::npos) << lastBytes(out);
}

// A terminal narrower than the screen the run was made for, and a terminal named dumb: the run
// still asks, changes every page and ends by itself.
TEST(OddTerminals, NarrowAndDumbTerminalsCompleteTheRun) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not available";
    struct Case {
        int columns;
        const char* term;
    };
    for (const Case& c : {Case{60, "xterm"}, Case{80, "dumb"}}) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns, TERM=" + c.term);
        ScratchDirectory dir;
        writeFile(dir / "fix.ini", kFix);
        writeFile(dir / "site/a.htm", "A");
        writeFile(dir / "site/b.htm", "<b>");
        TmuxSession terminal(dir.path(), {}, TerminalShape{c.columns, 25, c.term});
        EXPECT_EQ(terminal.columns(), c.columns);
        ASSERT_TRUE(terminal.waitForText("(Must include")) << terminal.screen();
        terminal.type("site/");
        terminal.press("Enter");
        ASSERT_TRUE(terminal.waitForText("back up your")) << terminal.screen();
        terminal.type("n");
        terminal.press("Enter");
        std::optional<int> status = terminal.waitForExit(10000);
        ASSERT_TRUE(status) << "still running:\n" << terminal.screen();
        EXPECT_EQ(*status, 0);
        EXPECT_NE(terminal.screen().find("2  total files converted."), std::string::npos) << terminal.screen();
        EXPECT_EQ(readFile(dir / "site/a.htm"), "A" + kFix);
        EXPECT_EQ(readFile(dir / "site/b.htm"), "<b>" + kFix);
        LogText log = readLog(dir / "nixward.log");
        EXPECT_EQ(log.pageLines, (std::vector<std::string>{"site/A.HTM" + kConverted,
                                                           "site/B.HTM" + kConverted}));
    }
}

// A run waiting at a question after its backup holds its directory: a second one is refused
// before it copies anything; killed, the first blocks nothing, and the next run goes through.
TEST(OneRunAtATime, HeldWhileTheFirstWaitsAfterItsBackup) {
    ScratchDirectory dir;
    writeFile(dir / "site/a.htm", "A");
    writeFile(dir / "site/b.htm", "B");
    // an unattended run with no fix.ini: after its backup it asks for another name, and waits
    LiveProgram first(dir / "site", {.arguments = {"now"}, .input = LiveInput::kHeldPipe});
    ASSERT_TRUE(pollUntil([&] { return first.output().find(kFixNotFound) != std::string::npos; }, kEndMs))
        << first.output();
    ProgramRun unattended;
    unattended.arguments = {"now"};
    unattended.inputKind = InputKind::kDevNull;
    ProgramResult second = runBuiltProgram(dir / "site", unattended);
    ASSERT_TRUE(second.exited);
    std::vector<std::string> lines = crlfLines(second.out);
    EXPECT_TRUE(hasLine(lines, kAnotherRun)) << second.out;
    EXPECT_FALSE(hasLine(lines, kBackupExists)) << "refused before the backup directory";
    EXPECT_EQ(directoryNames(dir / "site/NWBACKUP").size(), 2u);
    EXPECT_FALSE(exists(dir / "site/dir.tmp"));
    EXPECT_FALSE(exists(dir / "site/nixward.log"));
    first.signal(SIGKILL);
    ASSERT_TRUE(first.waitForEnd(kEndMs));
    writeFile(dir / "fix.ini", kFix);
    ProgramRun typed;
    typed.input = kNoBackup;
    ProgramResult third = runBuiltProgram(dir.path(), typed);
    EXPECT_TRUE(hasLine(crlfLines(third.out), " 2  total files converted.")) << third.out;
    EXPECT_EQ(readFile(dir / "site/a.htm"), "A" + kFix);
}

}  // namespace
}  // namespace nw::test
