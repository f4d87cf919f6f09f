#include "platform/drive/name_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace nw {

std::uint32_t NameIndex::hashOf(std::string_view text) {
    // Names are short: they are taken eight bytes at a time, each word multiplied in, and the
    // result mixed so that its low bits, which pick the slot, depend on every byte.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
    std::uint64_t hash = text.size() * kMultiplier;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    if (at < text.size()) {
        std::uint64_t word = 0;
        if (std::endian::native == std::endian::little && text.size() >= 8) {
            // the last eight bytes at once, those taken already shifted out: the same number
            // as the rest copied into a word of zeros
            std::memcpy(&word, text.data() + text.size() - 8, sizeof word);
            word >>= 8 * (8 - (text.size() - at));
        } else {
            std::memcpy(&word, text.data() + at, text.size() - at);
        }
        hash = (hash ^ word) * kMultiplier;
    }
    hash ^= hash >> 32;
    hash *= kMultiplier;
    hash ^= hash >> 29;
    return static_cast<std::uint32_t>(hash);
}

std::uint32_t NameIndex::find(const std::deque<NamePair>& names, std::string_view text, std::uint32_t hash) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.place == kEmpty) return kNone;
        if (slot.place != kErased && slot.hash == hash && names[slot.place].*text_ == text) return slot.place;
    }
}

void NameIndex::insert(const std::deque<NamePair>& names, std::uint32_t place, std::uint32_t hash) {
    if ((used_ + 1) * 2 > slots_.size()) {
        // the name is among the names already, so the new slots take it in with the others
        rebuild(names, std::max<std::size_t>(16, slots_.size() * 2));
        return;
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].place != kEmpty && slots_[at].place != kErased) at = (at + 1) & mask;
    if (slots_[at].place == kEmpty) ++used_;
    slots_[at] = Slot{hash, place};
}

void NameIndex::erase(const std::deque<NamePair>& names, std::uint32_t place) {
    if (slots_.empty()) return;
    const std::uint32_t hash = hashOf(names[place].*text_);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask; slots_[at].place != kEmpty; at = (at + 1) & mask) {
        if (slots_[at].place == place) {
            // the mark keeps the chains through this slot whole; it stays counted in used_
            slots_[at].place = kErased;
            return;
        }
    }
}

void NameIndex::reserve(const std::deque<NamePair>& names, std::size_t count) {
    std::size_t slotCount = 16;
    while (slotCount < count * 2) slotCount *= 2;
    if (slotCount > slots_.size()) rebuild(names, slotCount);
}

void NameIndex::rebuild(const std::deque<NamePair>& names, std::size_t slotCount) {
    // every name is in both indexes, so the names themselves are the index's contents; erased
    // marks are dropped on the way
    slots_.assign(slotCount, Slot{});
    used_ = 0;
    const std::size_t mask = slotCount - 1;
    for (std::uint32_t place = 0; place < names.size(); ++place) {
        const std::uint32_t hash = hashOf(names[place].*text_);
        std::size_t at = hash & mask;
        while (slots_[at].place != kEmpty) at = (at + 1) & mask;
        slots_[at] = Slot{hash, place};
        ++used_;
    }
}
}  // namespace nw
