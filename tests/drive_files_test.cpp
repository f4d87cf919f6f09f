// Files by handle: what opens and how (access, access time, locks, links, what is not a
// regular file), files made, and the transfers and lengths of the files we write.
#include "platform/drive/drive_files.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/drive/dos_drive.h"
#include "support/drive_calls.h"
#include "support/drive_fixture.h"
#include "support/scratch.h"

namespace nw {
namespace {

using DriveFilesTest = test::DriveFixture;

// Root passes the kernel's own permission checks, so a plain open for writing would succeed on a
// 0444 file. When the tests run as root, the refusal therefore has to come from the file's mode
// bits, and it applies to write access alone as well as to reading and writing.
TEST_F(DriveFilesTest, OpenHonoursReadOnlyEvenForRoot) {
    test::writeFile(path("ro.htm"), "x");
    ASSERT_EQ(chmod(path("ro.htm").c_str(), 0444), 0);
    int handle = -1;
    EXPECT_EQ(test::openTyped(drive_, full("RO.HTM"), Access::kReadWrite, handle), DosError::kAccessDenied);
    EXPECT_EQ(test::openTyped(drive_, full("RO.HTM"), Access::kWrite, handle), DosError::kAccessDenied);
    ASSERT_EQ(test::openTyped(drive_, full("RO.HTM"), Access::kRead, handle), DosError::kNone);
    // Offset 1 is the end of the one-byte file, so a write let through would leave "xy". The
    // handle's own access is what has to stop it.
    EXPECT_EQ(drive_.files().write(handle, 1, "y", 1), DosError::kAccessDenied);
    EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
    EXPECT_EQ(test::readFile(path("ro.htm")), "x");
}

// A page read at its end and appended to keeps its access time when the drive is asked to,
// for every access a page is opened with; otherwise the read marks it as any read does
// (where the file system marks reads at all).
TEST_F(DriveFilesTest, AKeptAccessTimeSurvivesTheEndReadAndTheAppend) {
    // Some mounts never update access times. The answer is taken once here, so that the marked
    // case does not wait for a change that cannot come.
    const bool marksReads = test::marksReads(root_);
    for (AccessTime time : {AccessTime::kKept, AccessTime::kMarked}) {
        for (Access access : {Access::kRead, Access::kReadWrite}) {
            // Writing the page anew undoes the append of an earlier round: each round starts from
            // 11 bytes, with the closing tag in the four from offset 7.
            test::writeFile(path("page.htm"), "<p>page</p>");
            const long long old = test::ageAccessTime(path("page.htm"));
            int handle = -1;
            ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), access, handle, time), DosError::kNone);
            char end[4] = {};
            std::size_t got = 0;
            EXPECT_EQ(drive_.files().read(handle, 7, end, 4, got), DosError::kNone);
            // The buffer has no room for a terminator, so the string is built from the count read.
            EXPECT_EQ(std::string(end, got), "</p>");
            // A handle opened for reading refuses writes, so the append belongs to the read-write
            // round only.
            if (access == Access::kReadWrite) {
                EXPECT_EQ(drive_.files().write(handle, 11, "fix", 3), DosError::kNone);
            }
            EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
            // The time is looked at after the close, so the read, the append and the close all
            // have to leave it alone.
            const bool kept = test::accessTimeOf(path("page.htm")) == old;
            // The time must be unchanged if it was to be kept, or if the file system marks
            // nothing. Only a marked open on a file system that marks reads must show a new time.
            const bool expected = time == AccessTime::kKept || !marksReads;
            EXPECT_EQ(kept, expected) << "access " << static_cast<int>(access) << ", kept " << (time == AccessTime::kKept);
        }
    }
}

