#pragma once
// The watch on directories' names (inotify): what proves that a directory still holds just the
// names its table was read with, while every change seen since is one the drive made itself.
#include <string>
#include <utility>
#include <vector>

namespace nw {

// What the watch proves of one directory's table.
struct WatchedNames {
    // True while it is proven that the directory's visible names are the table's, no more
    // and no fewer: it was watched for changes to its names before it was read, and every
    // change seen since was one the drive made itself (see DirectoryWatch::drainChanges).
    bool whole = false;
    int watch = -1;                 // the watch's number, or -1
    std::vector<std::string> made;  // made here by the drive since, not yet seen as changes
};

class DirectoryWatch {
public:
    DirectoryWatch() = default;  // watches nothing yet: the descriptor is made at the first watch
    ~DirectoryWatch();           // closes the watches' descriptor
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // Watches the open directory dirFd for changes to its names: the watch's number, or -1
    // when the system cannot, or its file system may change without this system seeing it.
    int watchNames(int dirFd);
    // Lets go of a watch that watchNames gave and that was never followed (its reading failed).
    void drop(int watch);
    // Follows the watch numbered names.watch: the changes it sees are told to names, which
    // must stay in place while it is followed.
    void follow(WatchedNames& names);
    // Takes the changes seen so far: names stay whole only through changes the drive made
    // itself (entries it made, recorded in their made).
    void drainChanges();
    // Lets go of the names' watch, if any: they are whole no more.
    void unwatch(WatchedNames& names);
    // Lets go of every watch followed.
    void unwatchAll();

private:
    // The descriptor of the watches (-1 before the first; -2 once the system refused one; kept
    // open once made) and the names each watch followed tells of.
    int changes_ = -1;
    std::vector<std::pair<int, WatchedNames*>> watched_;
};

}  // namespace nw
