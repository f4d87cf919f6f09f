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

// The drive over a listing large enough to open its pages ahead, of the working directory or of
// one below it (pages_); each test makes its drives.
class DriveGateTest : public test::ScratchDirectoryTest {
protected:
    static constexpr int kPages = static_cast<int>(kOpenAheadFrom) + 44;
    static constexpr std::chrono::milliseconds kLongAge{60000};
    // The pages prepared after the first page's open: the next window of them.
    static constexpr int kLastPrepared = 1 + static_cast<int>(OpenAhead::kWindow);

    void SetUp() override {
        test::ScratchDirectoryTest::SetUp();
        for (int i = 1; i <= kPages; ++i) {
            test::writeFile(path(pageName(i)), "page " + std::to_string(i));
            test::writeFile(path("big/" + pageName(i)), "page " + std::to_string(i) + " below");
        }
        test::writeFile(path("notes.txt"), "not a page");
        test::writeFile(path("big/notes.txt"), "not a page");
        ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
        test::writeFile(path("sub/p0001.htm"), "a page of another directory");
    }
    // A drive that has listed the pages' directory, the name it gives the scratch directory
    // kept for full(); the working directory is the scratch directory.
    std::unique_ptr<DosDrive> listedDrive() {
        auto drive = std::make_unique<DosDrive>(kLongAge);
        here_ = test::currentDirectory(*drive);
        std::vector<DirEntry> entries;
        EXPECT_EQ(drive->directories().list(pages_.empty() ? root_ : path("big"), entries), DosError::kNone);
        return drive;
    }
    // The full DOS name of an entry of the pages' directory.
    std::string full(const std::string& name) const {
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return "C:" + here_ + "\\" + (pages_.empty() ? "" : "BIG\\") + upper;
    }
    // The host path of an entry of the pages' directory.
    std::string pagePath(const std::string& name) const { return path(pages_ + name); }
    // The bytes at the start of an open file, as the drive reads them.
    static std::string readStart(DosDrive& drive, int handle) {
        char bytes[64];
        std::size_t got = 0;
        EXPECT_EQ(drive.files().read(handle, 0, bytes, sizeof bytes, got), DosError::kNone);
        return std::string(bytes, got);
    }
    // Opens the page as the walk does; taken: whether its descriptor came from a prepare.
    static int openPage(DosDrive& drive, const std::string& fullName, bool* taken = nullptr) {
        int handle = -1;
        EXPECT_EQ(test::openTyped(drive, fullName, Access::kReadWrite, handle), DosError::kNone) << fullName;
        if (taken) *taken = handle >= 0 && drive.gate().taken().fd == handle;
        return handle;
    }
    bool lockedByUs(int number) const { return !test::anotherCouldLock(pagePath(pageName(number))); }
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

    void checkTheWalksPlace();

    std::string here_;
    std::string pages_;  // "" (the working directory) or "big/"
};

// Where the pages lie, for the tests run in both places.
const std::vector<std::string> kPlaces = {"", "big/"};