// A file another user owns cannot be opened without marking its reads: it is opened as before,
// and so is every file after it. Needs root, to make the file another user's.
TEST_F(DriveFilesTest, AFileOfAnotherUserOpensWithItsReadsMarked) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to open a file as another user";
    test::writeFile(path("page.htm"), "<p>page</p>");
    test::writeFile(path("next.htm"), "<p>next</p>");
    // With both files and the directory open to everyone, ordinary permissions refuse nothing.
    // What remains is the Linux rule that only a file's owner or a privileged process may open it
    // without marking its access time.
    ASSERT_EQ(chmod(path("page.htm").c_str(), 0666), 0);
    ASSERT_EQ(chmod(path("next.htm").c_str(), 0666), 0);
    ASSERT_EQ(chmod(root_.c_str(), 0777), 0);
    // Giving up root cannot be undone, so it happens in a child and the parent keeps the rights
    // the rest of the test run needs.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // A failed expectation in the child would be recorded only in the child's copy of the test
    // state, so each step leaves through _exit with its own number. _exit also skips the
    // destructors and exit handlers inherited from the parent. The group is changed before the
    // user, because after setuid the right to change it is gone.
    if (child == 0) {
        // as nobody, with a drive of its own: the exit status says what failed
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        // the short names of /tmp are this drive's own: other tests make and remove their
        // directories there meanwhile, so the parent's names may not be this drive's
        DosDrive drive;
        const std::string here = test::currentDirectory(drive);
        // The second file shows that the refusal met on the first does not spoil later opens of
        // the same drive.
        for (const char* name : {"PAGE.HTM", "NEXT.HTM"}) {
            int handle = -1;
            const std::string fullName = "C:" + here + "\\" + name;
            if (test::openTyped(drive, fullName, Access::kReadWrite, handle, AccessTime::kKept) != DosError::kNone)
                _exit(11);
            // Each page is 11 bytes long, so this appends.
            if (drive.files().write(handle, 11, "fix", 3) != DosError::kNone) _exit(12);
            if (drive.files().close(handle) != DosError::kNone) _exit(13);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status means something only after a normal exit; a child killed by a signal stops
    // the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::readFile(path("page.htm")), "<p>page</p>fix");
    EXPECT_EQ(test::readFile(path("next.htm")), "<p>next</p>fix");
}

// A refusal for permission the fault hook makes is the open's answer as it always was: it is
// not taken for the system refusing to keep the access time, and the open is not made again.
TEST_F(DriveFilesTest, AnInjectedRefusalForPermissionIsTheAnswer) {
    test::writeFile(path("page.htm"), "x");
    // Indexed by whether the time was to be kept: 0 holds the marked answer, 1 the kept one.
    DosError answers[2] = {};
    int asked = 0;
    for (AccessTime time : {AccessTime::kMarked, AccessTime::kKept}) {
        bool refused = false;
        asked = 0;
        // The hook answers 0 to let a host call go ahead, or an errno value to make it fail.
        drive_.setFaultHook([&](HostCall call, const std::string&) {
            if (call != HostCall::kOpen) return 0;
            ++asked;
            // The first open finds the flag false and gets EPERM; a second attempt would find it
            // true and pass. A retry would thus show up twice, as a count of 2 and as an answer of
            // no error.
            return std::exchange(refused, true) ? 0 : EPERM;  // only the first open is refused
        });
        int handle = -1;
        answers[time == AccessTime::kKept] = test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, handle, time);
        EXPECT_EQ(asked, 1);
    }
    // The marked open must fail first, otherwise two successful opens would compare equal below.
    EXPECT_NE(answers[0], DosError::kNone);
    EXPECT_EQ(answers[1], answers[0]);
}

// What is not a regular file is refused at once, whatever the access: nothing waits on a pipe
// without a writer or a reader.
TEST_F(DriveFilesTest, PipesSocketsAndDevicesAreRefusedWithoutWaiting) {
    // A blocking open of a pipe waits for its other end, so a drive that opened it that way would
    // hang the test rather than fail it.
    ASSERT_EQ(mkfifo(path("pipe.htm").c_str(), 0644), 0);
    int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path("sock.htm").c_str());
    // Binding is what makes the socket's entry in the directory.
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::vector<std::string> names = {"PIPE.HTM", "SOCK.HTM"};
    // Making a device node needs privilege, so the device joins the cases only where mknod
    // succeeds.
    if (mknod(path("dev.htm").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) names.push_back("DEV.HTM");
    for (const std::string& name : names) {
        for (Access access : {Access::kRead, Access::kWrite, Access::kReadWrite}) {
            int handle = -1;
            EXPECT_EQ(test::openTyped(drive_, full(name), access, handle), DosError::kNotRegularFile) << name;
        }
    }
    std::vector<DirEntry> entries;
    ASSERT_EQ(drive_.directories().list(root_, entries), DosError::kNone);
    // The directory holds nothing but the entries made above, so each one listed has to be marked
    // special.
    for (const DirEntry& entry : entries) EXPECT_TRUE(entry.special && !entry.directory) << entry.hostName;
    close(listening);
}

