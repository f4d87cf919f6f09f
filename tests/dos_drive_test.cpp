#include "platform/drive/dos_drive.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/drive_calls.h"
#include "support/scratch.h"

namespace nw {
namespace {

// A directory's listing, an entry a line: its names, size, time and attributes.
std::vector<std::string> listingLines(DosDrive& drive, const std::string& hostDirectory) {
    std::vector<DirEntry> entries;
    EXPECT_EQ(drive.directories().list(hostDirectory, entries), DosError::kNone);
    std::vector<std::string> lines;
    for (const DirEntry& e : entries)
        lines.push_back(e.shortName + " " + e.hostName + " " + std::to_string(e.size) + " " + std::to_string(e.modified) +
                        (e.directory ? " d" : "") + (e.special ? " s" : "") + (e.readOnly ? " r" : ""));
    return lines;
}

class DosDriveTest : public test::ScratchDirectoryTest {
protected:
    void SetUp() override {
        test::ScratchDirectoryTest::SetUp();
        here_ = test::currentDirectory(drive_);  // e.g. \TMP\NWTEST~1
    }
    // The full name of a name in the temporary directory.
    std::string full(const std::string& rest) const { return "C:" + here_ + "\\" + rest; }
    std::vector<std::string> shortNames(const std::string& hostDirectory) {
        std::vector<DirEntry> entries;
        EXPECT_EQ(drive_.directories().list(hostDirectory, entries), DosError::kNone);
        std::vector<std::string> names;
        for (const DirEntry& e : entries) names.push_back(e.shortName + "=" + e.hostName);
        return names;
    }

