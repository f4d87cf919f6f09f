#include "services/keyboard.h"

#include <algorithm>
#include <optional>

#include "platform/terminal/keys.h"
#include "platform/terminal/terminal.h"
#include "services/display.h"
#include "services/stop_request.h"

namespace nw {

namespace {

// Ctrl+T's row: the numbers 1 to 10, each at the start of a field of 8 columns.
std::string keyLineText() {
    std::string text;
    for (int n = 1; n <= 10; ++n) {
        std::string field = std::to_string(n);
        field.resize(8, ' ');
        text += field;
    }
    return text;
}

}  // namespace

Keyboard::Keyboard(Console& console, Display& display, Terminal& terminal, ErrorState& errors)
    : console_(console), display_(display), terminal_(terminal), errors_(errors),
      decoder_(std::make_unique<KeyDecoder>()) {}

Keyboard::~Keyboard() = default;

std::string Keyboard::askReply(std::string_view prompt, QuestionKind kind) {
    if (beforeWait_) beforeWait_();
    std::optional<RawModeGuard> raw;
    if (terminal_.inputIsTerminal()) raw.emplace(terminal_);
    for (;;) {
        console_.writeRaw(prompt);
        if (kind == QuestionKind::kWithQuestionMark) console_.writeRaw("? ");
        const std::string line = editLine();
        if (std::optional<std::string> reply = lineToReply(line)) return *reply;
        // Enter has ended the typed row already, so an empty row comes before the message.
        console_.lineBreak();
        console_.printLine("Redo from start");
    }
}

std::string Keyboard::editLine() {
    const DisplayState& state = display_.state();
    echo_ = console_.state().consoleOutput || terminal_.inputIsTerminal();
    startRow_ = state.cursorRow;
    startColumn_ = state.cursorColumn;
    startScrolls_ = state.scrolls;
    EditLine line;
    // The prompt goes out before the wait, also into a pipe someone is watching.
    console_.flush();
    for (;;) {
        const EditEffect effect = applyKey(line, nextKey(line));
        show(effect, line);
        if (effect.breakOff) breakOff(line);
        if (effect.done) {
            endLine(line);
            return line.chars;
        }
    }
}

int Keyboard::nextKey(const EditLine& line) {
    if (!terminal_.inputIsTerminal()) return readInputKey(line);
    const Spot spot = cursorSpot(line.cursor);
    display_.moveCursor(spot.row, spot.column);
    display_.setCursorShape(line.insert ? CursorShape::kHalfBlock : CursorShape::kUnderline);
    console_.flush();
    const int key = readTerminalKey();
    display_.setCursorShape(CursorShape::kHidden);
    if (key < 0) {
        breakOffWhenStopped(line);
        console_.flush();
        raiseError(kInputPastEndOfFile);  // the terminal has gone away: no more input will come
    }
    return key;
}

int Keyboard::readTerminalKey() {
    for (;;) {
        const int byte = terminal_.readKeyByte(decoder_->pending() ? kEscTimeoutMs : -1);
        int key = kKeyNone;
        if (byte >= 0) key = decoder_->feed(static_cast<std::uint8_t>(byte));
        else if (decoder_->pending()) key = decoder_->timeout();
        else return -1;
        if (key != kKeyNone) return key;
    }
}

// Redirected standard input: every byte is the key with its code. Lines end at CR, and at an
// LF that does not follow a CR, so files with either line end work.
int Keyboard::readInputKey(const EditLine& line) {
    for (;;) {
        const int byte = terminal_.readInputByte();
        if (byte < 0) {
            breakOffWhenStopped(line);
            console_.flush();
            raiseError(kInputPastEndOfFile);  // the partial line is dropped
        }
        const bool afterCr = lastWasCr_;
        lastWasCr_ = byte == 13;
        if (byte == 10) {
            if (afterCr) continue;
            return 13;
        }
        return byte == 0 ? 254 : byte;
    }
}

void Keyboard::show(const EditEffect& effect, const EditLine& line) {
    if (!echo_) return;
    if (effect.bell) display_.bell();
    if (effect.toggleKeyLine) {
        keyLineShown_ = !keyLineShown_;
        display_.drawBottomRow(keyLineShown_ ? keyLineText() : std::string(kColumns, ' '));
    }
    if (effect.redrawFrom >= 0) {
        const Spot spot = spotAfterChars(effect.redrawFrom);
        display_.moveCursor(spot.row, spot.column);
        std::string tail = line.chars.substr(static_cast<std::size_t>(effect.redrawFrom));
        const int gone = effect.oldLength - static_cast<int>(line.chars.size());
        if (gone > 0) tail.append(static_cast<std::size_t>(gone), ' ');
        display_.write(tail);
    }
}

void Keyboard::endLine(const EditLine& line) {
    if (echo_) {
        const Spot spot = spotAfterChars(static_cast<int>(line.chars.size()));
        display_.moveCursor(spot.row, spot.column);
        display_.newLine();
    }
    if (terminal_.inputEchoed()) {
        // The terminal has shown the line and its Enter already.
        console_.plainLineEchoed();
    } else if (!console_.state().consoleOutput) {
        console_.plainBytes(line.chars);
        console_.lineBreak();
    }
    console_.flush();
}

void Keyboard::breakOffWhenStopped(const EditLine& line) {
    StopRequest stop = pendingStop();
    if (stop != StopRequest::kNone) breakOff(line, stop);
}

void Keyboard::breakOff(const EditLine& line, StopRequest request) {
    if (terminal_.inputIsTerminal()) terminal_.discardTypeahead();
    if (echo_) {
        const Spot spot = spotAfterChars(static_cast<int>(line.chars.size()));
        display_.moveCursor(spot.row, spot.column);
    }
    breakProgram(errors_, console_, request);
}

// Where the text after the line's first count characters goes: the start for none, else the
// cell after the last of them (column 81 when that one ends a row). Rows follow the scrolling
// that the line itself caused.
Keyboard::Spot Keyboard::spotAfterChars(int count) const {
    const int top = startRow_ - static_cast<int>(display_.state().scrolls - startScrolls_);
    if (count == 0) return {std::max(top, 1), startColumn_};
    const int last = startColumn_ - 1 + count - 1;
    return {std::max(top + last / kColumns, 1), last % kColumns + 2};
}

// The cell of the character at position (or of the place after the end); when that place lies
// below the text window the cursor waits at column 81 of the bottom row.
Keyboard::Spot Keyboard::cursorSpot(int position) const {
    const int top = startRow_ - static_cast<int>(display_.state().scrolls - startScrolls_);
    const int offset = startColumn_ - 1 + position;
    const Spot spot{std::max(top + offset / kColumns, 1), offset % kColumns + 1};
    if (spot.row > kWindowRows) return spotAfterChars(position);
    return spot;
}

void Keyboard::waitForAnyKey() {
    if (beforeWait_) beforeWait_();
    if (!terminal_.inputIsTerminal()) return;
    RawModeGuard raw(terminal_);
    terminal_.discardTypeahead();
    *decoder_ = KeyDecoder();
    console_.flush();
    int byte = terminal_.readKeyByte(-1);
    if (byte < 0) return;
    // The rest of a key's sequence is read too, so none of it is left for what runs next.
    decoder_->feed(static_cast<std::uint8_t>(byte));
    while (decoder_->pending()) {
        byte = terminal_.readKeyByte(kEscTimeoutMs);
        if (byte < 0) decoder_->timeout();
        else decoder_->feed(static_cast<std::uint8_t>(byte));
    }
}

}  // namespace nw
