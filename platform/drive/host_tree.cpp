#include "platform/drive/host_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/drive/dos_names.h"
#include "platform/drive/name_order.h"
#include "platform/drive/open_ahead.h"
#include "platform/retry.h"

namespace nw {

namespace {

bool isHidden(std::string_view hostName) { return !hostName.empty() && hostName[0] == '.'; }

DirStamp stampFrom(const struct stat& st) {
    DirStamp stamp;
    stamp.valid = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.links = st.st_nlink;
    stamp.modifiedSeconds = st.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = st.st_mtim.tv_nsec;
    stamp.changedSeconds = st.st_ctim.tv_sec;
    stamp.changedNanoseconds = st.st_ctim.tv_nsec;
    return stamp;
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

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

// File systems whose every change to a directory passes through this system's own calls, so
// that a watch sees it: local ones. A network or user-space file system, or one stacked on
// others, can change under us unseen.
bool changesSeenHere(const struct statfs& fs) {
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC: return true;
    default: return false;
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

}  // namespace

HostTree::~HostTree() {
    // Its watches were let go of long before (see unwatch): the close does not wait.
    if (changes_ >= 0) close(changes_);
}

int HostTree::watchNames(int dirFd) {
    struct statfs fs;
    if (changes_ == -2 || retryInterrupted([&] { return fstatfs(dirFd, &fs); }) != 0 || !changesSeenHere(fs))
        return -1;
    if (changes_ < 0) changes_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (changes_ < 0) {
        changes_ = -2;
        return -1;
    }
    // The very directory that is read, whatever its path names meanwhile.
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", dirFd);
    const std::uint32_t changesToNames =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    return inotify_add_watch(changes_, path, changesToNames);
}

void HostTree::drainChanges() {
    if (changes_ < 0 || watched_.empty()) return;
    auto forgetAll = [this] {
        for (auto& [watch, table] : watched_) table->whole = false;
    };
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
        ssize_t got = retryInterrupted([&] { return read(changes_, buffer, sizeof buffer); });
        if (got <= 0) {
            if (got < 0 && errno != EAGAIN) forgetAll();  // changes may have been lost
            return;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* change = reinterpret_cast<const struct inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + change->len);
            if (change->mask & IN_Q_OVERFLOW) {
                forgetAll();
                continue;
            }
            auto watch = std::find_if(watched_.begin(), watched_.end(),
                                      [&](const auto& w) { return w.first == change->wd; });
            if (watch == watched_.end()) continue;
            Table& table = *watch->second;
            // An entry the drive made itself, seen once; anything else takes the proof away.
            auto made = table.made.end();
            if ((change->mask & IN_CREATE) != 0 && change->len > 0)
                made = std::find(table.made.begin(), table.made.end(), std::string_view(change->name));
            if (made != table.made.end())
                table.made.erase(made);
            else
                table.whole = false;
            if (change->mask & IN_IGNORED) {  // the watch is gone
                table.watch = -1;
                watched_.erase(watch);
            }
        }
    }
}

void HostTree::unwatch(Table& table) {
    table.whole = false;
    if (table.watch < 0) return;
    std::erase_if(watched_, [&](const auto& w) { return w.first == table.watch; });
    // Removing a watch returns at once (the kernel frees it later, after a grace period of
    // its own), whereas closing the descriptor waits until every watch removed so far is
    // freed, some milliseconds: the descriptor is kept for the tree's life.
    inotify_rm_watch(changes_, table.watch);
    table.watch = -1;
}

bool HostTree::provenWhole(const std::string& directory, Table& table) {
    if (!table.whole || calls_.faulty()) return false;
    drainChanges();
    if (!table.whole) return false;
    // the path may have come to name another directory (one above it moved, say)
    struct stat st;
    return retryInterrupted([&] { return stat(directory.c_str(), &st); }) == 0 && st.st_dev == table.stamp.device &&
           st.st_ino == table.stamp.inode;
}

int HostTree::readNames(const std::string& hostDirectory, std::vector<std::string>& names, DirStamp& stamp,
                        int* watch) {
    std::unique_ptr<DIR, DirCloser> dir(calls_.openDirectory(hostDirectory));
    if (!dir) return errno;
    struct stat st;
    stamp = retryInterrupted([&] { return fstat(dirfd(dir.get()), &st); }) == 0 ? stampFrom(st) : DirStamp{};
    // Watched before the first name is read: a change while reading is a change seen. Only a
    // large directory: a small one costs less to read again when listed than a watch costs
    // to set and let go of.
    if (watch) *watch = stamp.valid && stamp.size >= watchedFrom_ ? watchNames(dirfd(dir.get())) : -1;
    names.clear();
    for (;;) {
        dirent* entry = retryInterrupted([&] {
            errno = 0;
            return readdir(dir.get());
        });
        if (!entry) return errno;
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
}

std::string childPath(const std::string& directory, std::string_view name) {
    std::string path;
    assignChildPath(path, directory, name);
    return path;
}

void assignChildPath(std::string& path, const std::string& directory, std::string_view name) {
    path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
}

DirStamp stampOf(const std::string& hostPath) {
    struct stat st;
    if (retryInterrupted([&] { return stat(hostPath.c_str(), &st); }) != 0) return DirStamp{};
    return stampFrom(st);
}

std::string WalkedPath::hostPath() const {
    std::string path;
    for (const std::string& part : hostParts) path += "/" + part;
    return path.empty() ? "/" : path;
}

std::string WalkedPath::dosPath() const {
    std::string path = "C:";
    for (const std::string& part : shortParts) path += "\\" + part;
    return shortParts.empty() ? "C:\\" : path;
}

DosError HostTree::tableFor(const std::string& hostDirectory, Table*& table) {
    // The pages of a run are looked up in one directory: its table is found again without
    // hashing its path. Tables are never dropped and their nodes never move.
    if (lastTable_ && lastTableDirectory_ == hostDirectory) {
        table = lastTable_;
        return DosError::kNone;
    }
    auto found = tables_.find(hostDirectory);
    if (found != tables_.end()) {
        table = &found->second;
        lastTableDirectory_ = hostDirectory;
        lastTable_ = table;
        return DosError::kNone;
    }
    std::vector<std::string> names;
    DirStamp stamp;
    // The working directory is the one a listing reads again: its table is watched, so that
    // the listing can take the names from it. (Not while a fault hook is set: it is asked
    // about every reading of a directory.)
    int watch = -1;
    const bool watched = current_.known && current_.hostPath == hostDirectory && !calls_.faulty();
    int error = readNames(hostDirectory, names, stamp, watched ? &watch : nullptr);
    if (error != 0 && watch >= 0) {
        inotify_rm_watch(changes_, watch);
        watch = -1;
    }
    Table fresh;
    if (error == EACCES || error == EPERM) {
        // a directory that cannot be read still resolves names spelled as typed
        struct stat st;
        if (retryInterrupted([&] { return stat(hostDirectory.c_str(), &st); }) != 0 || !S_ISDIR(st.st_mode))
            return DosError::kPathNotFound;
        fresh.readable = false;
    } else if (error == ENOENT || error == ENOTDIR) {
        return DosError::kPathNotFound;
    } else if (error != 0) {
        return dosErrorFromErrno(error);
    } else {
        names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return isHidden(n); }),
                    names.end());
        fresh.names.build(std::move(names));
        fresh.stamp = stamp;
        fresh.watch = watch;
        fresh.whole = watch >= 0;
    }
    table = &tables_.emplace(hostDirectory, std::move(fresh)).first->second;
    if (table->watch >= 0) watched_.emplace_back(table->watch, table);
    ++generation_;
    return DosError::kNone;
}