    DosDrive drive_;
    std::string here_;
};

TEST_F(DosDriveTest, CurrentDirectoryIsWrittenWithShortNames) {
    EXPECT_EQ(here_.rfind("\\TMP\\NWTEST", 0), 0u) << here_;
    ASSERT_EQ(mkdir("public_html", 0755), 0);
    ASSERT_EQ(drive_.directories().changeDirectory("public_html"), DosError::kNone);
    EXPECT_EQ(test::currentDirectory(drive_), here_ + "\\PUBLIC~1");
}

// Files right in the current directory are opened from it; a neighbour whose name starts the
// same, the directory above and the root are still reached whole.
TEST_F(DosDriveTest, OpensTheRightFileAroundTheCurrentDirectory) {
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

TEST_F(DosDriveTest, FileNamesResolvePartByPart) {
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

// A typed name is made full against the drive's own current directory, and the listing's
// directory by the same rules: ".." takes away the part before it, there or not. A directory
// text the rules refuse is walked as typed.
TEST_F(DosDriveTest, TypedNamesAndDirectoriesFollowTheNameRules) {
    ASSERT_EQ(mkdir("site", 0755), 0);
    ASSERT_EQ(mkdir("a+b", 0755), 0);
    test::writeFile(path("site/page.htm"), "p");
    DosFileName name;
    ASSERT_EQ(drive_.names().nameFile("nodir/../site/page.htm", name), DosError::kNone);
    EXPECT_EQ(name.full, full("SITE\\PAGE.HTM"));
    EXPECT_EQ(name.typedLastPart, "page.htm");
    struct NameCase {
        const char* typed;
        DosError answer;
    };
    for (NameCase c : {NameCase{"", DosError::kEmptyName}, NameCase{"D:page.htm", DosError::kInvalidDrive},
                       NameCase{"a+c/page.htm", DosError::kInvalidName}, NameCase{"*.htm", DosError::kInvalidName}})
        EXPECT_EQ(drive_.names().nameFile(c.typed, name), c.answer) << c.typed;
    int handle = -1;
    ASSERT_EQ(test::openTyped(drive_, "site/x/../page.htm", Access::kRead, handle), DosError::kNone);
    drive_.files().close(handle);

    struct DirectoryCase {
        std::string typed;
        DosError answer;
        std::string hostPath;
    };
    for (const DirectoryCase& c : {DirectoryCase{"nodir/../site", DosError::kNone, path("site")},
                                   DirectoryCase{"site/x/..", DosError::kNone, path("site")},
                                   DirectoryCase{"", DosError::kNone, root_},
                                   DirectoryCase{"..\\" + root_.substr(root_.rfind('/') + 1) + "\\site", DosError::kNone,
                                                 path("site")},
                                   DirectoryCase{"a+b", DosError::kNone, path("a+b")},
                                   DirectoryCase{"nodir", DosError::kPathNotFound, ""},
                                   DirectoryCase{"site/page.htm", DosError::kPathNotFound, ""}}) {
        std::string hostPath, dosPath;
        EXPECT_EQ(drive_.names().resolveNamedDirectory(c.typed, hostPath, dosPath), c.answer) << c.typed;
        if (c.answer == DosError::kNone) {
            EXPECT_EQ(hostPath, c.hostPath) << c.typed;
        }
    }
}

// A part the rules refuse names the host entry spelled that way, byte for byte or else the
// only one in other letters, wherever it stands in the name; a refused part that names no
// entry keeps the rules' answer, as does one whose directory is missing.
TEST_F(DosDriveTest, RefusedPartsNameTheHostEntriesTheySpell) {
    for (const char* directory : {"www.example.com", "c++", "twin+", "TWIN+", "Mixed.Case.Dir", "public_html"})
        ASSERT_EQ(mkdir(directory, 0755), 0);
    for (const char* file : {"www.example.com/index.htm", "c++/page.htm", "popup-fix.ini", "Mixed.Case.Dir/a.b.c",
                             "public_html/index.htm", "gone+.htm", ".hidden+.htm"})
        test::writeFile(path(file), "x");
    std::string hostPath;
    ASSERT_EQ(test::resolveFile(drive_, full("INDEX.HTM"), hostPath), DosError::kFileNotFound);  // the table is read
    ASSERT_EQ(unlink(path("gone+.htm").c_str()), 0);
    struct Case {
        const char* typed;
        DosError answer;
        std::string file;  // the host file it resolves to, for a name made
        std::string typedLastPart = {};
    };
    for (const Case& c : {
             Case{"www.example.com/index.htm", DosError::kNone, "www.example.com/index.htm", "index.htm"},
             Case{"www.example.com/", DosError::kNone, "www.example.com"},
             Case{"WWW.Example.COM\\INDEX.HTM", DosError::kNone, "www.example.com/index.htm", "INDEX.HTM"},
             Case{"c++/page.htm", DosError::kNone, "c++/page.htm", "page.htm"},
             Case{"C++/page.htm", DosError::kNone, "c++/page.htm", "page.htm"},
             Case{"popup-fix.ini", DosError::kNone, "popup-fix.ini", "popup-fix.ini"},
             Case{"POPUP-FIX.INI", DosError::kNone, "popup-fix.ini", "popup-fix.ini"},
             Case{"./www.example.com/../popup-fix.ini", DosError::kNone, "popup-fix.ini", "popup-fix.ini"},
             Case{"mixed.case.dir/A.B.C", DosError::kNone, "Mixed.Case.Dir/a.b.c", "a.b.c"},
             Case{"twin+/new.htm", DosError::kNone, "twin+/new.htm", "new.htm"},  // exact beats twins
             Case{"public_html/index.htm", DosError::kNone, "public_html/index.htm", "index.htm"},
             // names that name no entry: the rules' answers, as for any missing name
             Case{"Twin+/new.htm", DosError::kInvalidName, ""},  // twins in other letters: neither
             Case{"popup-fix.txt", DosError::kInvalidName, ""},
             Case{"www.example.com/missing.a.b", DosError::kInvalidName, ""},
             Case{"nodir/c++/page.htm", DosError::kInvalidName, ""},
             Case{"gone+.htm", DosError::kInvalidName, ""},      // the table still holds it
             Case{".hidden+.htm", DosError::kInvalidName, ""},   // dot files have no DOS name
             Case{"c++/*.htm", DosError::kInvalidName, ""},      // a wildcard names no one file
             Case{"D:c++", DosError::kInvalidDrive, ""},
         }) {
        DosFileName name;
        ASSERT_EQ(drive_.names().nameFile(c.typed, name), c.answer) << c.typed;
        if (c.answer != DosError::kNone) continue;
        EXPECT_EQ(name.typedLastPart, c.typedLastPart) << c.typed;
        DosError resolved = test::resolveFile(drive_, name.full, hostPath);
        EXPECT_TRUE(resolved == DosError::kNone || resolved == DosError::kFileNotFound) << c.typed;
        EXPECT_EQ(hostPath, path(c.file)) << c.typed << " is " << name.full;
    }
    // the page directory, the listing's and the backup's, by the same rule
    std::string dosPath;
    ASSERT_EQ(drive_.names().resolveNamedDirectory("www.example.com/", hostPath, dosPath), DosError::kNone);
    EXPECT_EQ(hostPath, path("www.example.com"));
    EXPECT_EQ(drive_.names().resolveNamedDirectory("Twin+/", hostPath, dosPath), DosError::kPathNotFound);
    ASSERT_EQ(drive_.directories().changeDirectory("MIXED.CASE.DIR/"), DosError::kNone);
    EXPECT_EQ(test::currentDirectory(drive_), here_ + "\\MIXEDC~1.DIR");
}

// A directory that cannot be read shows no case twins: a refused part is tried there as typed,
// in lower and in upper case, as any part is.
TEST_F(DosDriveTest, AnUnreadableDirectoryResolvesARefusedPartInOtherLetters) {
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

// The working directory's short names come from whole readings of the directories above it.
// While the one above cannot be read, nothing is named in the working directory: a name made
// from public_html alone (PUBLIC~1) is public_ftp's once that directory is read, and every
// file would be opened there. A directory that may not be read keeps the name it gives.
TEST_F(DosDriveTest, TheWorkingDirectoryIsNamedFromWholeReadingsOnly) {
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
TEST_F(DosDriveTest, TheDirectoryNotReadOnTheWayIsKeptUntilTheNextCall) {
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

TEST_F(DosDriveTest, EntriesMadeByOthersAreFoundAfterTheTableWasBuilt) {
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

TEST_F(DosDriveTest, NamesStayFixedForTheRun) {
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

TEST_F(DosDriveTest, ListingGivesAttributes) {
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

TEST_F(DosDriveTest, OpenHonoursReadOnlyEvenForRoot) {
    test::writeFile(path("ro.htm"), "x");
    ASSERT_EQ(chmod(path("ro.htm").c_str(), 0444), 0);
    int handle = -1;
    EXPECT_EQ(test::openTyped(drive_, full("RO.HTM"), Access::kReadWrite, handle), DosError::kAccessDenied);
    EXPECT_EQ(test::openTyped(drive_, full("RO.HTM"), Access::kWrite, handle), DosError::kAccessDenied);
    ASSERT_EQ(test::openTyped(drive_, full("RO.HTM"), Access::kRead, handle), DosError::kNone);
    EXPECT_EQ(drive_.files().write(handle, 1, "y", 1), DosError::kAccessDenied);
    EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
    EXPECT_EQ(test::readFile(path("ro.htm")), "x");
}

// A page read at its end and appended to keeps its access time when the drive is asked to,
// for every access a page is opened with; otherwise the read marks it as any read does
// (where the file system marks reads at all).
TEST_F(DosDriveTest, AKeptAccessTimeSurvivesTheEndReadAndTheAppend) {
    const bool marksReads = test::marksReads(root_);
    for (AccessTime time : {AccessTime::kKept, AccessTime::kMarked}) {
        for (Access access : {Access::kRead, Access::kReadWrite}) {
            test::writeFile(path("page.htm"), "<p>page</p>");
            const long long old = test::ageAccessTime(path("page.htm"));
            int handle = -1;
            ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), access, handle, time), DosError::kNone);
            char end[4] = {};
            std::size_t got = 0;
            EXPECT_EQ(drive_.files().read(handle, 7, end, 4, got), DosError::kNone);
            EXPECT_EQ(std::string(end, got), "</p>");
            if (access == Access::kReadWrite) {
                EXPECT_EQ(drive_.files().write(handle, 11, "fix", 3), DosError::kNone);
            }
            EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
            const bool kept = test::accessTimeOf(path("page.htm")) == old;
            const bool expected = time == AccessTime::kKept || !marksReads;
            EXPECT_EQ(kept, expected) << "access " << static_cast<int>(access) << ", kept " << (time == AccessTime::kKept);
        }
    }
}

// A file another user owns cannot be opened without marking its reads: it is opened as before,
// and so is every file after it. Needs root, to make the file another user's.
TEST_F(DosDriveTest, AFileOfAnotherUserOpensWithItsReadsMarked) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to open a file as another user";
    test::writeFile(path("page.htm"), "<p>page</p>");
    test::writeFile(path("next.htm"), "<p>next</p>");
    ASSERT_EQ(chmod(path("page.htm").c_str(), 0666), 0);
    ASSERT_EQ(chmod(path("next.htm").c_str(), 0666), 0);
    ASSERT_EQ(chmod(root_.c_str(), 0777), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // as nobody, with a drive of its own: the exit status says what failed
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        // the short names of /tmp are this drive's own: other tests make and remove their
        // directories there meanwhile, so the parent's names may not be this drive's
        DosDrive drive;
        const std::string here = test::currentDirectory(drive);
        for (const char* name : {"PAGE.HTM", "NEXT.HTM"}) {
            int handle = -1;
            const std::string fullName = "C:" + here + "\\" + name;
            if (test::openTyped(drive, fullName, Access::kReadWrite, handle, AccessTime::kKept) != DosError::kNone)
                _exit(11);
            if (drive.files().write(handle, 11, "fix", 3) != DosError::kNone) _exit(12);
            if (drive.files().close(handle) != DosError::kNone) _exit(13);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::readFile(path("page.htm")), "<p>page</p>fix");
    EXPECT_EQ(test::readFile(path("next.htm")), "<p>next</p>fix");
}

// A refusal for permission the fault hook makes is the open's answer as it always was: it is
// not taken for the system refusing to keep the access time, and the open is not made again.
TEST_F(DosDriveTest, AnInjectedRefusalForPermissionIsTheAnswer) {
    test::writeFile(path("page.htm"), "x");
    DosError answers[2] = {};
    int asked = 0;
    for (AccessTime time : {AccessTime::kMarked, AccessTime::kKept}) {
        bool refused = false;
        asked = 0;
        drive_.setFaultHook([&](HostCall call, const std::string&) {
            if (call != HostCall::kOpen) return 0;
            ++asked;
            return std::exchange(refused, true) ? 0 : EPERM;  // only the first open is refused
        });
        int handle = -1;
        answers[time == AccessTime::kKept] = test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, handle, time);
        EXPECT_EQ(asked, 1);
    }
    EXPECT_NE(answers[0], DosError::kNone);
    EXPECT_EQ(answers[1], answers[0]);
}

// What is not a regular file is refused at once, whatever the access: nothing waits on a pipe
// without a writer or a reader.
TEST_F(DosDriveTest, PipesSocketsAndDevicesAreRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo(path("pipe.htm").c_str(), 0644), 0);
    int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path("sock.htm").c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::vector<std::string> names = {"PIPE.HTM", "SOCK.HTM"};
    if (mknod(path("dev.htm").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) names.push_back("DEV.HTM");
    for (const std::string& name : names) {
        for (Access access : {Access::kRead, Access::kWrite, Access::kReadWrite}) {
            int handle = -1;
            EXPECT_EQ(test::openTyped(drive_, full(name), access, handle), DosError::kNotRegularFile) << name;
        }
    }
    std::vector<DirEntry> entries;
    ASSERT_EQ(drive_.directories().list(root_, entries), DosError::kNone);
    for (const DirEntry& entry : entries) EXPECT_TRUE(entry.special && !entry.directory) << entry.hostName;
    close(listening);
}

// A file to write is never reached through a symbolic link, wherever it points; reading
// follows it.
TEST_F(DosDriveTest, WritingNeverGoesThroughASymbolicLink) {
    test::writeFile(path("about.htm"), "about");
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    test::writeFile(path("elsewhere/outside.htm"), "outside");
    ASSERT_EQ(symlink("about.htm", path("link.htm").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere/outside.htm", path("ext.htm").c_str()), 0);
    ASSERT_EQ(symlink("nothing.htm", path("dangling.htm").c_str()), 0);
    struct Case {
        const char* name;
        DosError reading;
    };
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
    EXPECT_EQ(test::readFile(path("about.htm")), "about");
    EXPECT_EQ(test::readFile(path("elsewhere/outside.htm")), "outside");
    // the dangling link is listed as itself, not left out
    EXPECT_EQ(shortNames(root_), (std::vector<std::string>{"ABOUT.HTM=about.htm", "DANGLING.HTM=dangling.htm",
                                                           "ELSEWH~1=elsewhere", "EXT.HTM=ext.htm", "LINK.HTM=link.htm"}));
}

TEST_F(DosDriveTest, TwoNamesOfOneFileHaveOneIdentity) {
    test::writeFile(path("one.htm"), "one");
    test::writeFile(path("other.htm"), "other");
    ASSERT_EQ(link(path("one.htm").c_str(), path("hard.htm").c_str()), 0);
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
    EXPECT_EQ(one.links, 2u);
    EXPECT_EQ(other.links, 1u);
}

// Only an entry that is gone may be left out of a listing; any other failure to look at an
// entry itself, or to read the directory, is the listing's answer, and names the entry. An
// entry that cannot be followed, whatever the reason, is listed as itself.
TEST_F(DosDriveTest, ListingFailsUnlessAnEntryIsGone) {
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
TEST_F(DosDriveTest, LinksThatCannotBeFollowedAreListedAsThemselves) {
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

// A large listing is looked at on several threads; it holds the same entries, in the same
// order with the same attributes, as one looked at entry by entry (a fault hook keeps the
// drive to one thread).
TEST_F(DosDriveTest, ALargeListingIsTheSameOnSeveralThreads) {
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
    auto listed = [&](DosDrive& drive) { return listingLines(drive, root_); };
    DosDrive threaded, alone;
    alone.setFaultHook([](HostCall, const std::string&) { return 0; });
    std::vector<std::string> lines = listed(threaded);
    EXPECT_EQ(lines.size(), 2104u);
    EXPECT_EQ(lines, listed(alone));
}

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
TEST_F(DosDriveTest, OnlyALargeWorkingDirectoryIsWatchedUntilItsListing) {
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
            std::vector<std::string> lines = listingLines(drive, root_);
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
TEST_F(DosDriveTest, AListingFromTheTableIsTheListingReadAgain) {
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
        std::vector<std::string> lines = listingLines(fromTable, here);
        EXPECT_EQ(lines, listingLines(readAgain, here));
        // again after a file of the drive's own, and after one made by others
        make("NIXWARD.LOG", "nixward.log");
        EXPECT_EQ(listingLines(fromTable, here), listingLines(readAgain, here));
        test::writeFile(here + "/later.htm", "later");
        lines = listingLines(fromTable, here);
        EXPECT_EQ(lines, listingLines(readAgain, here));
        EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("LATER.HTM"); }),
                  lines.end());
    }
    test::removeTree(here + ".old");
    ASSERT_EQ(chdir(here.c_str()), 0);
}

// Every call the drive makes on a file or a directory is asked again when a signal
// interrupted it.
TEST_F(DosDriveTest, InterruptedCallsAreAskedAgain) {
    test::writeFile(path("page.htm"), "x");
    ASSERT_EQ(mkdir("site", 0755), 0);
    // each call is interrupted the first time it is made, and only then
    std::set<HostCall> interrupted;
    drive_.setFaultHook([&](HostCall call, const std::string&) {
        return interrupted.emplace(call).second ? EINTR : 0;
    });
    int handle = -1;
    EXPECT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, handle), DosError::kNone);
    EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
    EXPECT_EQ(drive_.directories().makeDirectory("NWBACKUP"), DosError::kNone);
    EXPECT_EQ(drive_.directories().changeDirectory("site"), DosError::kNone);
    EXPECT_TRUE(interrupted == (std::set<HostCall>{HostCall::kChangeDirectory, HostCall::kMakeDirectory,
                                                   HostCall::kOpen, HostCall::kReadDirectory}))
        << interrupted.size() << " kinds of call interrupted";
    EXPECT_TRUE(test::exists(path("NWBACKUP")));
    EXPECT_EQ(test::currentDirectory(drive_), here_ + "\\SITE");
}

// A name that exists refuses a new directory with access denied (the question about an
// existing backup); a refusal for permission is not that.
TEST_F(DosDriveTest, MakeDirectoryRefusedForPermission) {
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
TEST_F(DosDriveTest, MakeDirectoryInADirectoryNotReadFailsWithTheReading) {
    DosDrive fresh;  // no table read yet
    fresh.setFaultHook([this](HostCall call, const std::string& hostPath) {
        return call == HostCall::kReadDirectory && hostPath == root_ ? EIO : 0;
    });
    EXPECT_EQ(fresh.directories().makeDirectory("NWBACKUP"), DosError::kGeneralFailure);
    EXPECT_FALSE(test::exists(path("NWBACKUP")));
}

TEST_F(DosDriveTest, DirectoriesAndMissingNamesDoNotOpen) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    int handle = -1;
    EXPECT_EQ(test::openTyped(drive_, full("SUB"), Access::kRead, handle), DosError::kNotRegularFile);
    EXPECT_EQ(test::openTyped(drive_, full("SUB\\"), Access::kRead, handle), DosError::kNotRegularFile);
    EXPECT_EQ(test::openTyped(drive_, full("NONE.HTM"), Access::kRead, handle), DosError::kFileNotFound);
    EXPECT_EQ(test::openTyped(drive_, full("NONE\\A.HTM"), Access::kRead, handle), DosError::kPathNotFound);
}

TEST_F(DosDriveTest, AnotherProcessesLockIsASharingViolation) {
    test::writeFile(path("page.htm"), "x");
    for (test::LockKind kind : {test::LockKind::kFlock, test::LockKind::kRecord}) {
        test::LockHolder holder(path("page.htm"), kind);
        ASSERT_TRUE(holder.locked());
        for (Access access : {Access::kRead, Access::kWrite, Access::kReadWrite}) {
            int handle = -1;
            EXPECT_EQ(test::openTyped(drive_, full("PAGE.HTM"), access, handle), DosError::kSharingViolation);
        }
    }
    int handle = -1;
    EXPECT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kRead, handle), DosError::kNone);
    EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
}

TEST_F(DosDriveTest, WritingHoldsALockThatOurOwnOpensPass) {
    test::writeFile(path("page.htm"), "x");
    int writer = -1, reader = -1, second = -1;
    ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, writer), DosError::kNone);
    EXPECT_FALSE(test::anotherCouldLock(path("page.htm")));
    EXPECT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kRead, reader), DosError::kNone);
    EXPECT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, second), DosError::kNone);
    EXPECT_EQ(drive_.files().close(writer), DosError::kNone);
    EXPECT_FALSE(test::anotherCouldLock(path("page.htm")));  // the lock moved to the other writer
    EXPECT_EQ(drive_.files().close(second), DosError::kNone);
    EXPECT_TRUE(test::anotherCouldLock(path("page.htm")));
    EXPECT_EQ(drive_.files().close(reader), DosError::kNone);
}

