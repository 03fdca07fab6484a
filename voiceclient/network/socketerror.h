#ifndef VESK_VOICECLIENT_NETWORK_SOCKETERROR_H
#define VESK_VOICECLIENT_NETWORK_SOCKETERROR_H

#include "api.h"

namespace VESK {
namespace VoiceClient {

/// The error numbers that the voice client's socket layer answers and that its peers and
/// hosts compare: the numbers of the Windows socket interface the conference protocol grew up
/// on, so that a host reads the same value on every platform. 0 is success.
enum SocketError {
    SOCKERR_NONE = 0,
    SOCKERR_INTERRUPTED = 10004,         ///< a call was interrupted
    SOCKERR_BAD_SOCKET = 10009,          ///< no such socket
    SOCKERR_ACCESS = 10013,              ///< permission denied (a port below 1024, a broadcast)
    SOCKERR_INVALID = 10022,             ///< an invalid argument (port, address, length)
    SOCKERR_TOO_MANY_SOCKETS = 10024,    ///< the process has no descriptor left
    SOCKERR_WOULD_BLOCK = 10035,         ///< the operation would block
    SOCKERR_MESSAGE_SIZE = 10040,        ///< a message too long for a datagram or a packet
    SOCKERR_FAMILY = 10047,              ///< the address family is not supported
    SOCKERR_ADDRESS_IN_USE = 10048,      ///< the local address and port are taken
    SOCKERR_ADDRESS_NOT_AVAILABLE = 10049,  ///< the local address is not of this machine
    SOCKERR_NETWORK_DOWN = 10050,
    SOCKERR_NETWORK_UNREACHABLE = 10051,
    SOCKERR_CONNECTION_ABORTED = 10053,  ///< the connection was ended on this side
    SOCKERR_CONNECTION_RESET = 10054,    ///< the peer ended the connection
    SOCKERR_NO_BUFFERS = 10055,          ///< no buffer space
    SOCKERR_NOT_CONNECTED = 10057,       ///< the socket has no (or no more) connection
    SOCKERR_TIMED_OUT = 10060,           ///< the time-out passed first
    SOCKERR_CONNECTION_REFUSED = 10061,  ///< nothing listens at the peer's port
    SOCKERR_HOST_UNREACHABLE = 10065,
    SOCKERR_HOST_NOT_FOUND = 11001,      ///< the host name does not resolve
};

/// The SocketError number of the system error `errnoValue` (an `errno` of a socket call);
/// SOCKERR_INVALID for one without a counterpart, SOCKERR_NONE for 0. Thread-safe.
TOLVARVOICE_API int socketErrorOf(int errnoValue);

}  // namespace VoiceClient
}  // namespace VESK

#endif
