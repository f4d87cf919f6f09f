// The bare append loop: what the machine allows for appending one fix to every
// page of a directory. Reads the fix once, then for each NAME.HTM of the
// directory opens it for appending, writes the fix in one call and closes it.
//
//   baseline FIXFILE [DIRECTORY]
//
// Exits 1 with a message on the first failure.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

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
    std::fprintf(stderr, "baseline: %s %s: %s\n", what, name, std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: baseline FIXFILE [DIRECTORY]\n", stderr);
        return 2;
    }
    std::string fix;
    if (!readWhole(argv[1], fix)) return fail("cannot read", argv[1]);
    const char* directory = argc == 3 ? argv[2] : ".";
    DIR* listing = ::opendir(directory);
    if (listing == nullptr) return fail("cannot list", directory);
    int base = ::dirfd(listing);
    while (dirent* entry = ::readdir(listing)) {
        if (!isPage(entry->d_name)) continue;
        int fd = ::openat(base, entry->d_name, O_WRONLY | O_APPEND);
        if (fd < 0) return fail("cannot open", entry->d_name);
        if (::write(fd, fix.data(), fix.size()) != static_cast<ssize_t>(fix.size())) return fail("cannot write", entry->d_name);
        if (::close(fd) != 0) return fail("cannot close", entry->d_name);
    }
    ::closedir(listing);
    return 0;
}
