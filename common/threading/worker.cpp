#include "threading/worker.h"

#include <vesk/common/container/list.h>
#include <vesk/common/threading/task.h>
#include <vesk/common/threading/threadpool.h>

namespace VESK {
namespace Common {
namespace Threading {

namespace {
thread_local ThreadPool* tCurrentPool = nullptr;
}

Worker::Worker(ThreadPool* pool, SharedPtr<Memory::Allocator> const& allocator)
    : mThreadPool(pool), mIdle(0), mWorkerAllocator(allocator) {}

Worker::~Worker() = default;

ThreadPool* Worker::currentPool() {
    return tCurrentPool;
}

int Worker::run() {
    tCurrentPool = mThreadPool;
    Container::List<Task*> scratch(mThreadPool->mTaskQueue.get_allocator().getAllocator());
    for (;;) {
        if (!mThreadPool->mTaskSemaphore.tryWait()) {
            mIdle.release();
            mThreadPool->mTaskSemaphore.wait();
            mIdle.wait();
        }
        Task* task = mThreadPool->takeTask(scratch);
        if (task == nullptr) {
            break;
        }
        if (task->mWorkerAllocator != mWorkerAllocator) {
            task->mWorkerAllocator = mWorkerAllocator;
        }
        task->mThreadPool = mThreadPool;
        task->mFinished = false;
        task->mRunning = true;
        task->run();
        task->mRunning = false;
        task->mFinished = true;
        delete task;
    }
    tCurrentPool = nullptr;
    return 0;
}

void Worker::waitUntilIdle() {
    mIdle.wait();
    mIdle.release();
}

}  // namespace Threading
}  // namespace Common
}  // namespace VESK
