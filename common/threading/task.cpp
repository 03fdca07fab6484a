/*
 * Sets up a task as neither queued, running nor finished.
 */
#include <vesk/common/threading/task.h>

namespace VESK {
namespace Common {
namespace Threading {

Task::Task()
    : mNextQueued(nullptr), mRunning(false), mFinished(false), mWorkerAllocator(nullptr), mThreadPool(nullptr) {}

Task::~Task() = default;

// The static local outlives each call, so the returned reference stays valid.
SharedPtr<Memory::Allocator> const& Task::noAllocator() {
    static SharedPtr<Memory::Allocator> const none;
    return none;
}

}  // namespace Threading
}  // namespace Common
}  // namespace VESK
