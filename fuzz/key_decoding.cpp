// Key decoding: whatever bytes a terminal sends, every key that comes out is a character or
// one of the defined soft codes; a pause between keys changes nothing; and the sequences
// terminals send for the PC keys decode to those keys, back to back and with pauses between.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/terminal/keys.h"

namespace nw::fuzz {
namespace {

constexpr std::uint8_t kEsc = 27;

void checkKey(int key, const std::string& bytes, std::size_t upTo) {
    check(key == kKeyNone || (key >= 0 && key < kKeyLast), "a decoded key lies in the defined range",
          [&] { return std::to_string(key) + " after " + shown(bytes.substr(0, upTo)); });
}

// Feeds bytes; before byte i, a pause when pauseBefore says so. Pauses only come where the
// decoder holds nothing (between keys) unless anywhere is set.
std::vector<int> decode(const std::string& bytes, const std::vector<bool>& pauseBefore, bool anywhere) {
    KeyDecoder decoder;
    std::vector<int> keys;
    auto take = [&](int key, std::size_t upTo) {
        checkKey(key, bytes, upTo);
        if (key != kKeyNone) keys.push_back(key);
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (pauseBefore[i] && (anywhere || !decoder.pending())) {
            take(decoder.timeout(), i);
            check(!decoder.pending(), "nothing is pending after a pause", [&] { return shown(bytes.substr(0, i)); });
        }
        take(decoder.feed(static_cast<std::uint8_t>(bytes[i])), i + 1);
    }
    take(decoder.timeout(), bytes.size());
    check(!decoder.pending(), "nothing is pending after a pause", shown(bytes));
    return keys;
}

std::string keysShown(const std::vector<int>& keys) {
    std::string out;
    for (int k : keys) out += std::to_string(k) + " ";
    return out;
}

// Any bytes: keys in range; pauses where nothing is pending give the same keys as none.
void arbitraryBytes(Input& in) {
    std::string bytes;
    std::vector<bool> pauses;
    while (!in.empty()) {
        std::uint8_t flags = in.byte();
        bytes += static_cast<char>(in.byte());
        pauses.push_back((flags & 1) != 0);
    }
    std::vector<int> none = decode(bytes, std::vector<bool>(bytes.size(), false), false);
    std::vector<int> between = decode(bytes, pauses, false);
    check(none == between, "a pause between keys does not change the keys",
          shown(bytes) + ": " + keysShown(none) + "/ " + keysShown(between));
    decode(bytes, pauses, true);  // pauses inside sequences too: still only keys in range
}

struct Encoded {
    std::string bytes;
    int key;
};

// What terminals send for the keys that have no byte of their own: the decoder's own table,
// but for the combinations it passes over.
std::vector<Encoded> sequencesWithKeys() {
    std::vector<Encoded> out;
    for (const auto& [sequence, key] : knownKeySequences())
        if (key != kKeyNone) out.push_back({"\x1b" + sequence, key});
    return out;
}

// Keys drawn from the input, sent as a terminal sends them: the bytes must give those keys.
void knownKeys(Input& in) {
    std::string bytes;
    std::vector<bool> pauses;
    std::vector<int> expected;
    auto send = [&](const std::string& s, bool pauseFirst) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            bytes += s[i];
            pauses.push_back(i == 0 && pauseFirst);
        }
    };
    bool afterLoneEsc = false;
    while (!in.empty()) {
        std::uint8_t kind = in.byte(), value = in.byte();
        bool pause = afterLoneEsc || (kind & 0x80) != 0;  // a lone Esc only counts after a pause
        afterLoneEsc = false;
        switch (kind % 4) {
        case 0: case 1:  // a byte of its own
            if (value == kEsc) {
                send("\x1b", pause);
                afterLoneEsc = true;
                expected.push_back(27);
            } else {
                send(std::string(1, static_cast<char>(value)), pause);
                expected.push_back(value == 127 ? 8 : value == 0 ? static_cast<int>(kKeyCtrl2) : value);
            }
            break;
        case 2: {
            static const std::vector<Encoded> sequences = sequencesWithKeys();
            const Encoded& e = sequences[(value + 256u * in.byte()) % sequences.size()];
            send(e.bytes, pause);
            expected.push_back(e.key);
            break;
        }
        default: {  // Alt with a printable character other than the two that start sequences
            char c = static_cast<char>(32 + value % 95);
            if (c == '[' || c == 'O') c = 'a';
            send(std::string("\x1b") + c, pause);
            expected.push_back(kKeyAltBase + c);
            break;
        }
        }
    }
    std::vector<int> got = decode(bytes, pauses, true);
    check(got == expected, "the bytes terminals send decode to their keys",
          shown(bytes) + ": expected " + keysShown(expected) + "got " + keysShown(got));
}

}  // namespace
}  // namespace nw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    nw::fuzz::Input in(data + 1, size - 1);
    if (data[0] & 1) nw::fuzz::knownKeys(in);
    else nw::fuzz::arbitraryBytes(in);
    return 0;
}
