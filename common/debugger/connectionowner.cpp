#include <vesk/common/debugger/connectionowner.h>

namespace VESK {
namespace Common {
namespace Debugger {

ConnectionOwner::~ConnectionOwner() {}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
