/*
 * Runs a program in the one pane of a private tmux server and drives it with separate tmux calls,
 * which all go through tmux(). The constructor writes a shell script into a temporary state
 * directory and has tmux run it; script and object then talk through files there: go lets a held
 * program start, stty and exit report how it ended. What the pane shows is read back as text by
 * capture-pane, polled by the wait methods or turned into cells by parseCapture. settingsAfter
 * belongs after a successful waitForExit, since the script writes stty before exit.
 */
#include "support/tmux_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "support/polling.h"
#include "support/program_runner.h"
#include "support/program_start.h"
#include "support/tool.h"

namespace nw::test {

namespace {

constexpr int kPollIntervalMs = 20;  // a capture of the pane costs a tmux call

// The process id keeps test programs running side by side apart, the counter the sessions within
// one process. Two sessions with one name would share a server, and the first to go would kill the
// other's.
std::string uniqueSocket() {
    static std::atomic<int> counter{0};
    return "nwtest-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// Applies the parameters of one SGR sequence to the pen.
void applySgr(const std::string& parameters, ScreenCell& pen) {
    // Splits at semicolons; an empty field counts as 0. "1;;31" gives 1, 0, 31, and an empty
    // string gives a single 0, so a bare ESC[m resets the pen like ESC[0m.
    std::vector<int> p;
    std::size_t start = 0;
    while (start <= parameters.size()) {
        std::size_t end = parameters.find(';', start);
        if (end == std::string::npos) end = parameters.size();
        p.push_back(end > start ? std::atoi(parameters.substr(start, end - start).c_str()) : 0);
        start = end + 1;
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        int v = p[i];
        if (v == 0) {
            pen = ScreenCell{};
        } else if (v == 1) {
            pen.bold = true;
        } else if (v == 22) {
            pen.bold = false;
        } else if (v >= 30 && v <= 37) {
            pen.foreground = v - 30;
        } else if (v >= 90 && v <= 97) {
            // The bright colours follow the eight plain ones: 94 becomes 12.
            pen.foreground = v - 90 + 8;
        } else if (v == 39) {
            pen.foreground = -1;
        } else if (v >= 40 && v <= 47) {
            pen.background = v - 40;
        } else if (v >= 100 && v <= 107) {
            pen.background = v - 100 + 8;
        } else if (v == 49) {
            pen.background = -1;
        } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (v == 38 ? pen.foreground : pen.background) = p[i + 2];
            // Steps over the 5 and the palette number, which would otherwise be read as codes of
            // their own: in 38;5;31 the 31 would turn the foreground red.
            i += 2;
        } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
            i += 4;  // direct colours are not part of the palette
        }
    }
}

}  // namespace

// The pen is declared outside the loop and kept over line ends, so a colour set in one row holds
// in the next until a sequence changes it.
std::vector<ScreenRow> parseCapture(const std::string& captured) {
    std::vector<ScreenRow> rows(1);
    ScreenCell pen;
    std::size_t i = 0;
    while (i < captured.size()) {
        unsigned char c = static_cast<unsigned char>(captured[i]);
        if (c == '\n') {
            rows.emplace_back();
            ++i;
        } else if (c == 0x1b && i + 1 < captured.size() && captured[i + 1] == '[') {
            // The sequence runs to its final byte, 0x40 to 0x7e. Only those ending in m change the
            // pen, the others are skipped. When the text stops before a final byte, end is the
            // text's size and the loop ends.
            std::size_t end = i + 2;
            while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7e)) ++end;
            if (end < captured.size() && captured[end] == 'm') applySgr(captured.substr(i + 2, end - i - 2), pen);
            i = end + 1;
        } else if (c == 0x1b) {
            i += 2;  // another escape (a charset choice): not a cell
        } else {
            // The lead byte tells the length of the UTF-8 sequence: 0xe2 starts one of three
            // bytes, which together make one cell. A stray continuation byte (0x80 to 0xbf) is
            // taken alone, so the scan always moves on.
            std::size_t length = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
            ScreenCell cell = pen;
            cell.text = captured.substr(i, length);
            rows.back().push_back(cell);
            i += length;
        }
    }
    // The line feed after the last row has opened one row too many. Only that one is dropped:
    // blank screen rows before it stay, and row numbers keep matching the screen.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// Looks at the foreground only. Bold is added before the number is translated: terminal blue 4