TEST_F(DosDriveTest, CreateNamesTheEntryAsTyped) {
    for (const char* typed : {"fix.ini", "nixward.log", "dir.tmp", "My Page.htm", "NWLOG"}) {
        std::string dosName = typed;
        for (char& c : dosName) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(test::createFile(drive_, full(dosName), typed), DosError::kNone) << typed;
        EXPECT_TRUE(test::exists(path(typed))) << typed;
        int handle = -1;
        EXPECT_EQ(test::openTyped(drive_, full(dosName), Access::kReadWrite, handle), DosError::kNone) << typed;
        drive_.files().close(handle);
    }
    EXPECT_EQ(test::createFile(drive_, full("NOSUCH\\A.TXT"), "a.txt"), DosError::kPathNotFound);
}

TEST_F(DosDriveTest, ACreatedFileTakesTheNameOfAVanishedOne) {
    test::writeFile(path("Fix.ini"), "old");
    std::string hostPath;
    ASSERT_EQ(test::resolveFile(drive_, full("FIX.INI"), hostPath), DosError::kNone);
    ASSERT_EQ(unlink(path("Fix.ini").c_str()), 0);
    ASSERT_EQ(test::createFile(drive_, full("FIX.INI"), "fix.ini"), DosError::kNone);
    int handle = -1;
    EXPECT_EQ(test::openTyped(drive_, full("FIX.INI"), Access::kRead, handle), DosError::kNone);
    drive_.files().close(handle);
}

