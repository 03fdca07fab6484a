/*
 * Keeps a socket address in the system's sockaddr_in form, with its text beside it when it is
 * IPv4. The constructors zero the structure before filling it, so padding and unset fields never
 * hold stray bytes. Port and address stay in network byte order inside; only the port is
 * converted, on the way in and out.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/network/sockets/hostaddress.h>

#include <arpa/inet.h>

#include <cstring>

namespace VESK {
namespace Common {
namespace Network {
namespace Sockets {

HostAddress::HostAddress(IPV4 const& address, unsigned short port) : mText(address.toString()) {
    std::memset(&mOSAddress, 0, sizeof(mOSAddress));
    mOSAddress.sin_family = ADDRFAMILY_INET4;
    mOSAddress.sin_port = htons(port);
    address.copyToOSAddress(&mOSAddress.sin_addr);
}

HostAddress::HostAddress(unsigned short port) : HostAddress(IPV4::LOOPBACK, port) {}

HostAddress::HostAddress(sockaddr const* address, unsigned int length) {
    std::memset(&mOSAddress, 0, sizeof(mOSAddress));
    // The family is read only if the length covers it; null or too short input becomes family 0
    // and ends in the assertion.
    int const family = address != nullptr && length >= sizeof(sa_family_t) ? address->sa_family : 0;
    if (family == AF_INET && length >= sizeof(sockaddr_in)) {
        std::memcpy(&mOSAddress, address, sizeof(mOSAddress));
        mText = IPV4(&mOSAddress.sin_addr).toString();
    } else if (family == AF_INET6) {
        mOSAddress.sin_family = ADDRFAMILY_INET6;
    } else {
        VESK_ASSERT_ALWAYS("Unknown address family: " << family);
    }
}

// The cast needs ADDRFAMILY_INET4 to equal AF_INET, because the sockaddr constructor copies the
// system's value unchanged.
AddressFamily HostAddress::getAddressFamily() const { return static_cast<AddressFamily>(mOSAddress.sin_family); }

IPV4 HostAddress::getAddressIPV4() const {
    VESK_ASSERT(getAddressFamily() == ADDRFAMILY_INET4, "getAddressIPV4 works only on IPV4 HostAddresses !");
    return IPV4(&mOSAddress.sin_addr);
}

void HostAddress::getAddressIPV6() const {
    VESK_ASSERT(getAddressFamily() == ADDRFAMILY_INET6, "getAddressIPV6 works only on IPV6 HostAddresses !");
}

unsigned short HostAddress::getPort() const { return ntohs(mOSAddress.sin_port); }

}  // namespace Sockets
}  // namespace Network
}  // namespace Common
}  // namespace VESK
