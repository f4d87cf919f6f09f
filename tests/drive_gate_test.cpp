#include "platform/drive/drive_gate.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/drive/dos_drive.h"
#include "support/drive_calls.h"
#include "support/polling.h"
#include "support/scratch.h"

namespace nw {
namespace {

// How long the helper is given to finish the prepares asked of it.
constexpr int kSettleMs = 10000;

std::string pageName(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "p%04d.htm", number);
    return name;
}

// The drive over a listing large enough to open its pages ahead; each test makes its drives.
class DriveGateTest : public test::ScratchDirectoryTest {
protected:
    static constexpr int kPages = static_cast<int>(kOpenAheadFrom) + 44;
    static constexpr std::chrono::milliseconds kLongAge{60000};
    // The pages prepared after the first page's open: the next window of them.
    static constexpr int kLastPrepared = 1 + static_cast<int>(OpenAhead::kWindow);

    void SetUp() override {
        test::ScratchDirectoryTest::SetUp();
        for (int i = 1; i <= kPages; ++i) test::writeFile(path(pageName(i)), "page " + std::to_string(i));
        test::writeFile(path("notes.txt"), "not a page");
        ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
        test::writeFile(path("sub/p0001.htm"), "a page of another directory");
    }
    // A drive that has listed the scratch directory, the name it gives it kept for full().
    std::unique_ptr<DosDrive> listedDrive() {
        auto drive = std::make_unique<DosDrive>(kLongAge);
        here_ = test::currentDirectory(*drive);
        std::vector<DirEntry> entries;
        EXPECT_EQ(drive->directories().list(root_, entries), DosError::kNone);
        return drive;
    }
    std::string full(const std::string& name) const {
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return "C:" + here_ + "\\" + upper;
    }
    // Opens the page as the walk does; taken: whether its descriptor came from a prepare.
    static int openPage(DosDrive& drive, const std::string& fullName, bool* taken = nullptr) {
        int handle = -1;
        EXPECT_EQ(test::openTyped(drive, fullName, Access::kReadWrite, handle), DosError::kNone) << fullName;
        if (taken) *taken = handle >= 0 && drive.gate().taken().fd == handle;
        return handle;
    }
    bool lockedByUs(int number) const { return !test::anotherCouldLock(path(pageName(number))); }
    // The pages from..to that are locked by us now, by number.
    std::vector<int> lockedPages(int from, int to) const {
        std::vector<int> locked;
        for (int i = from; i <= to; ++i)
            if (lockedByUs(i)) locked.push_back(i);
        return locked;
    }
    // How many descriptors of this process stand for a file of the scratch directory.
    int openScratchFiles() const {
        int count = 0;
        DIR* fds = opendir("/proc/self/fd");
        if (!fds) return -1;
        while (dirent* entry = readdir(fds)) {
            char target[4096];
            std::string link = std::string("/proc/self/fd/") + entry->d_name;
            ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
            if (length <= 0) continue;
            target[length] = '\0';
            if (std::string(target).rfind(root_ + "/", 0) == 0) ++count;
        }
        closedir(fds);
        return count;
    }
    static void settle(DosDrive& drive) {
        EXPECT_TRUE(test::pollUntil([&] { return drive.aheadPrepared(); }, kSettleMs)) << "the helper never settled";
    }
    static std::vector<int> range(int from, int to) {
        std::vector<int> numbers;
        for (int i = from; i <= to; ++i) numbers.push_back(i);
        return numbers;
    }

