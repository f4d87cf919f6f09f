#pragma once
// Pages opened ahead: while the run changes one page, a helper thread opens the next few the
// walk will ask for, looks at each and takes our write lock on it, so that the open the walk
// then makes finds its descriptor ready. Only the preparing is ahead: the pages are still
// changed one at a time, in order, on the calling thread, and everything the drive keeps
// about its files stays there. The helper thread shares only the ring of what it prepares and
// the descriptors handed to it to close, under one mutex; it takes no signal. The drive asks
// it only through its gate (drive_gate.h), whose header holds the slots' states and every
// place where a prepared page can be let go of.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/drive/host_calls.h"

namespace nw {

// Listings of this many entries and more have their pages opened ahead.
inline constexpr std::size_t kOpenAheadFrom = 256;

// Our own lock while writing a file: a flock for other runs, an open-file lock for programs
// that use record locks. False, with neither held, when another process holds one.
bool takeWriteLock(int fd);
// Lets go of both locks of takeWriteLock on the open file fd (none held: nothing happens).
void dropWriteLock(int fd);

// True when closing a file of the file system with magic number type can never report an
// error (a local one whose close only lets go), so the close can be left to another thread.
bool closeNeverFails(long type);

class OpenAhead {
public:
    // How many pages are prepared ahead at most, and how long a prepared one is kept.
    static constexpr std::size_t kWindow = 8;
    // The helper is woken for this many names at a time while enough are prepared ahead: one
    // wake-up for a few pages, not one each.
    static constexpr std::size_t kWakeBatch = 4;
    static constexpr std::chrono::milliseconds kMaxAge{20};
    // The longest end of a page read with its prepare.
    static constexpr std::size_t kMaxEndRead = 512;
    // How many descriptors wait at most to be closed by the helper.
    static constexpr std::size_t kMaxCloses = 16;

    // A page prepared: its descriptor, open and locked by us, with what was learnt of it.
    struct Page {
        int fd = -1;
        struct stat st {};
        bool closeNeverFails = false;  // its file system never fails a close
        std::int64_t endOffset = -1;   // where its end bytes were read from, -1 when not read
        std::size_t endLength = 0;
        std::array<char, kMaxEndRead> end{};
    };

    // Pages are closed through calls, which must outlive the ring; maxAge: how long a prepared
    // page is kept (tests that take their time ask for longer).
    explicit OpenAhead(const HostCalls& calls, std::chrono::milliseconds maxAge = kMaxAge);
    ~OpenAhead();  // the helper stopped, every prepared page closed
    OpenAhead(const OpenAhead&) = delete;
    OpenAhead& operator=(const OpenAhead&) = delete;

    // Switches opening ahead on or off (on when built); off, it drops what it holds.
    void enable(bool on);
    bool enabled() const { return enabled_; }
    // True when another name can be asked for now.
    bool hasRoom() const { return count_ < kWindow; }
    // The names asked for from now are opened in the directory open as directoryFd (AT_FDCWD:
    // the working directory). The descriptor stays the caller's, and open until every name
    // asked for in it is taken or dropped.
    void askIn(int directoryFd) { directory_ = directoryFd; }
    // Asks for name (in the directory of askIn) to be opened with flags, after those asked
    // before. The helper thread is started at the first ask; false when it cannot be had.
    bool want(const std::string& name, int flags);
    // The descriptor prepared for name, when the prepare went through cleanly and is fresh:
    // it is ours from now, open, with st its status, locked. Whatever was asked before name
    // is let go of, and so is name's own prepare when it failed, is too old or not done (it is
    // then opened afresh). False when name was not asked for, and then nothing stays asked.
    bool take(const std::string& name, Page& page);
    // The pages asked for from now have their last length bytes read with their prepare (0, or
    // more than kMaxEndRead: none).
    void expectEndRead(std::size_t length) { endRead_ = length <= kMaxEndRead ? length : 0; }
    // Hands a descriptor taken from a prepare whose file system never fails a close to the
    // helper to close; false (fd still open) when it cannot be, and the caller closes it.
    // The close is done by the next drop at the latest.
    bool closeLater(int fd);
    // Returns when every descriptor handed to closeLater is closed.
    void finishCloses();
    // Lets go of everything asked for and prepared, and closes what was handed to closeLater:
    // when it returns no page is held open or locked by the helper.
    void drop();
    // How many names are asked for and not taken or dropped yet.
    std::size_t pending() const { return count_; }
    // True when every name asked for has been prepared, well or not, and every descriptor
    // handed to closeLater is closed (tests wait for it before they look at the locks; asking
    // wakes the helper for what is left).
    bool prepared();

private:
    enum class State { kWanted, kOpening, kReady, kFailed };
    struct Slot {
        std::string name;
        int directory = AT_FDCWD;  // what name is relative to
        int flags = 0;
        State state = State::kWanted;
        std::size_t endRead = 0;  // how many of its last bytes to read
        Page page;
        std::int64_t readyAt = 0;  // monotonic nanoseconds
    };

