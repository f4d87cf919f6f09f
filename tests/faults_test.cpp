// Faults from outside while the whole program runs: stop signals, a closed output pipe, a hard
// kill at random moments, a disk that fills up. Whatever happens, no page may be half-changed and
// the log must name the pages that got the fix.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/live_program.h"
#include "support/page_set.h"
#include "support/program_runner.h"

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
    static std::size_t logSize() {
        struct stat st {};
        return ::stat(logPath().c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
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
        LiveProgram program(root_->path(), {.bytes = kNoBackup});
        // Well into the pages: a few hundred log lines written.
        ASSERT_TRUE(pollUntil([&] { return logSize() > 20000; }, kEndMs)) << program.output();
        program.signal(sig);
        std::optional<LiveEnd> end = program.waitForEnd(kEndMs);
        ASSERT_TRUE(end) << "still running after the signal";
        EXPECT_TRUE(end->exited) << "ended by signal " << end->signal;
        EXPECT_EQ(end->status, 0);
        std::string out = program.output();
        EXPECT_TRUE(endsWith(out, "*Break*")) << lastBytes(out);
        EXPECT_EQ(out.find("total files converted"), std::string::npos) << "no summary after a stop";
        PageSet::Outcome outcome = pages_->inspect(kFix);
        std::set<int> logged = expectConsistent(outcome, readLog(logPath()));
        EXPECT_EQ(logged, outcome.fixed) << "the log must name exactly the pages changed";
        EXPECT_GT(outcome.fixed.size(), 0u);
        EXPECT_LT(outcome.fixed.size(), static_cast<std::size_t>(kManyPages)) << "the signal came too late to test";
    }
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
    for (int kill = 0; kill < 14; ++kill) {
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

// A stop signal while a question waits for its reply ends the question through the break path.
TEST(StopAtAQuestion, EndsWithBreak) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        ScratchDirectory dir;
        writeFile(dir / "fix.ini", kFix);
        writeFile(dir / "site/a.htm", "A");
        LiveProgram program(dir.path(), {.input = LiveInput::kHeldPipe});
        // The prompt itself waits in the output buffer until the line ends: wait for the line before it.
        ASSERT_TRUE(pollUntil([&] { return endsWith(program.output(), "C:\\MYPAGES\\ )\r\n"); }, kEndMs))
            << program.output();
        sleepMs(100);
        program.signal(sig);
        std::optional<LiveEnd> end = program.waitForEnd(kEndMs);
        ASSERT_TRUE(end) << "the question still waits";
        EXPECT_TRUE(end->exited) << "ended by signal " << end->signal;
        EXPECT_EQ(end->status, 0);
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

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string shownLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  [" + line + "]\n";
    return text;
}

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
    EXPECT_EQ(end->status, 0);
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
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(readFile(dir / "site/small.htm"), small + fix);
    EXPECT_EQ(readFile(dir / "site/smaller.htm"), smaller + fix);
    EXPECT_EQ(readFile(dir / "site/edge.htm"), edge);
    EXPECT_EQ(readFile(dir / "site/exact.htm"), exact);
    const std::vector<std::string> failed = {"site/EDGE.HTM could not be modified: Disk full",
                                             "site/EXACT.HTM could not be modified: Disk full"};
    std::vector<std::string> lines = outputLines(program);
    for (const std::string& line : failed) EXPECT_TRUE(hasLine(lines, line)) << line << "\n" << shownLines(lines);
    EXPECT_TRUE(hasLine(lines, " 2  total files converted.")) << shownLines(lines);
    EXPECT_TRUE(hasLine(lines, " 2  files were locked or in use and couldn't be modified.")) << shownLines(lines);
    LogText log = readLog(dir / "nixward.log");
    std::vector<std::string> logged = log.pageLines;
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged, (std::vector<std::string>{failed[0], failed[1], "site/SMALL.HTM converted successfully",
                                                "site/SMALLER.HTM converted successfully"}));
}

}  // namespace
}  // namespace nw::test
