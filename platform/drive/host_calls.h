#pragma once
// The host file-system calls under the drive that a test may make fail: each one retried when
// interrupted, and asked of the fault hook first (with the host path it is about) while one is
// set. The drive makes every call of these kinds through here, so a test names a kind of call,
// never a text.
#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace nw {

enum class HostCall {
    kOpen,             // a file opened
    kReadDirectory,    // a directory's names read
    kStat,             // a listed entry looked at, links followed
    kStatLink,         // a listed entry looked at itself, when following it failed
    kMakeDirectory,
    kChangeDirectory,
    kFlush,            // an open file's bytes put on disk (asked with no path)
};

// Test seam: the errno to fail a call with, 0 to let it go ahead. Asked again when the call is
// retried.
using FaultHook = std::function<int(HostCall call, const std::string& hostPath)>;
// Test seam: replaces the write call (fd, data, count, offset) -> bytes written or -1.
using WriteCall = std::function<long(int, const char*, std::size_t, std::int64_t)>;
// Test seam: replaces the close call (fd) -> 0, or -1 with errno. Whatever it answers, the
// descriptor must be let go of, as the system's close does.
using CloseCall = std::function<int(int)>;

class HostCalls {
public:
    HostCalls();

    // open(2) of openName (hostPath itself, or its name alone relative to the working
    // directory), with flags: the descriptor, or -1 with errno. O_NOATIME in flags is a wish:
    // where the system refuses it (a file this process neither owns nor is privileged for)
    // the file is opened again without it, at once and for the rest of the run, the fault
    // hook asked once as for any open.
    int open(const char* openName, const std::string& hostPath, int flags) const;
    // The flags open makes its first try with (O_NOATIME dropped once the system refused it).
    int flagsFor(int flags) const;
    // opendir(3): the directory, or nullptr with errno.
    DIR* openDirectory(const std::string& hostPath) const;
    // The status of the entry name of directory, looked at through the directory's descriptor
    // directoryFd when it is one (else by its whole path); links followed unless asked not to.
    // 0, or -1 with errno.
    int statEntry(int directoryFd, const std::string& directory, const std::string& name, struct stat& st,
                  bool followLinks) const;
    int makeDirectory(const std::string& hostPath) const;    // 0, or -1 with errno
    int changeDirectory(const std::string& hostPath) const;  // 0, or -1 with errno
    int flush(int fd) const;                                 // fdatasync(2): 0, or -1 with errno
    // pwrite(2) through the write seam: the bytes written, or -1 with errno (not retried).
    long write(int fd, const char* data, std::size_t count, std::int64_t offset) const;
    // close(2) through the close seam: 0, or -1 with errno (not retried). The descriptor is
    // let go of whatever the answer, and its number may be another file's at once (another
    // thread's open): nothing is done with the number after this call, not even a retry.
    int close(int fd) const;

    void setFaultHook(FaultHook hook) { faultHook_ = std::move(hook); }
    void setWriteCall(WriteCall call);
    void setCloseCall(CloseCall call);
    // True while a fault hook is set: calls are then made by whole paths, which it is asked about.
    bool faulty() const { return static_cast<bool>(faultHook_); }

private:
    int injected(HostCall call, const std::string& hostPath) const {
        return faultHook_ ? faultHook_(call, hostPath) : 0;
    }

    FaultHook faultHook_;
    WriteCall writeCall_;
    CloseCall closeCall_;
    // Set once the system refused O_NOATIME on a file the open then made without it: the
    // files of a run have one owner as a rule, so the flag is not asked for again. (Opens may
    // come from more than one thread.)
    mutable std::atomic<bool> accessTimeRefused_{false};
};

}  // namespace nw
