#ifndef VESK_COMMON_NETWORK_SOCKETS_IPV4_H
#define VESK_COMMON_NETWORK_SOCKETS_IPV4_H

#include <vesk/common/api.h>
#include <vesk/common/utility/basicstring.h>

#include <netinet/in.h>

namespace VESK {
namespace Common {
namespace Network {
namespace Sockets {

/// One IPv4 address, kept exactly as the OS's `in_addr` (network byte order). A plain value.
class VESKCOMMON_API IPV4 {
public:
    /// 0.0.0.0: listen on every local interface.
    static IPV4 const ANY;
    /// 127.0.0.1: this host only.
    static IPV4 const LOOPBACK;

    /// Copies the address `address` ([in], not null) points to.
    explicit IPV4(in_addr const* address);

    /// Writes the address to `address` ([out], not null).
    void copyToOSAddress(in_addr* address) const;

    /// The dotted text: the four bytes in network order as unsigned decimals ("127.0.0.1").
    BasicString<char> toString() const;

private:
    in_addr mAddress;
};

}  // namespace Sockets
}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
