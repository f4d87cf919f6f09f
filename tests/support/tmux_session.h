#pragma once
// Runs the built program on a real terminal: a private tmux server with one window (80x25 unless
// asked otherwise), keys
// sent in, the screen read back with its colours, and the terminal's settings read after the
// program has ended.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nw::test {

// One character cell of a captured screen.
struct ScreenCell {
    std::string text = " ";  // the character (one UTF-8 sequence)
    int foreground = -1;     // the terminal's number, 0 to 255 (red 1, blue 4); -1: its default
    int background = -1;
    bool bold = false;
};

using ScreenRow = std::vector<ScreenCell>;

// The rows of a `capture-pane -p -e` text with the colours of every cell.
std::vector<ScreenRow> parseCapture(const std::string& captured);
// The PC palette colour (0 black, 1 blue ... 4 red ... 15 white) a cell shows: bold lifts 0-7
// to 8-15; the default counts as 7; colours past 15 come back as they are.
int paletteColour(const ScreenCell& cell);
// The characters of a row, trailing blanks dropped.
std::string rowText(const ScreenRow& row);

// The terminal a session opens: its size, and the TERM the program sees (empty: as the tests
// were started; "-": no TERM at all).
struct TerminalShape {
    int columns = 80;
    int rows = 25;
    std::string term;
    // The program waits to start until start() is called: keys typed before then reach the
    // terminal in its ordinary line mode, as when typed while a program is starting.
    bool held = false;
    // The program starts once a line has been typed, read by the shell as one without a line
    // editor of its own reads a command: what is typed or pasted after it waits in the terminal.
    bool startsOnALine = false;
};

class TmuxSession {
public:
    // True when tmux can be started here. When it cannot and NW_REQUIRE_TMUX is set (CI sets
    // it), the calling test fails as well: the terminal tests never pass there by being skipped.
    static bool available();

    // Starts the program in directory with these arguments, in a fresh tmux server on a socket
    // of its own, on a terminal of this shape. COMSPEC is left unset.
    TmuxSession(const std::string& directory, const std::vector<std::string>& arguments = {},
                const TerminalShape& shape = {});
    // Kills the server and everything in it.
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Literal text, each byte as typed (send-keys -l).
    void type(const std::string& text);
    // Text pasted in one piece, as a terminal pastes it (line feeds become carriage returns).
    void paste(const std::string& text);
    // One named key as tmux knows it: Enter, Left, Home, IC, BSpace, Escape, C-c ...
    void press(const std::string& key);

    // The visible screen, one line per row, without colours.
    std::string screen();
    // The visible screen with the colours as SGR sequences (capture-pane -e).
    std::string screenWithColours();
    // The visible screen parsed into cells.
    std::vector<ScreenRow> cells();
    // The width tmux gives the window.
    int columns();
    // The window takes this size, as when the user drags its edge: the program gets SIGWINCH.
    void resize(int columns, int rows);
    // Every line of the pane from the top of its history, lines the terminal wrapped joined.
    std::string history();
    // Where the cursor stands (0-based column and row of the visible screen).
    std::pair<int, int> cursor();
    // A held program starts now.
    void start();
    // From now on every byte the pane's programs write is kept (tmux pipe-pane).
    void recordOutput();
    // The bytes kept since recordOutput.
    std::string recorded();

    // Polls the screen (bounded) until it satisfies the test; false when the time ran out.
    bool waitUntil(const std::function<bool(const std::string& screen)>& test, int timeoutMs = 5000);
    bool waitForText(const std::string& text, int timeoutMs = 5000);

    // The program's exit status once it has ended (bounded wait), nothing if it has not.
    std::optional<int> waitForExit(int timeoutMs = 5000);
    // `stty -a` as run in the same terminal right after the program ended.
    std::string settingsAfter();

private:
    std::string tmux(const std::vector<std::string>& arguments, int* status = nullptr);

    std::string socket_;
    std::string socketPath_;
    std::string stateDirectory_;
};

}  // namespace nw::test
