#pragma once
// An open-addressing index of the names of a short-name table by one of their two texts.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

// One entry of a short-name table: a host name and the short name it is seen under.
struct NamePair {
    static constexpr std::uint32_t kUnlisted = 0xffffffffu;
    std::string host;
    std::string shortName;
    // Where the entry stands in the last large listing made that holds it (see ListingOrder):
    // set by that listing, which is checked before it is believed. Not part of the naming.
    mutable std::uint32_t listedAt = kUnlisted;
};

// Finds a name of a store by one of its texts. A slot holds a text's hash and the name's
// place in the store, so a lookup in a large directory touches one slot and one name instead
// of a chain of nodes. The store is handed in on every call and must keep its names in place
// (a deque that only grows at its end).
class NameIndex {
public:
    explicit NameIndex(std::string NamePair::*text) : text_(text) {}
    // The place of the name whose text this is, or kNone.
    std::uint32_t find(const std::deque<NamePair>& names, std::string_view text) const {
        return find(names, text, hashOf(text));
    }
    // The same, with the text's hashOf already made.
    std::uint32_t find(const std::deque<NamePair>& names, std::string_view text, std::uint32_t hash) const;
    // Indexes names[place] by its text, which no other indexed name has.
    void insert(const std::deque<NamePair>& names, std::uint32_t place) {
        insert(names, place, hashOf(names[place].*text_));
    }
    // The same, with the hashOf of its text already made.
    void insert(const std::deque<NamePair>& names, std::uint32_t place, std::uint32_t hash);
    // The hash both indexes file a text under: a name looked for and then added is hashed once.
    static std::uint32_t hashOf(std::string_view text);
    // Takes names[place] out of the index (its text is about to change).
    void erase(const std::deque<NamePair>& names, std::uint32_t place);
    // Room for count names in all without growing.
    void reserve(const std::deque<NamePair>& names, std::size_t count);
    static constexpr std::uint32_t kNone = 0xffffffffu;

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t place = kEmpty;
    };
    static constexpr std::uint32_t kEmpty = 0xffffffffu;
    static constexpr std::uint32_t kErased = 0xfffffffeu;
    void rebuild(const std::deque<NamePair>& names, std::size_t slotCount);

    std::string NamePair::*text_;
    std::vector<Slot> slots_;  // a power of two in size, at most half in use
    std::size_t used_ = 0;     // slots holding a name or an erased mark
};

}  // namespace nw
