#ifndef VESK_COMMON_THREADING_WORKER_H
#define VESK_COMMON_THREADING_WORKER_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/threading/semaphore.h>
#include <vesk/common/threading/threaded.h>

namespace VESK {
namespace Common {
namespace Threading {

class ThreadPool;

/// The body of one pool thread: takes tasks from its pool and runs them until it takes a null
/// task. Made, run and deleted by the ThreadPool only.
class Worker : public Threaded {
public:
    /// allocator: the worker's private allocator (not thread-safe), handed to each task.
    Worker(ThreadPool* pool, SharedPtr<Memory::Allocator> const& allocator);
    ~Worker() override;

    int run() override;

    /// Returns once the worker waits for work (it may take new work right after).
    void waitUntilIdle();

    /// The pool whose worker runs the calling thread; null on other threads.
    static ThreadPool* currentPool();

private:
    ThreadPool* mThreadPool;
    Semaphore mIdle;  ///< one count while the worker waits for work
    SharedPtr<Memory::Allocator> mWorkerAllocator;
};

}  // namespace Threading
}  // namespace Common
}  // namespace VESK

#endif
