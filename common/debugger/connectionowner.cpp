#include <vesk/common/debugger/connectionowner.h>

namespace VESK {
namespace Common {
namespace Debugger {

ConnectionOwner::~ConnectionOwner() {}

bool ConnectionOwner::isClientIdentified(uint32_t) { return true; }

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
