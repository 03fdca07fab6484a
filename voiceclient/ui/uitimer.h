#ifndef VESK_VOICECLIENT_UI_UITIMER_H
#define VESK_VOICECLIENT_UI_UITIMER_H

#include "api.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace VESK {
namespace VoiceClient {

class UiLoop;

/// A window's timer: while enabled it raises `onTimer` every `interval` milliseconds of the
/// installed Clock, the first time one interval after it was enabled (or its interval changed).
/// Ticks that fell behind are not made up: a late tick is followed by the next one a whole
/// interval later.
///
///     UiTimer update(&loop, 200, false);
///     update.setOnTimer([&](UiTimer&) { refreshMeters(); });   // on the loop's thread
///     update.setEnabled(true);
///
/// With a loop each tick runs on the loop's thread, and the timer waits until it has run before
/// it waits for the next one, so under a ManualClock ManualClock::advance() returns once every
/// tick that fell due has run, in deadline order. Without a loop (one thread driving a window in
/// a test) the ticks run on the timer's own thread. An interval of 0 never ticks.
///
/// Ownership: the loop must outlive the timer. Threads: every operation may be called from any
/// thread, from the handler too (a handler may disable or destroy its own timer).
/// ManualClock::advance() must not be called on the loop's thread.
class TOLVARVOICE_API UiTimer {
public:
    using Handler = std::function<void(UiTimer& sender)>;

    /// `loop`: the thread that runs the ticks (null: the timer's own); `intervalMs`: in
    /// milliseconds of the installed Clock; `enabled`: whether it starts at once.
    UiTimer(UiLoop* loop, unsigned intervalMs, bool enabled);
    /// Stops the timer, waiting for a tick that runs on another thread.
    ~UiTimer();

    UiTimer(UiTimer const&) = delete;
    UiTimer& operator=(UiTimer const&) = delete;

    unsigned getInterval();
    /// A new interval restarts an enabled timer.
    void setInterval(unsigned intervalMs);
    bool getEnabled();
    /// Starts (a whole interval before the first tick) or stops the timer; nothing when it is
    /// already in that state.
    void setEnabled(bool value);
    /// The tick's handler (empty: none).
    void setOnTimer(Handler handler);

private:
    struct Core;
    struct Worker;

    /// Under mLock: starts a worker for the current interval when enabled.
    void startLocked();
    /// Under mLock: ends the current worker (joined, or let go when it is the calling thread).
    void stopLocked();
    static void work(std::shared_ptr<Worker> worker, std::shared_ptr<Core> core, UiLoop* loop, unsigned intervalMs);
    static void tick(Worker& worker, std::shared_ptr<Core> const& core, UiLoop* loop,
                     std::shared_ptr<Worker> const& keep);

    UiLoop* const mLoop;
    std::shared_ptr<Core> const mCore;
    std::mutex mLock;
    unsigned mInterval;                ///< guarded by mLock
    bool mEnabled = false;             ///< guarded by mLock
    std::shared_ptr<Worker> mWorker;   ///< guarded by mLock; null while stopped
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
