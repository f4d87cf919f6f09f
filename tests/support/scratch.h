#pragma once
// Real host files for the tests: a scratch directory (apart, or the working directory while it
// lives), a fixture that works in one, whole-file helpers, and a child process that holds a lock
// on a file the way another program keeps it open.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nw::test {

// A fresh directory /tmp/<prefix>XXXXXX, removed with everything in it at the end. The default
// prefix "nw" gives an eight-character name, so its path can also be typed as an 8.3 path.
class ScratchDirectory {
public:
    enum Use {
        kApart,    // only made: the working directory stays where it is
        kEntered,  // the working directory while the object lives, then back to the one before
    };
    explicit ScratchDirectory(Use use = kApart, const std::string& prefix = "nw");
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with a relative name.
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string previous_;  // the working directory to go back to (kEntered)
    std::string path_;
};

// A test that works in a scratch directory of its own, entered in SetUp and left in TearDown.
// Its name (nwtestXXXXXX) is longer than eight characters, so the drive gives it a short name.
class ScratchDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_.emplace(ScratchDirectory::kEntered, "nwtest");
        root_ = scratch_->path();
    }
    void TearDown() override { scratch_.reset(); }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    std::optional<ScratchDirectory> scratch_;
    std::string root_;
};

// Removes a directory and everything in it, whatever its permission bits; nothing when it is not
// there.
void removeTree(const std::string& path);

// Writes bytes into a file, replacing it; the parent directories are made as needed.
void writeFile(const std::string& path, const std::string& bytes);
// The bytes of a file; "<missing PATH>" when it cannot be read, so a missing file never reads
// as an empty one.
std::string readFile(const std::string& path);
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
// The names in a directory (not recursive), sorted, hidden ones included.
std::vector<std::string> directoryNames(const std::string& path);
// The path and bytes of every regular file below a directory, relative names as keys.
std::map<std::string, std::string> snapshot(const std::string& directory);
// Every entry below a directory as lstat sees it, one line each in name order: its relative
// name, type and mode, size, modification and change times (to the nanosecond), and a link's
// target or a regular file's bytes. Equal listings: nothing in the tree was written.
std::string treeListing(const std::string& directory);
// Sets a file's modification time (seconds since the epoch).
void setModified(const std::string& path, long seconds);
// A file's modification time; -1 when it has none.
long modifiedOf(const std::string& path);
// Sets a file's access time a day before its modification time, as a relatime mount leaves
// it after a copy (the next read would mark it), and gives that time in nanoseconds.
long long ageAccessTime(const std::string& path);
// A file's access time in nanoseconds; -1 when it has none.
long long accessTimeOf(const std::string& path);
// Whether the file system of path marks reads in the access time at all.
bool marksReads(const std::string& path);

enum class LockKind {
    kFlock,   // flock, as another program that keeps the file open
    kRecord,  // an fcntl record lock on the whole file
};

// A child process that holds an exclusive lock on a file until the object goes.
class LockHolder {
public:
    explicit LockHolder(const std::string& path, LockKind kind = LockKind::kFlock);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool locked() const { return locked_; }

private:
    int pid_ = -1;
    int release_ = -1;  // the child waits until this pipe is closed
    bool locked_ = false;
};

// True when another process could take an exclusive flock on the file now.
bool anotherCouldLock(const std::string& path);

}  // namespace nw::test