DosError HostTree::rescan(const std::string& hostDirectory, Table& table, std::vector<std::string>* present,
                          std::vector<const NamePair*>* shorts) {
    std::vector<std::string> names;
    DirStamp stamp;
    // The table keeps names that have gone since: from now on it may hold more than the
    // directory does.
    table.whole = false;
    int error = readNames(hostDirectory, names, stamp);
    if (error != 0) return error == ENOENT || error == ENOTDIR ? DosError::kPathNotFound : dosErrorFromErrno(error);
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return isHidden(n); }),
                names.end());
    // Names new to the table are named in byte order; the others keep theirs, so only the new
    // ones need sorting.
    std::vector<const NamePair*> known(names.size());
    std::vector<std::size_t> fresh;
    for (std::size_t i = 0; i < names.size(); ++i) {
        known[i] = table.names.pairOf(names[i]);
        if (!known[i]) fresh.push_back(i);
    }
    std::vector<std::uint32_t> order =
        byteOrder(fresh.size(), [&](std::size_t i) -> std::string_view { return names[fresh[i]]; });
    // a table's names stay where they are while it grows, so what add hands back can be kept
    for (std::uint32_t i : order) {
        table.names.add(names[fresh[i]]);
        known[fresh[i]] = table.names.pairOf(names[fresh[i]]);
    }
    if (!fresh.empty()) ++generation_;
    table.stamp = stamp;
    if (present) *present = std::move(names);
    if (shorts) *shorts = std::move(known);
    return DosError::kNone;
}

