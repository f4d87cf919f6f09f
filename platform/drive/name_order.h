#pragma once
// The byte order of many names, sorted without reaching into the names themselves: each sort
// step compares two packed numbers, where a large directory's names lie all over memory.
#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdint>
#include <string_view>
#include <vector>

namespace nw {

// Eight bytes as a number whose highest byte is the first.
inline std::uint64_t bigEndianWord(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

// The indexes 0 to count - 1 ordered by the names nameAt(i) gives, in byte order (equal names
// keep no particular order). Names never hold a NUL byte, so the first 16 bytes packed into two
// numbers, padded with zeros, compare as the names do wherever they differ there; names that
// agree on them are compared whole.
template <typename NameAt>
std::vector<std::uint32_t> byteOrder(std::size_t count, NameAt&& nameAt) {
    struct Key {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::uint32_t index = 0;
        bool longer = false;  // more than 16 bytes
    };
    std::vector<Key> keys(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view name = nameAt(i);
        Key& key = keys[i];
        // copied out whole and read as two big-endian numbers, not byte by byte
        unsigned char bytes[16] = {};
        std::memcpy(bytes, name.data(), std::min<std::size_t>(name.size(), sizeof bytes));
        key.high = bigEndianWord(bytes);
        key.low = bigEndianWord(bytes + 8);
        key.index = i;
        key.longer = name.size() > 16;
    }
    std::sort(keys.begin(), keys.end(), [&nameAt](const Key& a, const Key& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        return (a.longer || b.longer) && nameAt(a.index) < nameAt(b.index);
    });
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = keys[i].index;
    return order;
}

}  // namespace nw
