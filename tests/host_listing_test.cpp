// Listings of host directories: the entries and their attributes, the failures, and the looks on
// several threads.
#include "platform/drive/host_listing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "platform/drive/dos_drive.h"
#include "support/drive_calls.h"
#include "support/drive_fixture.h"
#include "support/scratch.h"

namespace nw {
namespace {

using HostListingTest = test::DriveFixture;

TEST_F(HostListingTest, ListingGivesAttributes) {
    test::writeFile(path("page.htm"), "12345");
    test::writeFile(path("locked.htm"), "");
    ASSERT_EQ(chmod(path("locked.htm").c_str(), 0444), 0);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    std::vector<DirEntry> entries;
    ASSERT_EQ(drive_.directories().list(root_ + "/", entries), DosError::kNone);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].shortName, "LOCKED.HTM");
    EXPECT_TRUE(entries[0].readOnly);
    EXPECT_EQ(entries[1].shortName, "PAGE.HTM");
    EXPECT_EQ(entries[1].size, 5);
    EXPECT_FALSE(entries[1].readOnly);
    EXPECT_TRUE(entries[2].directory);
    EXPECT_EQ(drive_.directories().list(path("nosuch"), entries), DosError::kPathNotFound);
}

// Only an entry that is gone may be left out of a listing; any other failure to look at an
// entry itself, or to read the directory, is the listing's answer, and names the entry. An
// entry that cannot be followed, whatever the reason, is listed as itself.
TEST_F(HostListingTest, ListingFailsUnlessAnEntryIsGone) {
    test::writeFile(path("a.htm"), "a");
    test::writeFile(path("b.htm"), "b");
    struct Case {
        std::vector<HostCall> calls;  // failed at b.htm (reading the directory: at the directory)
        int error;
        DosError answer;
        std::vector<std::string> names;
        std::string unread;
    };
    const std::vector<std::string> both = {"A.HTM=a.htm", "B.HTM=b.htm"};
    constexpr HostCall kStat = HostCall::kStat, kItself = HostCall::kStatLink, kRead = HostCall::kReadDirectory;
    for (const Case& c : {Case{{kStat, kItself}, ENOENT, DosError::kNone, {"A.HTM=a.htm"}, ""},
                          Case{{kStat, kItself}, EIO, DosError::kGeneralFailure, {}, "b.htm"},
                          Case{{kStat, kItself}, EACCES, DosError::kAccessDenied, {}, "b.htm"},
                          Case{{kStat}, EACCES, DosError::kNone, both, ""},
                          Case{{kStat}, ELOOP, DosError::kNone, both, ""},
                          Case{{kStat}, EIO, DosError::kNone, both, ""},
                          Case{{kStat}, EINTR, DosError::kNone, both, ""},
                          Case{{kRead}, EIO, DosError::kGeneralFailure, {}, ""},
                          Case{{kRead}, EINTR, DosError::kNone, both, ""}}) {
        DosDrive drive;  // no table read yet
        std::set<HostCall> failed;
        drive.setFaultHook([&](HostCall call, const std::string& hostPath) {
            bool aimed = std::find(c.calls.begin(), c.calls.end(), call) != c.calls.end() &&
                         (call == kRead || hostPath == path("b.htm"));
            // an interruption happens once, and the call asked again goes through
            if (!aimed || (c.error == EINTR && failed.count(call))) return 0;
            failed.emplace(call);
            return c.error;
        });
        std::vector<DirEntry> entries;
        std::string unread = "?";
        EXPECT_EQ(drive.directories().list(root_, entries, &unread), c.answer) << static_cast<int>(c.calls[0]) << " " << c.error;
        std::vector<std::string> names;
        for (const DirEntry& e : entries) names.push_back(e.shortName + "=" + e.hostName);
        EXPECT_EQ(names, c.names) << static_cast<int>(c.calls[0]) << " " << c.error;
        EXPECT_EQ(unread, c.unread) << static_cast<int>(c.calls[0]) << " " << c.error;
        EXPECT_EQ(failed.size(), c.calls.size()) << static_cast<int>(c.calls[0]);
    }
}

// A link that cannot be followed is listed as what it is itself, as ls -l shows it, beside
// the pages: a loop, a link through a file, a target name too long, nothing there.
TEST_F(HostListingTest, LinksThatCannotBeFollowedAreListedAsThemselves) {
    test::writeFile(path("page.htm"), "page");
    test::writeFile(path("file"), "a file, not a directory");
    ASSERT_EQ(symlink("loop2.htm", path("loop1.htm").c_str()), 0);
    ASSERT_EQ(symlink("loop1.htm", path("loop2.htm").c_str()), 0);
    ASSERT_EQ(symlink("file/x", path("through.htm").c_str()), 0);
    ASSERT_EQ(symlink(std::string(300, 'n').c_str(), path("long.htm").c_str()), 0);
    ASSERT_EQ(symlink("nothing", path("stale.htm").c_str()), 0);
    std::vector<DirEntry> entries;
    ASSERT_EQ(drive_.directories().list(root_, entries), DosError::kNone);
    std::vector<std::string> seen;
    for (const DirEntry& e : entries)
        seen.push_back(e.shortName + (e.special ? " special " : " file ") + std::to_string(e.size));
    EXPECT_EQ(seen, (std::vector<std::string>{"FILE file 23", "LONG.HTM special 300", "LOOP1.HTM special 9",
                                              "LOOP2.HTM special 9", "PAGE.HTM file 4", "STALE.HTM special 7",
                                              "THROUGH.HTM special 6"}));
}

