#pragma once
// The one gate of drive C: every file and directory operation of the drive, and the two moments
// of the run that concern it (a wait for the user, the directories let go of), pass here, each
// as its kind; the kind alone decides what becomes of the pages prepared ahead (OpenAhead). The
// gate also owns the ring's user side: where the walk stands in the last listing and what to
// ask for next, the taken page's end bytes, and the closes handed to the helper.
//
// An open passes once its name has resolved to an entry (one whose name finds nothing opens
// nothing); naming (DriveNames) opens nothing and passes no gate: a table either changes is
// seen at the next operation that passes.
//
// Where a prepared page can be let go of, every place:
//   - pass, by kind (see keepsPrepared), a table change first;
//   - takePage: a page open in another directory than the one asked in, or in one (not the
//     working directory) whose path leads to another directory now; and OpenAhead::take,
//     which it calls: a name not asked for lets go of all, the pages the walk passed over are
//     let go of, and so is the page's own prepare when it failed or is stale;
//   - giveBack: a page taken that the drive writes already, opened afresh;
//   - pageOpened: a page that is no entry of the last listing in its directory (another open),
//     and a page of the listing in another directory than the pages asked for;
//   - OpenAhead's helper: a ready page older than its maxAge (the run waits somewhere);
//   - OpenAhead::enable(false) (setOpenAhead), and OpenAhead's end (after the gate's, kEnd).
//
// The ring's slots, who owns the descriptor in each state and when its locks go:
//
//   state        descriptor             owner                   its locks go
//   -----------  ---------------------  ----------------------  ------------------------------
//   wanted       none yet               the ring (the calling   -
//                                       thread opens it itself
//                                       when it is passed over)
//   opening      being opened, locked   the helper thread       with the close of a prepare
//                                       (waited for, never        that is not clean
//                                       taken from it)
//   ready        open, both locks, end  the ring, under its     at a letting-go above: the
//                bytes read             mutex                   closer unlocks, then closes
//   failed       none (closed)          -                       gone with the close
//   taken        open, both locks       DriveFiles, a handle    DriveFiles::close unlocks just
//                                                               before closing, or hands over
//   handed over  open, both locks       the helper (its         when the helper closes it, at
//                                       closes)                 the latest at the next
//                                                               letting-go or fresh page open
//
// In every state a descriptor is unlocked before it is closed and never touched after its
// close, whichever thread closes it: the number may be another file's at once.
//
// The pages of the working directory are asked for by name; those of any other directory are
// opened (openat) through a descriptor of it the gate holds: opened (O_PATH, nothing locked)
// at the first page open of its listing, and closed at every letting-go, once nothing asked
// in it is left. Such a page is taken only while the directory's path, which the walk opens it
// by, still leads to that descriptor's directory (its device and inode, asked at each take).
//
//   wanted --helper--> opening --clean--> ready --take--> taken --close--> closed
//     |                   |                 |                 \--hand over--> handed over
//     +--pass-over/drop---+--not clean------+--drop/expiry-->  failed (closed)       |
//                                                                         closed <---+
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos_types.h"
#include "platform/drive/host_calls.h"
#include "platform/drive/host_tree.h"
#include "platform/drive/open_ahead.h"

namespace nw {

// What an operation of the drive is, for what becomes of the pages prepared ahead.
enum class DriveOperation {
    kPageOpen,     // a page of the last listing opened to be changed, in its directory
    kOtherOpen,    // any other open of a file (a page outside the last listing too), or a look
    kTransfer,     // a read, write, length, cut, flush, stamp or identity of an open handle
    kClose,        // a handle let go of
    kDirectory,    // a directory made, changed into or resolved, a copy, a file system asked
    kTableChange,  // a short-name table changed (seen at the next operation, before it acts)
    kListing,      // a new listing, of any directory
    kUserWait,     // the run waits for the user
    kRelease,      // the run lets go of its directories: another run may take them
    kEnd,          // the drive ends
};

// Whether the pages prepared ahead survive an operation of the kind: only the walk's own
// operations keep them. Every other kind lets go of every one, and of every close handed to
// the helper, before the operation acts: none is then held open or locked by us.
constexpr bool keepsPrepared(DriveOperation kind) {
    return kind == DriveOperation::kPageOpen || kind == DriveOperation::kTransfer || kind == DriveOperation::kClose;
}

class DriveGate {
public:
    // Listings come from tree, prepared pages are closed through calls, and ahead prepares
    // them; all must outlive the gate.
    DriveGate(HostTree& tree, const HostCalls& calls, OpenAhead& ahead) : tree_(tree), calls_(calls), ahead_(ahead) {}
    ~DriveGate() { pass(DriveOperation::kEnd); }
    DriveGate(const DriveGate&) = delete;
    DriveGate& operator=(const DriveGate&) = delete;

