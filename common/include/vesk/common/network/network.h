#ifndef VESK_COMMON_NETWORK_NETWORK_H
#define VESK_COMMON_NETWORK_NETWORK_H

#include <vesk/common/api.h>

namespace VESK {
namespace Common {
namespace Network {

/// Starts the process's network layer. The host calls it once before it starts a debugger
/// server, and CloseNetwork once after stopping it. Linux sockets need no start-up, so this
/// always answers true; it logs the DbgMsg record "Winsock initialized ! Version: 2.2 Max
/// Version: 2.2" on the "Common" reporter so that hosts see the same start-up line on every
/// platform.
VESKCOMMON_API bool InitializeNetwork();

/// Ends the process's network layer; nothing to release on Linux.
VESKCOMMON_API void CloseNetwork();

}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