bool HostTree::findInTable(const Table& table, std::string_view part, const std::string*& hostName) const {
    // a page's name is upper-cased in place, without a text of its own
    char buffer[16];
    std::string held;
    std::string_view upper;
    if (part.size() <= sizeof buffer) {
        upperCaseInto(part, buffer);
        upper = std::string_view(buffer, part.size());
    } else {
        held = upperCased(part);
        upper = held;
    }
    const std::string* host = table.names.hostOf(upper);
    if (!host) host = table.names.hostCutTo(upper);
    std::string cut;
    if (!host && cutNamePart(part, true, cut) && cut != upper) {
        host = table.names.hostOf(cut);
        if (!host) host = table.names.hostCutTo(cut);
    }
    // a host name spelled out in full
    if (const std::string* shortName = host ? nullptr : table.names.shortOf(part)) host = table.names.hostOf(*shortName);
    if (!host) return false;
    hostName = host;
    return true;
}

bool HostTree::probe(const std::string& hostDirectory, Table& table, std::string_view part, bool exactOnly,
                     const std::string*& hostName) {
    std::string spellings[] = {std::string(part), lowerCased(part), upperCased(part)};
    for (const std::string& spelling : spellings) {
        if (spelling.empty() || isHidden(spelling) || spelling.find('/') != std::string::npos) continue;
        struct stat st;
        std::string candidate = childPath(hostDirectory, spelling);
        if (retryInterrupted([&] { return lstat(candidate.c_str(), &st); }) == 0) {
            table.whole = false;  // an entry the table did not have
            hostName = table.names.hostOf(table.names.add(spelling));
            ++generation_;
            return true;
        }
        if (exactOnly) break;
    }
    return false;
}

DosError HostTree::unreadAt(const std::string& hostDirectory, DosError error) {
    if (error != DosError::kPathNotFound) unread_ = UnreadDirectory{hostDirectory, error};
    return error;
}

