/*
 * A client's record starts with the break flag off, both unknown counters and the unkept count at
 * zero, and no assertions kept.
 */
#include <vesk/common/debugger/clientinfo.h>

namespace VESK {
namespace Common {
namespace Debugger {

ClientInfo::ClientInfo(uint32_t connectionID_, uint64_t serial_)
    : breakFlag(false),
      connectionID(connectionID_),
      serial(serial_),
      unknownMessages(0),
      unknownModules(0),
      raisedAssertions(getAllocatorOrTemp()),
      unkeptAssertions(0) {}

ClientInfo::~ClientInfo() {}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
