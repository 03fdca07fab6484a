#ifndef VESK_VOICECLIENT_PLATFORM_CLOCK_H
#define VESK_VOICECLIENT_PLATFORM_CLOCK_H

#include "api.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace VESK {
namespace VoiceClient {

class ClockWait;

/// The process-wide time of the voice client's periodic work (timers, paced audio, reconnects),
/// in milliseconds that never decrease. The system's monotonic clock (SystemClock) is installed
/// unless a host or a test installs another, such as a ManualClock, before anything starts.
///
/// Periodic work waits through a ClockWait, so that a ManualClock can run it step by step.
/// Time-outs (of gates, lists, sends and polls) do not follow this clock: they always count
/// real time.
///
/// Threads: current(), now() and nowMs() may be called from any thread; install() only before
/// the voice client starts work (waits made earlier keep the clock they were made with).
class TOLVARVOICE_API Clock {
public:
    virtual ~Clock();

    Clock(Clock const&) = delete;
    Clock& operator=(Clock const&) = delete;

    /// This clock's time in milliseconds.
    virtual int64_t nowMs() = 0;

    /// The installed clock (a SystemClock unless another was installed); never null.
    static std::shared_ptr<Clock> current();
    /// Installs `clock` for everything that starts later; null installs a new SystemClock.
    static void install(std::shared_ptr<Clock> clock);
    /// The installed clock's time in milliseconds.
    static int64_t now() { return current()->nowMs(); }

protected:
    Clock() = default;

    friend class ClockWait;
    /// A wait was made on this clock (called from its constructor).
    virtual void enroll(ClockWait& wait) = 0;
    /// A wait is being destroyed.
    virtual void withdraw(ClockWait& wait) = 0;
    /// Blocks the calling thread until this clock reaches `deadlineMs` (true) or `wait` is
    /// cancelled (false).
    virtual bool sleepUntil(ClockWait& wait, int64_t deadlineMs) = 0;
    /// `wait` was just cancelled: wake its sleeper.
    virtual void interrupt(ClockWait& wait) = 0;

    /// For subclasses: the wait's own lock and signal, and whether it was cancelled.
    static std::mutex& lockOf(ClockWait& wait);
    static std::condition_variable& signalOf(ClockWait& wait);
    static bool isCancelled(ClockWait const& wait);
};

/// One line of periodic work on a clock: the thread that does the work waits through it for
/// each step's deadline, and another thread may cancel it to end the work.
///
///     ClockWait wait;                                  // made before the worker starts
///     ... on the worker:
///     for (int64_t next = wait.now() + 40; wait.waitUntil(next); next += 40) { step(); }
///     ... to end it:
///     wait.cancel();
///
/// On a ManualClock a wait counts as running a step from its construction until it waits again,
/// is cancelled or is destroyed; ManualClock::advance() waits for that. Make the wait before
/// starting the thread that uses it, and cancel or destroy it when the work ends.
///
/// Threads: one thread waits; cancel() and now() may be called from any thread. The wait keeps
/// its clock alive.
class TOLVARVOICE_API ClockWait {
public:
    /// `clock`: in, the clock to wait on; the installed one unless given. Must not be null.
    explicit ClockWait(std::shared_ptr<Clock> clock = Clock::current());
    ~ClockWait();

    ClockWait(ClockWait const&) = delete;
    ClockWait& operator=(ClockWait const&) = delete;

    /// Waits until the clock reaches `deadlineMs`. Returns true then (at once when it already
    /// has), false when the wait is or becomes cancelled.
    bool waitUntil(int64_t deadlineMs);
    /// Ends the work: the current and every later waitUntil() answers false.
    void cancel();
    bool isCancelled() const { return mCancelled.load(); }
    /// The clock's time in milliseconds.
    int64_t now() const { return mClock->nowMs(); }
    Clock& getClock() const { return *mClock; }

private:
    friend class Clock;

    std::shared_ptr<Clock> const mClock;
    std::atomic<bool> mCancelled{false};
    std::mutex mLock;
    std::condition_variable mSignal;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
