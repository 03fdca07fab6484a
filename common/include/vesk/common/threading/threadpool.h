#ifndef VESK_COMMON_THREADING_THREADPOOL_H
#define VESK_COMMON_THREADING_THREADPOOL_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/threading/semaphore.h>
#include <vesk/common/threading/spinlock.h>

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
/// Failures are reported through assertions. The only exception that may leave these calls is
/// an allocator's out-of-memory error; an append that throws has queued nothing.
class VESKCOMMON_API ThreadPool : public Memory::MemoryManaged {
public:
    /// Stack size requested for each worker thread, in bytes; Thread raises it to at least
    /// 256 KiB (Platform::ThreadControl::effectiveStackSize). Code meant to run in tasks must
    /// fit its deepest recursion into that.
    static constexpr int WORKER_STACK_SIZE = 65536;

    /// Makes a pool and starts its workers.
    /// allocator: where the pool, its queue, workers and threads live; one that is not
    /// thread-safe is wrapped in a Memory::ThreadSafeAllocator ("ThreadSafe") first.
    /// workerCount: worker threads; 0 takes one per processor.
    /// queueCapacity: tasks that may wait in the queue; 0 takes twice the worker count.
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
    /// Places in the queue.
    unsigned int getQueueCapacity() const { return mQueueCapacity; }

private:
    ThreadPool(SharedPtr<Memory::Allocator> const& allocator, unsigned int queueCapacity);

    friend class Worker;

    void queueTask(Task* task, bool atFront);
    /// The front task, moved through the worker's one-node `scratch` list so that the node is
    /// freed outside the lock; null for a stop request or an empty queue.
    Task* takeTask(Container::List<Task*>& scratch);
    /// Under mLock, for an entry taken off the queue: whether it frees a place (false while
    /// entries past the capacity are queued).
    bool leaveQueueLocked();
    /// Under mLock, after the queue became empty: how many waiters to wake.
    unsigned int takeDrainWaitersLocked();
    void wakeDrainWaiters(unsigned int count);

    SpinLock mLock;                      ///< guards mTaskQueue, mPastCapacity and mDrainWaiters
    Container::List<Task*> mTaskQueue;   ///< front first; null entries stop a worker
    Semaphore mTaskSemaphore;            ///< counts queued entries no worker has claimed
    unsigned int mQueueCapacity;
    Semaphore mFreeSlots;                ///< counts free queue places
    unsigned int mPastCapacity;          ///< entries queued beyond the capacity (tasks' appends, stop requests)
    Container::Vector<Thread*> mThreads;  ///< one per worker, in creation order
    Container::Vector<Worker*> mWorkers;
    unsigned int mDrainWaiters;  ///< callers of waitForTasksFinished waiting for an empty queue
    Semaphore mQueueDrained;     ///< one count per waiter woken when the queue became empty
};

}  // namespace Threading
}  // namespace Common
}  // namespace VESK

#endif
