#pragma once
// What an entry named like a page is to a run: a page it may change, or why it is left as it
// is. The run, the undo and the dry run take it from here, so that they cannot disagree.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/dos_types.h"

namespace nw {

enum class PageKind {
    kPage,      // a regular file the run may change
    kReadOnly,  // its owner write bit is clear (or it may not be written): only read
    kInUse,     // another program holds a lock on it
    kLink,      // a symbolic link, never written through
    kNotAFile,  // a directory, pipe, socket or device
    kSameFile,  // another name of a file this run changed under a name before
};

// What a look at the entry finds it is, tried in the order the drive's open tries it: a link,
// no regular file, read-only, locked by another. Never kSameFile (see ChangedPages).
PageKind pageKindOf(const EntryLook& look);

// What the drive's answer to a page's read-write open says the entry is: a link, no regular
// file, read-only (access denied), locked by another (a sharing or lock violation); kPage for
// an answer that says nothing of the entry (opened, missing, a device failure).
PageKind pageKindOf(DosError answer);

// The files of more than one name that were changed, each with the name it was changed under:
// met under any other name, the file is kSameFile. A file of one name cannot be met again under
// another, and is not kept.
class ChangedPages {
public:
    // Notes that file was changed under name.
    void note(const FileIdentity& file, std::string_view name);
    // The name file was changed under, when it was changed under another than name; else nullptr.
    const std::string* otherNameOf(const FileIdentity& file, std::string_view name) const;

private:
    struct IdentityHash {
        std::size_t operator()(const FileIdentity& id) const { return std::hash<std::uint64_t>()(id.inode ^ (id.device << 1)); }
    };
    std::unordered_map<FileIdentity, std::string, IdentityHash> changed_;
};

}  // namespace nw
