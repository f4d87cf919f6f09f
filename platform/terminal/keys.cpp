#include "platform/terminal/keys.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace nw {

namespace {

constexpr std::uint8_t kEsc = 27;

struct KeyEntry {
    const char* sequence;  // the bytes after the Esc
    int key;
};

// What xterm-compatible terminals, tmux and the Linux console send for the keys a PC keyboard
// has and a terminal has no byte for. Modified forms (Shift, Alt, Ctrl) are derived below.
constexpr KeyEntry kPlainKeys[] = {
    {"[A", kKeyUp}, {"[B", kKeyDown}, {"[C", kKeyRight}, {"[D", kKeyLeft},
    {"OA", kKeyUp}, {"OB", kKeyDown}, {"OC", kKeyRight}, {"OD", kKeyLeft},
    {"[H", kKeyHome}, {"[F", kKeyEnd}, {"OH", kKeyHome}, {"OF", kKeyEnd},
    {"[1~", kKeyHome}, {"[4~", kKeyEnd}, {"[7~", kKeyHome}, {"[8~", kKeyEnd},
    {"[2~", kKeyIns}, {"[3~", kKeyDel}, {"[5~", kKeyPgUp}, {"[6~", kKeyPgDn},
    {"OP", kKeyF1}, {"OQ", kKeyF1 + 1}, {"OR", kKeyF1 + 2}, {"OS", kKeyF1 + 3},
    {"[11~", kKeyF1}, {"[12~", kKeyF1 + 1}, {"[13~", kKeyF1 + 2}, {"[14~", kKeyF1 + 3},
    {"[15~", kKeyF1 + 4}, {"[17~", kKeyF1 + 5}, {"[18~", kKeyF1 + 6}, {"[19~", kKeyF1 + 7},
    {"[20~", kKeyF1 + 8}, {"[21~", kKeyF1 + 9}, {"[23~", kKeyF1 + 10}, {"[24~", kKeyF1 + 11},
    // the Linux console's F1 to F5
    {"[[A", kKeyF1}, {"[[B", kKeyF1 + 1}, {"[[C", kKeyF1 + 2}, {"[[D", kKeyF1 + 3},
    {"[[E", kKeyF1 + 4},
};

// Whole sequences that the derivation does not produce.
constexpr KeyEntry kOtherKeys[] = {
    {"[Z", kKeyShiftTab},
    {"OM", 13},  // keypad Enter in application mode
    // Ctrl+Enter where the terminal reports modified keys
    {"[27;5;13~", kKeyCtrlEnter}, {"[13;5u", kKeyCtrlEnter},
    // rxvt's Ctrl forms
    {"Od", kKeyCtrlLeft}, {"Oc", kKeyCtrlRight}, {"[7^", kKeyCtrlHome}, {"[8^", kKeyCtrlEnd},
    {"[5^", kKeyCtrlPgUp}, {"[6^", kKeyCtrlPgDn},
};

bool isFunctionKey(int key) { return key >= kKeyF1 && key < kKeyF1 + 12; }

// The PC key for a terminal key with the xterm modifier number m (1 + Shift 1, Alt 2, Ctrl 4).
// A PC keyboard has no code for most Alt and Ctrl combinations: those come back as kKeyNone.
int modifiedKey(int key, int m) {
    const int bits = m - 1;
    const bool shift = (bits & 1) != 0, alt = (bits & 2) != 0, ctrl = (bits & 4) != 0;
    if (isFunctionKey(key)) {
        const int n = key - kKeyF1;
        if (ctrl) return kKeyCtrlF1 + n;
        if (alt) return kKeyAltF1 + n;
        return shift ? kKeyShiftF1 + n : key;
    }
    if (alt) return kKeyNone;
    if (!ctrl) return key;  // Shift alone leaves the cursor keys as they are
    switch (key) {
    case kKeyLeft: return kKeyCtrlLeft;
    case kKeyRight: return kKeyCtrlRight;
    case kKeyHome: return kKeyCtrlHome;
    case kKeyEnd: return kKeyCtrlEnd;
    case kKeyPgUp: return kKeyCtrlPgUp;
    case kKeyPgDn: return kKeyCtrlPgDn;
    default: return kKeyNone;
    }
}

// "[5~" gives "[5;m~"; "[A" and "OP" give "[1;mA" and "[1;mP".
std::string modifiedSequence(const std::string& plain, int m) {
    const std::string mod = std::to_string(m);
    if (plain.back() == '~') return plain.substr(0, plain.size() - 1) + ";" + mod + "~";
    return "[1;" + mod + plain.back();
}

using KeyTable = std::unordered_map<std::string, int>;

KeyTable buildTable() {
    KeyTable table;
    for (const KeyEntry& e : kPlainKeys) table.emplace(e.sequence, e.key);
    for (const KeyEntry& e : kPlainKeys) {
        const std::string plain = e.sequence;
        if (plain.rfind("[[", 0) == 0) continue;  // the Linux console sends no modified forms
        for (int m = 2; m <= 8; ++m) table.emplace(modifiedSequence(plain, m), modifiedKey(e.key, m));
    }
    for (const KeyEntry& e : kOtherKeys) table.emplace(e.sequence, e.key);
    return table;
}

const KeyTable& keyTable() {
    static const KeyTable table = buildTable();
    return table;
}

bool isParameterByte(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }  // with intermediates
bool isFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

std::vector<std::pair<std::string, int>> knownKeySequences() {
    std::vector<std::pair<std::string, int>> known(keyTable().begin(), keyTable().end());
    std::sort(known.begin(), known.end());
    return known;
}

void KeyDecoder::reset() {
    length_ = 0;
    skipping_ = false;
}

int KeyDecoder::finish() {
    // An Esc Esc prefix is Alt with the key that follows; of those a PC keyboard only knows
    // Alt with a function key.
    const bool alt = buffer_[1] == static_cast<char>(kEsc);
    const int start = alt ? 1 : 0;
    const std::string sequence(buffer_ + start + 1, buffer_ + length_);
    reset();
    const auto found = keyTable().find(sequence);
    if (found == keyTable().end()) return kKeyNone;
    if (!alt) return found->second;
    return isFunctionKey(found->second) ? kKeyAltF1 + (found->second - kKeyF1) : kKeyNone;
}

int KeyDecoder::feed(std::uint8_t byte) {
    if (length_ == 0) {
        if (byte == kEsc) {
            buffer_[length_++] = static_cast<char>(byte);
            return kKeyNone;
        }
        if (byte == 127) return 8;  // Backspace, whichever byte the terminal sends for it
        if (byte == 0) return kKeyCtrl2;
        return byte;
    }
    const bool doubleEsc = buffer_[1] == static_cast<char>(kEsc) && length_ >= 2;
    const int introducer = doubleEsc ? 2 : 1;  // index of the '[' or 'O'
    if (length_ == introducer) {
        if (byte == '[' || byte == 'O' || (byte == kEsc && length_ == 1)) {
            buffer_[length_++] = static_cast<char>(byte);
            return kKeyNone;
        }
        reset();
        if (doubleEsc || byte >= 128) return kKeyNone;
        return kKeyAltBase + byte;
    }
    if (byte == '[' && length_ == introducer + 1 && buffer_[introducer] == '[') {
        buffer_[length_++] = static_cast<char>(byte);  // the Linux console's function keys
        return kKeyNone;
    }
    if (isFinalByte(byte)) {
        // An over-long sequence, or one that fills the buffer to its last byte, is no key of ours.
        if (skipping_ || length_ == static_cast<int>(sizeof buffer_)) {
            reset();
            return kKeyNone;
        }
        buffer_[length_++] = static_cast<char>(byte);
        return finish();
    }
    if (!isParameterByte(byte)) {
        // Not part of any sequence: what was read so far is passed over and the byte counts
        // on its own.
        reset();
        return feed(byte);
    }
    if (length_ == static_cast<int>(sizeof buffer_))
        skipping_ = true;  // over-long: passed over up to its final byte
    else
        buffer_[length_++] = static_cast<char>(byte);
    return kKeyNone;
}

int KeyDecoder::timeout() {
    int key = kKeyNone;
    if (!skipping_) {
        if (length_ == 1) key = kEsc;
        else if (length_ == 2) key = kKeyAltBase + static_cast<std::uint8_t>(buffer_[1]);
    }
    reset();
    return key;
}

}  // namespace nw
