// What an entry named like a page is, from a look at it and from the drive's answer to its open,
// and which other name of a changed file is the same file.
#include "services/page_kinds.h"

#include <gtest/gtest.h>

namespace nw {
namespace {

// A look at an entry that finds these things (a readable file when it is a regular one).
EntryLook lookOf(bool link, bool regular, bool writable, bool locked) {
    EntryLook look;
    look.link = link;
    look.regular = regular;
    look.writable = writable;
    look.readable = regular;
    look.locked = locked;
    return look;
}

// A look that finds several things at once is judged as the drive's open judges it: a link
// first, then what is no regular file, then a clear write bit, then another's lock.
TEST(PageKinds, ALookIsJudgedInTheOrderTheOpenJudges) {
    struct Case {
        const char* what;
        EntryLook look;
        PageKind kind;
    };
    for (const Case& c : {
             Case{"a page", lookOf(false, true, true, false), PageKind::kPage},
             Case{"read-only", lookOf(false, true, false, false), PageKind::kReadOnly},
             Case{"read-only and locked", lookOf(false, true, false, true), PageKind::kReadOnly},
             Case{"locked", lookOf(false, true, true, true), PageKind::kInUse},
             Case{"a link to a page", lookOf(true, true, true, false), PageKind::kLink},
             Case{"a link to nowhere", lookOf(true, false, false, false), PageKind::kLink},
             Case{"a directory or pipe", lookOf(false, false, true, false), PageKind::kNotAFile},
             Case{"a read-only pipe", lookOf(false, false, false, false), PageKind::kNotAFile},
         }) {
        EXPECT_EQ(pageKindOf(c.look), c.kind) << c.what;
    }
}

TEST(PageKinds, TheOpensAnswerSaysWhatTheEntryIs) {
    struct Case {
        DosError answer;
        PageKind kind;
    };
    for (Case c : {Case{DosError::kNone, PageKind::kPage}, Case{DosError::kFileNotFound, PageKind::kPage},
                   Case{DosError::kGeneralFailure, PageKind::kPage}, Case{DosError::kAccessDenied, PageKind::kReadOnly},
                   Case{DosError::kSharingViolation, PageKind::kInUse}, Case{DosError::kLockViolation, PageKind::kInUse},
                   Case{DosError::kSymbolicLink, PageKind::kLink}, Case{DosError::kNotRegularFile, PageKind::kNotAFile}}) {
        EXPECT_EQ(pageKindOf(c.answer), c.kind) << static_cast<int>(c.answer);
    }
}

// Only a file of more than one name is kept, and only another of its names is the same file.
TEST(PageKinds, ASecondNameOfAChangedFileIsTheSameFile) {
    ChangedPages changed;
    const FileIdentity twice{1, 10, 2}, once{1, 11, 1}, other{2, 10, 2};
    changed.note(twice, "HARD.HTM");
    changed.note(once, "ONE.HTM");
    ASSERT_NE(changed.otherNameOf(twice, "TWIN.HTM"), nullptr);
    EXPECT_EQ(*changed.otherNameOf(twice, "TWIN.HTM"), "HARD.HTM");
    EXPECT_EQ(changed.otherNameOf(twice, "HARD.HTM"), nullptr) << "the same name again is the same page";
    EXPECT_EQ(changed.otherNameOf(FileIdentity{1, 11, 2}, "TWO.HTM"), nullptr) << "a file of one name is not kept";
    EXPECT_EQ(changed.otherNameOf(other, "TWIN.HTM"), nullptr) << "another device";
}

}  // namespace
}  // namespace nw
