#pragma once
// The short-name table of one host directory: host name <-> 8.3 short name, given out once and
// fixed for the run.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    void claim(const std::string& hostName, const std::string& part);

    // The host name whose short name this is, or nullptr.
    const std::string* hostOf(std::string_view shortName) const;
    // The host name whose name, upper-cased and cut by the 8.3 rules, is this; the first in
    // byte order among those named so far that are not valid short names themselves (a valid
    // one's cut is its upper-cased self, a short name hostOf answers for), or the host a claim
    // gave this name. nullptr when none.
    const std::string* hostCutTo(std::string_view cutName) const;
    // The short name of a host name, or nullptr when it has none yet.
    const std::string* shortOf(std::string_view hostName) const;
    std::size_t size() const { return names_.size(); }

private:
    struct Name {
        std::string host;
        std::string shortName;
    };
    // An open-addressing index of the names by one of their two texts: a slot holds a text's
    // hash and the name's place, so a lookup in a large directory touches one slot and one
    // name instead of a chain of nodes.
    class Index {
    public:
        explicit Index(std::string Name::*text) : text_(text) {}
        // The place of the name whose text this is, or kNone.
        std::uint32_t find(const std::deque<Name>& names, std::string_view text) const;
        // Indexes names[place] by its text, which no other indexed name has.
        void insert(const std::deque<Name>& names, std::uint32_t place);
        // Takes names[place] out of the index (its text is about to change).
        void erase(const std::deque<Name>& names, std::uint32_t place);
        // Room for count names in all without growing.
        void reserve(const std::deque<Name>& names, std::size_t count);
        static constexpr std::uint32_t kNone = 0xffffffffu;

    private:
        struct Slot {
            std::uint32_t hash = 0;
            std::uint32_t place = kEmpty;
        };
        static constexpr std::uint32_t kEmpty = 0xffffffffu;
        static constexpr std::uint32_t kErased = 0xfffffffeu;
        static std::uint32_t hashOf(std::string_view text);
        void rebuild(const std::deque<Name>& names, std::size_t slotCount);

        std::string Name::*text_;
        std::vector<Slot> slots_;  // a power of two in size, at most half in use
        std::size_t used_ = 0;     // slots holding a name or an erased mark
    };

    // A new name in the store and both indexes; its place.
    std::uint32_t addName(const std::string& hostName, std::string shortName);
    // Gives the name at place another short name, which no other name has.
    void reassign(std::uint32_t place, std::string shortName);
    // Records the cut of a name that is not a valid short name (a valid one is found as
    // itself, so most names of a large site need no entry here).
    void addCut(const std::string& hostName);
    std::string generate(const std::string& hostName);

    std::deque<Name> names_;  // a name keeps its place while the table grows
    Index byHost_{&Name::host};
    Index byShort_{&Name::shortName};
    std::unordered_map<std::string, std::string> byCut_;
    // the basis's first six characters and the extension -> the lowest N that may still be
    // free for them; names are never given back, so that number only grows
    std::unordered_map<std::string, unsigned> nextNumber_;
};

// The short names the host names of one directory get, in the same order as hostNames.
std::vector<std::string> makeShortNames(const std::vector<std::string>& hostNames);

}  // namespace nw