// A file to write is never reached through a symbolic link, wherever it points; reading
// follows it.
TEST_F(DriveFilesTest, WritingNeverGoesThroughASymbolicLink) {
    test::writeFile(path("about.htm"), "about");
    // The relative name works because the working directory is the scratch directory; the next
    // line reaches the same directory through path().
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    test::writeFile(path("elsewhere/outside.htm"), "outside");
    // A relative target is resolved from the link's own directory, and symlink does not check that
    // it exists, which is how the dangling link can be made.
    ASSERT_EQ(symlink("about.htm", path("link.htm").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere/outside.htm", path("ext.htm").c_str()), 0);
    ASSERT_EQ(symlink("nothing.htm", path("dangling.htm").c_str()), 0);
    struct Case {
        const char* name;
        DosError reading;
    };
    // The second value is the answer for reading only. For writing, even the dangling link must
    // answer that it is a link, not that the file is missing, so the link has to be noticed before
    // its target is looked for.
    for (Case c : {Case{"LINK.HTM", DosError::kNone}, Case{"EXT.HTM", DosError::kNone},
                   Case{"DANGLING.HTM", DosError::kFileNotFound}}) {
        for (Access access : {Access::kWrite, Access::kReadWrite}) {
            int handle = -1;
            EXPECT_EQ(test::openTyped(drive_, full(c.name), access, handle), DosError::kSymbolicLink) << c.name;
        }
        int handle = -1;
        EXPECT_EQ(test::openTyped(drive_, full(c.name), Access::kRead, handle), c.reading) << c.name;
        if (c.reading == DosError::kNone) drive_.files().close(handle);
    }
    // The refused opens must not have emptied or changed the targets either.
    EXPECT_EQ(test::readFile(path("about.htm")), "about");
    EXPECT_EQ(test::readFile(path("elsewhere/outside.htm")), "outside");
    // the dangling link is listed as itself, not left out
    EXPECT_EQ(shortNames(root_), (std::vector<std::string>{"ABOUT.HTM=about.htm", "DANGLING.HTM=dangling.htm",
                                                           "ELSEWH~1=elsewhere", "EXT.HTM=ext.htm", "LINK.HTM=link.htm"}));
}

TEST_F(DriveFilesTest, TwoNamesOfOneFileHaveOneIdentity) {
    test::writeFile(path("one.htm"), "one");
    test::writeFile(path("other.htm"), "other");
    ASSERT_EQ(link(path("one.htm").c_str(), path("hard.htm").c_str()), 0);
    // Each handle is closed before the next name is opened, so equal identities cannot come from
    // two handles being open together.
    auto identityOf = [this](const std::string& name) {
        int handle = -1;
        FileIdentity identity;
        EXPECT_EQ(test::openTyped(drive_, full(name), Access::kReadWrite, handle), DosError::kNone) << name;
        EXPECT_EQ(drive_.files().identify(handle, identity), DosError::kNone);
        drive_.files().close(handle);
        return identity;
    };
    FileIdentity one = identityOf("ONE.HTM"), hard = identityOf("HARD.HTM"), other = identityOf("OTHER.HTM");
    EXPECT_EQ(one, hard);
    EXPECT_FALSE(one == other);
    // The file counts both its names, one.htm and hard.htm; the other file has just its own.
    EXPECT_EQ(one.links, 2u);
    EXPECT_EQ(other.links, 1u);
}

TEST_F(DriveFilesTest, DirectoriesAndMissingNamesDoNotOpen) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    int handle = -1;
    EXPECT_EQ(test::openTyped(drive_, full("SUB"), Access::kRead, handle), DosError::kNotRegularFile);
    // A trailing backslash does not change the answer for a directory.
    EXPECT_EQ(test::openTyped(drive_, full("SUB\\"), Access::kRead, handle), DosError::kNotRegularFile);
    EXPECT_EQ(test::openTyped(drive_, full("NONE.HTM"), Access::kRead, handle), DosError::kFileNotFound);
    // A missing directory on the way is told apart from a missing last name, which gives file not
    // found.
    EXPECT_EQ(test::openTyped(drive_, full("NONE\\A.HTM"), Access::kRead, handle), DosError::kPathNotFound);
}

TEST_F(DriveFilesTest, AnotherProcessesLockIsASharingViolation) {
    test::writeFile(path("page.htm"), "x");
    // On Linux flock locks and record locks do not see each other on a local file system, so a
    // drive that checked one kind would miss the other. The holder lives for one round, so the
    // kinds are tried one at a time.
    for (test::LockKind kind : {test::LockKind::kFlock, test::LockKind::kRecord}) {
        test::LockHolder holder(path("page.htm"), kind);
        ASSERT_TRUE(holder.locked());
        // Reading is refused too, not only writing.
        for (Access access : {Access::kRead, Access::kWrite, Access::kReadWrite}) {
            int handle = -1;
            EXPECT_EQ(test::openTyped(drive_, full("PAGE.HTM"), access, handle), DosError::kSharingViolation);
        }
    }
    int handle = -1;
    // Both holders are gone, so an open that works now shows the refusals came from the locks.
    EXPECT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kRead, handle), DosError::kNone);
    EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
}