TEST_F(DosDriveTest, TransfersAtOffsets) {
    test::writeFile(path("page.htm"), "abc");
    int handle = -1;
    ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, handle), DosError::kNone);
    EXPECT_EQ(drive_.files().write(handle, 3, "def", 3), DosError::kNone);
    char data[8] = {};
    std::size_t got = 0;
    EXPECT_EQ(drive_.files().read(handle, 1, data, 8, got), DosError::kNone);
    EXPECT_EQ(std::string(data, got), "bcdef");
    std::int64_t bytes = 0;
    EXPECT_EQ(drive_.files().size(handle, bytes), DosError::kNone);
    EXPECT_EQ(bytes, 6);
    EXPECT_EQ(drive_.files().truncate(handle, 0), DosError::kNone);
    EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
    EXPECT_EQ(test::readFile(path("page.htm")), "");
}

TEST_F(DosDriveTest, AShortWritePutsTheFileBack) {
    test::writeFile(path("page.htm"), "<html>");
    struct Case {
        const char* what;
        long result;
        int error;
    };
    for (Case c : {Case{"fewer bytes", 3, 0}, Case{"none", 0, 0}, Case{"ENOSPC", -1, ENOSPC},
                   Case{"EDQUOT", -1, EDQUOT}, Case{"EFBIG", -1, EFBIG}}) {
        drive_.setWriteCall([c](int fd, const char* data, std::size_t, std::int64_t offset) -> long {
            // part of the bytes reach the file before the fault, as on a real full disk
            long put = pwrite(fd, data, 3, static_cast<off_t>(offset));
            if (c.result >= 0) return c.result == 0 ? 0 : put;
            errno = c.error;
            return -1;
        });
        int handle = -1;
        ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, handle), DosError::kNone);
        EXPECT_EQ(drive_.files().write(handle, 6, "<fix>", 5), DosError::kDiskFull) << c.what;
        drive_.files().close(handle);
        EXPECT_EQ(test::readFile(path("page.htm")), "<html>") << c.what;
    }
    drive_.setWriteCall(nullptr);
    int handle = -1;
    ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, handle), DosError::kNone);
    EXPECT_EQ(drive_.files().write(handle, 6, "<fix>", 5), DosError::kNone);
    drive_.files().close(handle);
    EXPECT_EQ(test::readFile(path("page.htm")), "<html><fix>");
}

