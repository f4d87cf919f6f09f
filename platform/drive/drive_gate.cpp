#include "platform/drive/drive_gate.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/retry.h"

namespace nw {

namespace {

// The extension of a short name ("HTM" of "INDEX.HTM"), or "".
std::string_view extensionOf(std::string_view shortName) {
    std::size_t dot = shortName.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : shortName.substr(dot + 1);
}

}  // namespace

void DriveGate::noticeTableChange() {
    if (tree_.generation() == generation_) return;
    generation_ = tree_.generation();
    letGo();
}

void DriveGate::letGoFor(DriveOperation kind) {
    noticeTableChange();
    if (!keepsPrepared(kind)) letGo();
}

void DriveGate::letGo() {
    ahead_.drop();
    // no prepare is being made in it now, and none is asked for
    if (listedFd_ < 0) return;
    ahead_.askIn(AT_FDCWD);
    ::close(listedFd_);
    listedFd_ = -1;
}

bool DriveGate::openListed(const std::string& directory) {
    if (listedFd_ >= 0) return true;
    // Only to open its entries through: no lock, nothing read.
    const int fd = retryInterrupted(
        [&] { return ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW); });
    if (fd < 0) return false;
    struct stat st;
    if (retryInterrupted([&] { return fstat(fd, &st); }) != 0) {
        ::close(fd);
        return false;
    }
    listedFd_ = fd;
    listedDevice_ = st.st_dev;
    listedInode_ = st.st_ino;
    ahead_.askIn(fd);
    return true;
}

bool DriveGate::listedStill(const std::string& directory) const {
    // The walk opens the page by its whole path: the path must lead to the directory the page
    // was prepared in (it may have been renamed away, and another made under its name).
    struct stat st;
    return listedFd_ >= 0 && retryInterrupted([&] { return stat(directory.c_str(), &st); }) == 0 &&
           st.st_dev == listedDevice_ && st.st_ino == listedInode_;
}

bool DriveGate::opensPage(Access access, bool named) {
    const bool page = access == Access::kReadWrite && named && ahead_.enabled() && !calls_.faulty();
    pass(page ? DriveOperation::kPageOpen : DriveOperation::kOtherOpen);
    return page;
}

bool DriveGate::takePage(const ResolvedDirectory& directory, const std::string& host) {
    endFd_ = -1;  // taken_ is about to hold another page, or none
    taken_.fd = -1;
    // The names asked for are relative: they name these pages only in the directory they were
    // asked in, while it is the working directory, or while its path leads to the directory
    // they were opened in.
    if (ahead_.pending() == 0) {
        // nothing to take
    } else if (directory.hostPath != directory_ || directory.working != working_ ||
               (!working_ && !listedStill(directory.hostPath))) {
        letGo();
    } else if (ahead_.take(host, taken_)) {
        if (taken_.endOffset >= 0) endFd_ = taken_.fd;
        return true;
    }
    ahead_.finishCloses();
    return false;
}

void DriveGate::giveBack() {
    endFd_ = -1;
    // unlocked before the close, and the number not touched after it
    dropWriteLock(taken_.fd);
    calls_.close(taken_.fd);
    taken_.fd = -1;
    ahead_.finishCloses();
}

void DriveGate::pageOpened(const ResolvedDirectory& directory, const NamePair* entry, int flags) {
    noticeTableChange();
    const ListingOrder& listing = tree_.lastListing();
    if (listing.serial != listingSerial_) {
        // a new listing: asked for from its start
        listingSerial_ = listing.serial;
        asked_ = 0;
    }
    // The page tells where it stands: the listing's entry it resolved to, in its directory.
    const std::size_t at = listing.placeOf(entry);
    if (listing.directory.empty() || listing.directory != directory.hostPath || at >= listing.entries.size())
        return pass(DriveOperation::kOtherOpen);
    if (directory_ != directory.hostPath || working_ != directory.working) {
        // what was asked in another directory goes with its descriptor
        letGo();
        directory_ = directory.hostPath;
        working_ = directory.working;
    }
    if (!working_ && !openListed(directory_)) return;
    const std::size_t place = at + 1;
    if (ahead_.pending() == 0 || asked_ < place) asked_ = place;
    // Only the entries of the page's own extension: those the walk opens.
    const std::string_view extension = extensionOf(listing.entries[at]->shortName);
    for (std::size_t looked = 0; ahead_.hasRoom() && asked_ < listing.entries.size() && looked < kLookFurther;
         ++looked) {
        const NamePair& next = *listing.entries[asked_];
        if (extensionOf(next.shortName) == extension && !ahead_.want(next.host, calls_.flagsFor(flags))) break;
        ++asked_;
    }
}

bool DriveGate::answerEndRead(int handle, std::int64_t offset, std::size_t count, char* data) {
    if (handle != endFd_ || offset != taken_.endOffset || count != taken_.endLength) return false;
    // read with the prepare, the locks already held: the bytes the file held then
    endFd_ = -1;
    std::copy(taken_.end.begin(), taken_.end.begin() + static_cast<std::ptrdiff_t>(count), data);
    return true;
}

bool DriveGate::closing(int handle, bool handOver) {
    pass(DriveOperation::kClose);
    if (handle == endFd_) endFd_ = -1;
    // A close that cannot fail need not be waited for: the helper lets go of our locks and
    // closes, by the next letting-go at the latest.
    return handOver && ahead_.closeLater(handle);
}

}  // namespace nw
