#ifndef VESK_COMMON_NETWORK_SOCKETS_TCPSOCKET_H
#define VESK_COMMON_NETWORK_SOCKETS_TCPSOCKET_H

#include <vesk/common/api.h>
#include <vesk/common/network/sockets/addressfamily.h>
#include <vesk/common/network/sockets/hostaddress.h>
#include <vesk/common/network/sockets/socket.h>

namespace VESK {
namespace Common {
namespace Network {
namespace Sockets {

/// A TCP stream socket.
///
///     TCPSocket* server = new (allocator) TCPSocket();
///     server->listen(HostAddress(0), 16);              // 127.0.0.1, a free port
///     unsigned short port = server->getLocalAddress().getPort();
///     TCPSocket* client = server->accept(&peer);       // null: nothing to accept
///     client->receive(buffer, sizeof(buffer), 0);      // 0: the peer closed
///
/// Every handle is close-on-exec. A socket is blocking unless setNonBlocking made it
/// otherwise; an accepted socket is non-blocking when its listener is, as on the original
/// platform. Sends never raise SIGPIPE: a closed peer is an error result.
///
/// Failures are results (-1 handle, false, null, -1) with getLastSocketError and
/// getErrorText for the caller's message; misuse of a buffer offset raises
/// "bufferOffset <= maxLength" (receive) or "bufferOffset <= length" (send) / "Buffer offset
/// out of range" and answers -1 without any I/O. Used by one thread at a time.
class VESKCOMMON_API TCPSocket : public Socket {
public:
    /// A new stream socket of `family`; its handle is -1 when the OS refuses one.
    explicit TCPSocket(AddressFamily family = ADDRFAMILY_INET4);
    /// Takes over the connected `handle` (from accept).
    explicit TCPSocket(int handle);

    /// Binds to `address` and listens with a queue of `backlog` pending connections
    /// (the OS caps it). The address may be reused at once after a previous listener
    /// closed (SO_REUSEADDR), but not while another socket listens on it. False when
    /// bind or listen fails.
    bool listen(HostAddress const& address, int backlog);
    /// Connects to `address`; false on failure (a non-blocking socket answers false with
    /// SOCKERR_WOULD_BLOCK while the connection is under way).
    bool connect(HostAddress const& address);
    /// Shuts both directions down; false on failure.
    bool disconnect();
    /// Accepts one pending connection: a new socket from this socket's allocator that the
    /// caller owns, or null when none is pending (non-blocking) or accept fails. `peer`
    /// ([out], may be null) receives the peer's address.
    TCPSocket* accept(HostAddress* peer);

    /// Receives up to `maxLength` - `bufferOffset` bytes into `buffer` + `bufferOffset`
    /// ([out], `maxLength` bytes). The number of bytes, 0 when the peer closed the
    /// connection, -1 on failure (SOCKERR_WOULD_BLOCK: nothing there yet on a non-blocking
    /// socket).
    int receive(void* buffer, unsigned int maxLength, unsigned int bufferOffset);
    /// Sends `length` - `bufferOffset` bytes from `buffer` + `bufferOffset` ([in]). The
    /// number of bytes the OS took (possibly fewer), or -1 on failure.
    int send(void const* buffer, unsigned int length, unsigned int bufferOffset);

    /// Makes the socket non-blocking (`nonBlocking` true) or blocking; false on failure.
    bool setNonBlocking(bool nonBlocking);
    /// The address the socket is bound to (a listener on port 0 learns its port here);
    /// 0.0.0.0 port 0 when the OS cannot tell.
    HostAddress getLocalAddress() const;
};

}  // namespace Sockets
}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
