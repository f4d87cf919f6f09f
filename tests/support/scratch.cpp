/*
 * Gives the tests real directories, files, times and locks to work on. A ScratchDirectory that was
 * entered goes back to the earlier working directory before removeTree deletes its own. The name
 * lists and tree listings are sorted, by a vector sort or by map keys, so two of them compare
 * equal whatever order the file system gives. Locks are taken in forked children; LockHolder keeps
 * its child alive through a pair of pipes, one for the answer and one whose closing ends it.
 */
#include "support/scratch.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace nw::test {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// A test may leave a directory without read or write bits: give them back before removing.
int removeOne(const char* path, const struct stat*, int, struct FTW*) {
    ::chmod(path, 0700);
    ::remove(path);
    // Zero tells nftw to go on, so one entry that cannot be removed does not stop the rest.
    return 0;
}

}  // namespace

ScratchDirectory::ScratchDirectory(Use use, const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, so pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
    path_ = pattern;
    if (use == kEntered) {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) fail("getcwd");
        // Stays empty for kApart, which is how the destructor knows there is nothing to go back
        // to.
        previous_ = cwd;
        if (::chdir(path_.c_str()) != 0) fail("chdir " + path_);
    }
}

ScratchDirectory::~ScratchDirectory() {
    // A destructor must not throw, so a failure is reported to the test and the removal still goes
    // ahead.
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0)
        ADD_FAILURE() << "cannot go back to " << previous_;
    removeTree(path_);
}

void removeTree(const std::string& path) {
    if (!exists(path)) return;
    // Parents before their entries, so that each can be read, then everything removed.
    ::nftw(path.c_str(), [](const char* p, const struct stat* st, int, struct FTW*) {
        if (S_ISDIR(st->st_mode)) ::chmod(p, 0700);
        return 0;
    }, 16, FTW_PHYS);
    ::nftw(path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
    // Takes what the walks left behind. The error code form does not throw for file system errors,
    // which matters when a destructor calls this.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void writeFile(const std::string& path, const std::string& bytes) {
    fs::path parent = fs::path(path).parent_path();
    // A bare file name has an empty parent path, and then there is no directory to make.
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
    // lstat looks at the link itself, so a link whose target is gone still exists here;
    // isDirectory follows links instead.
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> directoryNames(const std::string& path) {
    std::vector<std::string> names;
    // With an error code, a directory that cannot be opened gives an empty list instead of an
    // exception.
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

std::string treeListing(const std::string& directory) {
    std::map<std::string, std::string> lines;
    std::error_code error;
    // The directory itself comes first, under the name ".", so a change to its own mode or times
    // shows too.
    std::vector<fs::path> paths{fs::path(directory)};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory, error)) paths.push_back(entry.path());
    for (const fs::path& path : paths) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        // The mode is printed in decimal: a regular file with 0644 gives 33188. The change time
        // shows a write even when the modification time was put back afterwards.
        std::string line = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
        if (S_ISLNK(st.st_mode)) line += " -> " + fs::read_symlink(path, error).string();
        if (S_ISREG(st.st_mode)) line += " " + readFile(path.string());
        lines[fs::relative(path, directory, error).string()] = line;
    }
    std::string listing;
    for (const auto& [name, line] : lines) listing += name + " " + line + "\n";
    return listing;
}

void setModified(const std::string& path, long seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

long modifiedOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long>(st.st_mtime);
}

long long ageAccessTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail("stat " + path);
    // The first entry is the access time, and UTIME_OMIT leaves the modification time alone. A
    // file modified at second 1000000 gets access second 913600.
    timespec times[2] = {st.st_mtim, {0, UTIME_OMIT}};
    times[0].tv_sec -= 86400;
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) fail("utimensat " + path);
    // Read back from the file, so the caller compares later reads with what the file system really
    // stored.
    return accessTimeOf(path);
}

long long accessTimeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec;
}

bool marksReads(const std::string& path) {
    struct statvfs mount {};
    // When the mount cannot be asked, the answer is true.
    return ::statvfs(path.c_str(), &mount) != 0 || (mount.f_flag & ST_NOATIME) == 0;
}

LockHolder::LockHolder(const std::string& path, LockKind kind) {
    int ready[2], release[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) fail("pipe2");
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        close(ready[0]);
        // The child must drop its own copy of this write end, or its read below would never see
        // the pipe close.
        close(release[1]);
        int fd = ::open(path.c_str(), O_RDWR);
        if (fd < 0 && kind == LockKind::kFlock) fd = ::open(path.c_str(), O_RDONLY);  // flock needs no write access
        bool locked = false;
        // Waits for as long as another holder keeps the lock, and the constructor waits with it;
        // the record lock below is refused at once instead.
        if (fd >= 0 && kind == LockKind::kFlock) locked = flock(fd, LOCK_EX) == 0;
        if (fd >= 0 && kind == LockKind::kRecord) {
            // Start and length stay zero, which covers the file from its beginning to its end,
            // however far it grows.
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            locked = fcntl(fd, F_SETLK, &lock) == 0;
        }
        char answer = locked ? 'y' : 'n';
        if (::write(ready[1], &answer, 1) != 1) _exit(1);
        char ignored;
        // Returns once the parent closes its end or dies, so the child does not outlive the test.
        // Its exit drops the lock.
        while (::read(release[0], &ignored, 1) > 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    pid_ = pid;
    release_ = release[1];
    char answer = 'n';
    // Blocks until the child has tried the lock. A child that ends without answering closes the
    // pipe, which leaves locked_ false.
    locked_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
}

LockHolder::~LockHolder() {
    // Must come before waitpid: the child exits only when this pipe closes.
    close(release_);
    waitpid(pid_, nullptr, 0);
}

bool anotherCouldLock(const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open(path.c_str(), O_RDONLY);
        // LOCK_NB answers at once when the lock is held. A lock that is got goes with the child's
        // exit, so the check leaves nothing locked.
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace nw::test