    // An operation of the kind passes: what it decides for the prepared pages is done when it
    // returns (a table changed since the last operation is let go of first).
    void pass(DriveOperation kind) {
        // (the walk's own operations, while no table changes, cost a comparison)
        if (!keepsPrepared(kind) || tree_.generation() != generation_) letGoFor(kind);
    }

    // An open of a file passes. True when it is a page open (read-write, named: an entry of a
    // directory, not the directory itself; opening ahead on, no fault hook): its prepared page
    // may be taken, and then pageOpened tells where it stands. Any other open has let go of
    // every page.
    bool opensPage(Access access, bool named);
    // The page prepared for host (the host name a page open resolved in directory), ours from
    // now: open, both our locks on it, its status and end bytes in taken(). False when there is
    // none to take (not asked for, failed, stale, the table changed since, another directory,
    // or the directory's path names another directory now than the one the pages were opened
    // in): the page is then opened afresh, every close handed over done (a page still locked
    // by one would look locked by another).
    bool takePage(const ResolvedDirectory& directory, const std::string& host);
    // The page the last takePage handed out (fd -1 when it handed out none).
    const OpenAhead::Page& taken() const { return taken_; }
    // The page just taken is let go of (unlocked, closed) and every close handed over done: it
    // is to be opened afresh (the drive writes that file already).
    void giveBack();
    // A page is open as ours, taken or opened afresh with flags: entry (its pair in the table)
    // tells where the walk stands in the last listing, and the pages after it of its extension
    // are asked for. A page that is not one of the last listing's entries in directory is any
    // other open.
    void pageOpened(const ResolvedDirectory& directory, const NamePair* entry, int flags);

    // A read of count bytes at offset on handle, a page opened read-write: true, with data
    // filled, when it is the end read made with the page's prepare (the first read of exactly
    // those bytes on the page just taken, nothing written since).
    bool answerEndRead(int handle, std::int64_t offset, std::size_t count, char* data);
    // The walk read count bytes at the end of a page: the pages asked for from now are read so.
    void endReadSeen(std::size_t count) { ahead_.expectEndRead(count); }
    // A page of ours was written or cut: its end bytes read ahead no longer answer.
    void written() { endFd_ = -1; }
    // A handle is let go of. handOver (its page was taken from a prepare on a file system whose
    // close never fails): true when the helper took the descriptor to unlock and close, by the
    // next letting-go at the latest; the number is not ours from then. False: the caller
    // unlocks and closes it.
    bool closing(int handle, bool handOver);

    // Opening ahead on (as built) or off (what is held is let go of).
    void setOpenAhead(bool on) {
        if (!on) letGo();
        ahead_.enable(on);
    }
    // True when every page asked for has been prepared and every close handed over is done
    // (tests wait for it).
    bool prepared() { return ahead_.prepared(); }

private:
    // Lets go of every prepared page and handed-over close, and then of the directory they
    // were opened in.
    void letGo();
    // The pages of directory (not the working directory) are asked for through a descriptor
    // of it, opened now unless it is open already; false when it cannot be opened.
    bool openListed(const std::string& directory);
    // True when the path of the directory the pages were asked in (not the working directory)
    // names the directory they were opened in still (its device and inode).
    bool listedStill(const std::string& directory) const;
    // pass when something is to be let go of.
    void letGoFor(DriveOperation kind);
    // A table changed since the pages were asked for: they are let go of (a name may now stand
    // for another entry than the one prepared).
    void noticeTableChange();

    // Entries looked through past the walk for pages of its extension, at most, each time.
    static constexpr std::size_t kLookFurther = 1024;

    HostTree& tree_;
    const HostCalls& calls_;
    OpenAhead& ahead_;
    unsigned long generation_ = 0;     // the tables' generation when the pages were asked for
    unsigned long listingSerial_ = 0;  // the listing asked from
    std::string directory_;            // the host directory of the pages asked for
    bool working_ = false;             // it is the working directory: pages asked for by name
    // Any other directory's pages are opened in it through this descriptor (-1: none open),
    // of the directory of this device and inode; closed at every letting-go, after the pages.
    int listedFd_ = -1;
    dev_t listedDevice_ = 0;
    ino_t listedInode_ = 0;
    std::size_t asked_ = 0;            // the place after the last entry asked for
    // The page last taken; its end bytes answer the first read of exactly them on endFd_ while
    // nothing is written (-1: none to answer).
    OpenAhead::Page taken_;
    int endFd_ = -1;
};

}  // namespace nw
