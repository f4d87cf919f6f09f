#include "services/console.h"

#include "platform/terminal/terminal.h"
#include "services/display.h"
#include "services/errors.h"
#include "services/shown_text.h"

namespace nw {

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
    // Control bytes come only from names (the run's own texts hold none, and its line ends are
    // plainLineEnd's): they are shown as '?', so that no name drives the terminal that shows
    // plain output or breaks a line of the report in two.
    const std::size_t before = plainPending_.size();
    appendShown(plainPending_, bytes);
    state_.plainColumn += static_cast<int>(plainPending_.size() - before);
}

void Console::reportLine(std::string_view text) {
    plainPending_ += shownText(text);
    plainPending_ += '\n';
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
    if (ending == Ending::kEndOfStatement) {
        // Lines streaming onto the display go out a frame at a time; plain output at once.
        display_.flushAtFramePace();
        sendPlain();
    }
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
    sendPlain();
}

void Console::sendPlain() {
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
