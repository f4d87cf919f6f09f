#include "platform/drive/directory_watch.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/retry.h"

namespace nw {

namespace {

// File systems whose every change to a directory passes through this system's own calls, so
// that a watch sees it: local ones. A network or user-space file system, or one stacked on
// others, can change under us unseen.
bool changesSeenHere(const struct statfs& fs) {
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC: return true;
    default: return false;
    }
}

}  // namespace

DirectoryWatch::~DirectoryWatch() {
    // Its watches were let go of long before (see unwatch): the close does not wait.
    if (changes_ >= 0) close(changes_);
}

int DirectoryWatch::watchNames(int dirFd) {
    struct statfs fs;
    if (changes_ == -2 || retryInterrupted([&] { return fstatfs(dirFd, &fs); }) != 0 || !changesSeenHere(fs))
        return -1;
    if (changes_ < 0) changes_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (changes_ < 0) {
        changes_ = -2;
        return -1;
    }
    // The very directory that is read, whatever its path names meanwhile.
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", dirFd);
    const std::uint32_t changesToNames =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    return inotify_add_watch(changes_, path, changesToNames);
}

void DirectoryWatch::drop(int watch) { inotify_rm_watch(changes_, watch); }

void DirectoryWatch::follow(WatchedNames& names) { watched_.emplace_back(names.watch, &names); }

void DirectoryWatch::drainChanges() {
    if (changes_ < 0 || watched_.empty()) return;
    auto forgetAll = [this] {
        for (auto& [watch, names] : watched_) names->whole = false;
    };
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
        ssize_t got = retryInterrupted([&] { return read(changes_, buffer, sizeof buffer); });
        if (got <= 0) {
            if (got < 0 && errno != EAGAIN) forgetAll();  // changes may have been lost
            return;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* change = reinterpret_cast<const struct inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + change->len);
            if (change->mask & IN_Q_OVERFLOW) {
                forgetAll();
                continue;
            }
            auto watch = std::find_if(watched_.begin(), watched_.end(),
                                      [&](const auto& w) { return w.first == change->wd; });
            if (watch == watched_.end()) continue;
            WatchedNames& names = *watch->second;
            // An entry the drive made itself, seen once; anything else takes the proof away.
            auto made = names.made.end();
            if ((change->mask & IN_CREATE) != 0 && change->len > 0)
                made = std::find(names.made.begin(), names.made.end(), std::string_view(change->name));
            if (made != names.made.end())
                names.made.erase(made);
            else
                names.whole = false;
            if (change->mask & IN_IGNORED) {  // the watch is gone
                names.watch = -1;
                watched_.erase(watch);
            }
        }
    }
}

void DirectoryWatch::unwatch(WatchedNames& names) {
    names.whole = false;
    if (names.watch < 0) return;
    std::erase_if(watched_, [&](const auto& w) { return w.first == names.watch; });
    // Removing a watch returns at once (the kernel frees it later, after a grace period of
    // its own), whereas closing the descriptor waits until every watch removed so far is
    // freed, some milliseconds: the descriptor is kept for the tree's life.
    inotify_rm_watch(changes_, names.watch);
    names.watch = -1;
}

void DirectoryWatch::unwatchAll() {
    while (!watched_.empty()) unwatch(*watched_.back().second);
}

}  // namespace nw
