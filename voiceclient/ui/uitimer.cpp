#include "platform/clock.h"
#include "platform/errorlog.h"
#include "platform/eventslot.h"
#include "ui/uiloop.h"
#include "ui/uitimer.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>

namespace VESK {
namespace VoiceClient {

namespace {

/// Real milliseconds between looks at a loop that has not run a posted tick yet.
constexpr unsigned LOOP_CHECK_MS = 50;

}  // namespace

/// What a timer's ticks need after the timer may be gone: its handler, and the timer while it
/// lives. A tick runs under `raiseLock`, so the destructor can wait for one in progress.
struct UiTimer::Core {
    std::recursive_mutex raiseLock;
    UiTimer* owner = nullptr;  ///< guarded by raiseLock; null once the timer is being destroyed
    EventSlot<Handler> handler;
};

/// One enabled period of a timer: its thread waits on the clock for each tick.
struct UiTimer::Worker {
    ClockWait wait;
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    bool tickDone = false;  ///< guarded by lock
    std::atomic<bool> cancelled{false};

    void cancel() {
        cancelled = true;
        wait.cancel();
        std::lock_guard<std::mutex> guard(lock);
        changed.notify_all();
    }
};

UiTimer::UiTimer(UiLoop* loop, unsigned intervalMs, bool enabled)
    : mLoop(loop), mCore(std::make_shared<Core>()), mInterval(intervalMs) {
    mCore->owner = this;
    setEnabled(enabled);
}

UiTimer::~UiTimer() {
    {
        std::lock_guard<std::mutex> guard(mLock);
        mEnabled = false;
        stopLocked();
    }
    std::lock_guard<std::recursive_mutex> raise(mCore->raiseLock);
    mCore->owner = nullptr;
}

unsigned UiTimer::getInterval() {
    std::lock_guard<std::mutex> guard(mLock);
    return mInterval;
}

void UiTimer::setInterval(unsigned intervalMs) {
    std::lock_guard<std::mutex> guard(mLock);
    if (intervalMs == mInterval) {
        return;
    }
    mInterval = intervalMs;
    stopLocked();
    startLocked();
}

bool UiTimer::getEnabled() {
    std::lock_guard<std::mutex> guard(mLock);
    return mEnabled;
}

void UiTimer::setEnabled(bool value) {
    std::lock_guard<std::mutex> guard(mLock);
    if (value == mEnabled) {
        return;
    }
    mEnabled = value;
    if (value) {
        startLocked();
    } else {
        stopLocked();
    }
}

void UiTimer::setOnTimer(Handler handler) {
    mCore->handler.set(std::move(handler));
}

void UiTimer::startLocked() {
    if (!mEnabled || mInterval == 0) {
        return;
    }
    auto worker = std::make_shared<Worker>();  // its wait exists before its thread starts
    try {
        worker->thread = std::thread(&UiTimer::work, worker, mCore, mLoop, mInterval);
    } catch (std::system_error const&) {
        return;
    }
    mWorker = std::move(worker);
}

void UiTimer::stopLocked() {
    std::shared_ptr<Worker> const worker = std::move(mWorker);
    mWorker.reset();
    if (!worker) {
        return;
    }
    worker->cancel();
    // A handler on the worker's own thread ends its timer: the thread ends after it returns.
    if (worker->thread.get_id() == std::this_thread::get_id()) {
        worker->thread.detach();
    } else {
        worker->thread.join();
    }
}

void UiTimer::work(std::shared_ptr<Worker> worker, std::shared_ptr<Core> core, UiLoop* loop, unsigned intervalMs) {
    pthread_setname_np(pthread_self(), "ui timer");
    int64_t next = worker->wait.now() + intervalMs;
    while (worker->wait.waitUntil(next)) {
        ErrorLog::runGuarded("a timer's tick", [&] { tick(*worker, core, loop, worker); });
        next += intervalMs;
        int64_t const now = worker->wait.now();
        if (next <= now) {
            next = now + intervalMs;
        }
    }
}

void UiTimer::tick(Worker& worker, std::shared_ptr<Core> const& core, UiLoop* loop,
                   std::shared_ptr<Worker> const& keep) {
    auto raise = [core, keep] {
        std::lock_guard<std::recursive_mutex> guard(core->raiseLock);
        if (core->owner == nullptr || keep->cancelled.load()) {
            return;
        }
        if (std::shared_ptr<Handler const> const handler = core->handler.get()) {
            // May destroy the timer: nothing of it is used after this.
            ErrorLog::runGuarded("a timer's handler", [&handler, &core] { (*handler)(*core->owner); });
        }
    };
    if (loop == nullptr) {
        raise();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(worker.lock);
        worker.tickDone = false;
    }
    bool const posted = loop->post([raise, keep] {
        raise();
        std::lock_guard<std::mutex> guard(keep->lock);
        keep->tickDone = true;
        keep->changed.notify_all();
    });
    if (!posted) {
        return;
    }
    // A loop that stops drops the tick unrun: look at it now and then.
    std::unique_lock<std::mutex> lock(worker.lock);
    while (!worker.changed.wait_for(lock, std::chrono::milliseconds(LOOP_CHECK_MS),
                                    [&worker] { return worker.tickDone || worker.cancelled.load(); })) {
        if (!loop->isRunning()) {
            return;
        }
    }
}

}  // namespace VoiceClient
}  // namespace VESK
