// Where the drive is: the working directory and its short names, full names resolved through
// the directories above them, and the directory whose reading failed on the way.
#include "platform/drive/host_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/drive/dos_drive.h"
#include "support/drive_calls.h"
#include "support/drive_fixture.h"
#include "support/scratch.h"

namespace nw {
namespace {

using HostTreeTest = test::DriveFixture;

TEST_F(HostTreeTest, CurrentDirectoryIsWrittenWithShortNames) {
    EXPECT_EQ(here_.rfind("\\TMP\\NWTEST", 0), 0u) << here_;
    ASSERT_EQ(mkdir("public_html", 0755), 0);
    ASSERT_EQ(drive_.directories().changeDirectory("public_html"), DosError::kNone);
    EXPECT_EQ(test::currentDirectory(drive_), here_ + "\\PUBLIC~1");
}

// Files right in the current directory are opened from it; a neighbour whose name starts the
// same, the directory above and the root are still reached whole.
TEST_F(HostTreeTest, OpensTheRightFileAroundTheCurrentDirectory) {
    for (const char* directory : {"site", "site2"}) ASSERT_EQ(mkdir(directory, 0755), 0);
    test::writeFile(path("site/page.htm"), "in site");
    test::writeFile(path("site2/page.htm"), "in site2");
    test::writeFile(path("page.htm"), "above");
    test::writeFile(path("sitepage.htm"), "neighbour");
    ASSERT_EQ(drive_.directories().changeDirectory("site"), DosError::kNone);
    ASSERT_EQ(test::currentDirectory(drive_), here_ + "\\SITE");  // now known to the drive
    auto contentOf = [this](const std::string& fullName) {
        int handle = -1;
        EXPECT_EQ(test::openTyped(drive_, fullName, Access::kRead, handle), DosError::kNone) << fullName;
        char data[16] = {};
        std::size_t got = 0;
        EXPECT_EQ(drive_.files().read(handle, 0, data, sizeof data, got), DosError::kNone);
        drive_.files().close(handle);
        return std::string(data, got);
    };
    EXPECT_EQ(contentOf(full("SITE\\PAGE.HTM")), "in site");
    EXPECT_EQ(contentOf(full("SITE2\\PAGE.HTM")), "in site2");
    EXPECT_EQ(contentOf(full("PAGE.HTM")), "above");
    EXPECT_EQ(contentOf(full("SITEPAGE.HTM")), "neighbour");
    ASSERT_EQ(drive_.directories().changeDirectory(".."), DosError::kNone);
    ASSERT_EQ(test::currentDirectory(drive_), here_);
    EXPECT_EQ(contentOf(full("PAGE.HTM")), "above");
    EXPECT_EQ(contentOf(full("SITE\\PAGE.HTM")), "in site");
}

TEST_F(HostTreeTest, FileNamesResolvePartByPart) {
    ASSERT_EQ(mkdir("public_html", 0755), 0);
    test::writeFile(path("public_html/story.html"), "s");
    test::writeFile(path("public_html/index.htm"), "i");
    test::writeFile(path("plain"), "p");
    struct Case {
        std::string fullName;
        DosError answer;
        std::string hostPath;
    };
    for (const Case& c : {
             Case{full("PUBLIC~1\\STORY~1.HTM"), DosError::kNone, path("public_html/story.html")},
             Case{full("PUBLIC_H.TML\\INDEX.HTM"), DosError::kNone, path("public_html/index.htm")},
             Case{full("public~1\\index.htm"), DosError::kNone, path("public_html/index.htm")},
             // story.html cut by the name rules is STORY.HTM
             Case{full("PUBLIC~1\\STORY.HTM"), DosError::kNone, path("public_html/story.html")},
             Case{full("PUBLIC~1\\NONE.HTM"), DosError::kFileNotFound, path("public_html/none.htm")},
             Case{full("PUBLIC~1"), DosError::kNone, path("public_html")},
             Case{full("NOSUCH\\INDEX.HTM"), DosError::kPathNotFound, ""},
             Case{full("PLAIN\\INDEX.HTM"), DosError::kPathNotFound, ""},
             Case{"D:\\X", DosError::kPathNotFound, ""},
         }) {
        std::string hostPath;
        EXPECT_EQ(test::resolveFile(drive_, c.fullName, hostPath), c.answer) << c.fullName;
        if (!c.hostPath.empty()) {
            EXPECT_EQ(hostPath, c.hostPath) << c.fullName;
        }
    }
}

// The working directory's short names come from whole readings of the directories above it.
// While the one above cannot be read, nothing is named in the working directory: a name made
// from public_html alone (PUBLIC~1) is public_ftp's once that directory is read, and every
// file would be opened there. A directory that may not be read keeps the name it gives.
TEST_F(HostTreeTest, TheWorkingDirectoryIsNamedFromWholeReadingsOnly) {
    for (const char* site : {"public_ftp", "public_html"}) test::writeFile(path(std::string(site) + "/fix.ini"), site);
    struct Case {
        int error;          // the first reading of the directory above the working one fails so
        DosError answer;    // naming a file in the working directory then
        const char* named;  // the working directory's last part once the reading went through
    };
    for (Case c : {Case{EIO, DosError::kGeneralFailure, "PUBLIC~2"}, Case{EMFILE, DosError::kNoHandle, "PUBLIC~2"},
                   Case{ENOENT, DosError::kPathNotFound, "PUBLIC~2"}, Case{EINTR, DosError::kNone, "PUBLIC~2"},
                   Case{EACCES, DosError::kNone, "PUBLIC~1"}}) {
        ASSERT_EQ(chdir(path("public_html").c_str()), 0);
        DosDrive drive;
        int readings = 0;
        drive.setFaultHook([&](HostCall call, const std::string& hostPath) {
            return call == HostCall::kReadDirectory && hostPath == root_ && readings++ == 0 ? c.error : 0;
        });
        DosFileName name;
        EXPECT_EQ(drive.names().nameFile("fix.ini", name), c.answer) << c.error;
        int handle = -1;
        ASSERT_EQ(test::openTyped(drive, "fix.ini", Access::kRead, handle), DosError::kNone) << c.error;
        char data[16] = {};
        std::size_t got = 0;
        EXPECT_EQ(drive.files().read(handle, 0, data, sizeof data, got), DosError::kNone);
        drive.files().close(handle);
        EXPECT_EQ(std::string(data, got), "public_html") << c.error;
        const std::string here = test::currentDirectory(drive);
        EXPECT_EQ(here.substr(here.rfind('\\') + 1), c.named) << c.error;
        std::string hostPath, dosPath;
        ASSERT_EQ(drive.directories().resolveDirectory("..\\PUBLIC~1", hostPath, dosPath), DosError::kNone);
        EXPECT_EQ(hostPath, path(c.error == EACCES ? "public_html" : "public_ftp")) << c.error;
        ASSERT_EQ(chdir(root_.c_str()), 0);
    }
}

// The drive keeps the directory whose reading failed its last naming or resolve, and how it
// failed, for the line that names it; a call that did not fail on a reading leaves none, and so
// does a directory that is not there, or the listing's own directory (the listing says so).
TEST_F(HostTreeTest, TheDirectoryNotReadOnTheWayIsKeptUntilTheNextCall) {
    ASSERT_EQ(mkdir("public_html", 0755), 0);
    ASSERT_EQ(mkdir("site", 0755), 0);
    test::writeFile(path("site/a.htm"), "a");
    struct Case {
        const char* what;
        std::string unread;  // the directory whose readings fail from the nth on
        int error;
        int from;
        std::function<DosError(DosDrive&)> call;
        DosError answer;
        std::string kept;  // "" for none
        DosError failure;
    };
    auto nameFix = [](DosDrive& d) {
        DosFileName name;
        return d.names().nameFile("fix.ini", name);
    };
    auto openPage = [](DosDrive& d) {
        int handle = -1;
        DosError answer = test::openTyped(d, "../site/a.htm", Access::kRead, handle);
        if (answer == DosError::kNone) d.files().close(handle);
        return answer;
    };
    auto resolve = [](std::string typed) {
        return [typed](DosDrive& d) {
            std::string hostPath, dosPath;
            return d.directories().resolveDirectory(typed, hostPath, dosPath);
        };
    };
    // site is read whole once (a.htm), then changed, and b.htm, not in its table, reads it again
    auto lookAgain = [this](DosDrive& d) {
        int handle = -1;
        EXPECT_EQ(test::openTyped(d, "../site/a.htm", Access::kRead, handle), DosError::kNone);
        d.files().close(handle);
        test::writeFile(path("site/new.htm"), "");
        return test::openTyped(d, "../site/b.htm", Access::kRead, handle);
    };
    auto listSite = [this](DosDrive& d) {
        std::vector<DirEntry> entries;
        return d.directories().list(path("site"), entries);
    };
    const std::string publicHtml = path("public_html");
    for (const Case& c : {
             Case{"the walk above", root_, EIO, 0, nameFix, DosError::kGeneralFailure, root_,
                  DosError::kGeneralFailure},
             Case{"no descriptor", root_, EMFILE, 0, nameFix, DosError::kNoHandle, root_, DosError::kNoHandle},
             Case{"a page's directory", path("site"), EIO, 0, openPage, DosError::kGeneralFailure, path("site"),
                  DosError::kGeneralFailure},
             Case{"read again, refused", path("site"), EACCES, 1, lookAgain, DosError::kAccessDenied, path("site"),
                  DosError::kAccessDenied},
             Case{"a resolve on the way", path("site"), EIO, 0, resolve("..\\SITE\\X"), DosError::kGeneralFailure,
                  path("site"), DosError::kGeneralFailure},
             Case{"not there", "", 0, 0, resolve("..\\NOTHERE\\X"), DosError::kPathNotFound, "", DosError::kNone},
             Case{"the listing's own", path("site"), EIO, 0, listSite, DosError::kGeneralFailure, "", DosError::kNone},
             Case{"no fault", "", 0, 0, nameFix, DosError::kNone, "", DosError::kNone},
         }) {
        std::remove(path("site/new.htm").c_str());
        ASSERT_EQ(chdir(publicHtml.c_str()), 0);
        DosDrive drive;
        int readings = 0;
        drive.setFaultHook([&](HostCall call, const std::string& hostPath) {
            return call == HostCall::kReadDirectory && hostPath == c.unread && readings++ >= c.from ? c.error : 0;
        });
        EXPECT_EQ(c.call(drive), c.answer) << c.what;
        const UnreadDirectory* kept = drive.unreadDirectory();
        EXPECT_EQ(kept ? kept->hostPath : "", c.kept) << c.what;
        EXPECT_EQ(kept ? kept->failure : DosError::kNone, c.failure) << c.what;
        // the next call that does not fail on a reading leaves none
        drive.setFaultHook(nullptr);
        EXPECT_EQ(nameFix(drive), DosError::kNone) << c.what;
        EXPECT_EQ(drive.unreadDirectory(), nullptr) << c.what;
        ASSERT_EQ(chdir(root_.c_str()), 0);
    }
}

}  // namespace
}  // namespace nw
