#ifndef VESK_TESTS_COMMON_NETWORK_SUPPORT_LOOPBACKPAIR_H
#define VESK_TESTS_COMMON_NETWORK_SUPPORT_LOOPBACKPAIR_H

// Two connected TCP sockets on 127.0.0.1, made with the kit's own socket class, for tests of
// the layers above it. The test owns both unless it hands one to a reactor.

#include <vesk/common/interface.h>
#include <vesk/common/network/sockets/tcpsocket.h>

#include <sys/ioctl.h>

namespace NetTest {

struct LoopbackPair {
    VESK::Common::Network::Sockets::TCPSocket* near = nullptr;  ///< the accepted side
    VESK::Common::Network::Sockets::TCPSocket* far = nullptr;   ///< the connecting side
};

inline LoopbackPair makeLoopbackPair() {
    using VESK::Common::Network::Sockets::HostAddress;
    using VESK::Common::Network::Sockets::TCPSocket;
    auto allocator = VESK::Common::Interface::getGlobalAllocator();
    TCPSocket listener(VESK::Common::Network::Sockets::ADDRFAMILY_INET4);
    LoopbackPair pair;
    if (!listener.listen(HostAddress(0), 4)) {
        return pair;
    }
    pair.far = new (allocator) TCPSocket();
    pair.far->connect(listener.getLocalAddress());
    pair.near = listener.accept(nullptr);
    return pair;
}

/// Bytes waiting to be read on `socket`.
inline int pendingBytes(VESK::Common::Network::Sockets::Socket const* socket) {
    int count = 0;
    ::ioctl(socket->getHandle(), FIONREAD, &count);
    return count;
}

}  // namespace NetTest

#endif
