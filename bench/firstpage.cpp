// The time before the first page, loaded into the program with LD_PRELOAD: at the first open
// of a name ending in .HTM (any case), writes the seconds since the process was started to
// the file named by NW_FIRST_PAGE_FILE. The start is the monotonic time in nanoseconds that
// bench/timeit hands down in NW_START_NS, taken just before its fork.
//
//   gcc -x c++ -O2 -shared -fPIC -o firstpage.so firstpage.cpp -ldl   (no C++ library: the
//   program may link its own)
//   NW_FIRST_PAGE_FILE=first.txt LD_PRELOAD=./firstpage.so bench/timeit -- COMMAND
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

std::atomic<bool> seen{false};

bool isPage(const char* path) {
    std::size_t length = std::strlen(path);
    return length >= 4 && strcasecmp(path + length - 4, ".htm") == 0;
}

// Written with write(2) alone, as the program may hold any lock of the C library here.
void note(const char* path) {
    if (!isPage(path) || seen.exchange(true)) return;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const char* file = std::getenv("NW_FIRST_PAGE_FILE");
    const char* start = std::getenv("NW_START_NS");
    if (file == nullptr || start == nullptr) return;
    long long nanoseconds = now.tv_sec * 1000000000LL + now.tv_nsec - std::atoll(start);
    // (not through open, which is this file's)
    int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd < 0) return;
    char line[32];
    int length = std::snprintf(line, sizeof line, "%.6f\n", static_cast<double>(nanoseconds) / 1e9);
    if (length > 0) (void)!::write(fd, line, static_cast<std::size_t>(length));
    ::close(fd);
}

using OpenCall = int (*)(const char*, int, ...);
using OpenAtCall = int (*)(int, const char*, int, ...);
OpenCall realOpen = nullptr;
OpenAtCall realOpenAt = nullptr;

// Before the program's own start: nothing it opens is missed.
__attribute__((constructor)) void findTheRealCalls() {
    realOpen = reinterpret_cast<OpenCall>(dlsym(RTLD_NEXT, "open"));
    realOpenAt = reinterpret_cast<OpenAtCall>(dlsym(RTLD_NEXT, "openat"));
}

int modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, int) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    int mode = modeOf(flags, arguments);
    va_end(arguments);
    note(path);
    return realOpen(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    int mode = modeOf(flags, arguments);
    va_end(arguments);
    note(path);
    return realOpenAt(directory, path, flags, mode);
}

}