// A listing of directories alone holds exactly the directories of the whole listing, in its
// order, and tells those reached through a link: read for its table just now, read again, and
// taken from a table that is whole.
TEST_F(HostListingTest, DirectoriesAloneAreTheListingsDirectoriesWithTheirLinks) {
    test::writeFile(path("page.htm"), "page");
    test::writeFile(path("file"), "a file");
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("a long directory").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path(".hidden").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub", path("to_sub").c_str()), 0);
    ASSERT_EQ(symlink("file", path("to_file").c_str()), 0);
    ASSERT_EQ(symlink("nothing", path("stale").c_str()), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    auto directoriesOf = [this](DosDrive& drive) {
        std::vector<DirEntry> directories;
        std::vector<bool> links;
        EXPECT_EQ(drive.directories().listDirectories(root_, directories, links), DosError::kNone);
        EXPECT_EQ(links.size(), directories.size());
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < directories.size() && i < links.size(); ++i)
            seen.push_back(directories[i].shortName + "=" + directories[i].hostName + (links[i] ? " link" : ""));
        return seen;
    };
    const std::vector<std::string> expected = {"ALONGD~1=a long directory", "SUB=sub", "TO_SUB=to_sub link"};
    for (const char* when : {"table read for it", "table read before", "table watched whole"}) {
        DosDrive drive;
        if (std::string(when) == "table watched whole") drive.setWatchedFrom(0);
        if (std::string(when) != "table read for it") {
            // the working directory's table, read by a look-up in it (and watched, when asked)
            ASSERT_EQ(drive.directories().changeDirectory(root_), DosError::kNone);
            std::string hostPath, dosPath;
            ASSERT_EQ(drive.directories().resolveDirectory("sub", hostPath, dosPath), DosError::kNone);
        }
        EXPECT_EQ(directoriesOf(drive), expected) << when;
        std::vector<DirEntry> entries;
        ASSERT_EQ(drive.directories().list(root_, entries), DosError::kNone);
        std::vector<std::string> listed;
        for (const DirEntry& e : entries)
            if (e.directory) listed.push_back(e.shortName + "=" + e.hostName);
        EXPECT_EQ(listed, (std::vector<std::string>{"ALONGD~1=a long directory", "SUB=sub", "TO_SUB=to_sub"})) << when;
        EXPECT_EQ(directoriesOf(drive), expected) << when;
    }
}

// Files are not looked at, but a listing of directories still fails where its entries cannot
// be looked at at all, as the whole listing does, naming the entry; an entry gone is left out.
TEST_F(HostListingTest, DirectoriesAloneFailWhereNoEntryCanBeLookedAt) {
    test::writeFile(path("a.htm"), "a");
    test::writeFile(path("b.htm"), "b");
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    for (int error : {EACCES, EIO, ENOENT}) {
        DosDrive drive;
        int looks = 0;
        drive.setFaultHook([&](HostCall call, const std::string&) {
            if (call != HostCall::kStat && call != HostCall::kStatLink) return 0;
            ++looks;
            return error;
        });
        std::vector<DirEntry> directories;
        std::vector<bool> links;
        std::string unread;
        DosError answer = drive.directories().listDirectories(root_, directories, links, &unread);
        if (error == ENOENT) {
            // the one looked at is gone; the others are what the reading says
            EXPECT_EQ(answer, DosError::kNone);
            EXPECT_LE(directories.size(), 1u);
        } else {
            EXPECT_EQ(answer, error == EACCES ? DosError::kAccessDenied : DosError::kGeneralFailure) << error;
            EXPECT_TRUE(directories.empty());
            EXPECT_FALSE(unread.empty()) << error;
        }
        // the one entry that proves the directory can be looked at, itself and then as a link
        EXPECT_LE(looks, 2) << error;
    }
}

// A large listing is looked at on several threads; it holds the same entries, in the same
// order with the same attributes, as one looked at entry by entry (a fault hook keeps the
// drive to one thread).
TEST_F(HostListingTest, ALargeListingIsTheSameOnSeveralThreads) {
    for (int i = 0; i < 2100; ++i) {
        std::string name = path("page" + std::to_string(i) + (i % 7 == 0 ? ".htm" : ".html"));
        test::writeFile(name, std::string(static_cast<std::size_t>(i % 50), 'x'));
        if (i % 11 == 0) {
            ASSERT_EQ(chmod(name.c_str(), 0444), 0);
        }
    }
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("nothing", path("stale.htm").c_str()), 0);
    ASSERT_EQ(symlink("loop2", path("loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", path("loop2").c_str()), 0);
    auto listed = [&](DosDrive& drive) { return test::listingLines(drive, root_); };
    DosDrive threaded, alone;
    alone.setFaultHook([](HostCall, const std::string&) { return 0; });
    std::vector<std::string> lines = listed(threaded);
    EXPECT_EQ(lines.size(), 2104u);
    EXPECT_EQ(lines, listed(alone));
}

}  // namespace
}  // namespace nw
