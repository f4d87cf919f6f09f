/*
 * Sorts an entry into a PageKind from a look at it or from the drive's answer, and separately
 * remembers changed files that have several names.
 */
#include "services/page_kinds.h"

namespace nw {

PageKind pageKindOf(const EntryLook& look) {
    if (look.link) return PageKind::kLink;
    if (!look.regular) return PageKind::kNotAFile;
    if (!look.writable) return PageKind::kReadOnly;
    if (look.locked) return PageKind::kInUse;
    return PageKind::kPage;
}

PageKind pageKindOf(DosError answer) {
    switch (answer) {
        case DosError::kSymbolicLink: return PageKind::kLink;
        case DosError::kNotRegularFile: return PageKind::kNotAFile;
        case DosError::kAccessDenied: return PageKind::kReadOnly;
        case DosError::kSharingViolation:
        case DosError::kLockViolation: return PageKind::kInUse;
        default: return PageKind::kPage;
    }
}

void ChangedPages::note(const FileIdentity& file, std::string_view name) {
    // emplace keeps the first name: a file noted as A and later as B stays recorded under A.
    if (file.links > 1) changed_.emplace(file, name);
}

// The pointer leads into changed_ and stays valid through later notes, since a rehash moves no
// element.
const std::string* ChangedPages::otherNameOf(const FileIdentity& file, std::string_view name) const {
    if (file.links <= 1) return nullptr;
    auto changed = changed_.find(file);
    // the same name again is the same page (looked at again after a failed close)
    return changed != changed_.end() && changed->second != name ? &changed->second : nullptr;
}

}  // namespace nw
