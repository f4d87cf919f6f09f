#pragma once
// Finding the few bytes that matter in a run of text: the line and control bytes 0 to 13.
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

}  // namespace nw
