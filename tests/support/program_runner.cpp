#include "support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace nw::wholetest {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The environment a run gets: a plain one of our own, so that nothing from the test's
// surroundings (a COMSPEC, a NO_COLOR) changes what the program does.
std::vector<std::string> environmentFor(const ProgramRun& run) {
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C"};
    if (const char* home = std::getenv("HOME")) env.push_back(std::string("HOME=") + home);
    if (!run.term.empty()) env.push_back("TERM=" + run.term);
    if (run.comspec) env.push_back("COMSPEC=" + *run.comspec);
    // A sanitizer build of the program reads its options from the tests' own settings.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    env.insert(env.end(), run.environment.begin(), run.environment.end());
    return env;
}

// Standard input as a file of its own, so that a program that stops reading early never
// blocks the test and nothing lands in the directory under test.
int inputDescriptor(const ProgramRun& run) {
    if (run.inputKind == InputKind::kDevNull) {
        int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) fail("open /dev/null");
        return fd;
    }
    if (run.inputKind == InputKind::kClosed) return -1;
    int fd = memfd_create("nw-input", MFD_CLOEXEC);
    if (fd < 0) fail("memfd_create");
    std::size_t done = 0;
    while (done < run.input.size()) {
        ssize_t n = ::write(fd, run.input.data() + done, run.input.size() - done);
        if (n <= 0) fail("write input");
        done += static_cast<std::size_t>(n);
    }
    if (lseek(fd, 0, SEEK_SET) != 0) fail("lseek input");
    return fd;
}

// In the child: descriptors in place, a session of its own, then the program. Only
// async-signal-safe calls here.
[[noreturn]] void startChild(const std::string& directory, int input, int out, int err,
                             std::vector<char*>& argv, std::vector<char*>& envp, std::optional<unsigned> user) {
    setsid();
    if (user) {
        auto id = static_cast<uid_t>(*user);
        if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0)
            _exit(kCannotTakeUser);
    }
    if (input >= 0) {
        dup2(input, 0);
    } else {
        close(0);
    }
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

// Reads what the child writes on both pipes until both close or the time is up.
bool collect(int outFd, int errFd, std::string& out, std::string& err,
             std::chrono::steady_clock::time_point deadline) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) fail("poll");
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

}  // namespace

const char* programPath() { return NW_PROGRAM; }

ProgramResult runProgram(const std::string& directory, const ProgramRun& run) {
    std::vector<std::string> args = {programPath()};
    args.insert(args.end(), run.arguments.begin(), run.arguments.end());
    std::vector<std::string> env = environmentFor(run);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int input = inputDescriptor(run);
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) fail("pipe2");
    int output = outPipe[1];
    if (!run.outputPath.empty()) output = ::open(run.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) fail("open " + run.outputPath);
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) startChild(directory, input, output, errPipe[1], argv, envp, run.userId);
    if (input >= 0) close(input);
    if (output != outPipe[1]) close(output);
    close(outPipe[1]);
    close(errPipe[1]);

    ProgramResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run.timeoutMs);
    bool finished = collect(outPipe[0], errPipe[0], result.out, result.err, deadline);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    while (finished) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            finished = false;
            break;
        }
        ::usleep(2000);
    }
    if (!finished) {
        // Our own child and whatever it started in its session, nothing else.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        result.timedOut = true;
    }
    if (WIFEXITED(status)) {
        result.exited = !result.timedOut;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

ScratchDirectory::ScratchDirectory() {
    char name[] = "/tmp/nwXXXXXX";
    if (mkdtemp(name) == nullptr) fail("mkdtemp");
    path_ = name;
}

ScratchDirectory::~ScratchDirectory() { removeTree(path_); }

void removeTree(const std::string& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::string ScratchDirectory::operator/(const std::string& relative) const { return path_ + "/" + relative; }

void writeFile(const std::string& path, const std::string& bytes) {
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) fail("create " + path);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) fail("write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return "<missing " + path + ">";
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> directoryNames(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> snapshot(const std::string& directory) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory, error))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), directory).string()] = readFile(entry.path().string());
    return files;
}

std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

LockHolder::LockHolder(const std::string& path) {
    int ready[2], release[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) fail("pipe2");
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        close(ready[0]);
        close(release[1]);
        int fd = ::open(path.c_str(), O_RDWR);
        char ok = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1) _exit(1);
        char byte;
        while (::read(release[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char ok = 'n';
    if (::read(ready[0], &ok, 1) != 1) ok = 'n';
    close(ready[0]);
    pid_ = pid;
    release_ = release[1];
    if (ok != 'y') {
        close(release_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        release_ = -1;
    }
}

LockHolder::~LockHolder() {
    if (pid_ <= 0) return;
    close(release_);
    waitpid(pid_, nullptr, 0);
}

}  // namespace nw::wholetest
