#pragma once
// Drive C: over the host file system. C:\ is "/", its current directory is the process's
// working directory, and every host entry is seen under a unique 8.3 short name, given out once
// per directory per run. The drive is its parts: where it is (HostTree, the one owner of the
// working directory, the tables and what was resolved last), naming, the files by handle and
// the directories; all of them make their host calls through one HostCalls. Answers come back
// as DOS would give them; nothing here raises.
#include "platform/drive/drive_directories.h"
#include "platform/drive/drive_files.h"
#include "platform/drive/drive_names.h"
#include "platform/drive/host_calls.h"
#include "platform/drive/host_tree.h"

namespace nw {

class DosDrive {
public:
    DosDrive() = default;
    DosDrive(const DosDrive&) = delete;
    DosDrive& operator=(const DosDrive&) = delete;

    DriveNames& names() { return names_; }                    // typed names made full
    DriveFiles& files() { return files_; }                    // files by handle
    DriveDirectories& directories() { return directories_; }  // directories and copies

    // Test seams: a write call in place of pwrite, and faults for the other host calls.
    void setWriteCall(WriteCall call) { calls_.setWriteCall(std::move(call)); }
    void setFaultHook(FaultHook hook) { calls_.setFaultHook(std::move(hook)); }

private:
    // (declared in the order they are built: each part is handed those above it)
    HostCalls calls_;
    HostTree tree_{calls_};
    DriveNames names_{tree_};
    DriveFiles files_{tree_, calls_};
    DriveDirectories directories_{tree_, calls_};
};

}  // namespace nw