// becomes 12 when bold, and the table turns that into 1 + 8 = 9. A bold default goes from 7 to 15.
int paletteColour(const ScreenCell& cell) {
    // Terminals number their colours red first, the PC palette blue first.
    static const int kPcOfTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int colour = cell.foreground < 0 ? 7 : cell.foreground;
    if (colour > 15) return colour;
    if (cell.bold && colour < 8) colour += 8;
    return kPcOfTerminal[colour % 8] + (colour >= 8 ? 8 : 0);
}

std::string rowText(const ScreenRow& row) {
    std::string text;
    for (const ScreenCell& cell : row) text += cell.text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool TmuxSession::available() {
    int status = -1;
    runTool({"tmux", "-V"}, &status);
    if (status == 0) return true;
    // An empty value and "0" count as not set: the result is still false, but the test does not
    // fail.
    const char* required = std::getenv("NW_REQUIRE_TMUX");
    if (required != nullptr && *required != '\0' && std::string_view(required) != "0")
        ADD_FAILURE() << "tmux cannot be started here, and NW_REQUIRE_TMUX is set";
    return false;
}

TmuxSession::TmuxSession(const std::string& directory, const std::vector<std::string>& arguments,
                         const TerminalShape& shape)
    : socket_(uniqueSocket()) {
    char state[] = "/tmp/nwtmuxXXXXXX";
    if (mkdtemp(state) == nullptr) throw std::runtime_error("mkdtemp");
    stateDirectory_ = state;
    // The program runs in the pane; afterwards the same shell records its status and the
    // terminal's settings in files of their own and stays, so the last screen can be read.
    // The program gets the environment every whole-program test gives it (programEnvironment),
    // with the pane's own TERM unless the shape names one.
    std::string command = "cd " + shellQuoted(directory) + " && env -i";
    // Each of these waits is put in front of the command, the later one first. With both set the
    // script waits for the go file and only then reads the line.
    if (shape.startsOnALine) command = "read -r startLine\n" + command;
    if (shape.held)
        command = "while [ ! -e " + shellQuoted(stateDirectory_ + "/go") + " ]; do sleep 0.02; done\n" + command;
    // An empty term and "-" both pass no name here. They part below, where only the empty one adds
    // TERM="$TERM", which the pane's shell expands to the value tmux gave it.
    for (const std::string& entry : programEnvironment(shape.term == "-" ? "" : shape.term, {}))
        command += ' ' + shellQuoted(entry);
    if (shape.term.empty()) command += " TERM=\"$TERM\"";
    command += " " + shellQuoted(programPath());
    for (const std::string& a : arguments) command += ' ' + shellQuoted(a);
    // The order matters. The status is saved first, because stty would replace $?. The settings
    // are written before the exit file, so they are there once waitForExit returns. The status
    // goes to exit.tmp and is renamed, so a poll never finds exit half written. The final sleep
    // keeps the pane open for ten minutes.
    std::string script = command + "\nstatus=$?\n" + "stty -a > " + shellQuoted(stateDirectory_ + "/stty") +
                         " 2>&1\n" + "echo $status > " + shellQuoted(stateDirectory_ + "/exit.tmp") + "\n" +
                         "mv " + shellQuoted(stateDirectory_ + "/exit.tmp") + " " +
                         shellQuoted(stateDirectory_ + "/exit") + "\n" + "exec sleep 600\n";
    // A Ctrl+C that reaches the whole terminal (a plain one keeps its signal keys) leaves the
    // shell waiting for the program, as an interactive shell does; the program starts with
    // the ordinary handling, since a trap is not inherited.
    script = "trap : INT\n" + script;
    // With the script in a file, only its path has to pass through the quoting of tmux's command
    // line.
    writeFile(stateDirectory_ + "/pane.sh", script);
    int status = -1;
    // The session is detached (-d), so no client's size comes into it and the pane gets the
    // shape's columns and rows.
    tmux({"new-session", "-d", "-x", std::to_string(shape.columns), "-y", std::to_string(shape.rows),
          "sh " + shellQuoted(stateDirectory_ + "/pane.sh")},
         &status);
    if (status != 0) throw std::runtime_error("tmux new-session failed");
    // Asked while the server runs, since the destructor needs the path after it is gone.
    socketPath_ = tmux({"display-message", "-p", "#{socket_path}"});
    while (!socketPath_.empty() && socketPath_.back() == '\n') socketPath_.pop_back();
}

TmuxSession::~TmuxSession() {
    // The server goes first, as its pane may still be writing into the state directory. The socket
    // is unlinked only if its path holds this session's own name, so an empty or unexpected answer
    // from tmux removes nothing.
    tmux({"kill-server"});
    // The server leaves its socket behind.
    if (socketPath_.find(socket_) != std::string::npos) ::unlink(socketPath_.c_str());
    removeTree(stateDirectory_);
}

// Each call names the session's socket, which keeps it off the user's own server, and -f /dev/null
// keeps the user's tmux configuration out of the tests.
std::string TmuxSession::tmux(const std::vector<std::string>& arguments, int* status) {
    std::vector<std::string> all = {"tmux", "-L", socket_, "-f", "/dev/null"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runTool(all, status);
}

// Because of -l the text "Enter" arrives as five letters; press sends the key.
void TmuxSession::type(const std::string& text) { tmux({"send-keys", "-t", "0", "-l", text}); }

void TmuxSession::paste(const std::string& text) {
    tmux({"set-buffer", "-b", "nwpaste", text});
    tmux({"paste-buffer", "-b", "nwpaste", "-t", "0"});
}

void TmuxSession::press(const std::string& key) { tmux({"send-keys", "-t", "0", key}); }

std::string TmuxSession::screen() { return tmux({"capture-pane", "-t", "0", "-p"}); }

std::string TmuxSession::screenWithColours() { return tmux({"capture-pane", "-t", "0", "-p", "-e"}); }

std::vector<ScreenRow> TmuxSession::cells() { return parseCapture(screenWithColours()); }

int TmuxSession::columns() { return std::atoi(tmux({"display", "-p", "-t", "0", "#{pane_width}"}).c_str()); }

void TmuxSession::resize(int columns, int rows) {
    tmux({"resize-window", "-t", "0", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxSession::history() { return tmux({"capture-pane", "-t", "0", "-p", "-J", "-S", "-"}); }

// For "12,3" the first atoi stops at the comma and gives 12, the second starts after it and gives
// 3.
std::pair<int, int> TmuxSession::cursor() {
    const std::string place = tmux({"display", "-p", "-t", "0", "#{cursor_x},#{cursor_y}"});
    return {std::atoi(place.c_str()), std::atoi(place.c_str() + place.find(',') + 1)};
}

// Only the file's existence counts; the script looks for it every 0.02 seconds.
void TmuxSession::start() { writeFile(stateDirectory_ + "/go", ""); }

// Call it once per session: with -o, tmux closes a pipe that is already open instead of opening
// another.
void TmuxSession::recordOutput() {
    tmux({"pipe-pane", "-t", "0", "-o", "cat >> " + shellQuoted(stateDirectory_ + "/recorded")});
}

// Before the first output there may be no file; that gives an empty string, not the "<missing
// ...>" text of readFile.
std::string TmuxSession::recorded() {
    const std::string path = stateDirectory_ + "/recorded";
    return exists(path) ? readFile(path) : std::string();
}

// Each poll captures the screen anew, without colours.
bool TmuxSession::waitUntil(const std::function<bool(const std::string&)>& test, int timeoutMs) {
    return pollUntil([&] { return test(screen()); }, timeoutMs, kPollIntervalMs);
}

bool TmuxSession::waitForText(const std::string& text, int timeoutMs) {
    return waitUntil([&](const std::string& s) { return s.find(text) != std::string::npos; }, timeoutMs);
}

// The file holds the shell's $?, so a program ended by a signal gives 128 plus its number: 137 for
// SIGKILL.
std::optional<int> TmuxSession::waitForExit(int timeoutMs) {
    const std::string exit = stateDirectory_ + "/exit";
    if (!pollUntil([&] { return exists(exit); }, timeoutMs, kPollIntervalMs)) return std::nullopt;
    return std::atoi(readFile(exit).c_str());
}

std::string TmuxSession::settingsAfter() { return readFile(stateDirectory_ + "/stty"); }

}  // namespace nw::test
