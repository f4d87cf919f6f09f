#include "platform/drive/open_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

#include "platform/retry.h"

namespace nw {

bool takeWriteLock(int fd) {
    // Either attempt fails when another process holds a lock of that kind, so taking them is
    // also the test for one. Closing the file lets go of both.
    if (retryInterrupted([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (retryInterrupted([&] { return fcntl(fd, F_OFD_SETLK, &lock); }) != 0 && errno != EINVAL) {
        retryInterrupted([&] { return flock(fd, LOCK_UN); });
        return false;
    }
    return true;
}

void dropWriteLock(int fd) {
    struct flock unlock {};
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
    retryInterrupted([&] { return fcntl(fd, F_OFD_SETLK, &unlock); });
    retryInterrupted([&] { return flock(fd, LOCK_UN); });
}

bool closeNeverFails(long type) {
    // Local file systems whose close only lets go of the file: the errors of writing back
    // come from a flush or a sync, never from close. A network or user-space file system may
    // report them at close, so its files are closed where the answer is heard.
    constexpr long kExt = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E, kTmpfs = 0x01021994;
    return type == kExt || type == kXfs || type == kBtrfs || type == kTmpfs;
}

namespace {

std::int64_t monotonicNow() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

OpenAhead::OpenAhead(const HostCalls& calls, std::chrono::milliseconds maxAge)
    : calls_(calls), maxAge_(std::chrono::duration_cast<std::chrono::nanoseconds>(maxAge).count()) {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&changed_, &attributes);
    pthread_condattr_destroy(&attributes);
}

void OpenAhead::wait(std::unique_lock<std::mutex>& lock, std::int64_t deadline) {
    if (deadline < 0) {
        pthread_cond_wait(&changed_, lock.mutex()->native_handle());
        return;
    }
    struct timespec until {};
    until.tv_sec = static_cast<time_t>(deadline / 1000000000);
    until.tv_nsec = static_cast<long>(deadline % 1000000000);
    pthread_cond_timedwait(&changed_, lock.mutex()->native_handle(), &until);
}

OpenAhead::~OpenAhead() {
    {
        std::unique_lock lock(mutex_);
        dropAll(lock);
        stop_ = true;
        notify();
    }
    if (helper_.joinable()) helper_.join();
    pthread_cond_destroy(&changed_);
}

void OpenAhead::enable(bool on) {
    if (!on) drop();
    enabled_ = on;
}

bool OpenAhead::startHelper() {
    if (helper_.joinable()) return true;
    if (failedToStart_) return false;
    // The helper takes no signal: a stop signal reaches the calling thread between its steps,
    // as it does when no page is opened ahead.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        helper_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        failedToStart_ = true;  // no thread to be had: every page is opened when it is asked for
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return !failedToStart_;
}

bool OpenAhead::want(const std::string& name, int flags) {
    if (!enabled_ || count_ >= kWindow || !startHelper()) return false;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        Slot& slot = ring_[(front_ + count_) % kWindow];
        slot.name = name;
        slot.directory = directory_;
        slot.flags = flags;
        slot.state = State::kWanted;
        slot.endRead = endRead_;
        slot.page.fd = -1;
        ++count_;
        ++unstarted_;
        wake = unstarted_ >= kWakeBatch || count_ - unstarted_ < kWakeBatch;
        if (wake) notify();
    }
    return true;
}

bool OpenAhead::take(const std::string& name, Page& page) {
    if (count_ == 0) return false;
    std::unique_lock lock(mutex_);
    // What the walk passed over is let go of; a name not asked for lets go of everything.
    std::size_t at = 0;
    while (at < count_ && ring_[(front_ + at) % kWindow].name != name) ++at;
    if (at == count_) {
        dropAll(lock);
        return false;
    }
    for (; at > 0; --at) {
        waitFor(lock, ring_[front_]);
        popFront();
    }
    Slot& slot = ring_[front_];
    // Being prepared now: waiting for it costs less than opening it again beside it.
    waitFor(lock, slot);
    const bool fresh = slot.state == State::kReady && monotonicNow() - slot.readyAt <= maxAge_;
    if (!fresh) {
        popFront();
        return false;
    }
    std::swap(page, slot.page);
    slot.page.fd = -1;
    front_ = (front_ + 1) % kWindow;
    --count_;
    return true;
}

bool OpenAhead::prepared() {
    std::unique_lock lock(mutex_);
    bool done = closeCount_ == 0 && closing_ == 0;
    for (std::size_t at = 0; at < count_ && done; ++at)
        if (State state = ring_[(front_ + at) % kWindow].state; state == State::kWanted || state == State::kOpening)
            done = false;
    // the helper may sleep until more pages are asked for, or until the next expiry
    if (!done) notify();
    return done;
}

void OpenAhead::drop() {
    if (count_ == 0 && handed_ == 0) return;
    std::unique_lock lock(mutex_);
    dropAll(lock);
}

bool OpenAhead::closeLater(int fd) {
    if (!helper_.joinable()) return false;
    std::lock_guard lock(mutex_);
    if (closeCount_ == kMaxCloses) return false;
    closes_[closeCount_++] = fd;
    ++handed_;
    // The helper is woken for more pages every few; one asleep with nothing else to do is
    // woken for this, so a page is never left locked while the run goes on elsewhere.
    if (idle_) notify();
    return true;
}

void OpenAhead::finishCloses() {
    if (handed_ == 0) return;
    std::unique_lock lock(mutex_);
    finishCloses(lock);
}

void OpenAhead::finishCloses(std::unique_lock<std::mutex>& lock) {
    for (std::size_t at = 0; at < closeCount_; ++at) closePage(closes_[at]);
    closeCount_ = 0;
    while (closing_ > 0) wait(lock);
    handed_ = 0;
}

void OpenAhead::closePage(int fd) const {
    // Our locks are let go of first: a close that fails and keeps the descriptor (as a system
    // may after an interrupt, and a tracer's failed close does) leaves no page locked. After
    // the close the number is never touched again: the system lets go of it even when close
    // reports an error, and another thread may have it at once.
    dropWriteLock(fd);
    calls_.close(fd);
}

void OpenAhead::closeHanded(std::unique_lock<std::mutex>& lock) {
    std::array<int, kMaxCloses> handed;
    const std::size_t count = closeCount_;
    std::copy(closes_.begin(), closes_.begin() + static_cast<std::ptrdiff_t>(count), handed.begin());
    closeCount_ = 0;
    closing_ = count;
    lock.unlock();
    for (std::size_t at = 0; at < count; ++at) closePage(handed[at]);
    lock.lock();
    closing_ = 0;
    notify();
}

void OpenAhead::dropAll(std::unique_lock<std::mutex>& lock) {
    // None is started from now; the one being prepared is waited for.
    for (std::size_t at = 0; at < count_; ++at)
        if (Slot& slot = ring_[(front_ + at) % kWindow]; slot.state == State::kWanted) {
            slot.state = State::kFailed;
            --unstarted_;
        }
    for (std::size_t at = 0; at < count_; ++at) waitFor(lock, ring_[(front_ + at) % kWindow]);
    while (count_ > 0) popFront();
    finishCloses(lock);
}

void OpenAhead::popFront() {
    Slot& slot = ring_[front_];
    if (slot.state == State::kWanted) --unstarted_;  // taken over: the calling thread opens it
    if (slot.page.fd >= 0) closePage(slot.page.fd);
    slot.page.fd = -1;
    slot.state = State::kFailed;
    front_ = (front_ + 1) % kWindow;
    --count_;
}

void OpenAhead::waitFor(std::unique_lock<std::mutex>& lock, const Slot& slot) {
    while (slot.state == State::kOpening) wait(lock);
}

std::int64_t OpenAhead::expire() {
    const std::int64_t now = monotonicNow();
    std::int64_t next = -1;
    for (std::size_t at = 0; at < count_; ++at) {
        Slot& slot = ring_[(front_ + at) % kWindow];
        if (slot.state != State::kReady) continue;
        if (now - slot.readyAt > maxAge_) {
            // the run is waiting somewhere: no page stays locked by us meanwhile
            closePage(slot.page.fd);
            slot.page.fd = -1;
            slot.state = State::kFailed;
        } else if (next < 0 || slot.readyAt + maxAge_ < next) {
            next = slot.readyAt + maxAge_;
        }
    }
    return next;
}

void OpenAhead::work() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        Slot* wanted = nullptr;
        for (std::size_t at = 0; at < count_ && !wanted; ++at) {
            Slot& slot = ring_[(front_ + at) % kWindow];
            if (slot.state == State::kWanted) wanted = &slot;
        }
        if (wanted) {
            wanted->state = State::kOpening;
            --unstarted_;
            lock.unlock();
            State done = prepare(*wanted);
            lock.lock();
            wanted->state = done;
            notify();
            continue;
        }
        // (closes wait for the pages: the walk waits for a page, never for a close)
        if (closeCount_ > 0) {
            closeHanded(lock);
            continue;
        }
        const std::int64_t next = expire();
        idle_ = next < 0;
        wait(lock, next < 0 ? -1 : next + 100000);
        idle_ = false;
    }
}

OpenAhead::State OpenAhead::prepare(Slot& slot) {
    // Only a clean success is kept: whatever else comes of the open, the calling thread opens
    // the page again itself and gives the answer it always gives.
    Page& page = slot.page;
    int fd = retryInterrupted([&] { return ::openat(slot.directory, slot.name.c_str(), slot.flags); });
    if (fd < 0) return State::kFailed;
    bool clean = retryInterrupted([&] { return fstat(fd, &page.st); }) == 0 && S_ISREG(page.st.st_mode) &&
                 (page.st.st_mode & S_IWUSR) != 0 && takeWriteLock(fd);
    if (!clean) {
        closePage(fd);
        return State::kFailed;
    }
    page.fd = fd;
    page.closeNeverFails = closeNeverFailsOn(fd, page.st.st_dev);
    readEnd(slot);
    slot.readyAt = monotonicNow();
    return State::kReady;
}

void OpenAhead::readEnd(Slot& slot) {
    // Read after both locks are taken, as the walk's own end read is: a writer that heeds
    // neither lock can change the page after these bytes are read as it can after the walk's
    // read and before its append, and no one else can.
    Page& page = slot.page;
    page.endOffset = -1;
    page.endLength = 0;
    const auto length = static_cast<std::int64_t>(slot.endRead);
    if (length == 0 || page.st.st_size < length) return;
    const off_t at = static_cast<off_t>(page.st.st_size - length);
    ssize_t got = retryInterrupted([&] { return pread(page.fd, page.end.data(), slot.endRead, at); });
    if (got != static_cast<ssize_t>(slot.endRead)) return;  // the walk reads it itself
    page.endOffset = at;
    page.endLength = slot.endRead;
}

bool OpenAhead::closeNeverFailsOn(int fd, dev_t device) {
    // Asked again only when the device changes: the pages of a directory are on one file
    // system, so the last device's answer is the only one kept.
    if (lastDeviceKnown_ && device == lastDevice_) return lastDeviceSafe_;
    struct statfs system {};
    if (retryInterrupted([&] { return fstatfs(fd, &system); }) != 0) return false;
    lastDevice_ = device;
    lastDeviceKnown_ = true;
    lastDeviceSafe_ = closeNeverFails(static_cast<long>(system.f_type));
    return lastDeviceSafe_;
}

}  // namespace nw
