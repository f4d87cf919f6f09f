// The floor of the program's promise: a loop that makes exactly the system calls the
// promise needs, one after the other, and little else. It takes the directory's lock, writes
// a listing file with a stat of every entry, then for every NAME.HTM opens it without
// following a link, looks at it (fstat), takes both locks (flock and an open-file record
// lock), reads its end (one pread of the fix's length), appends the fix, closes it and
// writes one log line through.
//
//   floor FIXFILE [DIRECTORY]
//
// Writes DIRECTORY/dir.tmp and DIRECTORY/nixward.log; exits 1 with a message on the first
// failure.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isPage(std::string_view name) {
    return name.size() > 4 && name.substr(name.size() - 4) == ".HTM";
}

bool readWhole(const char* path, std::string& text) {
    int fd = ::open(path, O_RDONLY);
    if (fd < 0) return false;
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return got == 0;
}

int fail(const char* what, const char* name) {
    std::fprintf(stderr, "floor: %s %s: %s\n", what, name, std::strerror(errno));
    return 1;
}

bool writeAll(int fd, const std::string& text) {
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The listing: a stat of every entry, one line each, written in blocks of 64 KiB. Keeps the
// page names for the loop.
int writeListing(int base, std::vector<std::string>& pages) {
    int listing = ::openat(base, "dir.tmp", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (listing < 0) return fail("cannot create", "dir.tmp");
    DIR* entries = ::fdopendir(::dup(base));
    if (entries == nullptr) return fail("cannot list", ".");
    std::string block;
    while (dirent* entry = ::readdir(entries)) {
        struct stat info {};
        if (::fstatat(base, entry->d_name, &info, 0) != 0) return fail("cannot stat", entry->d_name);
        block.append(entry->d_name).append(" ").append(std::to_string(info.st_size)).append("\r\n");
        if (isPage(entry->d_name)) pages.emplace_back(entry->d_name);
        if (block.size() >= 65536) {
            if (!writeAll(listing, block)) return fail("cannot write", "dir.tmp");
            block.clear();
        }
    }
    ::closedir(entries);
    if (!writeAll(listing, block) || ::close(listing) != 0) return fail("cannot write", "dir.tmp");
    return 0;
}

int fixPage(int base, int log, const char* name, const std::string& fix, std::string& end, std::string& line) {
    int fd = ::openat(base, name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail("cannot open", name);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail("cannot stat", name);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail("cannot lock", name);
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &record) != 0) return fail("cannot lock", name);
    auto fixLength = static_cast<off_t>(fix.size());
    if (info.st_size >= fixLength) {
        if (::pread(fd, end.data(), fix.size(), info.st_size - fixLength) < 0) return fail("cannot read", name);
    }
    if (::pwrite(fd, fix.data(), fix.size(), info.st_size) != static_cast<ssize_t>(fix.size()))
        return fail("cannot write", name);
    if (::close(fd) != 0) return fail("cannot close", name);
    line.assign(name).append(" converted successfully\r\n");
    if (!writeAll(log, line)) return fail("cannot write", "nixward.log");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: floor FIXFILE [DIRECTORY]\n", stderr);
        return 2;
    }
    std::string fix;
    if (!readWhole(argv[1], fix)) return fail("cannot read", argv[1]);
    const char* directory = argc == 3 ? argv[2] : ".";
    int base = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return fail("cannot open", directory);
    if (::flock(base, LOCK_EX | LOCK_NB) != 0) return fail("cannot lock", directory);
    std::vector<std::string> pages;
    if (int failed = writeListing(base, pages)) return failed;
    int log = ::openat(base, "nixward.log", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (log < 0) return fail("cannot create", "nixward.log");
    std::string end(fix.size(), '\0'), line;
    for (const std::string& page : pages)
        if (int failed = fixPage(base, log, page.c_str(), fix, end, line)) return failed;
    if (::close(log) != 0) return fail("cannot close", "nixward.log");
    ::close(base);
    return 0;
}
