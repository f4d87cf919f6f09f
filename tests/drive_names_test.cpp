// Typed names and directories made full by the name rules, and refused parts named by the
// host entries they spell.
#include "platform/drive/drive_names.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/drive/dos_drive.h"
#include "support/drive_calls.h"
#include "support/drive_fixture.h"
#include "support/scratch.h"

namespace nw {
namespace {

using DriveNamesTest = test::DriveFixture;

// A typed name is made full against the drive's own current directory, and the listing's
// directory by the same rules: ".." takes away the part before it, there or not. A directory
// text the rules refuse is walked as typed.
TEST_F(DriveNamesTest, TypedNamesAndDirectoriesFollowTheNameRules) {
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
TEST_F(DriveNamesTest, RefusedPartsNameTheHostEntriesTheySpell) {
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

}  // namespace
}  // namespace nw
