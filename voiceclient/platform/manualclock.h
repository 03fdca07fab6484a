#ifndef VESK_VOICECLIENT_PLATFORM_MANUALCLOCK_H
#define VESK_VOICECLIENT_PLATFORM_MANUALCLOCK_H

#include "platform/clock.h"

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

namespace VESK {
namespace VoiceClient {

/// A clock that only moves when told to, so that tests of periodic work are exact:
///
///     auto clock = std::make_shared<ManualClock>();
///     Clock::install(clock);
///     ... start the work ...
///     clock->advance(100);   // every step due within the next 100 ms has run
///
/// advance() first waits until every wait on this clock is waiting (see ClockWait), then wakes
/// the due waits one at a time, earliest deadline first (equal deadlines in the order they
/// began waiting), with the clock standing at that deadline, and waits for each to run its step
/// before the next; a step may wait again within the advanced span and is then run again in
/// turn. Finally the clock stands at the end of the span.
///
/// Threads: advance() must not be called by a thread that waits on this clock; calls to it
/// from several threads run one after the other.
class TOLVARVOICE_API ManualClock : public Clock {
public:
    /// Real milliseconds that advance() allows a step to take by default.
    static constexpr unsigned DEFAULT_STEP_TIMEOUT_MS = 10000;

    /// `startMs`: in, the clock's first time.
    explicit ManualClock(int64_t startMs = 0);

    int64_t nowMs() override;

    /// Moves the clock `ms` milliseconds forward (nothing for 0 or less), running every step
    /// that falls due on the way. Returns true when done; false, with the clock at the step that
    /// did not end, when a wait ran a step for longer than `stepTimeoutMs` real milliseconds.
    bool advance(int64_t ms, unsigned stepTimeoutMs = DEFAULT_STEP_TIMEOUT_MS);

    /// Waits on this clock that wait for a deadline now.
    unsigned getWaitingCount();

protected:
    void enroll(ClockWait& wait) override;
    void withdraw(ClockWait& wait) override;
    bool sleepUntil(ClockWait& wait, int64_t deadlineMs) override;
    void interrupt(ClockWait& wait) override;

private:
    struct Entry {
        ClockWait* wait;
        bool waiting;       ///< sleeps in sleepUntil() for `deadline`
        bool released;      ///< woken by advance(); its step runs
        int64_t deadline;
        uint64_t order;     ///< when it began waiting, for equal deadlines
    };

    std::list<Entry>::iterator findLocked(ClockWait& wait);
    /// Under mLock: some wait is neither waiting nor cancelled.
    bool stepRunningLocked() const;

    std::mutex mAdvanceLock;  ///< one advance() at a time
    std::mutex mLock;
    std::condition_variable mChanged;
    int64_t mNow;
    uint64_t mNextOrder = 0;
    std::list<Entry> mEntries;  ///< iterators stay valid while their wait lives
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