TEST_F(DriveFilesTest, WritingHoldsALockThatOurOwnOpensPass) {
    test::writeFile(path("page.htm"), "x");
    int writer = -1, reader = -1, second = -1;
    ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, writer), DosError::kNone);
    EXPECT_FALSE(test::anotherCouldLock(path("page.htm")));
    // The writer's lock keeps other processes out, but must not turn away opens made through the
    // same drive.
    EXPECT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kRead, reader), DosError::kNone);
    EXPECT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, second), DosError::kNone);
    EXPECT_EQ(drive_.files().close(writer), DosError::kNone);
    EXPECT_FALSE(test::anotherCouldLock(path("page.htm")));  // the lock moved to the other writer
    EXPECT_EQ(drive_.files().close(second), DosError::kNone);
    // The reader is still open here, so a handle for reading does not hold the lock by itself.
    EXPECT_TRUE(test::anotherCouldLock(path("page.htm")));
    EXPECT_EQ(drive_.files().close(reader), DosError::kNone);
}

TEST_F(DriveFilesTest, CreateNamesTheEntryAsTyped) {
    for (const char* typed : {"fix.ini", "nixward.log", "dir.tmp", "My Page.htm", "NWLOG"}) {
        std::string dosName = typed;
        // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
        // first.
        for (char& c : dosName) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(test::createFile(drive_, full(dosName), typed), DosError::kNone) << typed;
        // The entry on the host must carry the typed spelling, "fix.ini" and not "FIX.INI", while
        // the open below finds it by its upper-case name.
        EXPECT_TRUE(test::exists(path(typed))) << typed;
        int handle = -1;
        EXPECT_EQ(test::openTyped(drive_, full(dosName), Access::kReadWrite, handle), DosError::kNone) << typed;
        drive_.files().close(handle);
    }
    EXPECT_EQ(test::createFile(drive_, full("NOSUCH\\A.TXT"), "a.txt"), DosError::kPathNotFound);
}

TEST_F(DriveFilesTest, ACreatedFileTakesTheNameOfAVanishedOne) {
    test::writeFile(path("Fix.ini"), "old");
    std::string hostPath;
    // Resolving first lets the drive meet FIX.INI as "Fix.ini". The file is then removed behind
    // its back, and the new "fix.ini", differing only in case, must be creatable and found under
    // the same DOS name.
    ASSERT_EQ(test::resolveFile(drive_, full("FIX.INI"), hostPath), DosError::kNone);
    ASSERT_EQ(unlink(path("Fix.ini").c_str()), 0);
    ASSERT_EQ(test::createFile(drive_, full("FIX.INI"), "fix.ini"), DosError::kNone);
    int handle = -1;
    EXPECT_EQ(test::openTyped(drive_, full("FIX.INI"), Access::kRead, handle), DosError::kNone);
    drive_.files().close(handle);
}

TEST_F(DriveFilesTest, TransfersAtOffsets) {
    test::writeFile(path("page.htm"), "abc");
    int handle = -1;
    ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, handle), DosError::kNone);
    // Offset 3 is the end of "abc", so the file becomes "abcdef".
    EXPECT_EQ(drive_.files().write(handle, 3, "def", 3), DosError::kNone);
    char data[8] = {};
    std::size_t got = 0;
    // Eight bytes are asked for but only five lie after offset 1; reading short at the end is no
    // error, and the count tells how many came.
    EXPECT_EQ(drive_.files().read(handle, 1, data, 8, got), DosError::kNone);
    EXPECT_EQ(std::string(data, got), "bcdef");
    std::int64_t bytes = 0;
    EXPECT_EQ(drive_.files().size(handle, bytes), DosError::kNone);
    EXPECT_EQ(bytes, 6);
    EXPECT_EQ(drive_.files().truncate(handle, 0), DosError::kNone);
    EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
    EXPECT_EQ(test::readFile(path("page.htm")), "");
}

