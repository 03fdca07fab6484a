/*
 * Wraps an in_addr and turns it into dotted text. The bytes are kept in the order they are
 * written, which is network order, so no swapping is needed on any host.
 */
#include <vesk/common/network/sockets/ipv4.h>

#include <cstdio>

namespace VESK {
namespace Common {
namespace Network {
namespace Sockets {

namespace {

in_addr addressOf(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    in_addr address;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&address);
    bytes[0] = a;
    bytes[1] = b;
    bytes[2] = c;
    bytes[3] = d;
    return address;
}

in_addr const gAny = addressOf(0, 0, 0, 0);
in_addr const gLoopback = addressOf(127, 0, 0, 1);

}  // namespace

// The constructor reads through the pointer at once, so gAny and gLoopback must stay defined above
// these constants.
IPV4 const IPV4::ANY(&gAny);
IPV4 const IPV4::LOOPBACK(&gLoopback);

IPV4::IPV4(in_addr const* address) : mAddress(*address) {}

void IPV4::copyToOSAddress(in_addr* address) const { *address = mAddress; }

BasicString<char> IPV4::toString() const {
    unsigned char const* bytes = reinterpret_cast<unsigned char const*>(&mAddress);
    char text[16];
    std::snprintf(text, sizeof(text), "%i.%i.%i.%i", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

}  // namespace Sockets
}  // namespace Network
}  // namespace Common
}  // namespace VESK
