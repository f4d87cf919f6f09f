#pragma once
// Drive C: over the host file system. C:\ is "/", its current directory is the process's
// working directory, and every host entry is seen under a unique 8.3 short name, given out once
// per directory per run. The drive is its parts: where it is (HostTree, the one owner of the
// working directory, the tables and what was resolved last), naming, the files by handle and
// the directories; all of them make their host calls through one HostCalls. Answers come back
// as DOS would give them; nothing here raises.
#include <chrono>

#include "platform/drive/drive_directories.h"
#include "platform/drive/drive_files.h"
#include "platform/drive/drive_gate.h"
#include "platform/drive/drive_names.h"
#include "platform/drive/host_calls.h"
#include "platform/drive/host_tree.h"
#include "platform/drive/open_ahead.h"

namespace nw {

class DosDrive {
public:
    // aheadAge: how long a page opened ahead is kept (tests that take their time ask for longer).
    explicit DosDrive(std::chrono::milliseconds aheadAge = OpenAhead::kMaxAge) : ahead_(calls_, aheadAge) {}
    DosDrive(const DosDrive&) = delete;
    DosDrive& operator=(const DosDrive&) = delete;

    DriveNames& names() { return names_; }                    // typed names made full
    DriveFiles& files() { return files_; }                    // files by handle
    DriveDirectories& directories() { return directories_; }  // directories and copies
    DriveGate& gate() { return gate_; }  // what every operation passes, for the pages opened ahead

    // The directory the system failed to read on the way of the drive's last naming or resolve
    // (the working directory's walk, the directories of a name); nullptr when that did not
    // fail on a reading. Valid until the next call.
    const UnreadDirectory* unreadDirectory() const { return tree_.unreadDirectory(); }

    // Opening the pages of a large listing ahead, on (as built) or off.
    void setOpenAhead(bool on) { gate_.setOpenAhead(on); }
    // True when every page asked to be opened ahead has been prepared (tests wait for it).
    bool aheadPrepared() { return gate_.prepared(); }

    // Test seams: a write call in place of pwrite, a close call in place of close (for the
    // handles and the pages opened ahead), and faults for the other host calls.
    void setWriteCall(WriteCall call) { calls_.setWriteCall(std::move(call)); }
    void setCloseCall(CloseCall call) { calls_.setCloseCall(std::move(call)); }
    void setFaultHook(FaultHook hook) { calls_.setFaultHook(std::move(hook)); }
    // Test seam: the directory size from which the working directory's table is watched.
    void setWatchedFrom(off_t bytes) { tree_.setWatchedFrom(bytes); }

private:
    // (declared in the order they are built: each part is handed those above it)
    HostCalls calls_;
    HostTree tree_{calls_};
    OpenAhead ahead_;
    DriveGate gate_{tree_, calls_, ahead_};  // (before the parts that pass it: it ends after them)
    DriveNames names_{tree_};
    DriveFiles files_{tree_, calls_, gate_};
    DriveDirectories directories_{tree_, calls_, gate_};
};

}  // namespace nw
