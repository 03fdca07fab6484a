#ifndef VESK_VOICECLIENT_UI_UILOOP_H
#define VESK_VOICECLIENT_UI_UILOOP_H

#include "api.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace VESK {
namespace VoiceClient {

/// The thread that owns a window of the headless window runtime: it runs the tasks handed to it
/// one at a time, in the order they came. A window's timers (UiTimer), its actions and the
/// calls of its host run there, so the window's state needs no lock of its own:
///
///     UiLoop loop;                                   // its thread starts at once
///     loop.invoke([&] { window.connect(); });        // runs there; returns when done
///     loop.post([&] { window.showStatus("..."); });  // runs there later
///
/// A task that throws is abandoned, reported to the ErrorLog, and the loop goes on.
///
/// Ownership: the loop owns its thread and the tasks waiting in it. Destroying or stopping the
/// loop drops the tasks that did not run yet (an invoke() waiting for one answers false).
/// Threads: every operation may be called from any thread, the loop's own included. A task
/// must not wait for a thread that is waiting in invoke(), nor destroy its own loop.
class TOLVARVOICE_API UiLoop {
public:
    /// Most tasks that wait at a time; post() refuses more.
    static constexpr std::size_t MAX_QUEUED_TASKS = 4096;

    /// Starts the loop's thread, named `name` (the system shows its first 15 characters).
    explicit UiLoop(std::string const& name = "voice ui loop");
    /// stop().
    ~UiLoop();

    UiLoop(UiLoop const&) = delete;
    UiLoop& operator=(UiLoop const&) = delete;

    /// Queues `task` to run on the loop's thread. False, nothing queued, for an empty task, a
    /// stopped loop or a full queue.
    bool post(std::function<void()> task);
    /// Runs `task` on the loop's thread and waits until it has run; called on the loop's own
    /// thread, runs it at once. Returns true when it ran to its end; false when it threw, was
    /// empty, or did not run because the loop stopped or its queue was full.
    bool invoke(std::function<void()> task);
    /// True on the loop's thread.
    bool isLoopThread() const;
    /// True until stop().
    bool isRunning() const { return !mStopping.load(); }
    /// Stops the loop: the task running finishes, the waiting ones are dropped, and the thread
    /// is joined (called on the loop's thread: after the running task returns).
    void stop();

private:
    struct Completion;
    struct Pending {
        std::function<void()> task;
        std::shared_ptr<Completion> completion;  ///< null for a posted task
    };

    void run();
    /// Queues `pending`; false when the loop stopped or the queue is full.
    bool enqueue(Pending pending);
    /// Drops the waiting tasks, telling their invokers.
    void dropPending();
    static bool runTask(std::function<void()> const& task);

    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<Pending> mQueue;  ///< guarded by mLock
    std::atomic<bool> mStopping{false};
    std::atomic<std::thread::id> mLoopThreadId{};
    std::mutex mJoinLock;        ///< one joiner at a time
    std::thread mThread;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
