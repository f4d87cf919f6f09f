#include "platform/terminal/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace nw {
namespace {

// Feeds bytes and collects the keys they complete; a 0xFF byte here stands for a pause
// longer than the Esc timeout.
constexpr int kPause = 0xFF;

std::vector<int> decode(KeyDecoder& decoder, const std::string& bytes) {
    std::vector<int> keys;
    for (unsigned char b : bytes) {
        const int key = b == kPause ? decoder.timeout() : decoder.feed(b);
        if (key != kKeyNone) keys.push_back(key);
    }
    return keys;
}

std::vector<int> decode(const std::string& bytes) {
    KeyDecoder decoder;
    std::vector<int> keys = decode(decoder, bytes);
    const int last = decoder.timeout();
    if (last != kKeyNone) keys.push_back(last);
    return keys;
}

struct SequenceCase {
    const char* bytes;
    int key;
};

const SequenceCase kSequences[] = {
    {"\x1b[A", kKeyUp}, {"\x1b[B", kKeyDown}, {"\x1b[C", kKeyRight}, {"\x1b[D", kKeyLeft},
    {"\x1bOA", kKeyUp}, {"\x1bOD", kKeyLeft},
    {"\x1b[H", kKeyHome}, {"\x1b[1~", kKeyHome}, {"\x1b[7~", kKeyHome}, {"\x1bOH", kKeyHome},
    {"\x1b[F", kKeyEnd}, {"\x1b[4~", kKeyEnd}, {"\x1b[8~", kKeyEnd}, {"\x1bOF", kKeyEnd},
    {"\x1b[2~", kKeyIns}, {"\x1b[3~", kKeyDel}, {"\x1b[5~", kKeyPgUp}, {"\x1b[6~", kKeyPgDn},
    {"\x1b[1;5D", kKeyCtrlLeft}, {"\x1b[1;5C", kKeyCtrlRight}, {"\x1b[1;5H", kKeyCtrlHome},
    {"\x1b[1;5F", kKeyCtrlEnd}, {"\x1b[5;5~", kKeyCtrlPgUp}, {"\x1b[6;5~", kKeyCtrlPgDn},
    {"\x1b[1;2D", kKeyLeft},  // Shift leaves a cursor key as it is
    {"\x1bOP", kKeyF1}, {"\x1bOS", kKeyF1 + 3}, {"\x1b[11~", kKeyF1}, {"\x1b[15~", kKeyF1 + 4},
    {"\x1b[17~", kKeyF1 + 5}, {"\x1b[21~", kKeyF1 + 9}, {"\x1b[23~", kKeyF1 + 10},
    {"\x1b[24~", kKeyF1 + 11},
    {"\x1b[[A", kKeyF1}, {"\x1b[[E", kKeyF1 + 4},
    {"\x1b[1;2P", kKeyShiftF1}, {"\x1b[1;5R", kKeyCtrlF1 + 2}, {"\x1b[1;3S", kKeyAltF1 + 3},
    {"\x1b[15;2~", kKeyShiftF1 + 4}, {"\x1b[24;5~", kKeyCtrlF1 + 11}, {"\x1b[17;3~", kKeyAltF1 + 5},
    {"\x1b\x1b[24~", kKeyAltF1 + 11},
    {"\x1b[Z", kKeyShiftTab},
    {"\x1b" "a", kKeyAltBase + 'a'}, {"\x1b" "7", kKeyAltBase + '7'}, {"\x1b-", kKeyAltBase + '-'},
    {"\x7f", 8}, {"\x08", 8}, {"\r", 13}, {"\x03", 3}, {"\t", 9}, {"\x00", kKeyCtrl2},
    {"\xe9", 0xE9},
    {"\x1b", 27},
};

TEST(KeyDecoder, DecodesEverySequenceWholeAndSplit) {
    for (const SequenceCase& c : kSequences) {
        const std::string bytes(c.bytes, c.bytes[0] == 0 ? 1 : std::char_traits<char>::length(c.bytes));
        EXPECT_EQ(decode(bytes), std::vector<int>{c.key}) << "sequence " << bytes.substr(1);

        // Split reads: the decoder keeps what it has and waits for the rest.
        if (bytes.size() < 2) continue;
        KeyDecoder decoder;
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
            EXPECT_EQ(decoder.feed(static_cast<std::uint8_t>(bytes[i])), kKeyNone)
                << "sequence " << bytes.substr(1) << " byte " << i;
            EXPECT_TRUE(decoder.pending());
        }
        EXPECT_EQ(decoder.feed(static_cast<std::uint8_t>(bytes.back())), c.key);
        EXPECT_FALSE(decoder.pending());
    }
}