DosError HostTree::lookup(const std::string& hostDirectory, std::string_view part, const std::string*& hostName) {
    forgetUnread();
    Table* table = nullptr;
    if (DosError error = tableFor(hostDirectory, table); error != DosError::kNone) return unreadAt(hostDirectory, error);
    if (table->readable && findInTable(*table, part, hostName)) return DosError::kNone;
    // A part the name rules refuse can only be a host name as typed: byte for byte, or else
    // the one entry that is it in other letters. Guessing its case would pick one of twins.
    std::string cut;
    const bool asTyped = !cutNamePart(part, true, cut);
    // Not in the table: the entry may have been made by someone else since it was read. Try
    // the name as typed first, then read the directory again only if it changed. (A directory
    // that cannot be read shows no twins: there the other spellings are tried as well.)
    if (probe(hostDirectory, *table, part, asTyped && table->readable, hostName)) return DosError::kNone;
    if (!table->readable) {
        // A short name given out here still names its entry: the working directory's part, say,
        // which its walk named without a reading.
        const std::string* given = table->names.hostOf(upperCased(part));
        if (!given) return DosError::kFileNotFound;
        hostName = given;
        return DosError::kNone;
    }
    DirStamp now = stampOf(hostDirectory);
    if (!now.valid) return DosError::kPathNotFound;
    if (now != table->stamp) {
        if (DosError error = rescan(hostDirectory, *table, nullptr, nullptr); error != DosError::kNone)
            return unreadAt(hostDirectory, error);
        if (findInTable(*table, part, hostName)) return DosError::kNone;
    }
    if (const std::string* only = asTyped ? table->names.onlyHostIgnoringCase(part) : nullptr) {
        hostName = only;
        return DosError::kNone;
    }
    return DosError::kFileNotFound;
}

void HostTree::noteMade(const std::string& hostDirectory, const std::string& hostName, const std::string& dosPart,
                        const DirStamp& stampBefore) {
    Table* table = nullptr;
    if (tableFor(hostDirectory, table) != DosError::kNone) return;
    // Only our own change happened since the table was read: it stays current.
    if (table->stamp == stampBefore) table->stamp = stampOf(hostDirectory);
    table->names.addMadeUnder(hostName, dosPart);
    if (table->whole) table->made.push_back(hostName);
    ++generation_;
}

DosError HostTree::changeWorkingDirectory(const WalkedPath& target) {
    // Whatever the system answers, the working directory is asked again: a failed change may
    // still have moved it.
    current_ = CurrentWalk{};
    resolved_.valid = false;  // it may have been the working directory
    if (calls_.changeDirectory(target.hostPath()) != 0)
        return errno == EACCES || errno == EPERM ? DosError::kAccessDenied : DosError::kPathNotFound;
    // Only the working directory's table is watched: the one left is read again if listed.
    while (!watched_.empty()) unwatch(*watched_.back().second);
    return DosError::kNone;
}

DosError HostTree::resolveFileDirectory(std::string_view fullName, std::string_view& last,
                                        const ResolvedDirectory*& directory) {
    forgetUnread();
    if (fullName.size() < 3 || (fullName[0] != 'C' && fullName[0] != 'c') || fullName[1] != ':' ||
        !isSeparator(fullName[2]))
        return DosError::kPathNotFound;
    // the last separator after the root's, looked for from the end: the last part is short
    std::size_t cut = 2;
    for (std::size_t i = fullName.size() - 1; i >= 3; --i) {
        if (isSeparator(fullName[i])) {
            cut = i;
            break;
        }
    }
    std::string_view prefix = fullName.substr(0, cut + 1);
    last = fullName.substr(cut + 1);
    directory = &resolved_.directory;
    if (resolved_.valid && resolved_.generation == generation_ && resolved_.dosPrefix == prefix)
        return DosError::kNone;
    resolved_.valid = false;
    std::string walked(1, '/');
    for (std::string_view part : splitNameParts(prefix.substr(3))) {
        const std::string* host = nullptr;
        DosError error = lookup(walked, part, host);
        if (error == DosError::kFileNotFound) return DosError::kPathNotFound;
        if (error != DosError::kNone) return error;
        walked = childPath(walked, *host);
    }
    resolved_.dosPrefix.assign(prefix);
    resolved_.directory.working = current_.known && current_.hostPath == walked;
    resolved_.directory.hostPath = std::move(walked);
    resolved_.generation = generation_;
    resolved_.valid = true;
    return DosError::kNone;
}

