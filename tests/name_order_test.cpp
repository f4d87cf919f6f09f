#include "platform/drive/name_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace nw {
namespace {

// The names in the order byteOrder gives them.
std::vector<std::string> ordered(const std::vector<std::string>& names) {
    std::vector<std::uint32_t> order =
        byteOrder(names.size(), [&names](std::size_t i) -> std::string_view { return names[i]; });
    std::vector<std::string> out;
    for (std::uint32_t i : order) out.push_back(names.at(i));
    return out;
}

// Sets of names that differ in the first bytes, only past the sixteenth, in bytes of 128 and
// more, by length alone, and not at all: each comes out as a sort of the whole names gives it,
// every index once.
TEST(NameOrder, AnyNamesComeOutInByteOrder) {
    std::mt19937 random(7);
    const std::string alphabet = std::string("aAzZ0~. _") + '\x80' + '\xff' + '\x01';
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> names;
        const std::string prefix(static_cast<std::size_t>(round % 20), 'p');
        for (int i = 0; i < 300; ++i) {
            std::string name = prefix;
            const std::size_t length = random() % 8;
            for (std::size_t c = 0; c < length; ++c) name += alphabet[random() % alphabet.size()];
            names.push_back(name);
        }
        names.push_back(prefix);
        names.push_back(prefix);  // twins
        std::vector<std::string> expected = names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ordered(names), expected) << round;
    }
    EXPECT_TRUE(ordered({}).empty());
    EXPECT_EQ(ordered({"b"}), std::vector<std::string>{"b"});
}

// Pages as a site names them, handed over in a scrambled order.
TEST(NameOrder, PagesOfOneSiteComeOutNumbered) {
    std::vector<std::string> names;
    for (int i = 1; i <= 5000; ++i) {
        std::string number = std::to_string(i);
        names.push_back('P' + std::string(7 - number.size(), '0') + number + ".HTM");
    }
    names.push_back("fix.ini");
    std::vector<std::string> expected = names;
    std::shuffle(names.begin(), names.end(), std::mt19937(3));
    EXPECT_EQ(ordered(names), expected);
}

}  // namespace
}  // namespace nw
