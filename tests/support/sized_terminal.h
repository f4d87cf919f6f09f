#pragma once
// The program on a terminal of any size and any TERM: a private tmux server with one window of
// the size asked, keys typed in, the screen read back, the exit status once it has ended.
#include <optional>
#include <string>
#include <vector>

namespace nw::wholetest {

class SizedTerminal {
public:
    // Starts the program (no arguments) in directory on a columns x rows terminal with this TERM.
    SizedTerminal(const std::string& directory, int columns, int rows, const std::string& term);
    // Kills the server and everything in it.
    ~SizedTerminal();
    SizedTerminal(const SizedTerminal&) = delete;
    SizedTerminal& operator=(const SizedTerminal&) = delete;

    // Literal text, each byte as typed.
    void type(const std::string& text);
    // One key as tmux names it (Enter, C-c ...).
    void press(const std::string& key);
    // The visible screen, one line per row.
    std::string screen();
    // The width tmux gives the window.
    int columns();
    // Polls the screen (bounded) until it holds text.
    bool waitForText(const std::string& text, int timeoutMs = 5000);
    // The program's exit status once it has ended (bounded wait).
    std::optional<int> waitForExit(int timeoutMs = 10000);

private:
    std::string tmux(const std::vector<std::string>& arguments, int* status = nullptr);

    std::string socket_;
    std::string stateDirectory_;
};

}  // namespace nw::wholetest
