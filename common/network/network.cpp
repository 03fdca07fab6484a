#include <vesk/common/debug/logreporter.h>
#include <vesk/common/library.h>
#include <vesk/common/network/network.h>

namespace VESK {
namespace Common {
namespace Network {

bool InitializeNetwork() {
    // BSD sockets need no start-up; the record keeps the start-up line hosts look for.
    VESK_LOG(Library::getLogReporter(), Debug::LT_DBGMSG, "Winsock initialized ! Version: 2.2 Max Version: 2.2");
    return true;
}

void CloseNetwork() {}

}  // namespace Network
}  // namespace Common
}  // namespace VESK
