/*
 * Runs queued tasks on one thread: enqueue() appends under mLock, and run() takes the front task
 * and runs it with the lock released. invoke() shares a Completion with its queue entry and sleeps
 * until finish() reports that the task ran or was dropped. Once mStopping is set, enqueue()
 * refuses, so the drop that follows leaves no invoker waiting.
 */
#include "platform/errorlog.h"
#include "ui/uiloop.h"

#include <pthread.h>

#include <condition_variable>
#include <system_error>

namespace VESK {
namespace VoiceClient {

namespace {

/// The system keeps 15 characters of a thread's name.
constexpr std::size_t SYSTEM_NAME_LENGTH = 15;

}  // namespace

struct UiLoop::Completion {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;  ///< guarded by lock
    bool ran = false;       ///< guarded by lock

    void finish(bool ranToEnd) {
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
        ran = ranToEnd;
        done.notify_all();
    }
};

UiLoop::UiLoop(std::string const& name) {
    try {
        mThread = std::thread([this, name] {
            pthread_setname_np(pthread_self(), name.substr(0, SYSTEM_NAME_LENGTH).c_str());
            run();
        });
    } catch (std::system_error const&) {
        // Without a thread the loop counts as stopped, so tasks are refused instead of waiting
        // forever.
        mStopping = true;
    }
}

UiLoop::~UiLoop() {
    stop();
}

bool UiLoop::post(std::function<void()> task) {
    return task && enqueue(Pending{std::move(task), nullptr});
}

bool UiLoop::invoke(std::function<void()> task) {
    if (!task) {
        return false;
    }
    // Queuing here would deadlock: the thread would wait for a task only it can run.
    if (isLoopThread()) {
        return runTask(task);
    }
    auto completion = std::make_shared<Completion>();
    if (!enqueue(Pending{std::move(task), completion})) {
        return false;
    }
    std::unique_lock<std::mutex> lock(completion->lock);
    completion->done.wait(lock, [&completion] { return completion->finished; });
    return completion->ran;
}

bool UiLoop::isLoopThread() const {
    return mLoopThreadId.load() == std::this_thread::get_id();
}

void UiLoop::stop() {
    {
        std::lock_guard<std::mutex> guard(mLock);
        mStopping = true;
        mChanged.notify_all();
    }
    // A thread cannot join itself; on the loop's thread, run() ends after the current task.
    if (!isLoopThread()) {
        std::lock_guard<std::mutex> join(mJoinLock);
        if (mThread.joinable()) {
            mThread.join();
        }
    }
    dropPending();
}

bool UiLoop::enqueue(Pending pending) {
    std::lock_guard<std::mutex> guard(mLock);
    // The running task has left the queue, so it does not count towards the limit.
    if (mStopping.load() || mQueue.size() >= MAX_QUEUED_TASKS) {
        return false;
    }
    mQueue.push_back(std::move(pending));
    mChanged.notify_all();
    return true;
}

void UiLoop::dropPending() {
    std::deque<Pending> dropped;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Swapped out so that destroying a task, which may run code of its captures, happens
        // without mLock.
        dropped.swap(mQueue);
    }
    for (Pending& pending : dropped) {
        if (pending.completion) {
            pending.completion->finish(false);
        }
    }
}

bool UiLoop::runTask(std::function<void()> const& task) {
    return ErrorLog::runGuarded("a task of the window's loop", task);
}

void UiLoop::run() {
    mLoopThreadId = std::this_thread::get_id();
    for (;;) {
        Pending next;
        {
            std::unique_lock<std::mutex> lock(mLock);
            mChanged.wait(lock, [this] { return mStopping.load() || !mQueue.empty(); });
            // Checked before the queue, so a stop wins over tasks still waiting.
            if (mStopping.load()) {
                break;
            }
            next = std::move(mQueue.front());
            mQueue.pop_front();
        }
        bool const ran = runTask(next.task);
        if (next.completion) {
            next.completion->finish(ran);
        }
    }
    dropPending();
    // The system may reuse a finished thread's id, which would make isLoopThread() true on a
    // stranger.
    mLoopThreadId = std::thread::id();
}

}  // namespace VoiceClient
}  // namespace VESK
