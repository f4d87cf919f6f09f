// Directories: made, changed to, resolved, and their file system held and flushed.
#include "platform/drive/drive_directories.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/drive/dos_drive.h"
#include "support/drive_calls.h"
#include "support/drive_fixture.h"
#include "support/scratch.h"

namespace nw {
namespace {

using DriveDirectoriesTest = test::DriveFixture;

// A name that exists refuses a new directory with access denied (the question about an
// existing backup); a refusal for permission is not that.
TEST_F(DriveDirectoriesTest, MakeDirectoryRefusedForPermission) {
    for (int error : {EACCES, EPERM, EROFS}) {
        drive_.setFaultHook([error](HostCall call, const std::string&) { return call == HostCall::kMakeDirectory ? error : 0; });
        EXPECT_EQ(drive_.directories().makeDirectory("NWBACKUP"), DosError::kNotPermitted) << error;
    }
    drive_.setFaultHook(nullptr);
    ASSERT_EQ(mkdir("NWBACKUP", 0755), 0);
    EXPECT_EQ(drive_.directories().makeDirectory("NWBACKUP"), DosError::kAccessDenied);
}

// A directory whose names the system failed to read is not one that is missing: making a
// directory in it fails with that failure, and nothing is made.
TEST_F(DriveDirectoriesTest, MakeDirectoryInADirectoryNotReadFailsWithTheReading) {
    DosDrive fresh;  // no table read yet
    fresh.setFaultHook([this](HostCall call, const std::string& hostPath) {
        return call == HostCall::kReadDirectory && hostPath == root_ ? EIO : 0;
    });
    EXPECT_EQ(fresh.directories().makeDirectory("NWBACKUP"), DosError::kGeneralFailure);
    EXPECT_FALSE(test::exists(path("NWBACKUP")));
}

// The file system of a directory is held before anything is written and flushed in one call;
// a directory that is not there cannot be held, and its flush says so.
TEST_F(DriveDirectoriesTest, TheFileSystemOfADirectoryIsFlushedInOneCall) {
    FileSystemFlush held = drive_.directories().holdFileSystem(root_);
    test::writeFile(path("page.htm"), "written after the hold");
    EXPECT_EQ(held.flush(), DosError::kNone);
    EXPECT_EQ(drive_.directories().holdFileSystem(path("nosuch")).flush(), DosError::kFileNotFound);
    test::writeFile(path("file"), "no directory");
    EXPECT_EQ(drive_.directories().holdFileSystem(path("file")).flush(), DosError::kPathNotFound);
}

TEST_F(DriveDirectoriesTest, MakeAndChangeDirectory) {
    EXPECT_EQ(drive_.directories().makeDirectory("NwBackup"), DosError::kNone);
    EXPECT_TRUE(test::exists(path("NwBackup")));
    EXPECT_EQ(drive_.directories().makeDirectory("NWBACKUP"), DosError::kAccessDenied);
    EXPECT_EQ(drive_.directories().makeDirectory(root_ + "/nwbackup/"), DosError::kAccessDenied);
    EXPECT_EQ(drive_.directories().makeDirectory("nosuch\\x"), DosError::kPathNotFound);
    EXPECT_EQ(drive_.directories().makeDirectory("D:\\X"), DosError::kPathNotFound);
    EXPECT_EQ(drive_.directories().makeDirectory("public_html"), DosError::kNone);
    EXPECT_TRUE(test::exists(path("public_h.tml")));

    EXPECT_EQ(drive_.directories().changeDirectory(""), DosError::kNone);
    EXPECT_EQ(test::currentDirectory(drive_), here_);
    EXPECT_EQ(drive_.directories().changeDirectory("nwbackup"), DosError::kNone);
    EXPECT_EQ(test::currentDirectory(drive_), here_ + "\\NWBACKUP");
    EXPECT_EQ(drive_.directories().changeDirectory(".."), DosError::kNone);
    EXPECT_EQ(drive_.directories().changeDirectory("C:" + here_ + "/NWBACKUP\\"), DosError::kNone);
    EXPECT_EQ(test::currentDirectory(drive_), here_ + "\\NWBACKUP");
    EXPECT_EQ(drive_.directories().changeDirectory(root_), DosError::kNone);
    test::writeFile(path("file"), "");
    EXPECT_EQ(drive_.directories().changeDirectory("file"), DosError::kPathNotFound);
    EXPECT_EQ(drive_.directories().changeDirectory("D:\\"), DosError::kPathNotFound);
    EXPECT_EQ(drive_.directories().changeDirectory("nosuch"), DosError::kPathNotFound);
    EXPECT_EQ(test::currentDirectory(drive_), here_);

    std::string hostPath, dosPath;
    ASSERT_EQ(mkdir("my site", 0755), 0);
    EXPECT_EQ(drive_.directories().resolveDirectory("my site/", hostPath, dosPath), DosError::kNone);
    EXPECT_EQ(hostPath, path("my site"));
    EXPECT_EQ(dosPath, "C:" + here_ + "\\MYSITE~1");
    EXPECT_EQ(drive_.directories().resolveDirectory("", hostPath, dosPath), DosError::kNone);
    EXPECT_EQ(hostPath, root_);
}

}  // namespace
}  // namespace nw
