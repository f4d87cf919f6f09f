// Runs one command and measures it as a whole process: wall seconds (monotonic
// clock), user and system seconds and peak resident memory (from wait4).
//
//   timeit [-d DIR] [-i IN] [-o OUT] [-r RESULT] [-t SECONDS] -- COMMAND [ARG ...]
//
// -d runs the command in DIR; -i and -o redirect its standard input and output
// (standard error goes with -o); -r writes the result line to RESULT instead of
// standard output; -t kills the command after SECONDS. The result line is
//   WALL USER SYS MAXRSS_KIB STATUS
// where STATUS is the exit code, "sig:N" or "timeout". The command finds the monotonic time
// of the start, in nanoseconds, in NW_START_NS.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

volatile sig_atomic_t timedOut = 0;

void onAlarm(int) { timedOut = 1; }

double seconds(const timespec& from, const timespec& to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e9;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

void redirect(const char* path, int flags, int target) {
    int fd = ::open(path, flags, 0644);
    if (fd < 0 || ::dup2(fd, target) < 0) {
        std::fprintf(stderr, "timeit: %s: %s\n", path, std::strerror(errno));
        std::_Exit(127);
    }
    ::close(fd);
}

[[noreturn]] void startChild(const char* dir, const char* in, const char* out, char** command) {
    ::setpgid(0, 0);  // its own group, so a timeout ends what it started too
    if (dir != nullptr && ::chdir(dir) != 0) {
        std::fprintf(stderr, "timeit: %s: %s\n", dir, std::strerror(errno));
        std::_Exit(127);
    }
    if (in != nullptr) redirect(in, O_RDONLY, 0);
    if (out != nullptr) {
        redirect(out, O_WRONLY | O_CREAT | O_TRUNC, 1);
        ::dup2(1, 2);
    }
    ::execvp(command[0], command);
    std::fprintf(stderr, "timeit: %s: %s\n", command[0], std::strerror(errno));
    std::_Exit(127);
}

}  // namespace

int main(int argc, char** argv) {
    const char *dir = nullptr, *in = nullptr, *out = nullptr, *result = nullptr;
    unsigned limit = 0;
    int opt;
    while ((opt = ::getopt(argc, argv, "+d:i:o:r:t:")) != -1) {
        switch (opt) {
            case 'd': dir = optarg; break;
            case 'i': in = optarg; break;
            case 'o': out = optarg; break;
            case 'r': result = optarg; break;
            case 't': limit = static_cast<unsigned>(std::atoi(optarg)); break;
            default: return 2;
        }
    }
    if (optind >= argc) {
        std::fputs("usage: timeit [-d DIR] [-i IN] [-o OUT] [-r RESULT] [-t SECONDS] -- COMMAND [ARG ...]\n", stderr);
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = onAlarm;  // no SA_RESTART: the alarm must break the wait
    ::sigaction(SIGALRM, &action, nullptr);
    timespec start{}, end{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    // the start handed down, for a timer loaded into the command (bench/firstpage.cpp)
    ::setenv("NW_START_NS", std::to_string(start.tv_sec * 1000000000LL + start.tv_nsec).c_str(), 1);
    pid_t child = ::fork();
    if (child == 0) startChild(dir, in, out, argv + optind);
    if (child < 0) return 1;
    ::setpgid(child, child);
    if (limit > 0) ::alarm(limit);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) return 1;
        if (timedOut) ::kill(-child, SIGKILL);
    }
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    std::string state = timedOut               ? "timeout"
                        : WIFSIGNALED(status) ? "sig:" + std::to_string(WTERMSIG(status))
                                              : std::to_string(WEXITSTATUS(status));
    FILE* sink = result != nullptr ? std::fopen(result, "w") : stdout;
    if (sink == nullptr) return 1;
    std::fprintf(sink, "%.6f %.6f %.6f %ld %s\n", seconds(start, end), seconds(usage.ru_utime), seconds(usage.ru_stime),
                 usage.ru_maxrss, state.c_str());
    return sink == stdout ? 0 : (std::fclose(sink) == 0 ? 0 : 1);
}
