#include "services/byte_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace nw {
namespace {

// Every position of a low byte in texts longer and shorter than a word, and every byte value
// at one position: the first low byte is found, and nothing else counts as one.
TEST(ByteScan, FindsTheFirstByteOfThirteenOrLess) {
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 17u, 40u}) {
        std::string text(length, 'x');
        EXPECT_EQ(findLowByte(text.data(), 0, text.size()), length);
        for (std::size_t at = 0; at < length; ++at) {
            std::string marked = text;
            marked[at] = '\r';
            if (at + 1 < length) marked[at + 1] = '\0';  // a later one is not the first
            EXPECT_EQ(findLowByte(marked.data(), 0, marked.size()), at) << length << " " << at;
            if (at + 2 <= length) {
                EXPECT_EQ(findLowByte(marked.data(), at + 2, length), length) << "after them";
            }
        }
    }
    for (int value = 0; value < 256; ++value) {
        std::string text = "abcdefghijk";
        text[9] = static_cast<char>(value);
        std::size_t expected = value <= 13 ? 9 : text.size();
        EXPECT_EQ(findLowByte(text.data(), 0, text.size()), expected) << value;
        EXPECT_EQ(findLowByte(text.data(), 2, 10), value <= 13 ? 9u : 10u) << value;
    }
}

// Every byte value at a place in the first word, the second and the tail: the first byte
// outside 32 to 126 is found, and every byte inside it counts as printable.
TEST(ByteScan, FindsTheFirstByteThatIsNotPrintable) {
    for (std::size_t at : {0u, 5u, 8u, 15u, 17u}) {
        for (int value = 0; value < 256; ++value) {
            std::string text(19, '~');
            text[3] = ' ';
            text[at] = static_cast<char>(value);
            const bool printable = value >= 32 && value <= 126;
            EXPECT_EQ(findUnprintable(text.data(), 0, text.size()), printable ? text.size() : at) << at << " " << value;
            if (at >= 1) {
                EXPECT_EQ(findUnprintable(text.data(), 1, at), at) << "stops at its end";
            }
        }
    }
}

}  // namespace
}  // namespace nw
