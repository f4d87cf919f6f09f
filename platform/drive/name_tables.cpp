#include "platform/drive/name_tables.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/drive/dos_names.h"
#include "platform/drive/host_paths.h"
#include "platform/drive/name_order.h"
#include "platform/retry.h"

namespace nw {

namespace {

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

}  // namespace

DirStamp stampOf(const std::string& hostPath) {
    struct stat st;
    if (retryInterrupted([&] { return stat(hostPath.c_str(), &st); }) != 0) return DirStamp{};
    return stampFrom(st);
}

bool NameTables::provenWhole(const std::string& directory, Table& table) {
    if (!table.watched.whole || calls_.faulty()) return false;
    watch_.drainChanges();
    if (!table.watched.whole) return false;
    // the path may have come to name another directory (one above it moved, say)
    struct stat st;
    return retryInterrupted([&] { return stat(directory.c_str(), &st); }) == 0 && st.st_dev == table.stamp.device &&
           st.st_ino == table.stamp.inode;
}

int NameTables::readNames(const std::string& hostDirectory, std::vector<std::string>& names, DirStamp& stamp,
                          std::vector<unsigned char>* types, int* watch) {
    std::unique_ptr<DIR, DirCloser> dir(calls_.openDirectory(hostDirectory));
    if (!dir) return errno;
    struct stat st;
    stamp = retryInterrupted([&] { return fstat(dirfd(dir.get()), &st); }) == 0 ? stampFrom(st) : DirStamp{};
    // Watched before the first name is read: a change while reading is a change seen. Only a
    // large directory: a small one costs less to read again when listed than a watch costs
    // to set and let go of.
    if (watch) *watch = stamp.valid && stamp.size >= watchedFrom_ ? watch_.watchNames(dirfd(dir.get())) : -1;
    names.clear();
    if (types) types->clear();
    for (;;) {
        dirent* entry = retryInterrupted([&] {
            errno = 0;
            return readdir(dir.get());
        });
        if (!entry) return errno;
        std::string_view name = entry->d_name;
        // "." and ".." among them: every hidden name
        if (isHidden(name)) continue;
        names.emplace_back(name);
        if (types) types->push_back(entry->d_type);
    }
}

DosError NameTables::tableFor(const std::string& hostDirectory, const std::string* workingDirectory, Table*& table,
                              NamesRead* readNow) {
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
    const bool watched = workingDirectory && *workingDirectory == hostDirectory && !calls_.faulty();
    std::vector<unsigned char> types;
    int error = readNames(hostDirectory, names, stamp, readNow ? &types : nullptr, watched ? &watch : nullptr);
    if (error != 0 && watch >= 0) {
        watch_.drop(watch);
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
        if (readNow) {
            readNow->read = true;
            readNow->names = names;
            readNow->types = std::move(types);
        }
        fresh.names.build(std::move(names));
        fresh.stamp = stamp;
        fresh.watched.watch = watch;
        fresh.watched.whole = watch >= 0;
    }
    table = &tables_.emplace(hostDirectory, std::move(fresh)).first->second;
    if (table->watched.watch >= 0) watch_.follow(table->watched);
    ++generation_;
    return DosError::kNone;
}

DosError NameTables::rescan(const std::string& hostDirectory, Table& table, std::vector<std::string>* present,
                            std::vector<const NamePair*>* shorts, std::vector<unsigned char>* types) {
    std::vector<std::string> names;
    DirStamp stamp;
    // The table keeps names that have gone since: from now on it may hold more than the
    // directory does.
    table.watched.whole = false;
    int error = readNames(hostDirectory, names, stamp, types);
    if (error != 0) return error == ENOENT || error == ENOTDIR ? DosError::kPathNotFound : dosErrorFromErrno(error);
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

bool NameTables::findInTable(const Table& table, std::string_view part, const std::string*& hostName) const {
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

bool NameTables::probe(const std::string& hostDirectory, Table& table, std::string_view part, bool exactOnly,
                     const std::string*& hostName) {
    std::string spellings[] = {std::string(part), lowerCased(part), upperCased(part)};
    for (const std::string& spelling : spellings) {
        if (spelling.empty() || isHidden(spelling) || spelling.find('/') != std::string::npos) continue;
        struct stat st;
        std::string candidate = childPath(hostDirectory, spelling);
        if (retryInterrupted([&] { return lstat(candidate.c_str(), &st); }) == 0) {
            table.watched.whole = false;  // an entry the table did not have
            hostName = table.names.hostOf(table.names.add(spelling));
            ++generation_;
            return true;
        }
        if (exactOnly) break;
    }
    return false;
}

DosError NameTables::lookup(const std::string& hostDirectory, const std::string* workingDirectory,
                            std::string_view part, const std::string*& hostName, const NamePair** entry) {
    Table* table = nullptr;
    DosError error = lookupHost(hostDirectory, workingDirectory, part, hostName, table);
    if (entry) *entry = error == DosError::kNone ? table->names.pairOf(hostName) : nullptr;
    return error;
}

DosError NameTables::lookupHost(const std::string& hostDirectory, const std::string* workingDirectory,
                                std::string_view part, const std::string*& hostName, Table*& table) {
    if (DosError error = tableFor(hostDirectory, workingDirectory, table); error != DosError::kNone) return error;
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
            return error;
        if (findInTable(*table, part, hostName)) return DosError::kNone;
    }
    if (const std::string* only = asTyped ? table->names.onlyHostIgnoringCase(part) : nullptr) {
        hostName = only;
        return DosError::kNone;
    }
    return DosError::kFileNotFound;
}

void NameTables::noteMade(const std::string& hostDirectory, const std::string* workingDirectory,
                          const std::string& hostName, const std::string& dosPart, const DirStamp& stampBefore) {
    Table* table = nullptr;
    if (tableFor(hostDirectory, workingDirectory, table) != DosError::kNone) return;
    // Only our own change happened since the table was read: it stays current.
    if (table->stamp == stampBefore) table->stamp = stampOf(hostDirectory);
    table->names.addMadeUnder(hostName, dosPart);
    if (table->watched.whole) table->watched.made.push_back(hostName);
    ++generation_;
}

DosError NameTables::nameMade(const std::string& hostDirectory, const std::string* workingDirectory,
                              const std::string& hostName, const DirStamp& stampBefore,
                              const std::string*& shortName) {
    Table* table = nullptr;
    NamesRead readNow;
    if (DosError error = tableFor(hostDirectory, workingDirectory, table, &readNow); error != DosError::kNone)
        return error;
    if (!table->readable) return DosError::kAccessDenied;
    if (readNow.read) {
        // read just now: the entry is in it, if it is there
    } else if (stampBefore.valid && table->stamp == stampBefore) {
        // Only our own change happened since the table was read: the one name is added as a
        // reading would name it, and the table stays current.
        DirStamp now = stampOf(hostDirectory);
        if (!now.valid) return DosError::kPathNotFound;
        if (!table->names.pairOf(hostName)) {
            table->names.add(hostName);
            if (table->watched.whole) table->watched.made.push_back(hostName);
            ++generation_;
        }
        table->stamp = now;
    } else if (DosError error = rescan(hostDirectory, *table, nullptr, nullptr); error != DosError::kNone) {
        return error;
    }
    shortName = table->names.shortOf(hostName);
    return shortName ? DosError::kNone : DosError::kPathNotFound;
}

DosError NameTables::givenShortName(const std::string& hostDirectory, const std::string* workingDirectory,
                                    const std::string& hostName, const std::string*& shortName) {
    Table* table = nullptr;
    if (DosError error = tableFor(hostDirectory, workingDirectory, table); error != DosError::kNone) return error;
    shortName = table->names.shortOf(hostName);
    if (!shortName) {
        table->watched.whole = false;  // a name its reading did not see (a hidden one, say)
        shortName = &table->names.add(hostName);
        ++generation_;
    }
    return DosError::kNone;
}

}  // namespace nw
