// Directories: made, changed to, resolved, and their file system held and flushed.
#include "platform/drive/drive_directories.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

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

// A directory made like another (a copy's directory) gets the short name its parent's own
// listing gives it, however many the parent holds, also when another program added to the
// parent in between, or the directory was there already; each name stays its own.
TEST_F(DriveDirectoriesTest, ADirectoryMadeLikeAnotherIsNamedAsItsParentListsIt) {
    ASSERT_EQ(mkdir("copies", 0755), 0);
    std::vector<std::string> models;
    for (int i = 0; i < 12; ++i) models.push_back("a long directory " + std::to_string(i));
    for (const std::string& model : models) ASSERT_EQ(mkdir(model.c_str(), 0755), 0);
    ASSERT_EQ(mkdir("copies/a long directory 11", 0755), 0);  // there already
    std::map<std::string, std::string> shortOf;                // the models' own short names
    for (const std::string& name : shortNames(root_)) shortOf[name.substr(name.find('=') + 1)] = name.substr(0, name.find('='));
    std::vector<std::string> given;
    for (std::size_t i = 0; i < models.size(); ++i) {
        // another program's entries of the same stem, before some of ours
        if (i % 4 == 1) {
            ASSERT_EQ(mkdir(("copies/a long directory x" + std::to_string(i)).c_str(), 0755), 0);
        }
        std::string made;
        ASSERT_EQ(drive_.directories().makeDirectoryLike("copies", shortOf.at(models[i]), made), DosError::kNone)
            << models[i];
        given.push_back(made + "=" + models[i]);
    }
    std::vector<std::string> listed = shortNames(path("copies"));
    std::set<std::string> distinct;
    for (const std::string& name : listed) distinct.insert(name.substr(0, name.find('=')));
    EXPECT_EQ(distinct.size(), listed.size());
    for (const std::string& name : given)
        EXPECT_TRUE(std::find(listed.begin(), listed.end(), name) != listed.end()) << name << " in " << testing::PrintToString(listed);
    // a file of that name is no directory to copy into
    test::writeFile(path("copies/file"), "");
    ASSERT_EQ(mkdir("file", 0755), 0);
    std::string made;
    EXPECT_EQ(drive_.directories().makeDirectoryLike("copies", "FILE", made), DosError::kAccessDenied);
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
