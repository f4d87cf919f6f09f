#pragma once
// A listing of a host directory: its names taken from the directory's table or read again,
// each entry looked at (on a few threads when there are many), the entries in the listing's
// order, and that order kept for opening the pages of a large listing ahead.
#include <string>
#include <vector>

#include "platform/dos_types.h"
#include "platform/drive/host_calls.h"
#include "platform/drive/name_index.h"
#include "platform/drive/name_tables.h"

namespace nw {

// The order of the last listing made, kept when it is large, for opening its pages ahead.
struct ListingOrder {
    std::string directory;                 // the host directory listed ("" when none is kept)
    std::vector<const NamePair*> entries;  // its entries in the listing's order, in the table
    unsigned long serial = 0;              // counts the listings made
    // The place of entry in this listing, as the entry tells it (set when the listing was
    // made); entries.size() when it is not one of this listing's entries. No search.
    std::size_t placeOf(const NamePair* entry) const {
        if (entry == nullptr || entry->listedAt >= entries.size() || entries[entry->listedAt] != entry)
            return entries.size();
        return entry->listedAt;
    }
};

// The visible entries of the host directory (an absolute path without a trailing slash) as it
// is now, into entries (as HostTree::list), through its table in tables; workingDirectory as
// for NameTables::tableFor. listing becomes this listing's order (kept when large).
DosError listEntries(const HostCalls& calls, NameTables& tables, std::string directory,
                     const std::string* workingDirectory, std::vector<DirEntry>& entries, std::string* unreadEntry,
                     ListingOrder& listing);
// The same listing of the directories alone (as HostTree::listDirectories), links[i] set for
// entries[i] reached through a symbolic link. An entry the reading says is a file is not looked
// at, nor one it says is a directory, but the first entry always is, so that a directory whose
// entries may not be looked at fails as its whole listing would. The order of the last listing
// is left as it is.
DosError listDirectoryEntries(const HostCalls& calls, NameTables& tables, std::string directory,
                              const std::string* workingDirectory, std::vector<DirEntry>& entries,
                              std::vector<bool>& links, std::string* unreadEntry);

}  // namespace nw
