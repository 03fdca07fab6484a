#ifndef VESK_COMMON_NETWORK_SOCKETS_ADDRESSFAMILY_H
#define VESK_COMMON_NETWORK_SOCKETS_ADDRESSFAMILY_H

namespace VESK {
namespace Common {
namespace Network {
namespace Sockets {

/// Address families as the kit numbers them. ADDRFAMILY_INET4 equals the OS's AF_INET;
/// ADDRFAMILY_INET6 is translated to AF_INET6 where a socket is created.
enum AddressFamily { ADDRFAMILY_INET4 = 2, ADDRFAMILY_INET6 = 23 };

}  // namespace Sockets
}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