// The length a short write puts back is the one after every earlier write and truncate, made
// through whichever of our handles.
TEST_F(DosDriveTest, TheLengthFollowsOurOwnChangesOnEveryHandle) {
    test::writeFile(path("page.htm"), "abc");
    int first = -1, second = -1, reader = -1;
    ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, first), DosError::kNone);
    ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kWrite, second), DosError::kNone);
    ASSERT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kRead, reader), DosError::kNone);
    auto sizeOf = [this](int handle) {
        std::int64_t bytes = -1;
        EXPECT_EQ(drive_.files().size(handle, bytes), DosError::kNone);
        return bytes;
    };
    EXPECT_EQ(drive_.files().write(first, 3, "def", 3), DosError::kNone);
    EXPECT_EQ(sizeOf(second), 6);
    EXPECT_EQ(drive_.files().truncate(second, 2), DosError::kNone);
    EXPECT_EQ(sizeOf(first), 2);
    EXPECT_EQ(drive_.files().write(first, 2, "XY", 2), DosError::kNone);
    EXPECT_EQ(drive_.files().write(second, 0, "a", 1), DosError::kNone);  // inside the file: no longer
    EXPECT_EQ(sizeOf(second), 4);
    EXPECT_EQ(sizeOf(reader), 4);
    drive_.setWriteCall([](int fd, const char* data, std::size_t, std::int64_t offset) -> long {
        return static_cast<long>(pwrite(fd, data, 2, static_cast<off_t>(offset)));
    });
    EXPECT_EQ(drive_.files().write(second, 4, "<fix>", 5), DosError::kDiskFull);
    drive_.setWriteCall(nullptr);
    EXPECT_EQ(sizeOf(first), 4);
    for (int handle : {first, second, reader}) EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
    EXPECT_EQ(test::readFile(path("page.htm")), "abXY");
}

// The file system of a directory is held before anything is written and flushed in one call;
// a directory that is not there cannot be held, and its flush says so.
TEST_F(DosDriveTest, TheFileSystemOfADirectoryIsFlushedInOneCall) {
    FileSystemFlush held = drive_.directories().holdFileSystem(root_);
    test::writeFile(path("page.htm"), "written after the hold");
    EXPECT_EQ(held.flush(), DosError::kNone);
    EXPECT_EQ(drive_.directories().holdFileSystem(path("nosuch")).flush(), DosError::kFileNotFound);
    test::writeFile(path("file"), "no directory");
    EXPECT_EQ(drive_.directories().holdFileSystem(path("file")).flush(), DosError::kPathNotFound);
}

TEST_F(DosDriveTest, MakeAndChangeDirectory) {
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
