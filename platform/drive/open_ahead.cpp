#include "platform/drive/open_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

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

namespace {

std::int64_t monotonicNow() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

OpenAhead::OpenAhead(std::chrono::milliseconds maxAge)
    : maxAge_(std::chrono::duration_cast<std::chrono::nanoseconds>(maxAge).count()) {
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
        slot.flags = flags;
        slot.state = State::kWanted;
        slot.fd = -1;
        ++count_;
        ++unstarted_;
        wake = unstarted_ >= kWakeBatch || count_ - unstarted_ < kWakeBatch;
        if (wake) notify();
    }
    return true;
}

bool OpenAhead::take(const std::string& name, int& fd, struct stat& st) {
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
    fd = slot.fd;
    st = slot.st;
    slot.fd = -1;
    front_ = (front_ + 1) % kWindow;
    --count_;
    return true;
}

bool OpenAhead::prepared() {
    std::unique_lock lock(mutex_);
    for (std::size_t at = 0; at < count_; ++at)
        if (State state = ring_[(front_ + at) % kWindow].state; state == State::kWanted || state == State::kOpening)
            return false;
    return true;
}

void OpenAhead::drop() {
    if (count_ == 0) return;
    std::unique_lock lock(mutex_);
    dropAll(lock);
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
}

void OpenAhead::popFront() {
    Slot& slot = ring_[front_];
    if (slot.state == State::kWanted) --unstarted_;  // taken over: the calling thread opens it
    if (slot.fd >= 0) ::close(slot.fd);
    slot.fd = -1;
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
            ::close(slot.fd);
            slot.fd = -1;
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
        const std::int64_t next = expire();
        wait(lock, next < 0 ? -1 : next + 100000);
    }
}

OpenAhead::State OpenAhead::prepare(Slot& slot) {
    // Only a clean success is kept: whatever else comes of the open, the calling thread opens
    // the page again itself and gives the answer it always gives.
    int fd = retryInterrupted([&] { return ::open(slot.name.c_str(), slot.flags); });
    if (fd < 0) return State::kFailed;
    bool clean = retryInterrupted([&] { return fstat(fd, &slot.st); }) == 0 && S_ISREG(slot.st.st_mode) &&
                 (slot.st.st_mode & S_IWUSR) != 0 && takeWriteLock(fd);
    if (!clean) {
        ::close(fd);
        return State::kFailed;
    }
    slot.fd = fd;
    slot.readyAt = monotonicNow();
    return State::kReady;
}

}  // namespace nw
