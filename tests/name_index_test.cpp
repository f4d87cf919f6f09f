#include "platform/drive/name_index.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace nw {
namespace {

// A store and its index by host name, as a short-name table keeps them.
struct Store {
    std::deque<NamePair> names;
    NameIndex byHost{&NamePair::host};
    std::uint32_t add(const std::string& host) {
        names.push_back(NamePair{host, ""});
        auto place = static_cast<std::uint32_t>(names.size() - 1);
        byHost.insert(names, place);
        return place;
    }
};

TEST(NameIndex, EmptyIndexFindsNothing) {
    Store store;
    EXPECT_EQ(store.byHost.find(store.names, "index.htm"), NameIndex::kNone);
    store.byHost.erase(store.names, 0);  // nothing to take out: no effect
}

// Enough names to grow the slots several times and to put many in one another's probe chains:
// every name is found at its own place after every growth, and a text not there is not found.
TEST(NameIndex, EveryNameIsFoundThroughGrowth) {
    Store store;
    for (int i = 0; i < 5000; ++i) {
        store.add('p' + std::to_string(i) + ".htm");
        if (i % 997 != 0) continue;
        for (int j = 0; j <= i; ++j)
            ASSERT_EQ(store.byHost.find(store.names, 'p' + std::to_string(j) + ".htm"), static_cast<std::uint32_t>(j));
    }
    for (int j = 0; j < 5000; ++j)
        EXPECT_EQ(store.byHost.find(store.names, 'p' + std::to_string(j) + ".htm"), static_cast<std::uint32_t>(j));
    EXPECT_EQ(store.byHost.find(store.names, "p5000.htm"), NameIndex::kNone);
    EXPECT_EQ(store.byHost.find(store.names, "P1.HTM"), NameIndex::kNone);  // texts compare exactly
}

// An erased name is not found; the names after it in its probe chain still are, and the name
// can be indexed again under a new text in its old place.
TEST(NameIndex, ErasedNamesLeaveTheOthersFindable) {
    Store store;
    for (int i = 0; i < 200; ++i) store.add('n' + std::to_string(i));
    for (int i = 0; i < 200; i += 2) store.byHost.erase(store.names, static_cast<std::uint32_t>(i));
    for (int i = 0; i < 200; ++i) {
        std::uint32_t expected = i % 2 == 0 ? NameIndex::kNone : static_cast<std::uint32_t>(i);
        EXPECT_EQ(store.byHost.find(store.names, 'n' + std::to_string(i)), expected) << i;
    }
    store.names[10].host = "renamed";
    store.byHost.insert(store.names, 10);
    EXPECT_EQ(store.byHost.find(store.names, "renamed"), 10u);
    EXPECT_EQ(store.byHost.find(store.names, "n10"), NameIndex::kNone);
    // erased marks fill slots: growing past them keeps every name
    for (int i = 200; i < 1000; ++i) store.add('n' + std::to_string(i));
    for (int i = 1; i < 1000; i += 2) EXPECT_EQ(store.byHost.find(store.names, 'n' + std::to_string(i)), static_cast<std::uint32_t>(i));
}

// Reserving ahead and indexing by the other text: the two indexes of one store are apart.
TEST(NameIndex, ReservedRoomAndTheOtherText) {
    std::deque<NamePair> names;
    NameIndex byHost{&NamePair::host}, byShort{&NamePair::shortName};
    byHost.reserve(names, 100);
    byShort.reserve(names, 100);
    for (int i = 0; i < 100; ++i) {
        names.push_back(NamePair{"long name " + std::to_string(i), "LONGNA~" + std::to_string(i)});
        byHost.insert(names, static_cast<std::uint32_t>(i));
        byShort.insert(names, static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(byShort.find(names, "LONGNA~42"), 42u);
    EXPECT_EQ(byHost.find(names, "long name 42"), 42u);
    EXPECT_EQ(byHost.find(names, "LONGNA~42"), NameIndex::kNone);
    EXPECT_EQ(byShort.find(names, "long name 42"), NameIndex::kNone);
}

}  // namespace
}  // namespace nw