    std::string here_;
};

// Each kind of operation against what becomes of the pages prepared after the first page: the
// walk's own kinds keep them, every other lets go of all of them (none open or locked by us
// afterwards), told by the gate itself or made as the drive's operation of that kind.
TEST_F(DriveGateTest, EachKindKeepsOrLetsGoOfThePreparedPages) {
    using Operation = std::function<void(DosDrive&, int&)>;
    const Operation none;
    struct Case {
        DriveOperation kind;
        const char* name;
        bool keeps;
        Operation real;  // the drive's own operation of the kind (none: told only)
    };
    const std::vector<Case> cases = {
        {DriveOperation::kPageOpen, "a page open", true,
         [this](DosDrive& d, int&) {
             bool taken = false;
             int second = openPage(d, full(pageName(2)), &taken);
             EXPECT_TRUE(taken);
             EXPECT_EQ(d.files().close(second), DosError::kNone);
         }},
        {DriveOperation::kOtherOpen, "another open", false,
         [this](DosDrive& d, int&) {
             int handle = -1;
             ASSERT_EQ(test::openTyped(d, full("notes.txt"), Access::kRead, handle), DosError::kNone);
             EXPECT_EQ(d.files().close(handle), DosError::kNone);
         }},
        {DriveOperation::kOtherOpen, "a look", false,
         [this](DosDrive& d, int&) {
             EntryLook look;
             EXPECT_EQ(d.files().lookAt(root_, "notes.txt", look), DosError::kNone);
         }},
        {DriveOperation::kTransfer, "transfers", true,
         [](DosDrive& d, int& first) {
             char bytes[6];
             std::size_t got = 0;
             std::int64_t size = 0;
             FileStamp stamp;
             FileIdentity identity;
             EXPECT_EQ(d.files().read(first, 0, bytes, sizeof bytes, got), DosError::kNone);
             EXPECT_EQ(d.files().size(first, size), DosError::kNone);
             EXPECT_EQ(d.files().write(first, size, "!", 1), DosError::kNone);
             EXPECT_EQ(d.files().truncate(first, size), DosError::kNone);
             EXPECT_EQ(d.files().flush(first), DosError::kNone);
             EXPECT_EQ(d.files().stamp(first, stamp), DosError::kNone);
             EXPECT_EQ(d.files().identify(first, identity), DosError::kNone);
         }},
        {DriveOperation::kClose, "a close", true,
         [](DosDrive& d, int& first) {
             EXPECT_EQ(d.files().close(first), DosError::kNone);
             first = -1;
         }},
        {DriveOperation::kDirectory, "a directory resolved", false,
         [](DosDrive& d, int&) {
             std::string hostPath, dosPath;
             EXPECT_EQ(d.directories().resolveDirectory("", hostPath, dosPath), DosError::kNone);
         }},
        {DriveOperation::kDirectory, "a directory change", false,
         [](DosDrive& d, int&) { EXPECT_EQ(d.directories().changeDirectory("."), DosError::kNone); }},
        {DriveOperation::kDirectory, "a change into another directory", false,
         [](DosDrive& d, int&) { EXPECT_EQ(d.directories().changeDirectory("SUB"), DosError::kNone); }},
        {DriveOperation::kTableChange, "a table change, then a transfer", false,
         [this](DosDrive& d, int& first) {
             // a name only the host has: naming it enters it in the table
             test::writeFile(path("a.b.c"), "");
             DosFileName named;
             EXPECT_EQ(d.names().nameFile("a.b.c", named), DosError::kNone);
             std::int64_t size = 0;
             EXPECT_EQ(d.files().size(first, size), DosError::kNone);
         }},
        {DriveOperation::kListing, "a listing", false,
         [this](DosDrive& d, int&) {
             std::vector<DirEntry> entries;
             EXPECT_EQ(d.directories().list(root_, entries), DosError::kNone);
         }},
        {DriveOperation::kListing, "a listing of another directory", false,
         [this](DosDrive& d, int&) {
             std::vector<DirEntry> entries;
             EXPECT_EQ(d.directories().list(path("sub"), entries), DosError::kNone);
         }},
        {DriveOperation::kUserWait, "a wait for the user", false, none},
        {DriveOperation::kRelease, "the directories let go of", false, none},
        {DriveOperation::kEnd, "the end of the drive", false, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keepsPrepared(c.kind), c.keeps) << c.name;
        for (bool told : {true, false}) {
            if (!told && !c.real) continue;
            SCOPED_TRACE(std::string(c.name) + (told ? ", told to the gate" : ", made"));
            std::unique_ptr<DosDrive> drive = listedDrive();
            int first = openPage(*drive, full(pageName(1)));
            settle(*drive);
            ASSERT_EQ(lockedPages(2, kLastPrepared + 1), range(2, kLastPrepared));
            if (told)
                drive->gate().pass(c.kind);
            else
                c.real(*drive, first);
            settle(*drive);
            if (c.keeps) {
                // (a page open moves the window on by one)
                EXPECT_EQ(lockedPages(3, kLastPrepared), range(3, kLastPrepared));
            } else {
                EXPECT_EQ(lockedPages(2, kPages), std::vector<int>());
                // the first page's handle is the run's own, the one file still open
                EXPECT_EQ(openScratchFiles(), first >= 0 ? 1 : 0);
            }
            if (first >= 0) {
                EXPECT_EQ(drive->files().close(first), DosError::kNone);
            }
            ASSERT_EQ(chdir(root_.c_str()), 0);  // (after a change into another directory)
        }
    }
    // and the drive's own end, with a handle still open
    std::unique_ptr<DosDrive> drive = listedDrive();
    openPage(*drive, full(pageName(1)));
    settle(*drive);
    ASSERT_TRUE(lockedByUs(2));
    drive.reset();
    EXPECT_EQ(lockedPages(1, kPages), std::vector<int>());
    EXPECT_EQ(openScratchFiles(), 0);
}

// Where the walk stands is told by the entry the page open resolved: a page opened out of turn
// is opened afresh and the pages after it are prepared; a name that is no entry of the listing,
// or a table changed since the pages were asked for, has the page opened afresh and what was
// prepared let go of.
TEST_F(DriveGateTest, TheWalksPlaceIsToldByTheEntryOpened) {
    {
        SCOPED_TRACE("out of turn");
        std::unique_ptr<DosDrive> drive = listedDrive();
        bool taken = true;
        EXPECT_EQ(drive->files().close(openPage(*drive, full(pageName(1)), &taken)), DosError::kNone);
        EXPECT_FALSE(taken);
        settle(*drive);
        const int far = kPages - 20;
        EXPECT_EQ(drive->files().close(openPage(*drive, full(pageName(far)), &taken)), DosError::kNone);
        EXPECT_FALSE(taken);
        settle(*drive);
        EXPECT_EQ(lockedPages(1, kPages), range(far + 1, far + static_cast<int>(OpenAhead::kWindow)));
        EXPECT_EQ(drive->files().close(openPage(*drive, full(pageName(far + 2)), &taken)), DosError::kNone);
        EXPECT_TRUE(taken);
        // and back to the start of the listing
        EXPECT_EQ(drive->files().close(openPage(*drive, full(pageName(2)), &taken)), DosError::kNone);
        EXPECT_FALSE(taken);
        settle(*drive);
        EXPECT_EQ(lockedPages(1, kPages), range(3, 2 + static_cast<int>(OpenAhead::kWindow)));
    }
    {
        SCOPED_TRACE("not an entry of the listing");
        std::unique_ptr<DosDrive> drive = listedDrive();
        EXPECT_EQ(drive->files().close(openPage(*drive, full(pageName(1)))), DosError::kNone);
        settle(*drive);
        test::writeFile(path("new.htm"), "made after the listing");
        bool taken = true;
        EXPECT_EQ(drive->files().close(openPage(*drive, full("new.htm"), &taken)), DosError::kNone);
        EXPECT_FALSE(taken);
        settle(*drive);
        EXPECT_EQ(lockedPages(1, kPages), std::vector<int>());
        EXPECT_EQ(openScratchFiles(), 0);
    }
    {
        SCOPED_TRACE("a table change");
        std::unique_ptr<DosDrive> drive = listedDrive();
        EXPECT_EQ(drive->files().close(openPage(*drive, full(pageName(1)))), DosError::kNone);
        settle(*drive);
        test::writeFile(path("a.b.c"), "");
        DosFileName named;
        EXPECT_EQ(drive->names().nameFile("a.b.c", named), DosError::kNone);
        // prepared under the table before: opened afresh, and the pages after it asked anew
        bool taken = true;
        int second = openPage(*drive, full(pageName(2)), &taken);
        EXPECT_FALSE(taken);
        settle(*drive);
        EXPECT_EQ(lockedPages(1, kPages), range(2, 2 + static_cast<int>(OpenAhead::kWindow)));
        EXPECT_EQ(drive->files().close(second), DosError::kNone);
        EXPECT_EQ(drive->files().close(openPage(*drive, full(pageName(3)), &taken)), DosError::kNone);
        EXPECT_TRUE(taken);
    }
}

}  // namespace
}  // namespace nw
