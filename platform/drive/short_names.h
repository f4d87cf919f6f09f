#pragma once
// The short-name table of one host directory: host name <-> 8.3 short name, given out once and
// fixed for the run.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/drive/name_index.h"

namespace nw {

class ShortNameTable {
public:
    // Gives names to the entries found at first use: first the host names that are valid 8.3
    // names already (the first in byte order of case twins keeps it), then generated BASIS~N
    // names, each group in byte order of the host names.
    void build(std::vector<std::string> hostNames);
    // A host name seen after the table was built: its name if it has one (also a vanished
    // entry that came back), else itself upper-cased when valid and free, else the next free
    // generated name.
    const std::string& add(const std::string& hostName);

    // A host entry the program itself just made under the DOS name part: it gets part as its
    // short name when part is a valid one, and the cut name part in any case. An entry that
    // held either had vanished (else it would have been opened); it gets a name of its own.
    void addMadeUnder(const std::string& hostName, const std::string& part);

    // The host name whose short name this is, or nullptr.
    const std::string* hostOf(std::string_view shortName) const;
    // The host name whose name, upper-cased and cut by the 8.3 rules, is this; the first in
    // byte order among those named so far that are not valid short names themselves (a valid
    // one's cut is its upper-cased self, a short name hostOf answers for), or the host that
    // addMadeUnder made under this name. nullptr when none.
    const std::string* hostCutTo(std::string_view cutName) const;
    // The short name of a host name, or nullptr when it has none yet.
    const std::string* shortOf(std::string_view hostName) const;
    // The same with the host name as the table keeps it (both stay in place while it grows).
    const NamePair* pairOf(std::string_view hostName) const;
    // The pair of a host name one of the lookups above gave (host points into the table, or
    // else holds a host name of it).
    const NamePair* pairOf(const std::string* host) const;
    // The one host name that is name with its letters in any case; nullptr when there is none
    // or more than one (case twins leave it open which was meant).
    const std::string* onlyHostIgnoringCase(std::string_view name) const;
    std::size_t size() const { return names_.size(); }
    // The name at a place of the store, 0 to size() - 1: in the order they were named.
    const NamePair& at(std::size_t place) const { return names_[place]; }

private:
    using Index = NameIndex;

    // A new name in the store and both indexes; its place.
    std::uint32_t addName(std::string hostName, std::string shortName);
    // Gives the name at place another short name, which no other name has.
    void reassign(std::uint32_t place, std::string shortName);
    // Records the cut of a name that is not a valid short name (a valid one's cut is its
    // upper-cased self, which hostOf finds: it needs no entry here).
    void addCut(const std::string& hostName);
    std::string generate(const std::string& hostName);
    // The place of the name whose text (host or short, as index holds) this is, or kNone;
    // the name after the one found last is tried before the index.
    std::uint32_t findFromLast(const Index& index, std::string NamePair::*text, std::string_view name) const;

    std::deque<NamePair> names_;  // a name keeps its place while the table grows
    Index byHost_{&NamePair::host};
    Index byShort_{&NamePair::shortName};
    std::unordered_map<std::string, std::string> byCut_;
    // the basis's first six characters and the extension -> the lowest N that may still be
    // free for them; names are never given back, so that number only grows
    std::unordered_map<std::string, unsigned> nextNumber_;
    // The place hostOf or shortOf found last. Pages are looked up in the store's order (a
    // listing sorted by short name, a table named in byte order), so the name after it is
    // tried first: next in memory, where a probe lands anywhere in a large index. Not for two
    // threads at once.
    mutable std::uint32_t lastFound_ = Index::kNone;
};

// The short names the host names of one directory get, in the same order as hostNames.
std::vector<std::string> makeShortNames(const std::vector<std::string>& hostNames);

}  // namespace nw
