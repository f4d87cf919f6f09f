#pragma once
// PC keys decoded from the byte sequences terminals send. Codes 0 to 255 are characters and
// Ctrl codes; soft codes above 255 are the keys that have no byte of their own.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nw {

enum Key : int {
    kKeyNone = -1,       // nothing (a sequence passed over whole)
    kKeyUp = 256, kKeyDown, kKeyLeft, kKeyRight, kKeyHome, kKeyEnd, kKeyPgUp, kKeyPgDn,
    kKeyIns, kKeyDel,
    kKeyCtrlLeft, kKeyCtrlRight, kKeyCtrlHome, kKeyCtrlEnd, kKeyCtrlPgUp, kKeyCtrlPgDn,
    kKeyShiftTab, kKeyCtrlEnter, kKeyCtrlBreak, kKeyCtrlPrtSc, kKeyCtrl2,
    kKeyF1,              // kKeyF1 + n - 1 for F1..F12
    kKeyShiftF1 = kKeyF1 + 12,
    kKeyCtrlF1 = kKeyShiftF1 + 12,
    kKeyAltF1 = kKeyCtrlF1 + 12,
    kKeyAltBase = kKeyAltF1 + 12,  // kKeyAltBase + c for Alt with the character c (0-127)
    kKeyLast = kKeyAltBase + 128,
};

// Decodes bytes as they arrive; split reads decode the same as whole ones.
class KeyDecoder {
public:
    // Feeds one byte; returns a key when one is complete, else kKeyNone (more bytes are
    // needed, or an unknown sequence was passed over).
    int feed(std::uint8_t byte);
    // Nothing followed within the Esc timeout: a lone Esc is the key 27; an unfinished
    // sequence is passed over. Returns kKeyNone when nothing was pending.
    int timeout();
    // True while a sequence is half read (the reader then waits only the Esc timeout).
    bool pending() const { return length_ > 0; }

private:
    void reset();
    int finish();  // a whole sequence read: its key, or kKeyNone when the table has none

    char buffer_[32] = {};
    int length_ = 0;
    bool skipping_ = false;  // an over-long sequence is being passed over
};

// Every sequence the decoder knows, the bytes after its Esc, with its key (kKeyNone for a
// combination a PC keyboard has no code for), in byte order: the table itself, for the fuzz
// target and the tests that walk it.
std::vector<std::pair<std::string, int>> knownKeySequences();

// How long a lone Esc waits for the rest of a sequence.
inline constexpr int kEscTimeoutMs = 50;

}  // namespace nw
