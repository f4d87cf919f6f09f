#include "run/pages_left.h"

#include "services/errors.h"

namespace nw {

std::string refusalReason(PageKind kind, const std::string& sameAs) {
    switch (kind) {
        case PageKind::kLink: return "Symbolic link";
        case PageKind::kNotAFile: return "Not a regular file";
        case PageKind::kSameFile: return "Same file as " + sameAs;
        default: return "";
    }
}

std::string lookWords(PageKind kind, const std::string& sameAs) {
    switch (kind) {
        case PageKind::kPage: return "gets the fix";
        // the two halves of kPageLocked
        case PageKind::kReadOnly: return "read-only, left as it is";
        case PageKind::kInUse: return "in use by another program, left as it is";
        default: break;
    }
    // the red line's reason, as the middle of a sentence
    std::string reason = refusalReason(kind, sameAs);
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return reason + ", left as it is";
}

PageLeft pageLeftBy(PageKind kind, int code) {
    switch (kind) {
        case PageKind::kLink: return PageLeft::kLink;
        case PageKind::kNotAFile: return PageLeft::kNotAFile;
        case PageKind::kSameFile: return PageLeft::kSameFile;
        case PageKind::kReadOnly:
        case PageKind::kInUse: return PageLeft::kLocked;
        case PageKind::kPage: break;
    }
    if (code == kPathFileAccessError || code == kPermissionDenied) return PageLeft::kLocked;
    if (code == kFileNotFound) return PageLeft::kGone;
    return PageLeft::kFailed;
}

void countPageLeft(RunState& s, PageLeft left, int code) {
    switch (left) {
        case PageLeft::kLocked: s.lockedCount += 1; return;
        case PageLeft::kLink: s.linkCount += 1; return;
        case PageLeft::kNotAFile: s.notAFileCount += 1; return;
        case PageLeft::kSameFile: s.sameFileCount += 1; return;
        case PageLeft::kGone: s.goneCount += 1; return;
        case PageLeft::kNotPutBack: s.notPutBackCount += 1; return;
        case PageLeft::kFailed: break;
    }
    for (FailedPages& failed : s.failedPages)
        if (failed.code == code) {
            failed.count += 1;
            return;
        }
    s.failedPages.push_back(FailedPages{code, 1});
}

std::string failedTotal(int code) { return kFailedTotal + errorMessage(code) + "."; }

}  // namespace nw