// The table the decoder hands out (to the fuzz target) is the one it decodes by.
TEST(KeyDecoder, KnownSequencesAreTheOnesItDecodes) {
    const std::vector<std::pair<std::string, int>> known = knownKeySequences();
    EXPECT_TRUE(std::is_sorted(known.begin(), known.end()));
    for (const auto& [sequence, key] : known) {
        const std::vector<int> expected = key == kKeyNone ? std::vector<int>{} : std::vector<int>{key};
        EXPECT_EQ(decode("\x1b" + sequence), expected) << "sequence " << sequence;
    }
    for (const SequenceCase& c : kSequences) {
        const std::string bytes = c.bytes;
        if (bytes.size() < 2 || bytes[0] != '\x1b' || bytes[1] == '\x1b') continue;  // no table entry
        if (bytes.size() == 2 && bytes[1] != '[' && bytes[1] != 'O') continue;      // Alt with a character
        EXPECT_NE(std::find(known.begin(), known.end(), std::pair<std::string, int>(bytes.substr(1), c.key)),
                  known.end())
            << "sequence " << bytes.substr(1);
    }
}

TEST(KeyDecoder, SequencesBackToBackDecodeInOrder) {
    EXPECT_EQ(decode("ab\x1b[Dc\x1b[3~\x1b[1;5C\r"),
              (std::vector<int>{'a', 'b', kKeyLeft, 'c', kKeyDel, kKeyCtrlRight, 13}));
}

TEST(KeyDecoder, LoneEscOnlyAfterTheTimeout) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.feed(27), kKeyNone);
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.timeout(), 27);
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.timeout(), kKeyNone);
    // Esc, a pause, then a letter: the Esc and the letter, not Alt with it.
    EXPECT_EQ(decode(std::string("\x1b") + char(kPause) + "x"), (std::vector<int>{27, 'x'}));
    // An Esc that starts a sequence never comes out as Esc.
    EXPECT_EQ(decode("\x1b[D"), std::vector<int>{kKeyLeft});
}

TEST(KeyDecoder, UnknownAndCutOffSequencesArePassedOverWhole) {
    // unknown final byte, unknown parameters, a bracketed-paste marker, focus reports
    EXPECT_EQ(decode("a\x1b[99~b\x1b[200~c\x1b[Id\x1b[?1;2ce"),
              (std::vector<int>{'a', 'b', 'c', 'd', 'e'}));
    // a sequence cut off by a pause: nothing of it reaches the line
    EXPECT_EQ(decode(std::string("\x1b[1;") + char(kPause) + "x"), std::vector<int>{'x'});
    // a sequence broken by a control byte: the byte still counts
    EXPECT_EQ(decode("\x1b[1\r"), std::vector<int>{13});
    // a new Esc inside a sequence starts the next one
    EXPECT_EQ(decode("\x1b[1\x1b[C"), std::vector<int>{kKeyRight});
    // over-long: passed over up to its final byte, however long
    EXPECT_EQ(decode("\x1b[" + std::string(100, '1') + "~z"), std::vector<int>{'z'});
    // ... and at every length around the size of the decoder's buffer
    for (std::size_t n = 26; n <= 34; ++n)
        EXPECT_EQ(decode("\x1b[" + std::string(n, '1') + "~z"), std::vector<int>{'z'}) << n;
}

TEST(KeyDecoder, EscPrefixesWithoutAKnownKey) {
    // Esc with [ or O and nothing after it is Alt with that character
    EXPECT_EQ(decode("\x1b["), std::vector<int>{kKeyAltBase + '['});
    EXPECT_EQ(decode("\x1bO"), std::vector<int>{kKeyAltBase + 'O'});
    // Alt with a cursor key: a PC keyboard has no such code; nothing is typed
    EXPECT_EQ(decode("\x1b\x1b[Dq"), std::vector<int>{'q'});
    EXPECT_EQ(decode("\x1b[1;3Dq"), std::vector<int>{'q'});
    // Alt with a byte above 127 is passed over
    EXPECT_EQ(decode("\x1b\xe9q"), std::vector<int>{'q'});
}

}  // namespace
}  // namespace nw
