#pragma once
// Finding the few bytes that matter in a run of text: the line and control bytes 0 to 13,
// and the bytes that are not printable ASCII.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nw {

// The index of the first byte of data[from, end) that is 13 or less, end when there is none.
inline std::size_t findLowByte(const char* data, std::size_t from, std::size_t end) {
    // Eight bytes at a time: a word holds a byte under 14 exactly when subtracting 14 from each
    // byte borrows out of one whose top bit was clear.
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kTops = 0x8080808080808080u;
    while (from + 8 <= end) {
        std::uint64_t word;
        std::memcpy(&word, data + from, sizeof word);
        if (((word - kOnes * 14) & ~word & kTops) != 0) break;
        from += 8;
    }
    while (from < end && static_cast<unsigned char>(data[from]) > 13) ++from;
    return from;
}

// The index of the first byte of data[from, end) that is not printable ASCII (32 to 126),
// end when there is none.
inline std::size_t findUnprintable(const char* data, std::size_t from, std::size_t end) {
    // Eight bytes at a time: a byte under 32 borrows out of a clear top bit when 32 is taken
    // from it; a byte of 127 or more has its top bit set once 1 is added (or had it already).
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kTops = 0x8080808080808080u;
    while (from + 8 <= end) {
        std::uint64_t word;
        std::memcpy(&word, data + from, sizeof word);
        if ((((word - kOnes * 32) & ~word) | ((word & ~kTops) + kOnes) | word) & kTops) break;
        from += 8;
    }
    while (from < end && static_cast<unsigned char>(data[from] - 0x20) < 0x7F - 0x20) ++from;
    return from;
}

}  // namespace nw
