// The directory locks: one lock per directory whatever path names it, refused while another
// process holds it, gone with the holder.
#include "platform/drive/directory_lock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/scratch.h"

namespace nw::test {
namespace {

// Each test starts with one real directory and a symbolic link to it, so a lock taken under one
// name can be probed under the other.
class DirectoryLockTest : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        ASSERT_EQ(mkdir(path("site").c_str(), 0755), 0);
        ASSERT_EQ(symlink("site", path("linked").c_str()), 0);
    }
};

TEST_F(DirectoryLockTest, OneDirectoryIsOneLockUnderEverySpelling) {
    DirectoryLocks locks;
    for (const std::string& spelling : {path("site"), path("linked"), path("site/."), std::string("site/"),
                                        path("site/../site")})
        EXPECT_EQ(locks.hold(spelling), DosError::kNone) << spelling;
    EXPECT_EQ(locks.heldCount(), 1u);
    EXPECT_FALSE(anotherCouldLock(path("site")));
    EXPECT_FALSE(anotherCouldLock(path("linked")));
    // the directory above is another one
    EXPECT_TRUE(anotherCouldLock(root_));
    locks.releaseAll();
    EXPECT_TRUE(anotherCouldLock(path("site")));
    // let go of, it is held again by the next hold, under any spelling
    EXPECT_EQ(locks.hold(path("linked")), DosError::kNone);
    EXPECT_EQ(locks.heldCount(), 1u);
    EXPECT_FALSE(anotherCouldLock(path("site")));
}

TEST_F(DirectoryLockTest, HeldByAnotherProcessIsASharingViolationUntilItGoes) {
    DirectoryLocks locks;
    {
        // The block ends this holder's life before the last hold, which must then succeed on the
        // same `locks` object that was refused.
        LockHolder other(path("site"));
        ASSERT_TRUE(other.locked());
        EXPECT_EQ(locks.hold(path("linked")), DosError::kSharingViolation);
        EXPECT_EQ(locks.heldCount(), 0u);
    }
    EXPECT_EQ(locks.hold(path("linked")), DosError::kNone);
}

TEST_F(DirectoryLockTest, GoesWithTheObjectAndRefusesWhatIsNoDirectory) {
    writeFile(path("page.htm"), "x");
    {
        // No releaseAll() here: the block destroys `locks`, so the final probe shows that
        // destruction alone frees the directory.
        DirectoryLocks locks;
        EXPECT_EQ(locks.hold(path("missing")), DosError::kFileNotFound);
        EXPECT_EQ(locks.hold(path("page.htm")), DosError::kPathNotFound);
        EXPECT_EQ(locks.hold(path("site")), DosError::kNone);
    }
    EXPECT_TRUE(anotherCouldLock(path("site")));
}

// Many directories held: the soft limit on descriptors is raised to the hard one as the holds
// need it, and the holds stop short of it, with descriptors left for the run's own files.
TEST_F(DirectoryLockTest, ManyHeldLeaveDescriptorsForTheRun) {
    constexpr int kDirectories = 300;
    // (made by appending: "d" + std::to_string(i) draws a false -Wrestrict from GCC 12 at -O3)
    auto name = [](int i) {
        std::string made = "d";
        made += std::to_string(i);
        return made;
    };
    for (int i = 0; i < kDirectories; ++i) ASSERT_EQ(mkdir(path(name(i)).c_str(), 0755), 0);
    // in a child of its own, whose limits the test may lower
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit {100, 200};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(10);
        DirectoryLocks locks;
        int held = 0;
        DosError last = DosError::kNone;
        for (int i = 0; i < kDirectories && last == DosError::kNone; ++i)
            if ((last = locks.hold(path(name(i)))) == DosError::kNone) ++held;
        if (last != DosError::kNoHandle) _exit(11);
        // past the first soft limit, up to the hard one less the spare ones
        if (held <= 100 - 64 || held > 200 - 64) _exit(12);
        getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_cur != 200) _exit(13);
        // the run still opens its files
        for (int i = 0; i < 32; ++i)
            if (::open(path("d0").c_str(), O_RDONLY | O_DIRECTORY) < 0) _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 limits, 11 no kNoHandle, 12 held count, 13 soft limit, 14 no room";
}

}  // namespace
}  // namespace nw::test
