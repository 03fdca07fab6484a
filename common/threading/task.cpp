#include <vesk/common/threading/task.h>

namespace VESK {
namespace Common {
namespace Threading {

Task::Task() : mNextQueued(nullptr), mRunning(false), mFinished(false), mThreadPool(nullptr) {}

Task::~Task() = default;

}  // namespace Threading
}  // namespace Common
}  // namespace VESK
