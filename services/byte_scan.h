#pragma once
// Finding the few bytes that matter in a run of text: the line and control bytes 0 to 13,
// and the bytes that are not printable ASCII.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nw {

namespace byteScan {
inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kTops = 0x8080808080808080u;

// The index of the first byte of data[from, end) that hits, end when there is none: eight bytes
// at a time while wordHits(word) says none of a word's bytes can, then byte by byte.
template <typename WordTest, typename ByteTest>
inline std::size_t findFirst(const char* data, std::size_t from, std::size_t end, WordTest wordHits, ByteTest hits) {
    while (from + 8 <= end) {
        std::uint64_t word;
        std::memcpy(&word, data + from, sizeof word);
        if (wordHits(word)) break;
        from += 8;
    }
    while (from < end && !hits(static_cast<unsigned char>(data[from]))) ++from;
    return from;
}
}  // namespace byteScan

// The index of the first byte of data[from, end) that is 13 or less, end when there is none.
inline std::size_t findLowByte(const char* data, std::size_t from, std::size_t end) {
    using namespace byteScan;
    // A word holds a byte under 14 exactly when subtracting 14 from each byte borrows out of one
    // whose top bit was clear.
    return findFirst(
        data, from, end, [](std::uint64_t word) { return ((word - kOnes * 14) & ~word & kTops) != 0; },
        [](unsigned char byte) { return byte <= 13; });
}

// The index of the first byte of data[from, end) that is not printable ASCII (32 to 126),
// end when there is none.
inline std::size_t findUnprintable(const char* data, std::size_t from, std::size_t end) {
    using namespace byteScan;
    // A byte under 32 borrows out of a clear top bit when 32 is taken from it; a byte of 127 or
    // more has its top bit set once 1 is added (or had it already).
    return findFirst(
        data, from, end,
        [](std::uint64_t word) { return ((((word - kOnes * 32) & ~word) | ((word & ~kTops) + kOnes) | word) & kTops) != 0; },
        [](unsigned char byte) { return byte < 0x20 || byte >= 0x7F; });
}

}  // namespace nw
