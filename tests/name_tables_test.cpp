// The short-name tables of host directories: names fixed for the run, entries made by others
// found, a refused part looked up where the directory cannot be read.
#include "platform/drive/name_tables.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/drive/dos_drive.h"
#include "support/drive_calls.h"
#include "support/drive_fixture.h"
#include "support/scratch.h"

namespace nw {
namespace {

using NameTablesTest = test::DriveFixture;

// A directory that cannot be read shows no case twins: a refused part is tried there as typed,
// in lower and in upper case, as any part is.
TEST_F(NameTablesTest, AnUnreadableDirectoryResolvesARefusedPartInOtherLetters) {
    ASSERT_EQ(mkdir("c++", 0755), 0);
    drive_.setFaultHook([this](HostCall call, const std::string& hostPath) {
        return call == HostCall::kReadDirectory && hostPath == root_ ? EACCES : 0;
    });
    std::string hostPath, dosPath;
    ASSERT_EQ(drive_.directories().resolveDirectory("C++", hostPath, dosPath), DosError::kNone);
    EXPECT_EQ(hostPath, path("c++"));
    DosFileName name;
    ASSERT_EQ(drive_.names().nameFile("C++/page.htm", name), DosError::kNone);
    EXPECT_EQ(name.full, full(dosPath.substr(dosPath.rfind('\\') + 1) + "\\PAGE.HTM"));
}

TEST_F(NameTablesTest, EntriesMadeByOthersAreFoundAfterTheTableWasBuilt) {
    test::writeFile(path("index.htm"), "");
    std::string hostPath;
    ASSERT_EQ(test::resolveFile(drive_, full("INDEX.HTM"), hostPath), DosError::kNone);  // table built
    test::writeFile(path("Story.html"), "");
    test::writeFile(path("FIX.INI"), "");
    EXPECT_EQ(test::resolveFile(drive_, full("STORY~1.HTM"), hostPath), DosError::kNone);
    EXPECT_EQ(hostPath, path("Story.html"));
    EXPECT_EQ(test::resolveFile(drive_, full("FIX.INI"), hostPath), DosError::kNone);
    EXPECT_EQ(hostPath, path("FIX.INI"));
}

TEST_F(NameTablesTest, NamesStayFixedForTheRun) {
    test::writeFile(path("story.html"), "");
    test::writeFile(path(".hidden.htm"), "");
    ASSERT_EQ(shortNames(root_), (std::vector<std::string>{"STORY~1.HTM=story.html"}));
    // a later entry that sorts first gets the next free name; a vanished one keeps its name
    test::writeFile(path("Story.html"), "");
    EXPECT_EQ(shortNames(root_), (std::vector<std::string>{"STORY~1.HTM=story.html", "STORY~2.HTM=Story.html"}));
    ASSERT_EQ(unlink(path("story.html").c_str()), 0);
    test::writeFile(path("story.htmx"), "");
    EXPECT_EQ(shortNames(root_), (std::vector<std::string>{"STORY~2.HTM=Story.html", "STORY~3.HTM=story.htmx"}));
    std::string hostPath;
    EXPECT_EQ(test::resolveFile(drive_, full(".HIDDEN.HTM"), hostPath), DosError::kFileNotFound);
}

}  // namespace
}  // namespace nw
