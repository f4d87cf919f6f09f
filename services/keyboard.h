#pragma once
// Keyboard line input: askReply over the line editor (services/line_editor.h), redirected input.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/console.h"
#include "services/errors.h"
#include "services/line_editor.h"

namespace nw {

class Display;
class KeyDecoder;
class Terminal;

// How a question is shown: its prompt followed by "? ", or its prompt alone.
enum class QuestionKind { kWithQuestionMark, kPromptOnly };

class Keyboard {
public:
    // Prompts, "Redo from start" and the reply on plain output go through console; the line
    // being edited is drawn on display.
    Keyboard(Console& console, Display& display, Terminal& terminal, ErrorState& errors);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;
    // Asks the question until the line gives an acceptable reply and returns it. The break key
    // ends the program through the break path; redirected input running out raises 62.
    std::string askReply(std::string_view prompt, QuestionKind kind);
    // The exit sequence's wait: discards typed-ahead keys, waits for one key, no echo.
    void waitForAnyKey();
    // Called before every wait for the user (the drive lets go of the pages it opened ahead,
    // so that none stays locked while the run waits).
    void setBeforeWait(std::function<void()> call) { beforeWait_ = std::move(call); }

private:
    struct Spot {
        int row;
        int column;
    };
    std::string editLine();
    int nextKey(const EditLine& line);
    int readTerminalKey();
    int readInputKey(const EditLine& line);
    void show(const EditEffect& effect, const EditLine& line);
    void endLine(const EditLine& line);
    [[noreturn]] void breakOff(const EditLine& line, StopRequest request = StopRequest::kBreakKey);
    // A stop signal that ended the wait for a key breaks the question off; else nothing.
    void breakOffWhenStopped(const EditLine& line);
    // The cell where the text after the line's first count characters goes.
    Spot spotAfterChars(int count) const;
    // The cell the cursor stands on for position in the line.
    Spot cursorSpot(int position) const;

    Console& console_;
    Display& display_;
    Terminal& terminal_;
    ErrorState& errors_;
    std::unique_ptr<KeyDecoder> decoder_;  // the terminal's bytes to keys
    bool echo_ = false;          // the line is drawn on the screen while it is edited
    int startRow_ = 1;           // where the line's first character goes
    int startColumn_ = 1;
    long startScrolls_ = 0;      // the display's scroll count when the line started
    bool keyLineShown_ = false;  // Ctrl+T's row of function-key numbers
    bool lastWasCr_ = false;     // redirected input: an LF right after a CR is swallowed
    std::function<void()> beforeWait_;
};

}  // namespace nw
