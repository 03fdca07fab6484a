#ifndef VESK_COMMON_THREADING_TASK_H
#define VESK_COMMON_THREADING_TASK_H

#include <vesk/common/api.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>

namespace VESK {
namespace Common {
namespace Threading {

class ThreadPool;
class Worker;

/// A unit of work for a ThreadPool: derive from it and put the work into run(). Once queued,
/// the task belongs to the pool, which deletes it (through its own allocator) after it has
/// run, or unrun when it is cleared.
///
/// Lifecycle: queued -> taken by a worker -> running -> finished -> deleted by that worker.
class VESKCOMMON_API Task : public Memory::MemoryManaged {
public:
    Task();
    ~Task() override;

    Task(Task const&) = delete;
    Task& operator=(Task const&) = delete;

    /// The work, on one worker thread of the pool.
    virtual void run() = 0;

    /// True while a worker runs the task. Set by the worker: only the task itself (and what it
    /// calls) may ask, as nobody else knows when the worker deletes it.
    bool isRunning() const { return mRunning; }
    /// True once run() has returned; as isRunning.
    bool isFinished() const { return mFinished; }

    /// While run() runs: the private allocator of the worker running it, for the task's
    /// temporary memory. It is not thread-safe: use it on that worker only and give back
    /// what run() took before it returns. Empty before a worker took the task.
    SharedPtr<Memory::Allocator> const& getWorkerAllocator() const {
        return mWorkerAllocator != nullptr ? *mWorkerAllocator : noAllocator();
    }
    /// The pool running the task; null before a worker took it.
    ThreadPool* getThreadPool() const { return mThreadPool; }

private:
    friend class ThreadPool;
    friend class Worker;

    Task* mNextQueued;  ///< the task behind this one in its pool's queue
    bool mRunning;
    bool mFinished;
    /// The empty allocator of a task that no worker has taken.
    static SharedPtr<Memory::Allocator> const& noAllocator();

    /// The running worker's own pointer, which outlives the task (the worker deletes it):
    /// pointing at it spares the task two trips through the allocator's reference count.
    SharedPtr<Memory::Allocator> const* mWorkerAllocator;
    ThreadPool* mThreadPool;
};

}  // namespace Threading
}  // namespace Common
}  // namespace VESK

#endif
