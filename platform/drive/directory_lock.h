#pragma once
// The page directories this run works on, each held for the rest of the run by a kernel lock
// on the directory itself, so that a second run on one of them is refused before it writes
// there. The kernel lets go when the run ends, however it ends: nothing is left behind.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/dos_types.h"

namespace nw {

class DirectoryLocks {
public:
    DirectoryLocks() = default;
    ~DirectoryLocks();
    DirectoryLocks(const DirectoryLocks&) = delete;
    DirectoryLocks& operator=(const DirectoryLocks&) = delete;

    // Holds the host directory at hostPath (an exclusive flock on it, not waited for) until
    // releaseAll or the end of the process. One directory is one lock, whatever path named it
    // (a link, "." or the absolute path): held already by this run, it is kNone at once. Held
    // by another process: kSharingViolation. A directory that cannot be opened or locked: the
    // answer for its errno. The soft limit on descriptors is raised to the hard one when the
    // holds need it; a hold that would leave the run fewer than a few dozen descriptors for its
    // files is kNoHandle, and holds nothing.
    DosError hold(const std::string& hostPath);
    // Lets go of every directory held.
    void releaseAll();
    std::size_t heldCount() const { return held_.size(); }

private:
    struct Held {
        int fd;
        std::uint64_t device;
        std::uint64_t inode;
    };
    // A directory's device and inode, for the set of those held.
    struct IdentityHash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& id) const {
            return std::hash<std::uint64_t>{}(id.second * 0x9E3779B97F4A7C15ULL ^ id.first);
        }
    };
    std::vector<Held> held_;
    // the identities of held_, so that a tree's thousands of holds are not each a search
    std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, IdentityHash> identities_;
    std::size_t limit_ = 0;  // the soft limit on descriptors as last asked
};

}  // namespace nw
