// What a page left as it was is counted as, and the words its red line, the summary and the dry
// run give it.
#include "run/pages_left.h"

#include <gtest/gtest.h>

#include <string>

#include "services/errors.h"

namespace nw {
namespace {

// What the summary counts a page under: what its entry is decides first, then the code.
TEST(PagesLeft, AFailedPageIsCountedByWhatItIsThenByItsCode) {
    struct Case {
        PageKind kind;
        int code;
        PageLeft left;
    };
    for (Case c : {Case{PageKind::kLink, kPathFileAccessError, PageLeft::kLink},
                   Case{PageKind::kNotAFile, kPathFileAccessError, PageLeft::kNotAFile},
                   Case{PageKind::kSameFile, kPathFileAccessError, PageLeft::kSameFile},
                   Case{PageKind::kReadOnly, kPathFileAccessError, PageLeft::kLocked},
                   Case{PageKind::kReadOnly, kPermissionDenied, PageLeft::kLocked},
                   Case{PageKind::kInUse, kPermissionDenied, PageLeft::kLocked},
                   Case{PageKind::kPage, kPathFileAccessError, PageLeft::kLocked},
                   Case{PageKind::kPage, kPermissionDenied, PageLeft::kLocked},
                   Case{PageKind::kPage, kFileNotFound, PageLeft::kGone},
                   Case{PageKind::kPage, kDiskFull, PageLeft::kFailed},
                   Case{PageKind::kPage, kBadRecordNumber, PageLeft::kFailed}}) {
        EXPECT_EQ(pageLeftBy(c.kind, c.code), c.left) << static_cast<int>(c.kind) << " " << c.code;
    }
}

TEST(PagesLeft, EachIsCountedOnItsOwnAndFailuresByTheirCode) {
    RunState s;
    for (PageLeft left : {PageLeft::kLocked, PageLeft::kLink, PageLeft::kLink, PageLeft::kNotAFile, PageLeft::kSameFile,
                          PageLeft::kGone, PageLeft::kNotPutBack})
        countPageLeft(s, left, kPathFileAccessError);
    countPageLeft(s, PageLeft::kFailed, kDiskFull);
    countPageLeft(s, PageLeft::kFailed, kBadRecordNumber);
    countPageLeft(s, PageLeft::kFailed, kDiskFull);
    EXPECT_EQ(s.lockedCount, 1);
    EXPECT_EQ(s.linkCount, 2);
    EXPECT_EQ(s.notAFileCount, 1);
    EXPECT_EQ(s.sameFileCount, 1);
    EXPECT_EQ(s.goneCount, 1);
    EXPECT_EQ(s.notPutBackCount, 1);
    ASSERT_EQ(s.failedPages.size(), 2u) << "one count for each code, in the order first met";
    EXPECT_EQ(s.failedPages[0].code, kDiskFull);
    EXPECT_EQ(s.failedPages[0].count, 2);
    EXPECT_EQ(s.failedPages[1].code, kBadRecordNumber);
    EXPECT_EQ(s.failedPages[1].count, 1);
    EXPECT_EQ(failedTotal(kDiskFull), " files couldn't be modified: Disk full.");
}

// The dry run's words for an entry are the red line's: a refused one's reason, the two halves
// of the locked line.
TEST(PagesLeft, TheDryRunSaysWhatTheRedLineSays) {
    struct Case {
        PageKind kind;
        const char* look;
        const char* reason;
    };
    for (Case c : {Case{PageKind::kLink, "symbolic link, left as it is", "Symbolic link"},
                   Case{PageKind::kNotAFile, "not a regular file, left as it is", "Not a regular file"},
                   Case{PageKind::kSameFile, "same file as HARD.HTM, left as it is", "Same file as HARD.HTM"},
                   Case{PageKind::kReadOnly, "read-only, left as it is", ""},
                   Case{PageKind::kInUse, "in use by another program, left as it is", ""},
                   Case{PageKind::kPage, "gets the fix", ""}}) {
        EXPECT_EQ(lookWords(c.kind, "HARD.HTM"), c.look);
        EXPECT_EQ(refusalReason(c.kind, "HARD.HTM"), c.reason);
    }
    EXPECT_NE(std::string(kPageLocked).find("read-only"), std::string::npos);
    EXPECT_NE(std::string(kPageLocked).find("in use by another program"), std::string::npos);
}

}  // namespace
}  // namespace nw
