#include "services/console.h"

#include "services/byte_scan.h"
#include "services/errors.h"

namespace nw {

namespace {

// The next tab stop after column (stops at 9, 17, 25 and so on).
int nextTabStop(int column) { return ((column - 1) / kTabWidth + 1) * kTabWidth + 1; }

}  // namespace

Console::Console(Terminal& terminal, Display& display) : terminal_(terminal), display_(display) {
    state_.consoleOutput = terminal_.outputIsTerminal();
}

Console::~Console() {
    try {
        restoreTerminal();
    } catch (...) {
        // Nothing more can be done for the terminal on the way out.
    }
}

// ---- plain standard output ------------------------------------------------------------------

void Console::plainBytes(std::string_view bytes) {
    // Ordinary bytes go over in runs; only the line, tab and form controls move the column
    // their own way.
    while (!bytes.empty()) {
        // tab, line feed, vertical tab, form feed and carriage return are the bytes 9 to 13
        std::size_t run = findLowByte(bytes.data(), 0, bytes.size());
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < '\t')
            run = findLowByte(bytes.data(), run + 1, bytes.size());
        plainPending_.append(bytes.data(), run);
        state_.plainColumn += static_cast<int>(run);
        if (run == bytes.size()) return;
        const char ch = bytes[run];
        bytes.remove_prefix(run + 1);
        switch (ch) {
        case '\r':
        case '\n': plainLineEnd(); break;
        case '\t':
            plainPending_.push_back(ch);
            state_.plainColumn = nextTabStop(state_.plainColumn);
            break;
        case '\v':
        case '\f':
            plainPending_.push_back(ch);
            state_.plainColumn = 1;
            break;
        default: break;
        }
    }
}

void Console::plainLineEnd() {
    plainPending_ += "\r\n";
    state_.plainColumn = 1;
}

// ---- operations -----------------------------------------------------------------------------

void Console::clearScreen() {
    display_.clear();
    flush();
}

void Console::setColour(int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15) raiseError(kIllegalFunctionCall);
    display_.setColours(foreground, background);
}

void Console::printItem(std::string_view text, Ending ending) {
    const auto length = static_cast<long>(text.size());
    if (state_.consoleOutput) {
        const long used = display_.state().cursorColumn - 1;
        if (used > 0 && length > kColumns - used) display_.newLine();
        display_.write(text);
        if (ending == Ending::kEndOfStatement) display_.newLine();
    } else {
        const long used = state_.plainColumn - 1;
        if (used > 0 && length > kColumns - used) plainLineEnd();
        plainBytes(text);
        if (ending == Ending::kEndOfStatement) plainLineEnd();
    }
    if (ending == Ending::kEndOfStatement) flush();
}

void Console::printStatement(std::initializer_list<std::string_view> items) {
    if (items.size() == 0) {
        printItem({}, Ending::kEndOfStatement);
        return;
    }
    std::size_t i = 0;
    for (const std::string_view item : items)
        printItem(item, ++i == items.size() ? Ending::kEndOfStatement : Ending::kContinue);
}

void Console::printLine(std::string_view text) { printItem(text, Ending::kEndOfStatement); }

void Console::lineBreak() {
    if (state_.consoleOutput)
        display_.newLine();
    else
        plainLineEnd();
}

void Console::writeRaw(std::string_view bytes) {
    if (state_.consoleOutput)
        display_.write(bytes);
    else
        plainBytes(bytes);
}

void Console::flush() {
    display_.flush();
    if (!plainPending_.empty()) {
        terminal_.writeOutput(plainPending_);
        plainPending_.clear();
    }
}

void Console::restoreTerminal() {
    display_.restoreScreen();
    flush();
    terminal_.sendHeldOutput();
}

}  // namespace nw
