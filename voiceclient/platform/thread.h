#ifndef VESK_VOICECLIENT_PLATFORM_THREAD_H
#define VESK_VOICECLIENT_PLATFORM_THREAD_H

#include "api.h"
#include "platform/event.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace VESK {
namespace VoiceClient {

/// A worker thread whose body loops until it is asked to stop. A subclass writes execute():
///
///     void execute() override {
///         while (!shouldStop()) {
///             if (waitForWakeUp(50)) { ... }   // woken by wakeUp() (or by stop())
///             ...                               // periodic work
///         }
///     }
///
/// start() runs execute() on a new thread, stop() asks it to end and waits until it has; the
/// object can be started again after that. Nothing stops a body by force: a body must look at
/// shouldStop() at least as often as the longest stop its owner will wait for.
///
/// Ownership: the subclass's destructor must call stop() first (the base destructor calls it
/// too, but by then the subclass's part of the object is gone). A body never deletes its own
/// thread object. A body catches at the top of each unit of its work (ErrorLog::runGuarded());
/// an exception that still leaves execute() is reported to the ErrorLog and the thread ends as
/// if its body had returned.
///
/// Threads: start(), stop(), wakeUp() and getStatus() may be called from any thread. stop()
/// called by the body itself only asks: the thread is joined by the next start(), stop() or the
/// destructor on another thread.
class TOLVARVOICE_API Thread {
public:
    enum Status {
        STATUS_STOPPED,   ///< never started, stopped, or the body returned
        STATUS_RUNNING,   ///< the body runs and was not asked to stop
        STATUS_STOPPING,  ///< the body was asked to stop and has not returned yet
    };

    /// Time-out that start() takes when none is given.
    static constexpr unsigned DEFAULT_START_TIMEOUT_MS = 10000;

    /// `name`: in, the thread's name; the system sees its first 15 characters.
    explicit Thread(std::string name);
    virtual ~Thread();

    Thread(Thread const&) = delete;
    Thread& operator=(Thread const&) = delete;

    /// Starts the body on a new thread (first joining a body that has ended). Returns true when
    /// the body runs, at once when it already ran; false when the system could not make the
    /// thread or it did not begin within `timeoutMs` real milliseconds, and when called by the
    /// body itself while it is being stopped.
    bool start(unsigned timeoutMs = DEFAULT_START_TIMEOUT_MS);
    /// Asks the body to end, wakes it and waits until it has returned. Does nothing on a thread
    /// that does not run.
    void stop();
    Status getStatus() const { return mStatus.load(); }
    std::string const& getName() const { return mName; }
    /// Sets the thread's wake-up event (see waitForWakeUp()).
    void wakeUp() { mWakeUp.set(); }

protected:
    /// The body, run on the thread by start().
    virtual void execute() = 0;
    /// For the body: true once stop() was called.
    bool shouldStop() const { return mStopRequested.load(); }
    /// For the body: waits until wakeUp() or stop() is called. Returns true when woken, false
    /// after `timeoutMs` real milliseconds.
    bool waitForWakeUp(unsigned timeoutMs) { return mWakeUp.wait(timeoutMs); }

private:
    void run();
    /// Asks the body to end and wakes it.
    void requestStop();

    std::string const mName;
    std::mutex mControl;                   ///< serialises start() and stop()
    std::thread mThread;
    std::atomic<Status> mStatus{STATUS_STOPPED};
    std::atomic<bool> mStopRequested{false};
    Event mWakeUp;
    std::mutex mStartLock;
    std::condition_variable mStartSignal;
    bool mStarted = false;                 ///< guarded by mStartLock
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
