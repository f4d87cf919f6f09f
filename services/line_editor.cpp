/*
 * Edits a line one key at a time and turns the finished line into a reply. applyKey offers each
 * key first to typing, then to the cursor movements, then to its own switch, and reports through
 * EditEffect what the screen must redraw or the caller must do next. The caller holds the EditLine
 * between keys; nothing is kept here. Once a key sets done, lineToReply judges the text, and an
 * empty optional means the question has to be asked again.
 */
#include "services/line_editor.h"

#include <algorithm>
#include <cstddef>

#include "platform/drive/dos_names.h"
#include "platform/terminal/keys.h"

namespace nw {

namespace {

// ASCII letters and digits only, so bytes above 127 count as separators when the cursor moves by
// words.
bool isWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int length(const EditLine& line) { return static_cast<int>(line.chars.size()); }

// Ctrl codes that go into the line as characters: A, D, O, P, Q, S, V, W, X, Y, Z.
bool isTakenCtrl(int key) {
    switch (key) {
    case 1: case 4: case 15: case 16: case 17: case 19: case 22: case 23: case 24: case 25: case 26:
        return true;
    default:
        return false;
    }
}

bool isAltBellKey(int key) {
    if (key < kKeyAltBase || key >= kKeyAltBase + 128) return false;
    const char c = static_cast<char>(key - kKeyAltBase);
    return isWordChar(c) || c == '-' || c == '=';
}

// Keys that sound the bell and do nothing else.
bool isBellKey(int key) {
    switch (key) {
    case kKeyUp: case kKeyDown: case kKeyPgUp: case kKeyPgDn: case kKeyCtrlHome:
    case kKeyCtrlPgUp: case kKeyCtrlPgDn: case kKeyShiftTab: case kKeyCtrlPrtSc: case kKeyCtrl2:
    case 7: case 12: case 30: case 31:
        return true;
    default:
        return (key >= kKeyShiftF1 && key < kKeyAltBase) || isAltBellKey(key);
    }
}

// Puts text in at the cursor as typed characters are; the line never passes the limit, so
// text that would make it longer is refused whole.
void putText(EditLine& line, const std::string& text, EditEffect& effect) {
    const int n = static_cast<int>(text.size());
    // Overtyping lengthens the line only by what passes its end: with 10 characters, the cursor at
    // 8 and 5 to put in, the result is 13, against 15 when inserting.
    const int newLength = line.insert ? length(line) + n : std::max(length(line), line.cursor + n);
    if (newLength > kMaxLine) {
        effect.bell = true;
        return;
    }
    const auto at = static_cast<std::size_t>(line.cursor);
    if (line.insert) line.chars.insert(at, text);
    else line.chars.replace(at, std::min(text.size(), line.chars.size() - at), text);
    effect.redrawFrom = line.cursor;
    line.cursor += n;
}

void deleteAt(EditLine& line, int position, EditEffect& effect) {
    line.chars.erase(static_cast<std::size_t>(position), 1);
    effect.redrawFrom = position;
}

// Skips separators, then the word before them: in "ab cd" with the cursor at 3 it gives 0.
int wordLeft(const EditLine& line) {
    int p = line.cursor;
    while (p > 0 && !isWordChar(line.chars[p - 1])) --p;
    while (p > 0 && isWordChar(line.chars[p - 1])) --p;
    return p;
}

// Goes to the start of the next word, or to the line's end when none follows: in "ab cd" it leads
// from 0 to 3.
int wordRight(const EditLine& line) {
    int p = line.cursor;
    while (p < length(line) && isWordChar(line.chars[p])) ++p;
    while (p < length(line) && !isWordChar(line.chars[p])) ++p;
    return p;
}

// The keys that move the cursor or end the line's tail, all of which go back to overtype.
bool applyMovement(EditLine& line, int key, EditEffect& effect) {
    switch (key) {
    case kKeyLeft: case 29:
        if (line.cursor > 0) --line.cursor;
        break;
    case kKeyRight: case 28:
        // Moving right at the line's end adds a blank, so the line grows until putText refuses at
        // the limit with a bell.
        line.insert = false;
        if (line.cursor < length(line)) ++line.cursor;
        else putText(line, " ", effect);
        break;
    case kKeyHome: case 11: line.cursor = 0; break;
    case kKeyEnd: case 14: line.cursor = length(line); break;
    case kKeyCtrlLeft: case 2: line.cursor = wordLeft(line); break;
    case kKeyCtrlRight: case 6: line.cursor = wordRight(line); break;
    case kKeyCtrlEnd: case 5:
        if (line.cursor < length(line)) {
            line.chars.resize(static_cast<std::size_t>(line.cursor));
            effect.redrawFrom = line.cursor;
        }
        break;
    case 27: case 21:
        // An already empty line needs no redraw; otherwise redrawing from 0 with oldLength lets
        // the caller blank the old text.
        if (!line.chars.empty()) effect.redrawFrom = 0;
        line.chars.clear();
        line.cursor = 0;
        break;
    case kKeyCtrlEnter: case 10: break;
    default: return false;
    }
    line.insert = false;
    return true;
}

}  // namespace

bool isTypedKey(int key) { return (key >= 32 && key <= 255 && key != 253) || isTakenCtrl(key); }

bool isMovementKey(int key) {
    // applyMovement's cases are the table: what it takes on an empty line is a movement key.
    EditLine scratch;
    EditEffect effect;
    return applyMovement(scratch, key, effect);
}

EditEffect applyKey(EditLine& line, int key) {
    EditEffect effect;
    // Taken before any change, since the caller blanks the cells between the new length and this
    // one.
    effect.oldLength = length(line);
    if (isTypedKey(key)) {
        putText(line, std::string(1, static_cast<char>(key)), effect);
        return effect;
    }
    if (applyMovement(line, key, effect)) return effect;
    switch (key) {
    case 8:
        // The cursor steps back before the deletion, so it ends on the freed place. At the start
        // of the line the first character goes instead.
        if (line.cursor > 0) deleteAt(line, --line.cursor, effect);
        else if (!line.chars.empty()) deleteAt(line, 0, effect);
        break;
    case kKeyDel:
        if (line.cursor < length(line)) deleteAt(line, line.cursor, effect);
        break;
    // Blanks up to the next multiple of 8: from 5 it puts in 3. When overtyping they replace the
    // characters there.
    case 9: putText(line, std::string(static_cast<std::size_t>(8 - line.cursor % 8), ' '), effect); break;
    case kKeyIns: case 18: line.insert = !line.insert; break;
    case 20: effect.toggleKeyLine = true; break;
    case 13: effect.done = true; break;
    case 3: case kKeyCtrlBreak: effect.breakOff = true; break;
    default: effect.bell = isBellKey(key); break;  // F1 to F12 and the rest: ignored
    }
    return effect;
}

std::optional<std::string> lineToReply(std::string_view line) {
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string_view::npos) return std::string();
    if (line[i] == '"') {
        // A quoted reply keeps its commas and inner blanks, and only blanks may follow the closing
        // quote. Without a closing quote everything to the end of the line counts, trailing blanks
        // included.
        const std::size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos) return std::string(line.substr(i + 1));
        if (line.find_first_not_of(' ', close + 1) != std::string_view::npos) return std::nullopt;
        return std::string(line.substr(i + 1, close - i - 1));
    }
    if (line.find(',', i) != std::string_view::npos) return std::nullopt;
    const std::size_t last = line.find_last_not_of(' ');
    return std::string(line.substr(i, last - i + 1));
}

std::string yesNoLetter(std::string_view reply) {
    if (reply.empty()) return std::string();
    return std::string(1, lowerByte(reply[0]));
}

}  // namespace nw