TEST_F(DriveFilesTest, AShortWritePutsTheFileBack) {
    test::writeFile(path("page.htm"), "<html>");
    struct Case {
        const char* what;
        long result;
        int error;
    };
    // A short count, a count of zero and three errno values must all give the same answer, disk
    // full, and the same restored file.
    for (Case c : {Case{"fewer bytes", 3, 0}, Case{"none", 0, 0}, Case{"ENOSPC", -1, ENOSPC},
                   Case{"EDQUOT", -1, EDQUOT}, Case{"EFBIG", -1, EFBIG}}) {
        // Three of the five bytes land at offset 6, so the file is "<html><fi", nine bytes long,
        // when the fault is reported. The drive has to cut it back to six.
        drive_.setWriteCall([c](int fd, const char* data, std::size_t, std::int64_t offset) -> long {
            // part of the bytes reach the file before the fault, as on a real full disk
            long put = pwrite(fd, data, 3, static_cast<off_t>(offset));
            // In the "none" case 0 is reported although three bytes were written, so the file
            // cannot be put back by trusting the reported count.
            if (c.result >= 0) return c.result == 0 ? 0 : put;
            // Set after pwrite, which could change errno itself.
            errno = c.error;
            return -1;
        });
        int handle = -1;
        ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, handle), DosError::kNone);
        EXPECT_EQ(drive_.files().write(handle, 6, "<fix>", 5), DosError::kDiskFull) << c.what;
        drive_.files().close(handle);
        EXPECT_EQ(test::readFile(path("page.htm")), "<html>") << c.what;
    }
    // Without the replaced call the same write goes through, so the earlier failures left nothing
    // behind that blocks it.
    drive_.setWriteCall(nullptr);
    int handle = -1;
    ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, handle), DosError::kNone);
    EXPECT_EQ(drive_.files().write(handle, 6, "<fix>", 5), DosError::kNone);
    drive_.files().close(handle);
    EXPECT_EQ(test::readFile(path("page.htm")), "<html><fix>");
}

// The length a short write puts back is the one after every earlier write and truncate, made
// through whichever of our handles.
TEST_F(DriveFilesTest, TheLengthFollowsOurOwnChangesOnEveryHandle) {
    test::writeFile(path("page.htm"), "abc");
    int first = -1, second = -1, reader = -1;
    ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, first), DosError::kNone);
    // The second handle is for writing alone, so the length must also be right on a handle that
    // cannot read.
    ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kWrite, second), DosError::kNone);
    ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kRead, reader), DosError::kNone);
    auto sizeOf = [this](int handle) {
        std::int64_t bytes = -1;
        EXPECT_EQ(drive_.files().size(handle, bytes), DosError::kNone);
        return bytes;
    };
    // Three bytes at offset 3 make the length 6, seen through the other handle.
    EXPECT_EQ(drive_.files().write(first, 3, "def", 3), DosError::kNone);
    EXPECT_EQ(sizeOf(second), 6);
    // The file is now "ab", and the write at offset 2 below makes it "abXY".
    EXPECT_EQ(drive_.files().truncate(second, 2), DosError::kNone);
    EXPECT_EQ(sizeOf(first), 2);
    EXPECT_EQ(drive_.files().write(first, 2, "XY", 2), DosError::kNone);
    EXPECT_EQ(drive_.files().write(second, 0, "a", 1), DosError::kNone);  // inside the file: no longer
    EXPECT_EQ(sizeOf(second), 4);
    EXPECT_EQ(sizeOf(reader), 4);
    // Two of the five bytes are written and reported, so the file grows from 4 to 6 before the
    // drive puts it back. A length remembered per handle would be out of date here, since the last
    // write that lengthened the file went through the first handle and this one goes through the
    // second.
    drive_.setWriteCall([](int fd, const char* data, std::size_t, std::int64_t offset) -> long {
        return static_cast<long>(pwrite(fd, data, 2, static_cast<off_t>(offset)));
    });
    EXPECT_EQ(drive_.files().write(second, 4, "<fix>", 5), DosError::kDiskFull);
    drive_.setWriteCall(nullptr);
    EXPECT_EQ(sizeOf(first), 4);
    for (int handle : {first, second, reader}) EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
    // The write at offset 0 replaced an "a" with an "a", and nothing of the failed write remains.
    EXPECT_EQ(test::readFile(path("page.htm")), "abXY");
}

}  // namespace
}  // namespace nw