    bool startHelper();
    void work();
    // Opens, looks at and locks slot's page; its state afterwards (run without the mutex).
    State prepare(Slot& slot);
    // Reads the last slot.endRead bytes of the page just locked into it, when it has as many.
    static void readEnd(Slot& slot);
    // Whether a close never fails on the file system of the device (the helper's own memory).
    bool closeNeverFailsOn(int fd, dev_t device);
    // Closes a page's descriptor through the host calls, whatever thread makes it.
    void closePage(int fd) const;
    // Closes what was handed to closeLater, the mutex held (let go of meanwhile).
    void closeHanded(std::unique_lock<std::mutex>& lock);
    // Closes the descriptors waiting, the mutex held, and waits for those being closed.
    void finishCloses(std::unique_lock<std::mutex>& lock);
    // Closes what the front slot holds and frees it (the mutex held, the slot not opening).
    void popFront();
    // Waits, the mutex held, until the helper is not opening slot (one prepare at most).
    void waitFor(std::unique_lock<std::mutex>& lock, const Slot& slot);
    // Lets go of every slot, the mutex held.
    void dropAll(std::unique_lock<std::mutex>& lock);
    // Closes the prepared pages older than maxAge_ (the mutex held); the earliest time one
    // still held gets too old, or -1 when none.
    std::int64_t expire();
    // Wakes every thread waiting on changed_ / waits on it, until deadline when one is given
    // (monotonic nanoseconds), the mutex held.
    void notify() { pthread_cond_broadcast(&changed_); }
    void wait(std::unique_lock<std::mutex>& lock, std::int64_t deadline = -1);

    // (The condition and the clock are the system's own, not the C++ library's: nothing more of
    // it is mapped in for a run that never opens ahead.)
    const HostCalls& calls_;
    const std::int64_t maxAge_;  // nanoseconds
    bool enabled_ = true;
    bool failedToStart_ = false;
    std::thread helper_;
    std::mutex mutex_;
    pthread_cond_t changed_;
    bool stop_ = false;
    std::array<Slot, kWindow> ring_;
    std::size_t front_ = 0;
    std::size_t count_ = 0;
    std::size_t unstarted_ = 0;  // slots asked for that the helper has not started
    std::size_t endRead_ = 0;    // the end read asked for with the next pages (calling thread)
    int directory_ = AT_FDCWD;   // the directory the next pages are asked in (calling thread)
    std::array<int, kMaxCloses> closes_{};
    std::size_t closeCount_ = 0;  // descriptors waiting to be closed
    std::size_t closing_ = 0;     // descriptors the helper is closing now
    std::size_t handed_ = 0;      // handed to closeLater since the last finish (calling thread)
    bool idle_ = false;           // the helper waits with nothing to wake it but us
    dev_t lastDevice_ = 0;        // the helper's: the last file system looked at, and its answer
    bool lastDeviceKnown_ = false;
    bool lastDeviceSafe_ = false;
};

}  // namespace nw