// Each kind of operation against what becomes of the pages prepared after the first page: the
// walk's own kinds keep them, every other lets go of all of them (none open or locked by us
// afterwards), told by the gate itself or made as the drive's operation of that kind; with the
// pages in the working directory and below it.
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
             test::writeFile(pagePath("a.b.c"), "");
             DosFileName named;
             EXPECT_EQ(d.names().nameFile(pages_.empty() ? "a.b.c" : "BIG\\a.b.c", named), DosError::kNone);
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
    for (const std::string& place : kPlaces) {
        pages_ = place;
        for (const Case& c : cases) {
            EXPECT_EQ(keepsPrepared(c.kind), c.keeps) << c.name;
            for (bool told : {true, false}) {
                if (!told && !c.real) continue;
                SCOPED_TRACE(std::string(c.name) + (told ? ", told to the gate" : ", made") + " in \"" + place + "\"");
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
    }
    // and the drive's own end, with a handle still open
    for (const std::string& place : kPlaces) {
        pages_ = place;
        SCOPED_TRACE("the drive's end in \"" + place + "\"");
        std::unique_ptr<DosDrive> drive = listedDrive();
        openPage(*drive, full(pageName(1)));
        settle(*drive);
        ASSERT_TRUE(lockedByUs(2));
        drive.reset();
        EXPECT_EQ(lockedPages(1, kPages), std::vector<int>());
        EXPECT_EQ(openScratchFiles(), 0);
    }
}

// Where the walk stands is told by the entry the page open resolved: a page opened out of turn
// is opened afresh and the pages after it are prepared; a name that is no entry of the listing,
// or a table changed since the pages were asked for, has the page opened afresh and what was
// prepared let go of; in the working directory and below it.
TEST_F(DriveGateTest, TheWalksPlaceIsToldByTheEntryOpened) {
    for (const std::string& place : kPlaces) {
        pages_ = place;
        SCOPED_TRACE("in \"" + place + "\"");
        checkTheWalksPlace();
    }
}

void DriveGateTest::checkTheWalksPlace() {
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
        test::writeFile(pagePath("new.htm"), "made after the listing");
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
        test::writeFile(pagePath("a.b.c"), "");
        DosFileName named;
        EXPECT_EQ(drive->names().nameFile(pages_.empty() ? "a.b.c" : "BIG\\a.b.c", named), DosError::kNone);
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

// The pages of a listing below the working directory are opened ahead in that directory, as
// the walk opens them by their whole paths, and taken: the bytes read are that directory's.
TEST_F(DriveGateTest, PagesOfAnotherDirectoryArePreparedThereAndTaken) {
    pages_ = "big/";
    std::unique_ptr<DosDrive> drive = listedDrive();
    bool taken = true;
    int first = openPage(*drive, full(pageName(1)), &taken);
    EXPECT_FALSE(taken);
    EXPECT_EQ(drive->files().close(first), DosError::kNone);
    for (int i = 2; i <= 2 * kLastPrepared; ++i) {
        settle(*drive);
        EXPECT_EQ(lockedPages(i, kPages), range(i, i - 1 + static_cast<int>(OpenAhead::kWindow))) << i;
        int handle = openPage(*drive, full(pageName(i)), &taken);
        EXPECT_TRUE(taken) << i;
        EXPECT_EQ(readStart(*drive, handle), "page " + std::to_string(i) + " below");
        EXPECT_EQ(drive->files().close(handle), DosError::kNone);
    }
    // nothing of the working directory's own pages of the same names
    for (int i = 1; i <= kPages; ++i) EXPECT_TRUE(test::anotherCouldLock(path(pageName(i)))) << i;
    drive.reset();
    EXPECT_EQ(lockedPages(1, kPages), std::vector<int>());
    EXPECT_EQ(openScratchFiles(), 0);
}

// A directory renamed away after its pages were prepared, and another made under its name with
// pages of the same names: the walk's open finds the new directory's page, never a prepare of
// the old one, and nothing of the old one stays open or locked.
TEST_F(DriveGateTest, ADirectoryReplacedIsNeverAnsweredFromTheOldOne) {
    pages_ = "big/";
    std::unique_ptr<DosDrive> drive = listedDrive();
    EXPECT_EQ(drive->files().close(openPage(*drive, full(pageName(1)))), DosError::kNone);
    settle(*drive);
    ASSERT_EQ(lockedPages(2, kPages), range(2, kLastPrepared));
    ASSERT_EQ(rename(path("big").c_str(), path("old").c_str()), 0);
    for (int i = 1; i <= kPages; ++i) test::writeFile(path("big/" + pageName(i)), "new page " + std::to_string(i));
    bool taken = true;
    int second = openPage(*drive, full(pageName(2)), &taken);
    EXPECT_FALSE(taken);
    EXPECT_EQ(readStart(*drive, second), "new page 2");
    settle(*drive);
    for (int i = 1; i <= kPages; ++i) EXPECT_TRUE(test::anotherCouldLock(path("old/" + pageName(i)))) << i;
    // the pages after it are prepared in the new directory
    EXPECT_EQ(lockedPages(3, kPages), range(3, 2 + static_cast<int>(OpenAhead::kWindow)));
    EXPECT_EQ(drive->files().close(second), DosError::kNone);
    int third = openPage(*drive, full(pageName(3)), &taken);
    EXPECT_TRUE(taken);
    EXPECT_EQ(readStart(*drive, third), "new page 3");
    EXPECT_EQ(drive->files().close(third), DosError::kNone);
    drive.reset();
    EXPECT_EQ(openScratchFiles(), 0);
}

}  // namespace
}  // namespace nw
