#pragma once
// The short-name table of each host directory, built at first use and kept for the run, and
// their generation; the lookup of a DOS name part in a directory through its table, and the
// reading of a directory again when its table may be out of date.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos_types.h"
#include "platform/drive/directory_watch.h"
#include "platform/drive/host_calls.h"
#include "platform/drive/short_names.h"

namespace nw {

// Enough of a directory's status to tell that its entries changed since it was last read.
struct DirStamp {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    nlink_t links = 0;
    long modifiedSeconds = 0, modifiedNanoseconds = 0;
    long changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const DirStamp&) const = default;
};

// The stamp of the directory hostPath names now; not valid when the system cannot give it.
DirStamp stampOf(const std::string& hostPath);

// What one reading of a directory found: each visible name, in the order it came, and its
// type as the reading gave it (a dirent's d_type: DT_UNKNOWN where the file system does not
// say).
struct NamesRead {
    bool read = false;  // false: nothing was read by the call that filled it
    std::vector<std::string> names;
    std::vector<unsigned char> types;
};

class NameTables {
public:
    // One host directory's table.
    struct Table {
        ShortNameTable names;
        bool readable = true;  // false: the directory may be searched but not read
        DirStamp stamp;        // the directory's as it was last read
        WatchedNames watched;  // what its watch, if any, proves of it
    };

    // The size (as the system gives a directory's) from which the working directory's table is
    // watched: a few thousand entries.
    static constexpr off_t kWatchedFrom = 64 * 1024;

    // Host calls go through calls, which must outlive the tables.
    explicit NameTables(const HostCalls& calls) : calls_(calls) {}
    NameTables(const NameTables&) = delete;  // the watch points into its own tables
    NameTables& operator=(const NameTables&) = delete;

    // The table of hostDirectory, read at first use (one that may be searched but not read is
    // kept unreadable); kPathNotFound when the directory is missing or not a directory.
    // workingDirectory is the working directory's host path (nullptr when not known): its
    // table, when large, is watched from before it is read. Tables never move. When the table
    // is built by this call and readNow is given, readNow receives what that reading found.
    DosError tableFor(const std::string& hostDirectory, const std::string* workingDirectory, Table*& table,
                      NamesRead* readNow = nullptr);
    // Reads the directory again and names the entries that appeared since the table was built;
    // present and shorts (when given) receive every visible name and its pair in the table, in
    // the same order, and types (when given) the type the reading gave each.
    DosError rescan(const std::string& hostDirectory, Table& table, std::vector<std::string>* present,
                    std::vector<const NamePair*>* shorts, std::vector<unsigned char>* types = nullptr);
    // The host entry a part names in a host directory, or kFileNotFound / kPathNotFound (as
    // HostTree::lookup); any other failure is that of reading hostDirectory. entry, when
    // given, receives the entry's pair in the table (nullptr on failure).
    DosError lookup(const std::string& hostDirectory, const std::string* workingDirectory, std::string_view part,
                    const std::string*& hostName, const NamePair** entry = nullptr);
    // The short name of a host entry that lookup gave for hostDirectory.
    const std::string& shortNameOf(const std::string& hostDirectory, const std::string& hostName) const {
        return *tables_.at(hostDirectory).names.shortOf(hostName);
    }
    // The short name of the entry hostName of hostDirectory as its table gives it, named there
    // if its reading did not see it; the failure to read the directory else.
    DosError givenShortName(const std::string& hostDirectory, const std::string* workingDirectory,
                            const std::string& hostName, const std::string*& shortName);
    // Records an entry the program itself just made (as HostTree::noteMade).
    void noteMade(const std::string& hostDirectory, const std::string* workingDirectory, const std::string& hostName,
                  const std::string& dosPart, const DirStamp& stampBefore);
    // Names an entry the program itself just made in hostDirectory (or found there when it
    // tried) as a reading of the directory would: when nothing but that changed since the table
    // was read (the directory's stamp is stampBefore, taken just before), the table takes the
    // one name, else the directory is read again. shortName receives its short name;
    // kPathNotFound when the entry is not there, any other failure is that of the reading.
    DosError nameMade(const std::string& hostDirectory, const std::string* workingDirectory,
                      const std::string& hostName, const DirStamp& stampBefore, const std::string*& shortName);
    // True when the table of the directory listed is whole and the path still names the
    // directory that was read (its device and inode).
    bool provenWhole(const std::string& directory, Table& table);
    // Lets go of the table's watch, if any: it is whole no more.
    void unwatch(Table& table) { watch_.unwatch(table.watched); }
    // Lets go of every table's watch.
    void unwatchAll() { watch_.unwatchAll(); }
    // Counts every change to a table.
    unsigned long generation() const { return generation_; }
    // Watches the working directory's table from this size on (0: at any size).
    void setWatchedFrom(off_t bytes) { watchedFrom_ = bytes; }

private:
    bool findInTable(const Table& table, std::string_view part, const std::string*& hostName) const;
    // Looks for the entry on the host under part as typed (and, unless exactOnly, in lower and
    // upper case) and names it in the table.
    bool probe(const std::string& hostDirectory, Table& table, std::string_view part, bool exactOnly,
               const std::string*& hostName);
    // Every visible name in the directory (no "." and "..", no hidden one); errno on failure.
    // types (when given) receives the type the reading gave each name. With watch given, a
    // directory of watchedFrom_ bytes and more is first watched for changes to its names where
    // that can be relied on: *watch is then the watch's number, else -1.
    int readNames(const std::string& hostDirectory, std::vector<std::string>& names, DirStamp& stamp,
                  std::vector<unsigned char>* types, int* watch = nullptr);
    // lookup's host name alone, and the table it was looked up in (when one was found).
    DosError lookupHost(const std::string& hostDirectory, const std::string* workingDirectory, std::string_view part,
                        const std::string*& hostName, Table*& table);

    const HostCalls& calls_;
    std::unordered_map<std::string, Table> tables_;
    // The watches on tables' directories (only the working directory's, when its table is
    // built and the directory is large).
    DirectoryWatch watch_;
    off_t watchedFrom_ = kWatchedFrom;
    // The table found last and its directory: the next lookup is nearly always there.
    std::string lastTableDirectory_;
    Table* lastTable_ = nullptr;
    // Counts every change to a table, so a remembered walk can tell it may be out of date.
    unsigned long generation_ = 0;
};

}  // namespace nw
