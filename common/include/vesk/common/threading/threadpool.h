#ifndef VESK_COMMON_THREADING_THREADPOOL_H
#define VESK_COMMON_THREADING_THREADPOOL_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace VESK {
namespace Common {
namespace Threading {

class Task;
class Thread;
class Worker;

/// Runs queued Tasks on a fixed set of worker threads. Each worker has a private free-list
/// allocator that the task it runs may use without locking (Task::getWorkerAllocator). The
/// queue is bounded for the host's threads: appending to a full queue waits until a worker
/// takes a task.
///
/// Workers are threads named "Worker" with stacks of WORKER_STACK_SIZE (256 KiB in effect) at
/// below-normal priority; they live as long as the pool. Any thread may append, prepend and
/// clear tasks and wait for them. A task may queue further tasks; they never wait: beyond a
/// full queue they are queued past the capacity (the host's appends wait until the queue is
/// back below it). A task must neither wait for the pool's tasks nor delete the pool: it would
/// wait for its own worker.
///
/// Failures are reported through assertions. Queueing allocates nothing: the queue is linked
/// through the tasks themselves.
class VESKCOMMON_API ThreadPool : public Memory::MemoryManaged {
public:
    /// Stack size requested for each worker thread, in bytes; Thread raises it to at least
    /// 256 KiB (Platform::ThreadControl::effectiveStackSize). Code meant to run in tasks must
    /// fit its deepest recursion into that.
    static constexpr int WORKER_STACK_SIZE = 65536;
    /// Tasks per worker that may wait in the queue of a pool made with the default capacity.
    static constexpr unsigned int DEFAULT_PLACES_PER_WORKER = 256;

    /// Makes a pool and starts its workers.
    /// allocator: where the pool, its queue, workers and threads live; one that is not
    /// thread-safe is wrapped in a Memory::ThreadSafeAllocator ("ThreadSafe") first.
    /// workerCount: worker threads; 0 takes one per processor.
    /// queueCapacity: tasks that may wait in the queue before a host's append waits; 0 takes
    /// the default of DEFAULT_PLACES_PER_WORKER per worker (at most Semaphore::MAXIMUM_COUNT),
    /// so that a host feeding its workers never waits for a place in steady state.
    /// Returns the pool, which the caller deletes; null (after the assertions of the threads
    /// that failed) when no worker could be started or `allocator` is empty or out of memory.
    static ThreadPool* createThreadPool(SharedPtr<Memory::Allocator> const& allocator, unsigned int workerCount,
                                        unsigned int queueCapacity);

    /// Runs every queued task, then stops and joins the workers and frees them. Must not be
    /// called by a task of this pool.
    ~ThreadPool() override;

    ThreadPool(ThreadPool const&) = delete;
    ThreadPool& operator=(ThreadPool const&) = delete;

    /// Queues `task` behind the waiting ones; waits first while the queue is full, unless the
    /// caller is a task of this pool (then the task is queued past the capacity). The pool
    /// owns the task from here on and deletes it. Null raises "Cannot add null-pointer task"
    /// and queues nothing.
    void appendTask(Task* task);
    /// As appendTask, but the task goes in front of the waiting ones.
    void prependTask(Task* task);

    /// Returns when the queue is empty and every worker waits for work. Called by a task of
    /// this pool, it raises an assertion and returns at once instead of waiting forever.
    void waitForTasksFinished();

    /// Deletes, without running them, the queued tasks that no worker has taken yet; running
    /// tasks are not touched.
    void clearTasks();

    /// Worker threads that run.
    unsigned int getWorkerCount() const { return static_cast<unsigned int>(mWorkers.size()); }
    /// Places in the queue that the host's appends may fill before they wait: the capacity the
    /// host asked for, or DEFAULT_PLACES_PER_WORKER per worker for the default.
    unsigned int getQueueCapacity() const { return mQueueCapacity; }

private:
    ThreadPool(SharedPtr<Memory::Allocator> const& allocator, unsigned int queueCapacity);

    friend class Worker;

    void queueTask(Task* task, bool atFront);
    /// The worker's loop: takes and runs tasks until the pool stops.
    void serve(Worker& worker);
    /// Under mLock: unlinks the front task and settles its place (a place is freed unless
    /// entries past the capacity are queued); the caller then wakes a waiting appender.
    Task* unlinkFrontLocked(bool& freesPlace);
    /// Under mLock, once the queue is empty and no task runs: wakes waitForTasksFinished.
    void notifyIfDrainedLocked();

    // The queue is a list linked through the tasks themselves, so that queueing allocates
    // nothing. One lock guards everything below it; waiting threads first spin briefly on
    // the atomic counts, as a hand-off usually takes a fraction of a microsecond, and only
    // then sleep on a condition variable.
    std::mutex mLock;
    std::condition_variable mWorkQueued;    ///< a task was queued, or the pool stops
    std::condition_variable mPlaceFreed;    ///< a host appender may find a place
    std::condition_variable mDrained;       ///< the queue is empty and no task runs
    Task* mHead;                            ///< front of the queue, or null
    Task* mTail;                            ///< back of the queue, or null
    std::atomic<unsigned int> mQueued;      ///< tasks in the queue (read without the lock when spinning)
    std::atomic<unsigned int> mPlacesUsed;  ///< queue places taken: mQueued less the entries past the capacity
    unsigned int mQueueCapacity;            ///< places a host's append may take before it waits
    unsigned int mPastCapacity;             ///< queued tasks beyond mQueueCapacity (tasks' own appends)
    unsigned int mRunning;                  ///< tasks taken by a worker and not yet deleted
    unsigned int mSleepingWorkers;          ///< workers waiting on mWorkQueued
    std::atomic<unsigned int> mSpinningWorkers;  ///< 1 while an idle worker spins for work
    unsigned int mSleepingAppenders;        ///< host appenders waiting on mPlaceFreed
    unsigned int mDrainWaiters;             ///< callers of waitForTasksFinished waiting on mDrained
    bool mStopping;                         ///< set by the destructor once the queue is drained
    Container::Vector<Thread*> mThreads;    ///< one per worker, in creation order
    Container::Vector<Worker*> mWorkers;
};

}  // namespace Threading
}  // namespace Common
}  // namespace VESK

#endif
