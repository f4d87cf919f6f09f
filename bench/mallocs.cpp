// A malloc counter, loaded into a program with LD_PRELOAD: counts the calls of malloc,
// calloc, realloc and aligned allocation (operator new comes here through malloc) and, as
// the program ends, appends "ALLOCATIONS BYTES" to the file named by NW_MALLOCS_FILE.
//
//   g++ -O2 -shared -fPIC -o mallocs.so mallocs.cpp
//   NW_MALLOCS_FILE=counts.txt LD_PRELOAD=./mallocs.so COMMAND
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

std::atomic<unsigned long> calls{0};
std::atomic<unsigned long> bytes{0};

void count(std::size_t size) {
    calls.fetch_add(1, std::memory_order_relaxed);
    bytes.fetch_add(size, std::memory_order_relaxed);
}

// Written with write(2) alone: at exit no allocation may be made for the report.
__attribute__((destructor)) void report() {
    const char* path = std::getenv("NW_MALLOCS_FILE");
    if (path == nullptr) return;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    char line[64];
    int length = std::snprintf(line, sizeof line, "%lu %lu\n", calls.load(), bytes.load());
    if (length > 0) (void)!::write(fd, line, static_cast<std::size_t>(length));
    ::close(fd);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    count(size);
    return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) {
    count(n * size);
    return __libc_calloc(n, size);
}

void* realloc(void* old, std::size_t size) {
    count(size);
    return __libc_realloc(old, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    count(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* p = memalign(alignment, size);
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}

}  // extern "C"
