/*
 * Runs the pool's serve loop on a worker's thread and keeps a thread-local pointer to that pool
 * set for exactly as long, so code called from the loop can find its pool.
 */
#include "threading/worker.h"

#include <vesk/common/threading/threadpool.h>

namespace VESK {
namespace Common {
namespace Threading {

namespace {
thread_local ThreadPool* tCurrentPool = nullptr;
}

Worker::Worker(ThreadPool* pool, SharedPtr<Memory::Allocator> const& allocator)
    : mThreadPool(pool), mWorkerAllocator(allocator) {}

Worker::~Worker() = default;

ThreadPool* Worker::currentPool() {
    return tCurrentPool;
}

int Worker::run() {
    tCurrentPool = mThreadPool;
    mThreadPool->serve(*this);
    tCurrentPool = nullptr;
    return 0;
}

}  // namespace Threading
}  // namespace Common
}  // namespace VESK
