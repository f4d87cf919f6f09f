#pragma once
// The pure line editor and the rules that turn a finished line into a reply.
#include <optional>
#include <string>
#include <string_view>

namespace nw {

inline constexpr int kMaxLine = 255;

struct EditLine {
    std::string chars;  // 0 to 255 characters
    int cursor = 0;     // 0 .. chars.size()
    bool insert = false;
};

// What a key did, besides changing the line: what the screen must show.
struct EditEffect {
    bool bell = false;
    bool done = false;          // Enter: the line is complete
    bool breakOff = false;      // Ctrl+C / Ctrl+Break
    bool toggleKeyLine = false; // Ctrl+T
    int redrawFrom = -1;        // first position whose character changed, -1 when none
    int oldLength = 0;          // the line's length before the key (positions past the new end are blanked)
};

// The key goes into the line as a typed character: a byte from 32 to 255 but 253, or one of
// the Ctrl codes the line takes (A, D, O, P, Q, S, V, W, X, Y, Z).
bool isTypedKey(int key);
// The key moves the cursor or ends the line's tail, and goes back to overtype.
bool isMovementKey(int key);

// The line editor: one key applied to the line. Pure; the key is a byte or a soft code.
EditEffect applyKey(EditLine& line, int key);

// The reply a finished line gives, or nothing when the line is unacceptable ("Redo from start").
std::optional<std::string> lineToReply(std::string_view line);

// The yes/no rule: the reply's first character with A to Z lower-cased, or "" for an empty reply.
std::string yesNoLetter(std::string_view reply);

}  // namespace nw
