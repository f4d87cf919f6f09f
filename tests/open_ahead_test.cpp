#include "platform/drive/open_ahead.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <cstdio>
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

constexpr int kPageFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

std::string pageName(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "p%04d.htm", number);
    return name;
}

// True when a descriptor of the file's own, opened now, would be refused a record lock: some
// open file holds one (an open-file lock of this process counts as another's here).
bool recordLocked(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    const bool locked = fcntl(fd, F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

// A close of one number that answers an error, as a network or user-space file system's
// close may: kTakenOver lets go of the number, which is another file's at once, locked as a
// page prepared ahead is (what another thread's open may do before anything that comes after
// the close); kKept leaves the descriptor open, as a system may after an interrupt and as a
// tracer's failed close does. The other closes are the system's.
class FailingClose {
public:
    enum Kind { kTakenOver, kKept };
    FailingClose(Kind kind, int number, int error, std::string neighbour)
        : state_(std::make_shared<State>(kind, number, error, std::move(neighbour))) {}
    ~FailingClose() {
        if (state_->failed.load() && (state_->kind == kKept || state_->locked.load())) ::close(state_->number);
    }
    FailingClose(const FailingClose&) = delete;
    FailingClose& operator=(const FailingClose&) = delete;

    CloseCall call() const {
        return [state = state_](int fd) {
            if (fd != state->number || state->failed.load()) return ::close(fd);
            if (state->kind == kTakenOver) {
                int spare = ::open(state->neighbour.c_str(), O_RDWR | O_CLOEXEC);
                bool locked = spare >= 0 && takeWriteLock(spare);
                // closes the number and gives it to the neighbour in one step
                locked = locked && dup2(spare, fd) == fd;
                if (spare >= 0) ::close(spare);
                state->locked = locked;
            }
            state->failed = true;
            errno = state->error;
            return -1;
        };
    }
    // Whether the close of the number was made (and, taken over, the neighbour then held it,
    // locked).
    bool failed() const { return state_->failed.load() && (state_->kind == kKept || state_->locked.load()); }
    // Whether the neighbour still has both our locks.
    bool neighbourLocked() const {
        return !test::anotherCouldLock(state_->neighbour) && recordLocked(state_->neighbour);
    }

private:
    struct State {
        State(Kind k, int n, int e, std::string path) : kind(k), number(n), error(e), neighbour(std::move(path)) {}
        const Kind kind;
        const int number;
        const int error;
        const std::string neighbour;
        std::atomic<bool> failed{false};
        std::atomic<bool> locked{false};
    };
    std::shared_ptr<State> state_;
};

// The ring on its own, in a scratch directory that is the working directory.
class OpenAheadTest : public test::ScratchDirectoryTest {
protected:
    void SetUp() override {
        test::ScratchDirectoryTest::SetUp();
        for (int i = 1; i <= 12; ++i) test::writeFile(path(pageName(i)), "page " + std::to_string(i));
    }
    void want(OpenAhead& ahead, int from, int to) {
        for (int i = from; i <= to; ++i) ASSERT_TRUE(ahead.want(pageName(i), kPageFlags));
    }
    // Whether the page can be taken now, closing what it gives.
    static bool taken(OpenAhead& ahead, int number) {
        OpenAhead::Page page;
        if (!ahead.take(pageName(number), page)) return false;
        EXPECT_TRUE(S_ISREG(page.st.st_mode));
        ::close(page.fd);
        return true;
    }
    // Waits until the helper has prepared what was asked (a loaded machine may take a while).
    static void settle(OpenAhead& ahead) {
        EXPECT_TRUE(test::pollUntil([&] { return ahead.prepared(); }, kSettleMs)) << "the helper never settled";
    }
    bool lockedByUs(int number) const { return !test::anotherCouldLock(path(pageName(number))); }
    // Long enough for a test that forks to look at the locks.
    static constexpr std::chrono::milliseconds kLongAge{60000};
    HostCalls calls_;
};

TEST_F(OpenAheadTest, PagesAreTakenInOrderLockedUntilThen) {
    OpenAhead ahead(calls_, kLongAge);
    want(ahead, 1, 3);
    settle(ahead);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(lockedByUs(i)) << i;
    OpenAhead::Page page;
    ASSERT_TRUE(ahead.take(pageName(1), page));
    struct stat now {};
    ASSERT_EQ(fstat(page.fd, &now), 0);
    EXPECT_EQ(now.st_ino, page.st.st_ino);
    ::close(page.fd);
    EXPECT_FALSE(lockedByUs(1));
    EXPECT_EQ(ahead.pending(), 2u);
    EXPECT_TRUE(taken(ahead, 2));
    EXPECT_TRUE(taken(ahead, 3));
    EXPECT_EQ(ahead.pending(), 0u);
}

// Names asked for after askIn are opened in that directory, those asked before it in the one
// they were asked in: each slot keeps its own.
TEST_F(OpenAheadTest, EachNameIsOpenedInTheDirectoryItWasAskedIn) {
    test::writeFile(path("sub/" + pageName(2)), "below");
    test::writeFile(path("sub/" + pageName(3)), "below");
    const int sub = ::open(path("sub").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(sub, 0);
    {
        OpenAhead ahead(calls_, kLongAge);
        want(ahead, 1, 1);
        ahead.askIn(sub);
        want(ahead, 2, 3);
        settle(ahead);
        EXPECT_TRUE(lockedByUs(1));
        for (int i = 2; i <= 3; ++i) {
            EXPECT_FALSE(lockedByUs(i)) << i;
            EXPECT_FALSE(test::anotherCouldLock(path("sub/" + pageName(i)))) << i;
        }
        for (int i = 1; i <= 3; ++i) {
            OpenAhead::Page page;
            ASSERT_TRUE(ahead.take(pageName(i), page)) << i;
            char first[5] = {};
            EXPECT_EQ(pread(page.fd, first, sizeof first, 0), 5);
            EXPECT_EQ(std::string(first, 5), i == 1 ? "page " : "below") << i;
            ::close(page.fd);
        }
    }
    ::close(sub);
}

// A page passed over is let go of; one not asked for lets go of all; so does drop.
TEST_F(OpenAheadTest, WhatTheWalkDoesNotAskForIsLetGoOf) {
    OpenAhead ahead(calls_, kLongAge);
    want(ahead, 1, 6);
    settle(ahead);
    EXPECT_TRUE(taken(ahead, 3));
    EXPECT_FALSE(lockedByUs(1));
    EXPECT_FALSE(lockedByUs(2));
    EXPECT_TRUE(lockedByUs(4));
    EXPECT_FALSE(taken(ahead, 12));
    EXPECT_EQ(ahead.pending(), 0u);
    for (int i = 4; i <= 6; ++i) EXPECT_FALSE(lockedByUs(i)) << i;
    want(ahead, 7, 9);
    settle(ahead);
    ahead.drop();
    EXPECT_EQ(ahead.pending(), 0u);
    for (int i = 7; i <= 9; ++i) EXPECT_FALSE(lockedByUs(i)) << i;
    EXPECT_FALSE(taken(ahead, 7));
}

TEST_F(OpenAheadTest, NothingStaysLockedAfterTheRingGoes) {
    {
        OpenAhead ahead(calls_, kLongAge);
        want(ahead, 1, static_cast<int>(OpenAhead::kWindow));
        EXPECT_FALSE(ahead.hasRoom());
        EXPECT_FALSE(ahead.want(pageName(12), kPageFlags));
        settle(ahead);
    }
    for (int i = 1; i <= static_cast<int>(OpenAhead::kWindow); ++i) EXPECT_FALSE(lockedByUs(i)) << i;
}

// A page kept past its age is let go of by the helper itself, while the run waits elsewhere,
// and is then opened afresh.
TEST_F(OpenAheadTest, APageKeptTooLongIsLetGoOfByItself) {
    OpenAhead ahead(calls_, std::chrono::milliseconds(20));
    want(ahead, 1, 2);
    settle(ahead);
    EXPECT_TRUE(test::pollUntil([&] { return !lockedByUs(1) && !lockedByUs(2); }, kSettleMs))
        << "still locked: " << lockedByUs(1) << lockedByUs(2);
    EXPECT_FALSE(taken(ahead, 1));
    EXPECT_FALSE(taken(ahead, 2));
}

// Anything but a clean open of a writable regular file, locked by us, is not handed out.
TEST_F(OpenAheadTest, APrepareThatFailsIsNotHandedOut) {
    ASSERT_EQ(chmod(path(pageName(1)).c_str(), 0444), 0);
    ASSERT_EQ(unlink(path(pageName(2)).c_str()), 0);
    ASSERT_EQ(symlink(pageName(5).c_str(), path(pageName(2)).c_str()), 0);
    ASSERT_EQ(unlink(path(pageName(3)).c_str()), 0);
    ASSERT_EQ(mkfifo(path(pageName(3)).c_str(), 0644), 0);
    ASSERT_EQ(unlink(path(pageName(4)).c_str()), 0);  // gone
    test::LockHolder holder(path(pageName(6)));
    ASSERT_TRUE(holder.locked());
    test::LockHolder recordHolder(path(pageName(7)), test::LockKind::kRecord);
    ASSERT_TRUE(recordHolder.locked());
    OpenAhead ahead(calls_, kLongAge);
    want(ahead, 1, 8);
    settle(ahead);
    for (int i : {1, 2, 3, 4, 6, 7}) EXPECT_FALSE(taken(ahead, i)) << i;
    EXPECT_TRUE(taken(ahead, 8));
}

TEST_F(OpenAheadTest, SwitchedOffItAsksForNothing) {
    OpenAhead ahead(calls_, kLongAge);
    want(ahead, 1, 2);
    ahead.enable(false);
    EXPECT_EQ(ahead.pending(), 0u);
    EXPECT_FALSE(lockedByUs(1));
    EXPECT_FALSE(ahead.want(pageName(3), kPageFlags));
}

// The end read asked for is made with the prepare, after the locks, and only when the page
// holds that many bytes.
TEST_F(OpenAheadTest, ThePagesEndIsReadWithItsPrepare) {
    test::writeFile(path(pageName(2)), "pa");
    struct Case {
        std::size_t length;
        int page;
        bool read;
    };
    for (const Case& c : {Case{3, 1, true}, Case{0, 1, false}, Case{3, 2, false},
                          Case{OpenAhead::kMaxEndRead + 1, 1, false}}) {
        SCOPED_TRACE(c.length);
        OpenAhead ahead(calls_, kLongAge);
        ahead.expectEndRead(c.length);
        want(ahead, c.page, c.page);
        settle(ahead);
        OpenAhead::Page page;
        ASSERT_TRUE(ahead.take(pageName(c.page), page));
        ::close(page.fd);
        EXPECT_EQ(page.endOffset >= 0, c.read);
        if (!c.read) continue;
        EXPECT_EQ(page.endOffset, 3);  // "page 1"
        EXPECT_EQ(std::string(page.end.data(), page.endLength), "e 1");
    }
}

// A descriptor handed over to be closed is closed by the helper, or by the next drop at the
// latest, and the ring's end closes what is left.
TEST_F(OpenAheadTest, DescriptorsHandedOverAreClosedByTheNextDropAtTheLatest) {
    for (bool end : {false, true}) {
        SCOPED_TRACE(end);
        auto ahead = std::make_unique<OpenAhead>(calls_, kLongAge);
        want(*ahead, 1, 4);
        settle(*ahead);
        for (int i = 1; i <= 2; ++i) {
            OpenAhead::Page page;
            ASSERT_TRUE(ahead->take(pageName(i), page));
            ASSERT_TRUE(ahead->closeLater(page.fd));
        }
        if (end) ahead.reset();
        else ahead->drop();
        for (int i = 1; i <= 4; ++i) EXPECT_FALSE(lockedByUs(i)) << i;
    }
    OpenAhead unstarted(calls_, kLongAge);
    EXPECT_FALSE(unstarted.closeLater(0));  // no helper: the caller closes
}

// The number a descriptor of this process holds the file at path under, or -1.
int numberOf(const std::string& path) {
    for (int fd = 0; fd < 1024; ++fd) {
        char link[64], target[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t got = readlink(link, target, sizeof target - 1);
        if (got > 0 && std::string(target, static_cast<std::size_t>(got)) == path) return fd;
    }
    return -1;
}

// A close that fails, whichever close of the ring it is (a descriptor handed over, or a
// prepared page let go of): when it let go of the number, the file that has it now keeps its
// locks; when it kept the descriptor, the page is not left locked by it.
TEST_F(OpenAheadTest, AFailedCloseNeverTouchesTheNumberAgain) {
    test::writeFile(path("held.txt"), "held");
    for (FailingClose::Kind kind : {FailingClose::kTakenOver, FailingClose::kKept}) {
        for (int error : {EINTR, EIO}) {
            for (bool handed : {true, false}) {
                SCOPED_TRACE(std::string(kind == FailingClose::kKept ? "kept, " : "taken over, ") +
                             (handed ? "handed over, " : "let go of, ") + std::to_string(error));
                OpenAhead ahead(calls_, kLongAge);
                want(ahead, 1, 2);
                settle(ahead);
                OpenAhead::Page page;
                ASSERT_TRUE(ahead.take(pageName(1), page));
                const int number = handed ? page.fd : numberOf(path(pageName(2)));
                ASSERT_GE(number, 0);
                {
                    FailingClose close(kind, number, error, path("held.txt"));
                    calls_.setCloseCall(close.call());
                    if (handed) {
                        ASSERT_TRUE(ahead.closeLater(page.fd));
                    }
                    ahead.drop();
                    calls_.setCloseCall(nullptr);
                    EXPECT_TRUE(close.failed());
                    EXPECT_TRUE(kind == FailingClose::kKept || close.neighbourLocked());
                    EXPECT_FALSE(lockedByUs(handed ? 1 : 2));
                    EXPECT_FALSE(recordLocked(path(pageName(handed ? 1 : 2))));
                    if (!handed) ::close(page.fd);
                }
                EXPECT_TRUE(test::anotherCouldLock(path("held.txt")));
            }
        }
    }
}

// Only where a close never reports an error is it left to the helper.
TEST(CloseNeverFails, OnlyLocalFileSystemsWhoseCloseOnlyLetsGo) {
    struct Case {
        long type;
        bool never;
    } cases[] = {{0xEF53, true},     {0x58465342, true},  {0x9123683E, true}, {0x01021994, true},
                 {0x6969, false},    {0x65735546, false}, {0xFF534D42, false}, {0xFE534D42, false},
                 {0x794C7630, false}, {0x00C36400, false}, {0, false}};
    for (const Case& c : cases) EXPECT_EQ(closeNeverFails(c.type), c.never) << std::hex << c.type;
}

// The drive with a listing large enough to open its pages ahead.
class DriveOpenAheadTest : public test::ScratchDirectoryTest {
protected:
    static constexpr int kPages = static_cast<int>(kOpenAheadFrom) + 44;
    void SetUp() override {
        test::ScratchDirectoryTest::SetUp();
        for (int i = 1; i <= kPages; ++i) test::writeFile(path(pageName(i)), "page " + std::to_string(i));
        test::writeFile(path("notes.txt"), "not a page");
        here_ = test::currentDirectory(drive_);
    }
    std::string full(int number) const {
        std::string name = pageName(number);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return "C:" + here_ + "\\" + name;
    }
    void listHere(DosDrive& drive) {
        std::vector<DirEntry> entries;
        ASSERT_EQ(drive.directories().list(root_, entries), DosError::kNone);
    }
    // Opens the page as the walk does, and closes it when the open goes through.
    static DosError openPage(DosDrive& drive, const std::string& fullName) {
        int handle = -1;
        DosError answer = test::openTyped(drive, fullName, Access::kReadWrite, handle);
        if (answer == DosError::kNone) {
            EXPECT_EQ(drive.files().close(handle), DosError::kNone);
        }
        return answer;
    }
    bool lockedByUs(int number) const { return !test::anotherCouldLock(path(pageName(number))); }
    // Waits until the drive has prepared what it asked for (a loaded machine may take a while).
    static void settle(DosDrive& drive) {
        EXPECT_TRUE(test::pollUntil([&] { return drive.aheadPrepared(); }, kSettleMs)) << "the helper never settled";
    }

    static constexpr std::chrono::milliseconds kLongAge{60000};
    DosDrive drive_{kLongAge};
    std::string here_;
};

TEST_F(DriveOpenAheadTest, ThePagesAfterTheOneOpenedArePrepared) {
    listHere(drive_);
    int handle = -1;
    ASSERT_EQ(test::openTyped(drive_, full(1), Access::kReadWrite, handle), DosError::kNone);
    settle(drive_);
    EXPECT_TRUE(lockedByUs(2));
    EXPECT_TRUE(lockedByUs(static_cast<int>(OpenAhead::kWindow) + 1));
    EXPECT_FALSE(lockedByUs(static_cast<int>(OpenAhead::kWindow) + 2));
    // the page prepared is the page: its bytes, its identity, its length
    EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
    ASSERT_EQ(test::openTyped(drive_, full(2), Access::kReadWrite, handle), DosError::kNone);
    std::int64_t bytes = 0;
    EXPECT_EQ(drive_.files().size(handle, bytes), DosError::kNone);
    EXPECT_EQ(bytes, 6);
    EXPECT_EQ(drive_.files().write(handle, bytes, "!", 1), DosError::kNone);
    EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
    EXPECT_EQ(test::readFile(path(pageName(2))), "page 2!");
    settle(drive_);  // (the helper may close the page a little after the walk)
    EXPECT_FALSE(lockedByUs(2));
    drive_.gate().pass(DriveOperation::kUserWait);
    for (int i = 3; i <= 12; ++i) EXPECT_FALSE(lockedByUs(i)) << i;
}

// The end read the walk made on the page before is made with the prepare: the same read on
// a page taken from it, before anything is written, answers the bytes read then, after our
// locks were taken (only a writer heeding no lock could have changed them since, as after
// any read of ours); any other read, or one after a write, reads the file.
TEST_F(DriveOpenAheadTest, TheEndReadIsAnsweredFromThePrepare) {
    listHere(drive_);
    constexpr std::size_t kEnd = 3;
    auto endOf = [](int number) {
        std::string text = "page " + std::to_string(number);
        return text.substr(text.size() - kEnd);
    };
    // a writer that heeds no lock, into the page's last bytes
    auto scribble = [this](int number) {
        int fd = ::open(path(pageName(number)).c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        std::int64_t at = static_cast<std::int64_t>(test::readFile(path(pageName(number))).size() - kEnd);
        ASSERT_EQ(pwrite(fd, "XYZ", kEnd, at), static_cast<ssize_t>(kEnd));
        ::close(fd);
    };
    auto readAt = [this](int handle, std::int64_t offset, std::size_t count) {
        std::string bytes(count, '\0');
        std::size_t got = 0;
        EXPECT_EQ(drive_.files().read(handle, offset, bytes.data(), count, got), DosError::kNone);
        bytes.resize(got);
        return bytes;
    };
    for (int i = 1; i <= 40; ++i) {
        SCOPED_TRACE(i);
        int handle = -1;
        ASSERT_EQ(test::openTyped(drive_, full(i), Access::kReadWrite, handle), DosError::kNone);
        settle(drive_);  // the next pages ready when the walk comes to them, however loaded the machine
        std::int64_t bytes = 0;
        ASSERT_EQ(drive_.files().size(handle, bytes), DosError::kNone);
        const std::int64_t end = bytes - static_cast<std::int64_t>(kEnd);
        if (i == 20) {
            // read elsewhere, or for another length: from the file
            scribble(i);
            EXPECT_EQ(readAt(handle, end - 1, kEnd), "eXY");
            EXPECT_EQ(readAt(handle, end, kEnd - 1), "XY");
            EXPECT_EQ(readAt(handle, end, kEnd), endOf(i));
        } else if (i == 21) {
            // after a write: from the file
            EXPECT_EQ(drive_.files().write(handle, bytes, "!", 1), DosError::kNone);
            scribble(i);
            EXPECT_EQ(readAt(handle, end, kEnd), " XY");
        } else if (i >= 12) {
            // prepared with the end read: changed behind our locks, it answers what was read
            scribble(i);
            EXPECT_EQ(readAt(handle, end, kEnd), endOf(i));
            EXPECT_EQ(readAt(handle, end, kEnd), "XYZ");  // only the first read is answered so
        } else {
            EXPECT_EQ(readAt(handle, end, kEnd), endOf(i));
        }
        EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
    }
    settle(drive_);
    for (int i = 1; i <= 40; ++i) EXPECT_FALSE(lockedByUs(i)) << i;
}

// Every other operation lets go of what was prepared: no page stays locked behind it.
TEST_F(DriveOpenAheadTest, AnyOtherOperationLetsGoOfThePreparedPages) {
    const std::vector<std::pair<const char*, std::function<void(DosDrive&)>>> others = {
        {"a read", [this](DosDrive& d) {
             int handle = -1;
             ASSERT_EQ(test::openTyped(d, "C:" + here_ + "\\NOTES.TXT", Access::kRead, handle), DosError::kNone);
             d.files().close(handle);
         }},
        {"a listing", [this](DosDrive& d) { listHere(d); }},
        {"a directory change", [](DosDrive& d) { ASSERT_EQ(d.directories().changeDirectory("."), DosError::kNone); }},
        {"a look", [this](DosDrive& d) {
             EntryLook look;
             d.files().lookAt(root_, "notes.txt", look);
         }},
        {"the end of the drive", [](DosDrive&) {}},
    };
    for (const auto& [what, other] : others) {
        SCOPED_TRACE(what);
        auto drive = std::make_unique<DosDrive>(kLongAge);
        // each drive names the scratch directory for itself: its short name depends on what
        // else the temporary directory holds at the time
        here_ = test::currentDirectory(*drive);
        listHere(*drive);
        int handle = -1;
        ASSERT_EQ(test::openTyped(*drive, full(1), Access::kReadWrite, handle), DosError::kNone);
        settle(*drive);
        ASSERT_TRUE(lockedByUs(2));
        // (its close may be left to the helper: the other operation sees to it)
        ASSERT_EQ(drive->files().close(handle), DosError::kNone);
        other(*drive);
        if (std::string(what) == "the end of the drive") drive.reset();
        for (int i = 1; i <= 12; ++i) EXPECT_FALSE(lockedByUs(i)) << i;
    }
}

// Pages changed after the listing and before their turn: each answer is the one the drive
// gives without opening ahead, and the pages around them are opened as ever.
TEST_F(DriveOpenAheadTest, PagesChangedBeforeTheirTurnGiveTheirUsualAnswers) {
    auto answersOf = [this](bool ahead) {
        std::vector<DosError> answers;
        DosDrive drive;
        drive.setOpenAhead(ahead);
        here_ = test::currentDirectory(drive);
        listHere(drive);
        // after the listing, before any page is prepared (a page prepared is locked by us: a
        // change after that is one made after its open)
        EXPECT_EQ(chmod(path(pageName(3)).c_str(), 0444), 0);
        EXPECT_EQ(unlink(path(pageName(4)).c_str()), 0);
        EXPECT_EQ(symlink(pageName(40).c_str(), path(pageName(4)).c_str()), 0);
        EXPECT_EQ(unlink(path(pageName(5)).c_str()), 0);
        EXPECT_EQ(mkfifo(path(pageName(5)).c_str(), 0644), 0);
        EXPECT_EQ(unlink(path(pageName(6)).c_str()), 0);
        test::LockHolder holder(path(pageName(7)));
        EXPECT_TRUE(holder.locked());
        test::LockHolder recordHolder(path(pageName(20)), test::LockKind::kRecord);
        EXPECT_TRUE(recordHolder.locked());
        for (int i = 1; i <= 30; ++i) answers.push_back(openPage(drive, full(i)));
        // put back for the next pass
        chmod(path(pageName(3)).c_str(), 0644);
        for (int i : {4, 5, 6}) {
            unlink(path(pageName(i)).c_str());
            test::writeFile(path(pageName(i)), "page " + std::to_string(i));
        }
        return answers;
    };
    std::vector<DosError> without = answersOf(false);
    EXPECT_EQ(without[3 - 1], DosError::kAccessDenied);
    EXPECT_EQ(without[4 - 1], DosError::kSymbolicLink);
    EXPECT_EQ(without[7 - 1], DosError::kSharingViolation);
    EXPECT_EQ(without[20 - 1], DosError::kSharingViolation);
    EXPECT_EQ(answersOf(true), without);
}

// Pages passed over, opened out of turn or again: each open is right, and nothing is left
// locked behind the walk.
TEST_F(DriveOpenAheadTest, AWalkThatSkipsOrGoesBackIsServedRight) {
    listHere(drive_);
    for (int i : {1, 2, 5, 6, 30, 31, 3, 3, 200, 201, 202, kPages}) {
        SCOPED_TRACE(i);
        int handle = -1;
        ASSERT_EQ(test::openTyped(drive_, full(i), Access::kReadWrite, handle), DosError::kNone);
        FileIdentity identity;
        ASSERT_EQ(drive_.files().identify(handle, identity), DosError::kNone);
        struct stat st {};
        ASSERT_EQ(stat(path(pageName(i)).c_str(), &st), 0);
        EXPECT_EQ(identity.inode, static_cast<std::uint64_t>(st.st_ino));
        EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
        settle(drive_);
        for (int behind = 1; behind < i; ++behind)
            if (lockedByUs(behind)) ADD_FAILURE() << "page " << behind << " still locked";
    }
}

// A handle's close that fails, whether the page was opened afresh or taken from a prepare (its
// close may be left to the helper): when the close let go of the number, the file that has it
// now keeps its locks; when it kept the descriptor, the page is not left locked by it. The
// walk goes on either way.
TEST_F(DriveOpenAheadTest, AFailedCloseNeverTouchesTheNumberAgain) {
    test::writeFile(path("held.txt"), "held");
    for (FailingClose::Kind kind : {FailingClose::kTakenOver, FailingClose::kKept}) {
        for (int error : {EINTR, EIO}) {
            for (int number : {1, 2}) {
                SCOPED_TRACE((kind == FailingClose::kKept ? "kept, page " : "taken over, page ") +
                             std::to_string(number) + ", " + std::to_string(error));
                DosDrive drive(kLongAge);
                here_ = test::currentDirectory(drive);
                listHere(drive);
                int handle = -1;
                ASSERT_EQ(test::openTyped(drive, full(1), Access::kReadWrite, handle), DosError::kNone);
                if (number == 2) {
                    settle(drive);
                    ASSERT_TRUE(lockedByUs(2));  // prepared
                    ASSERT_EQ(drive.files().close(handle), DosError::kNone);
                    ASSERT_EQ(test::openTyped(drive, full(2), Access::kReadWrite, handle), DosError::kNone);
                }
                FailingClose close(kind, handle, error, path("held.txt"));
                drive.setCloseCall(close.call());
                const DosError answer = drive.files().close(handle);
                // (a close left to the helper answers for itself: the walk is told nothing)
                if (number == 1) {
                    EXPECT_EQ(answer, error == EINTR ? DosError::kNone : DosError::kGeneralFailure);
                }
                settle(drive);
                drive.setCloseCall(nullptr);
                EXPECT_TRUE(close.failed());
                EXPECT_TRUE(kind == FailingClose::kKept || close.neighbourLocked());
                EXPECT_FALSE(lockedByUs(number));
                EXPECT_FALSE(recordLocked(path(pageName(number))));
                EXPECT_EQ(openPage(drive, full(number + 1)), DosError::kNone);
                EXPECT_TRUE(kind == FailingClose::kKept || close.neighbourLocked());
            }
        }
    }
}

TEST_F(DriveOpenAheadTest, ASmallListingOrAFaultHookOpensNothingAhead) {
    drive_.setFaultHook([](HostCall, const std::string&) { return 0; });
    listHere(drive_);
    ASSERT_EQ(openPage(drive_, full(1)), DosError::kNone);
    settle(drive_);
    EXPECT_FALSE(lockedByUs(2));
    DosDrive small;
    here_ = test::currentDirectory(small);
    for (int i = static_cast<int>(kOpenAheadFrom) - 1; i <= kPages; ++i) unlink(path(pageName(i)).c_str());
    listHere(small);
    ASSERT_EQ(openPage(small, full(1)), DosError::kNone);
    settle(small);
    EXPECT_FALSE(lockedByUs(2));
}

}  // namespace
}  // namespace nw
