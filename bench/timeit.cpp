// Runs one command and measures it as a whole process: wall seconds (monotonic
// clock), user and system seconds and peak resident memory (from wait4).
//
//   timeit [-d DIR] [-i IN] [-o OUT] [-r RESULT] [-f FIRST] [-t SECONDS] -- COMMAND [ARG ...]
//
// -d runs the command in DIR; -i and -o redirect its standard input and output
// (standard error goes with -o); -r writes the result line to RESULT instead of
// standard output; -t kills the command after SECONDS. The result line is
//   WALL USER SYS MAXRSS_KIB STATUS
// where STATUS is the exit code, "sig:N" or "timeout". -f writes to FIRST the seconds from
// the start to the command's first open of a NAME.HTM (any case) in DIR, or nothing when it
// opens none: the directory is watched (inotify, from before the fork) by a thread that reads
// its events without waiting, so the time is the open's own within a few microseconds, and
// the command runs as it is (nothing loaded into it: it may be linked statically).
#include <fcntl.h>
#include <strings.h>
#include <sys/inotify.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace {

volatile sig_atomic_t timedOut = 0;

void onAlarm(int) { timedOut = 1; }

double seconds(const timespec& from, const timespec& to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e9;
}

double elapsed(const timespec& from, const timespec& to) { return seconds(from, to); }

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

void redirect(const char* path, int flags, int target) {
    int fd = ::open(path, flags, 0644);
    if (fd < 0 || ::dup2(fd, target) < 0) {
        std::fprintf(stderr, "timeit: %s: %s\n", path, std::strerror(errno));
        std::_Exit(127);
    }
    ::close(fd);
}

bool isPage(const char* name) {
    std::size_t length = std::strlen(name);
    return length >= 4 && strcasecmp(name + length - 4, ".htm") == 0;
}

// Reads the watch's events until a page is opened (its time goes to seconds) or stop is set.
// The reads do not wait: a wait would add the thread's wake-up to the time.
void watchFirstPage(int watch, int wd, const timespec& start, double& seconds, const std::atomic<bool>& stop) {
    alignas(inotify_event) char events[16 * 1024];
    while (!stop.load(std::memory_order_acquire)) {
        const ssize_t n = ::read(watch, events, sizeof events);
        if (n <= 0) continue;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && isPage(event->name)) {
                seconds = elapsed(start, now);
                ::inotify_rm_watch(watch, wd);  // the command's other opens make no events
                return;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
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
    const char *dir = nullptr, *in = nullptr, *out = nullptr, *result = nullptr, *first = nullptr;
    unsigned limit = 0;
    int opt;
    while ((opt = ::getopt(argc, argv, "+d:i:o:r:f:t:")) != -1) {
        switch (opt) {
            case 'd': dir = optarg; break;
            case 'i': in = optarg; break;
            case 'o': out = optarg; break;
            case 'r': result = optarg; break;
            case 'f': first = optarg; break;
            case 't': limit = static_cast<unsigned>(std::atoi(optarg)); break;
            default: return 2;
        }
    }
    if (optind >= argc) {
        std::fputs("usage: timeit [-d DIR] [-i IN] [-o OUT] [-r RESULT] [-f FIRST] [-t SECONDS] -- COMMAND [ARG ...]\n", stderr);
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = onAlarm;  // no SA_RESTART: the alarm must break the wait
    ::sigaction(SIGALRM, &action, nullptr);
    int watch = -1, wd = -1;
    if (first != nullptr) {
        watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        wd = watch < 0 ? -1 : ::inotify_add_watch(watch, dir != nullptr ? dir : ".", IN_OPEN);
        if (wd < 0) {
            std::fprintf(stderr, "timeit: cannot watch %s: %s\n", dir != nullptr ? dir : ".", std::strerror(errno));
            return 1;
        }
    }
    timespec start{}, end{};
    double firstPage = -1;
    std::atomic<bool> stop{false};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = ::fork();
    if (child == 0) startChild(dir, in, out, argv + optind);
    if (child < 0) return 1;
    // started after the fork (the child is then a copy of one thread), long before any page
    std::thread watcher;
    if (watch >= 0) watcher = std::thread(watchFirstPage, watch, wd, std::cref(start), std::ref(firstPage), std::cref(stop));
    ::setpgid(child, child);
    if (limit > 0) ::alarm(limit);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) return 1;
        if (timedOut) ::kill(-child, SIGKILL);
    }
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    if (watcher.joinable()) {
        stop.store(true, std::memory_order_release);
        watcher.join();
        ::close(watch);
        FILE* noted = std::fopen(first, "w");
        if (noted == nullptr) return 1;
        if (firstPage >= 0) std::fprintf(noted, "%.6f\n", firstPage);
        if (std::fclose(noted) != 0) return 1;
    }
    std::string state = timedOut               ? "timeout"
                        : WIFSIGNALED(status) ? "sig:" + std::to_string(WTERMSIG(status))
                                              : std::to_string(WEXITSTATUS(status));
    FILE* sink = result != nullptr ? std::fopen(result, "w") : stdout;
    if (sink == nullptr) return 1;
    std::fprintf(sink, "%.6f %.6f %.6f %ld %s\n", seconds(start, end), seconds(usage.ru_utime), seconds(usage.ru_stime),
                 usage.ru_maxrss, state.c_str());
    return sink == stdout ? 0 : (std::fclose(sink) == 0 ? 0 : 1);
}
