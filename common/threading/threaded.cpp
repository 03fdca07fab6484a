#include <vesk/common/threading/threaded.h>

namespace VESK {
namespace Common {
namespace Threading {

Threaded::Threaded() : mReturnValue(-1) {}

Threaded::~Threaded() = default;

}  // namespace Threading
}  // namespace Common
}  // namespace VESK
