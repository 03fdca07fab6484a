/*
 * Supplies the installed clock and the cancellable waits on it, with one clock that follows real
 * time and one moved by hand. A ClockWait enrols with its clock when made, sleeps through it and
 * withdraws when destroyed. The system clock sleeps on each wait's own lock and signal, whereas
 * the manual clock keeps a list of waits under one lock and one condition shared by sleepers and
 * advance(). There advance() releases one sleeper at a time and goes on only when no step is
 * running.
 */
#include "platform/clock.h"
#include "platform/deadline.h"
#include "platform/manualclock.h"
#include "platform/systemclock.h"

#include <chrono>

namespace VESK {
namespace VoiceClient {

namespace {

std::mutex gInstalledLock;
std::shared_ptr<Clock> gInstalled;  ///< guarded by gInstalledLock; null until first asked for

}  // namespace

Clock::~Clock() = default;

std::shared_ptr<Clock> Clock::current() {
    std::lock_guard<std::mutex> guard(gInstalledLock);
    if (!gInstalled) {
        gInstalled = std::make_shared<SystemClock>();
    }
    return gInstalled;
}

void Clock::install(std::shared_ptr<Clock> clock) {
    if (!clock) {
        clock = std::make_shared<SystemClock>();
    }
    std::lock_guard<std::mutex> guard(gInstalledLock);
    gInstalled = std::move(clock);
}

// ClockWait befriends Clock alone, and friendship is not inherited, so subclasses reach its
// private members through these helpers.
std::mutex& Clock::lockOf(ClockWait& wait) {
    return wait.mLock;
}

std::condition_variable& Clock::signalOf(ClockWait& wait) {
    return wait.mSignal;
}

bool Clock::isCancelled(ClockWait const& wait) {
    return wait.mCancelled.load();
}

ClockWait::ClockWait(std::shared_ptr<Clock> clock) : mClock(std::move(clock)) {
    mClock->enroll(*this);
}

ClockWait::~ClockWait() {
    mClock->withdraw(*this);
}

bool ClockWait::waitUntil(int64_t deadlineMs) {
    if (mCancelled.load()) {
        return false;
    }
    return mClock->sleepUntil(*this, deadlineMs);
}

void ClockWait::cancel() {
    // The flag has to be set before interrupt(), because a woken sleeper tests it and would
    // otherwise go back to sleep.
    mCancelled = true;
    mClock->interrupt(*this);
}

// ---- SystemClock

int64_t SystemClock::nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool SystemClock::sleepUntil(ClockWait& wait, int64_t deadlineMs) {
    using namespace std::chrono;
    steady_clock::time_point const at{milliseconds(deadlineMs)};
    std::unique_lock<std::mutex> lock(lockOf(wait));
    signalOf(wait).wait_until(lock, at, [&wait] { return isCancelled(wait); });
    return !isCancelled(wait);
}

void SystemClock::interrupt(ClockWait& wait) {
    // Taking the lock closes a gap: a sleeper that tested the flag just before it was set is
    // already waiting once the lock is free, so the signal reaches it.
    std::lock_guard<std::mutex> guard(lockOf(wait));
    signalOf(wait).notify_all();
}

// ---- ManualClock

ManualClock::ManualClock(int64_t startMs) : mNow(startMs) {}

int64_t ManualClock::nowMs() {
    std::lock_guard<std::mutex> guard(mLock);
    return mNow;
}

void ManualClock::enroll(ClockWait& wait) {
    std::lock_guard<std::mutex> guard(mLock);
    mEntries.push_back(Entry{&wait, false, false, 0, 0});
}

void ManualClock::withdraw(ClockWait& wait) {
    std::lock_guard<std::mutex> guard(mLock);
    // The entry exists because the wait enrolled in its constructor. Erasing it may end a step
    // that advance() is waiting for, hence the signal.
    mEntries.erase(findLocked(wait));
    mChanged.notify_all();
}

bool ManualClock::sleepUntil(ClockWait& wait, int64_t deadlineMs) {
    std::unique_lock<std::mutex> lock(mLock);
    if (deadlineMs <= mNow) {
        return !isCancelled(wait);
    }
    // List iterators stay valid while other waits come and go, so this one can be kept through the
    // sleep.
    std::list<Entry>::iterator const entry = findLocked(wait);
    entry->waiting = true;
    entry->released = false;
    entry->deadline = deadlineMs;
    entry->order = mNextOrder++;
    mChanged.notify_all();
    mChanged.wait(lock, [&] { return entry->released || isCancelled(wait); });
    entry->waiting = false;
    entry->released = false;
    mChanged.notify_all();
    return !isCancelled(wait);
}

void ManualClock::interrupt(ClockWait&) {
    std::lock_guard<std::mutex> guard(mLock);
    mChanged.notify_all();
}

// Example: from 0, with one wait due every 40 ms and another at 60, advance(100) runs steps at 40,
// 60 and 80 and ends at 100. The time-out starts anew for each step; when it expires, the time
// stays at the last deadline released.
bool ManualClock::advance(int64_t ms, unsigned stepTimeoutMs) {
    std::lock_guard<std::mutex> serial(mAdvanceLock);
    std::unique_lock<std::mutex> lock(mLock);
    int64_t const target = mNow + (ms > 0 ? ms : 0);
    for (;;) {
        if (!Deadline(stepTimeoutMs).wait(mChanged, lock, [this] { return !stepRunningLocked(); })) {
            return false;
        }
        Entry* due = nullptr;
        for (Entry& entry : mEntries) {
            // Picks the earliest deadline, and among equal ones the wait that went to sleep first,
            // so the order of steps is repeatable.
            if (entry.waiting && !entry.released && !isCancelled(*entry.wait) && entry.deadline <= target &&
                (due == nullptr || entry.deadline < due->deadline ||
                 (entry.deadline == due->deadline && entry.order < due->order))) {
                due = &entry;
            }
        }
        if (due == nullptr) {
            break;
        }
        if (due->deadline > mNow) {
            mNow = due->deadline;
        }
        // Marks the sleeper as running before its thread wakes; otherwise the next round would
        // take it for asleep and move the time past its step.
        due->released = true;
        mChanged.notify_all();
    }
    mNow = target;
    return true;
}

unsigned ManualClock::getWaitingCount() {
    std::lock_guard<std::mutex> guard(mLock);
    unsigned count = 0;
    for (Entry const& entry : mEntries) {
        count += entry.waiting && !entry.released && !isCancelled(*entry.wait) ? 1 : 0;
    }
    return count;
}

std::list<ManualClock::Entry>::iterator ManualClock::findLocked(ClockWait& wait) {
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
        if (it->wait == &wait) {
            return it;
        }
    }
    return mEntries.end();
}

bool ManualClock::stepRunningLocked() const {
    for (Entry const& entry : mEntries) {
        // A wait that has not slept yet counts as running. Cancelled ones are left out, since they
        // may never sleep again and would hold up advance().
        if ((!entry.waiting || entry.released) && !isCancelled(*entry.wait)) {
            return true;
        }
    }
    return false;
}

}  // namespace VoiceClient
}  // namespace VESK
