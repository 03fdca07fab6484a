#ifndef VESK_COMMON_THREADING_WORKER_H
#define VESK_COMMON_THREADING_WORKER_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/threading/threaded.h>

namespace VESK {
namespace Common {
namespace Threading {

class ThreadPool;

/// The body of one pool thread: serves its pool's queue (ThreadPool::serve) until the pool
/// stops. Made, run and deleted by the ThreadPool only.
class Worker : public Threaded {
public:
    /// allocator: the worker's private allocator (not thread-safe), handed to each task.
    Worker(ThreadPool* pool, SharedPtr<Memory::Allocator> const& allocator);
    ~Worker() override;

    int run() override;

    /// The allocator handed to the tasks this worker runs.
    SharedPtr<Memory::Allocator> const& getTaskAllocator() const { return mWorkerAllocator; }

    /// The pool whose worker runs the calling thread; null on other threads.
    static ThreadPool* currentPool();

private:
    ThreadPool* mThreadPool;
    SharedPtr<Memory::Allocator> mWorkerAllocator;
};

}  // namespace Threading
}  // namespace Common
}  // namespace VESK

#endif
