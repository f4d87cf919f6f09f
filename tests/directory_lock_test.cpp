// The directory locks: one lock per directory whatever path names it, refused while another
// process holds it, gone with the holder.
#include "platform/drive/directory_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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
    // The bare "site/" is relative, so this spelling counts on the scratch directory being the
    // working directory.
    for (const std::string& spelling : {path("site"), path("linked"), path("site/."), std::string("site/"),
                                        path("site/../site")})
        EXPECT_EQ(locks.hold(spelling), DosError::kNone) << spelling;
    // Five successful holds count as one lock, because the count follows directories and not
    // calls.
    EXPECT_EQ(locks.heldCount(), 1u);
    EXPECT_FALSE(anotherCouldLock(path("site")));
    EXPECT_FALSE(anotherCouldLock(path("linked")));
    // the directory above is another one
    EXPECT_TRUE(anotherCouldLock(root_));
    locks.releaseAll();
    EXPECT_TRUE(anotherCouldLock(path("site")));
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

}  // namespace
}  // namespace nw::test