const WalkedPath* HostTree::walkCurrentDirectory() {
    if (!current_.known) {
        char buffer[PATH_MAX];
        if (!retryInterrupted([&] { return getcwd(buffer, sizeof buffer); })) {
            current_.failure = DosError::kGeneralFailure;
            return nullptr;
        }
        current_.hostPath = buffer;
        current_.known = true;
        current_.valid = false;
    }
    if (current_.valid) return &current_.walked;
    WalkedPath walked;
    std::string directory = "/";
    for (std::string_view part : splitNameParts(current_.hostPath)) {
        std::string host(part);
        // A short name comes from its directory's table, read whole (or from a table of a
        // directory that may not be read, where it is kept for the run). One made from the name
        // alone may be a sibling's once the directory is read: every file of the working
        // directory would then be opened in that sibling. So a failed reading fails the walk.
        Table* table = nullptr;
        if (DosError error = tableFor(directory, table); error != DosError::kNone) {
            current_.failure = unreadAt(directory, error);
            return nullptr;
        }
        const std::string* shortName = table->names.shortOf(host);
        if (!shortName) {
            table->whole = false;  // a name its reading did not see (a hidden one, say)
            shortName = &table->names.add(host);
            ++generation_;
        }
        walked.hostParts.push_back(host);
        walked.shortParts.push_back(*shortName);
        directory = childPath(directory, host);
    }
    current_.dosPath = walked.dosPath();
    current_.walked = std::move(walked);
    current_.valid = true;
    current_.failure = DosError::kNone;
    return &current_.walked;
}

DosError HostTree::currentDirectory(WalkedPath& walked) {
    forgetUnread();
    const WalkedPath* here = walkedCurrentDirectory();
    if (!here) {
        walked = WalkedPath{};
        return current_.failure;
    }
    walked = *here;
    return DosError::kNone;
}

DosError HostTree::currentDosPathText(const std::string*& text) {
    forgetUnread();
    text = walkedCurrentDirectory() ? &current_.dosPath : nullptr;
    return text ? DosError::kNone : current_.failure;
}

DosError HostTree::walkDirectory(std::string_view path, WalkedPath& walked) {
    forgetUnread();
    std::string_view rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (rest[0] != 'C' && rest[0] != 'c') return DosError::kPathNotFound;
        rest.remove_prefix(2);
    }
    walked = WalkedPath{};
    if (rest.empty() || !isSeparator(rest[0])) {
        if (DosError error = currentDirectory(walked); error != DosError::kNone) return error;
    }
    for (std::string_view part : splitNameParts(rest)) {
        if (part == ".") continue;
        if (part == "..") {
            if (walked.hostParts.empty()) return DosError::kPathNotFound;
            walked.hostParts.pop_back();
            walked.shortParts.pop_back();
            continue;
        }
        std::string directory = walked.hostPath();
        const std::string* host = nullptr;
        // A directory that is not there is path not found; one the system fails to read is that
        // failure, never taken for one that is missing.
        DosError found = lookup(directory, part, host);
        if (found == DosError::kFileNotFound) return DosError::kPathNotFound;
        if (found != DosError::kNone) return found;
        struct stat st;
        std::string hostPath = childPath(directory, *host);
        if (retryInterrupted([&] { return stat(hostPath.c_str(), &st); }) != 0)
            return errno == ENOENT || errno == ENOTDIR ? DosError::kPathNotFound : dosErrorFromErrno(errno);
        if (!S_ISDIR(st.st_mode)) return DosError::kPathNotFound;
        walked.shortParts.push_back(shortNameOf(directory, *host));
        walked.hostParts.push_back(*host);
    }
    return DosError::kNone;
}

DosError HostTree::resolveDirectory(std::string_view path, std::string& hostPath, std::string& dosPath) {
    WalkedPath walked;
    if (DosError error = walkDirectory(path, walked); error != DosError::kNone) return error;
    hostPath = walked.hostPath();
    dosPath = walked.dosPath();
    return DosError::kNone;
}

