/*
 * Runs the program in a terminal of a chosen size, through a tmux server of its own. The
 * constructor writes a shell script and starts a detached session on it; later calls send keys or
 * read the pane with further tmux commands. The exit status comes back through a file in
 * stateDirectory_, so the destructor stops the server before removing that directory.
 */
#include "support/sized_terminal.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "support/live_program.h"
#include "support/program_runner.h"
#include "support/tool.h"

namespace nw::wholetest {

SizedTerminal::SizedTerminal(const std::string& directory, int columns, int rows, const std::string& term) {
    static std::atomic<int> counter{0};
    // The process id separates test processes and the counter separates terminals within one:
    // nwsized-4711-0, then nwsized-4711-1.
    socket_ = "nwsized-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    char state[] = "/tmp/nwsizeXXXXXX";
    if (mkdtemp(state) == nullptr) throw std::runtime_error("mkdtemp");
    stateDirectory_ = state;
    // The status is written under another name and then moved, so waitForExit never finds a
    // half-written file. The sleep keeps the pane, and its last screen, readable for up to 600
    // seconds after the exit.
    std::string script = "cd " + shellQuoted(directory) + " && env -u COMSPEC TERM=" + shellQuoted(term) + " " +
                         shellQuoted(programPath()) + "\necho $? > " + shellQuoted(stateDirectory_ + "/exit.tmp") + "\nmv " +
                         shellQuoted(stateDirectory_ + "/exit.tmp") + " " + shellQuoted(stateDirectory_ + "/exit") +
                         "\nexec sleep 600\n";
    writeFile(stateDirectory_ + "/pane.sh", script);
    int status = -1;
    tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows),
          "sh " + shellQuoted(stateDirectory_ + "/pane.sh")},
         &status);
    if (status != 0) throw std::runtime_error("tmux new-session failed");
}

SizedTerminal::~SizedTerminal() {
    tmux({"kill-server"});
    removeTree(stateDirectory_);
}

std::string SizedTerminal::tmux(const std::vector<std::string>& arguments, int* status) {
    std::vector<std::string> all = {"tmux", "-L", socket_, "-f", "/dev/null"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runTool(all, status);
}

// With -l the text goes in letter by letter, so "Enter" is five characters; press sends it as the
// key.
void SizedTerminal::type(const std::string& text) { tmux({"send-keys", "-t", "0", "-l", text}); }

void SizedTerminal::press(const std::string& key) { tmux({"send-keys", "-t", "0", key}); }

std::string SizedTerminal::screen() { return tmux({"capture-pane", "-t", "0", "-p"}); }

int SizedTerminal::columns() { return std::atoi(tmux({"display", "-p", "-t", "0", "#{pane_width}"}).c_str()); }

bool SizedTerminal::waitForText(const std::string& text, int timeoutMs) {
    return pollUntil([&] { return screen().find(text) != std::string::npos; }, timeoutMs);
}

std::optional<int> SizedTerminal::waitForExit(int timeoutMs) {
    std::string file = stateDirectory_ + "/exit";
    if (!pollUntil([&] { return exists(file); }, timeoutMs)) return std::nullopt;
    return std::atoi(readFile(file).c_str());
}

}  // namespace nw::wholetest
