#include "support/sized_terminal.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "support/live_program.h"
#include "support/program_runner.h"

namespace nw::wholetest {

namespace {

// Runs a tool (no shell, a plain environment) and returns its standard output.
std::string runTool(const std::vector<std::string>& arguments, int* status) {
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string path = "PATH=/usr/local/bin:/usr/bin:/bin";
    std::string locale = "LC_ALL=C";
    char* envp[] = {path.data(), locale.data(), nullptr};
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(null, 2);
        execvpe(argv[0], argv.data(), envp);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return text;
}

std::string quoted(const std::string& word) {
    std::string text = "'";
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

}  // namespace

SizedTerminal::SizedTerminal(const std::string& directory, int columns, int rows, const std::string& term) {
    static std::atomic<int> counter{0};
    socket_ = "nwsized-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    char state[] = "/tmp/nwsizeXXXXXX";
    if (mkdtemp(state) == nullptr) throw std::runtime_error("mkdtemp");
    stateDirectory_ = state;
    std::string script = "cd " + quoted(directory) + " && env -u COMSPEC TERM=" + quoted(term) + " " +
                         quoted(programPath()) + "\necho $? > " + quoted(stateDirectory_ + "/exit.tmp") + "\nmv " +
                         quoted(stateDirectory_ + "/exit.tmp") + " " + quoted(stateDirectory_ + "/exit") +
                         "\nexec sleep 600\n";
    writeFile(stateDirectory_ + "/pane.sh", script);
    int status = -1;
    tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows),
          "sh " + quoted(stateDirectory_ + "/pane.sh")},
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
