// The watch on the working directory's names: which directory is watched, for how long, and
// the listing it lets the drive take from the table.
#include "platform/drive/directory_watch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/drive/dos_drive.h"
#include "support/drive_calls.h"
#include "support/drive_fixture.h"
#include "support/scratch.h"

namespace nw {
namespace {

using DirectoryWatchTest = test::DriveFixture;

// The watches this process holds, over all its inotify descriptors; -1 when it holds no such
// descriptor.
int inotifyWatches() {
    int watches = -1;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(fd.path(), error) != "anon_inode:inotify") continue;
        watches = std::max(watches, 0);
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);) watches += line.starts_with("inotify wd:") ? 1 : 0;
    }
    return watches;
}

// A small working directory is not watched: it costs less to read again for its listing than
// a watch costs to let go of. A large one is watched until its listing, which lets go of the
// watch and keeps the descriptor (closing it waits for the kernel) until the drive ends.
TEST_F(DirectoryWatchTest, OnlyALargeWorkingDirectoryIsWatchedUntilItsListing) {
    test::writeFile(path("index.htm"), "x");
    struct Case {
        const char* what;
        off_t watchedFrom;
        int watchesBefore, watchesAfter;  // before and after the listing
    };
    const Case cases[] = {
        {"a small directory", HostTree::kWatchedFrom, -1, -1},
        {"a directory as large as watched ones", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            DosDrive drive;
            drive.setWatchedFrom(c.watchedFrom);
            const std::string inHere = "C:" + test::currentDirectory(drive) + "\\";
            ASSERT_EQ(test::createFile(drive, inHere + "DIR.TMP", "dir.tmp"), DosError::kNone);
            EXPECT_EQ(inotifyWatches(), c.watchesBefore);
            std::vector<std::string> lines = test::listingLines(drive, root_);
            EXPECT_EQ(lines.size(), 2u);
            EXPECT_EQ(inotifyWatches(), c.watchesAfter);
        }
        EXPECT_EQ(inotifyWatches(), -1) << "the descriptor goes with the drive";
        ASSERT_EQ(unlink(path("dir.tmp").c_str()), 0);
    }
}

// A listing of the working directory may take its names from the table read before, when
// nothing but the drive changed them since; whatever happened in between, it is the listing a
// drive that reads the directory again makes (a fault hook keeps a drive reading). The
// directory's times are no proof: a name made within the same tick leaves them as they were.
TEST_F(DirectoryWatchTest, AListingFromTheTableIsTheListingReadAgain) {
    const std::string here = root_;
    struct Case {
        const char* what;
        std::function<void()> between;  // done by others after the tables were read
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"a page made", [&] { test::writeFile(here + "/new page.htm", "new"); }},
        {"a page made, the directory's times put back",
         [&] {
             struct stat before {};
             ASSERT_EQ(stat(here.c_str(), &before), 0);
             test::writeFile(here + "/NEW.HTM", "new");
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, here.c_str(), times, 0), 0);
         }},
        {"a page removed", [&] { ASSERT_EQ(unlink((here + "/index.htm").c_str()), 0); }},
        {"a page renamed", [&] { ASSERT_EQ(rename((here + "/About.htm").c_str(), (here + "/z.htm").c_str()), 0); }},
        {"a hidden file made", [&] { test::writeFile(here + "/.new", "hidden"); }},
        {"the directory put elsewhere and another made in its place",
         [&] {
             ASSERT_EQ(rename(here.c_str(), (here + ".old").c_str()), 0);
             ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
             test::writeFile(here + "/other.htm", "other");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::removeTree(here + ".old");
        test::removeTree(here);
        ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
        ASSERT_EQ(chdir(here.c_str()), 0);
        for (const char* name : {"index.htm", "About.htm", "my page.htm", "Zeta.HTM", "_under.htm", ".hidden"})
            test::writeFile(here + "/" + name, name);
        ASSERT_EQ(mkdir((here + "/images").c_str(), 0755), 0);
        DosDrive fromTable, readAgain;
        // (the directory is small: watched all the same, as a large one is)
        fromTable.setWatchedFrom(0);
        readAgain.setFaultHook([](HostCall, const std::string&) { return 0; });
        // (each drive names the directories above for itself: others may make names there)
        const std::string inHere[] = {"C:" + test::currentDirectory(fromTable) + "\\",
                                      "C:" + test::currentDirectory(readAgain) + "\\"};
        auto make = [&](const std::string& typed, const std::string& host) {
            ASSERT_EQ(test::createFile(fromTable, inHere[0] + typed, host), DosError::kNone);
            ASSERT_EQ(test::createFile(readAgain, inHere[1] + typed, host), DosError::kNone);
        };
        make("DIR.TMP", "dir.tmp");  // the tables read first
        ASSERT_EQ(inotifyWatches(), 1) << "the table of the working directory is watched";
        c.between();
        std::vector<std::string> lines = test::listingLines(fromTable, here);
        EXPECT_EQ(lines, test::listingLines(readAgain, here));
        // again after a file of the drive's own, and after one made by others
        make("NIXWARD.LOG", "nixward.log");
        EXPECT_EQ(test::listingLines(fromTable, here), test::listingLines(readAgain, here));
        test::writeFile(here + "/later.htm", "later");
        lines = test::listingLines(fromTable, here);
        EXPECT_EQ(lines, test::listingLines(readAgain, here));
        EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("LATER.HTM"); }),
                  lines.end());
    }
    test::removeTree(here + ".old");
    ASSERT_EQ(chdir(here.c_str()), 0);
}

}  // namespace
}  // namespace nw