DosError HostTree::listedDirectory(const std::string& hostDirectory, std::string& directory) {
    directory = hostDirectory;
    if (directory.empty() || directory[0] != '/') {
        WalkedPath here;
        if (DosError error = currentDirectory(here); error != DosError::kNone) return error;
        directory = directory.empty() ? here.hostPath() : childPath(here.hostPath(), directory);
    }
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    return DosError::kNone;
}

namespace {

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

}  // namespace

DosError HostTree::lookAtEntries(const std::string& directory, std::vector<std::string>& present,
                                 std::vector<const NamePair*>& shorts, std::vector<DirEntry>& entries,
                                 std::string* unreadEntry) const {
    // Each entry is looked at from the directory's own descriptor, by its name alone.
    int dirFd = retryInterrupted([&] { return open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    entries.resize(present.size());
    // An errno a byte each (they are all below 256): a quarter of the room at the listing's
    // largest, where the whole run's memory peaks.
    std::vector<std::uint8_t> errors(present.size(), 0);
    // A fault hook is asked about every call in the order the entries come: one thread then.
    if (present.size() >= kParallelFrom && !calls_.faulty()) {
        lookInParallel(calls_, dirFd, directory, present, entries, errors);
    } else {
        for (std::size_t i = 0; i < present.size(); ++i) {
            errors[i] = static_cast<std::uint8_t>(lookAt(calls_, dirFd, directory, present[i], entries[i]));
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
            return dosErrorFromErrno(errors[i]);
        }
        shorts[kept] = shorts[i];
        DirEntry& entry = entries[kept++];
        if (&entry != &entries[i]) entry = std::move(entries[i]);
        entry.shortName = shorts[i]->shortName;
        entry.hostName = std::move(present[i]);
    }
    entries.resize(kept);
    shorts.resize(kept);
    return DosError::kNone;
}

DosError HostTree::list(const std::string& hostDirectory, std::vector<DirEntry>& entries, std::string* unreadEntry) {
    entries.clear();
    if (unreadEntry) unreadEntry->clear();
    forgetUnread();
    std::string directory;
    if (DosError error = listedDirectory(hostDirectory, directory); error != DosError::kNone) return error;
    Table* table = nullptr;
    if (DosError error = tableFor(directory, table); error != DosError::kNone) return error;
    if (!table->readable) return DosError::kAccessDenied;
    std::vector<std::string> present;
    std::vector<const NamePair*> shorts;
    // Whatever comes of it, this is a new listing: the order of the one before is forgotten.
    listing_ = ListingOrder{std::string(), {}, listing_.serial + 1};
    // The names read for the table, when nothing but the drive has changed them since: taken
    // in the listing's order, so they need no sorting.
    const bool whole = provenWhole(directory, *table);
    if (whole) {
        std::vector<std::uint32_t> places = listingOrder(table->names);
        present.reserve(places.size());
        shorts.reserve(places.size());
        for (std::uint32_t place : places) {
            present.push_back(table->names.at(place).host);
            shorts.push_back(&table->names.at(place));
        }
    } else if (DosError error = rescan(directory, *table, &present, &shorts); error != DosError::kNone) {
        return error;
    }
    // The watch has served: a run lists its directory once, and nothing watches the pages'
    // directory while they are changed.
    unwatch(*table);
    if (DosError error = lookAtEntries(directory, present, shorts, entries, unreadEntry); error != DosError::kNone)
        return error;
    std::vector<std::string>().swap(present);
    if (!whole) sortByShortName(entries, shorts);
    // The order of a large listing is kept for opening its pages ahead (the table's pairs stay
    // in place for the run).
    if (entries.size() >= kOpenAheadFrom) {
        listing_.directory = std::move(directory);
        listing_.entries = std::move(shorts);
    }
    return DosError::kNone;
}

}  // namespace nw
