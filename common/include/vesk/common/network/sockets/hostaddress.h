#ifndef VESK_COMMON_NETWORK_SOCKETS_HOSTADDRESS_H
#define VESK_COMMON_NETWORK_SOCKETS_HOSTADDRESS_H

#include <vesk/common/api.h>
#include <vesk/common/network/sockets/addressfamily.h>
#include <vesk/common/network/sockets/ipv4.h>
#include <vesk/common/utility/basicstring.h>

#include <netinet/in.h>

namespace VESK {
namespace Common {
namespace Network {
namespace Sockets {

/// An IPv4 address with a port: the OS's 16-byte `sockaddr_in` (family 2, port and address
/// in network byte order, 8 zero bytes) and the address as dotted text (without the port).
/// Copied by value.
///
///     HostAddress any(IPV4::ANY, 4711);    // listen on every interface, port 4711
///     HostAddress local(4711);             // 127.0.0.1:4711
///
/// Failures are assertions (message only, or condition and message), then the documented
/// fallback:
/// - "Unknown address family: <family>" building from an OS address of another family;
/// - "getAddressFamily() == ADDRFAMILY_INET4" / "getAddressIPV4 works only on IPV4 HostAddresses !";
/// - "getAddressFamily() == ADDRFAMILY_INET6" / "getAddressIPV6 works only on IPV6 HostAddresses !".
class VESKCOMMON_API HostAddress {
public:
    /// `address` ([in]) and `port` (host byte order).
    HostAddress(IPV4 const& address, unsigned short port);
    /// The loopback address 127.0.0.1 with `port` (host byte order).
    explicit HostAddress(unsigned short port);
    /// From an OS address `address` ([in], not null) of `length` bytes, as accept and
    /// getsockname give it. AF_INET is copied with its text; AF_INET6 is kept as the family
    /// ADDRFAMILY_INET6 without address or text (the kit stores no IPv6 addresses); any other
    /// family, or a null or short address, raises "Unknown address family: <family>" and
    /// leaves the address empty (family 0, empty text).
    HostAddress(sockaddr const* address, unsigned int length);

    /// The family field of the OS address.
    AddressFamily getAddressFamily() const;
    /// The IPv4 address; raises the assertion above for another family and answers the
    /// stored bytes all the same.
    IPV4 getAddressIPV4() const;
    /// The kit keeps no IPv6 address: this only raises the assertion above when the family is
    /// not ADDRFAMILY_INET6.
    void getAddressIPV6() const;
    /// The port in host byte order.
    unsigned short getPort() const;
    /// The 16-byte OS address handed to bind and connect.
    sockaddr_in const& getOSAddress() const { return mOSAddress; }
    /// The dotted address text, without the port.
    BasicString<char> const& toString() const { return mText; }

private:
    sockaddr_in mOSAddress;
    BasicString<char> mText;
};

}  // namespace Sockets
}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
