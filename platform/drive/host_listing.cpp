#include "platform/drive/host_listing.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/drive/host_paths.h"
#include "platform/drive/name_order.h"
#include "platform/drive/open_ahead.h"
#include "platform/retry.h"

namespace nw {

namespace {

// Sorted through an index, then put in that order in place, with the table's pair of each
// entry beside it: each entry moves about once, and no second copy of a large listing is held.
void sortByShortName(std::vector<DirEntry>& entries, std::vector<const NamePair*>& pairs) {
    std::vector<std::uint32_t> order =
        byteOrder(entries.size(), [&entries](std::size_t i) -> std::string_view { return entries[i].shortName; });
    for (std::uint32_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        // the cycle through start: each place takes the entry that belongs there
        DirEntry held = std::move(entries[start]);
        const NamePair* heldPair = pairs[start];
        std::uint32_t place = start;
        while (order[place] != start) {
            std::uint32_t from = order[place];
            entries[place] = std::move(entries[from]);
            pairs[place] = pairs[from];
            order[place] = place;
            place = from;
        }
        entries[place] = std::move(held);
        pairs[place] = heldPair;
        order[place] = place;
    }
}

// The places of a table's visible names in the listing's order (byte order of the short
// names). The store is named in byte order of the host names, which is nearly the order of
// their short names, and what was named since comes at its end: the longest ordered run at
// its start is kept, the rest sorted and merged into it.
std::vector<std::uint32_t> listingOrder(const ShortNameTable& names) {
    std::vector<std::uint32_t> places;
    places.reserve(names.size());
    for (std::size_t place = 0; place < names.size(); ++place)
        if (!isHidden(names.at(place).host)) places.push_back(static_cast<std::uint32_t>(place));
    auto shortAt = [&names](std::uint32_t place) -> std::string_view { return names.at(place).shortName; };
    std::size_t run = places.empty() ? 0 : 1;
    while (run < places.size() && shortAt(places[run - 1]) < shortAt(places[run])) ++run;
    if (run == places.size()) return places;
    const std::size_t rest = places.size() - run;
    std::vector<std::uint32_t> order = byteOrder(rest, [&](std::size_t i) { return shortAt(places[run + i]); });
    std::vector<std::uint32_t> sorted(rest);
    for (std::size_t i = 0; i < rest; ++i) sorted[i] = places[run + order[i]];
    std::copy(sorted.begin(), sorted.end(), places.begin() + static_cast<std::ptrdiff_t>(run));
    std::inplace_merge(places.begin(), places.begin() + static_cast<std::ptrdiff_t>(run), places.end(),
                       [&](std::uint32_t a, std::uint32_t b) { return shortAt(a) < shortAt(b); });
    return places;
}

// Listings of this many entries and more are looked at on a few threads at once: the looks
// only read, and their results are put together in the listing's order afterwards.
constexpr std::size_t kParallelFrom = 2048;
constexpr unsigned kLookingThreads = 4;  // the calling thread included
constexpr std::size_t kLookBatch = 256;

// The look at one entry: 0, or the errno of the look at the entry itself when following it
// failed too.
int lookAt(const HostCalls& calls, int dirFd, const std::string& directory, const std::string& host,
           DirEntry& entry) {
    struct stat st;
    // A link whose target cannot be reached (a loop, a file on the way, a name too long, a
    // directory that may not be searched, nothing there) is listed as itself, as ls -l shows
    // it: one such link must not cost the listing of every page beside it.
    if (calls.statEntry(dirFd, directory, host, st, true) != 0 &&
        calls.statEntry(dirFd, directory, host, st, false) != 0)
        return errno;
    entry.directory = S_ISDIR(st.st_mode);
    entry.special = !entry.directory && !S_ISREG(st.st_mode);
    entry.readOnly = (st.st_mode & S_IWUSR) == 0;
    entry.size = st.st_size;
    entry.modified = st.st_mtim.tv_sec;
    return 0;
}

// Looks at every entry of present into entries[i], its errno into errors[i], on a few threads
// taking batches in turn, this one among them. The threads started take no signal: a signal
// reaches the calling thread, as when it looks alone.
void lookInParallel(const HostCalls& calls, int dirFd, const std::string& directory,
                    const std::vector<std::string>& present, std::vector<DirEntry>& entries,
                    std::vector<std::uint8_t>& errors) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (;;) {
            std::size_t from = next.fetch_add(kLookBatch, std::memory_order_relaxed);
            if (from >= present.size()) return;
            std::size_t to = std::min(present.size(), from + kLookBatch);
            for (std::size_t i = from; i < to; ++i)
                errors[i] = static_cast<std::uint8_t>(lookAt(calls, dirFd, directory, present[i], entries[i]));
        }
    };
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    std::vector<std::thread> helpers;
    try {
        for (unsigned t = 1; t < kLookingThreads; ++t) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // no thread to be had: the ones started, and this one, do all of it
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    work();
    for (std::thread& helper : helpers) helper.join();
}

// Whether the type a reading gave an entry leaves it out of a listing of directories: it is
// said to be something else, and no link.
bool knownNoDirectory(unsigned char type) { return type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN; }

// Looks at each entry of present (named shorts) into entries; an entry that is gone is left
// out (of shorts too), one that cannot be looked at is the answer (its name in unreadEntry, when given).
// With types given (a listing of directories alone), only the directories are kept: the first
// entry and each one the reading does not say is a file are looked at, a directory through a
// link is marked in links.
DosError lookAtEntries(const HostCalls& calls, const std::string& directory, std::vector<std::string>& present,
                       std::vector<const NamePair*>& shorts, std::vector<DirEntry>& entries,
                       std::string* unreadEntry, const std::vector<unsigned char>* types = nullptr,
                       std::vector<bool>* links = nullptr) {
    // Each entry is looked at from the directory's own descriptor, by its name alone; a listing
    // of directories alone mostly looks at its first entry only, by its path, and opens the
    // descriptor at its second look.
    int dirFd = -1;
    bool opened = false;
    auto openDirectory = [&] {
        opened = true;
        dirFd = retryInterrupted([&] { return open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    };
    if (!types) openDirectory();
    std::size_t looks = 0;
    entries.resize(present.size());
    // An errno a byte each (they are all below 256): a quarter of the room at the listing's
    // largest, where the whole run's memory peaks.
    std::vector<std::uint8_t> errors(present.size(), 0);
    // left out of a listing of directories: known to be none, or found to be none
    std::vector<bool> leftOut(types ? present.size() : 0, false);
    if (types) {
        if (links) links->assign(present.size(), false);
        for (std::size_t i = 0; i < present.size(); ++i) {
            const unsigned char type = (*types)[i];
            if (type == DT_DIR && i > 0) {
                entries[i].directory = true;  // the reading says so: it needs no look
                continue;
            }
            if (knownNoDirectory(type) && i > 0) {
                leftOut[i] = true;
                continue;
            }
            if (looks++ == 1 && !opened) openDirectory();
            errors[i] = static_cast<std::uint8_t>(lookAt(calls, dirFd, directory, present[i], entries[i]));
            if (errors[i] != 0 && errors[i] != ENOENT) break;
            leftOut[i] = !entries[i].directory;
            if (links && entries[i].directory && type != DT_DIR) {
                struct stat st;
                (*links)[i] = type == DT_LNK || (calls.statEntry(dirFd, directory, present[i], st, false) == 0 &&
                                                 S_ISLNK(st.st_mode));
            }
        }
    } else if (present.size() >= kParallelFrom && !calls.faulty()) {
        // A fault hook is asked about every call in the order the entries come: one thread then.
        lookInParallel(calls, dirFd, directory, present, entries, errors);
    } else {
        for (std::size_t i = 0; i < present.size(); ++i) {
            errors[i] = static_cast<std::uint8_t>(lookAt(calls, dirFd, directory, present[i], entries[i]));
            if (errors[i] != 0 && errors[i] != ENOENT) break;
        }
    }
    if (dirFd >= 0) close(dirFd);
    // In the listing's order: an entry that is gone is left out, and the first one that could
    // not be looked at itself fails the listing.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (errors[i] == ENOENT) continue;
        if (errors[i] != 0) {
            if (unreadEntry) *unreadEntry = present[i];
            entries.clear();
            if (links) links->clear();
            return dosErrorFromErrno(errors[i]);
        }
        if (types && leftOut[i]) continue;
        shorts[kept] = shorts[i];
        if (links) (*links)[kept] = (*links)[i];
        DirEntry& entry = entries[kept++];
        if (&entry != &entries[i]) entry = std::move(entries[i]);
        entry.shortName = shorts[i]->shortName;
        entry.hostName = std::move(present[i]);
    }
    entries.resize(kept);
    shorts.resize(kept);
    if (links) links->resize(kept);
    return DosError::kNone;
}

// The names of the directory as they are now, and their pairs in its table: taken from the
// reading that built the table just now, or from the table when it is proven whole (then
// already in the listing's order: *ordered is set), else read again. types (when given)
// receives the type the reading gave each, or is left empty when there was no reading.
DosError presentNames(NameTables& tables, const std::string& directory, const std::string* workingDirectory,
                      std::vector<std::string>& present, std::vector<const NamePair*>& shorts,
                      std::vector<unsigned char>* types, bool& ordered) {
    NameTables::Table* table = nullptr;
    NamesRead readNow;
    if (DosError error = tables.tableFor(directory, workingDirectory, table, &readNow); error != DosError::kNone)
        return error;
    if (!table->readable) return DosError::kAccessDenied;
    ordered = false;
    if (readNow.read) {
        // The table was read for this listing: that reading is the directory as it is now.
        present = std::move(readNow.names);
        shorts.resize(present.size());
        for (std::size_t i = 0; i < present.size(); ++i) shorts[i] = table->names.pairOf(present[i]);
        if (types) *types = std::move(readNow.types);
    } else if (tables.provenWhole(directory, *table)) {
        // The names read for the table, when nothing but the drive has changed them since: taken
        // in the listing's order, so they need no sorting.
        ordered = true;
        std::vector<std::uint32_t> places = listingOrder(table->names);
        present.reserve(places.size());
        shorts.reserve(places.size());
        for (std::uint32_t place : places) {
            present.push_back(table->names.at(place).host);
            shorts.push_back(&table->names.at(place));
        }
    } else if (DosError error = tables.rescan(directory, *table, &present, &shorts, types); error != DosError::kNone) {
        return error;
    }
    // The watch has served: a run lists its directory once, and nothing watches the pages'
    // directory while they are changed.
    tables.unwatch(*table);
    return DosError::kNone;
}

}  // namespace

DosError listEntries(const HostCalls& calls, NameTables& tables, std::string directory,
                     const std::string* workingDirectory, std::vector<DirEntry>& entries, std::string* unreadEntry,
                     ListingOrder& listing) {
    std::vector<std::string> present;
    std::vector<const NamePair*> shorts;
    bool ordered = false;
    // Whatever comes of it, this is a new listing: the order of the one before is forgotten.
    auto forget = [&listing] { listing = ListingOrder{std::string(), {}, listing.serial + 1}; };
    if (DosError error = presentNames(tables, directory, workingDirectory, present, shorts, nullptr, ordered);
        error != DosError::kNone) {
        forget();
        return error;
    }
    forget();
    if (DosError error = lookAtEntries(calls, directory, present, shorts, entries, unreadEntry);
        error != DosError::kNone)
        return error;
    std::vector<std::string>().swap(present);
    if (!ordered) sortByShortName(entries, shorts);
    // The order of a large listing is kept for opening its pages ahead (the table's pairs stay
    // in place for the run).
    if (entries.size() >= kOpenAheadFrom) {
        listing.directory = std::move(directory);
        listing.entries = std::move(shorts);
        // each entry knows its place: a page opened by name is placed without a search
        for (std::size_t at = 0; at < listing.entries.size(); ++at)
            listing.entries[at]->listedAt = static_cast<std::uint32_t>(at);
    }
    return DosError::kNone;
}

DosError listDirectoryEntries(const HostCalls& calls, NameTables& tables, std::string directory,
                              const std::string* workingDirectory, std::vector<DirEntry>& entries,
                              std::vector<bool>& links, std::string* unreadEntry) {
    std::vector<std::string> present;
    std::vector<const NamePair*> shorts;
    std::vector<unsigned char> types;
    bool ordered = false;
    links.clear();
    if (DosError error = presentNames(tables, directory, workingDirectory, present, shorts, &types, ordered);
        error != DosError::kNone)
        return error;
    // names taken from the table come with no type: each is looked at
    if (types.size() != present.size()) types.assign(present.size(), DT_UNKNOWN);
    if (DosError error = lookAtEntries(calls, directory, present, shorts, entries, unreadEntry, &types, &links);
        error != DosError::kNone)
        return error;
    if (ordered) return DosError::kNone;
    // sorted with their link marks beside them
    std::vector<std::uint32_t> order =
        byteOrder(entries.size(), [&entries](std::size_t i) -> std::string_view { return entries[i].shortName; });
    std::vector<DirEntry> sorted;
    std::vector<bool> sortedLinks;
    sorted.reserve(entries.size());
    sortedLinks.reserve(entries.size());
    for (std::uint32_t i : order) {
        sorted.push_back(std::move(entries[i]));
        sortedLinks.push_back(links[i]);
    }
    entries = std::move(sorted);
    links = std::move(sortedLinks);
    return DosError::kNone;
}

}  // namespace nw
