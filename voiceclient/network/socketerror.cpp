/*
 * Translates errno values into the fixed SocketError numbers with one stateless switch. Related
 * causes share a number, so the errno can't be recovered from the result.
 */
#include "network/socketerror.h"

#include <cerrno>

namespace VESK {
namespace VoiceClient {

int socketErrorOf(int errnoValue) {
    switch (errnoValue) {
    case 0:
        return SOCKERR_NONE;
    case EINTR:
        return SOCKERR_INTERRUPTED;
    case EBADF:
    case ENOTSOCK:
        return SOCKERR_BAD_SOCKET;
    case EACCES:
    case EPERM:
        return SOCKERR_ACCESS;
    case EMFILE:
    case ENFILE:
        return SOCKERR_TOO_MANY_SOCKETS;
    // EWOULDBLOCK has no label here: on Linux it equals EAGAIN, and a second label of the same
    // value would not compile. EINPROGRESS is a non-blocking connect still under way.
    case EAGAIN:
    case EINPROGRESS:
        return SOCKERR_WOULD_BLOCK;
    case EMSGSIZE:
        return SOCKERR_MESSAGE_SIZE;
    case EAFNOSUPPORT:
    case EPFNOSUPPORT:
        return SOCKERR_FAMILY;
    case EADDRINUSE:
        return SOCKERR_ADDRESS_IN_USE;
    case EADDRNOTAVAIL:
        return SOCKERR_ADDRESS_NOT_AVAILABLE;
    case ENETDOWN:
        return SOCKERR_NETWORK_DOWN;
    case ENETUNREACH:
        return SOCKERR_NETWORK_UNREACHABLE;
    case ECONNABORTED:
        return SOCKERR_CONNECTION_ABORTED;
    // EPIPE comes from sending on a stream that can no longer be written; callers see it as a
    // reset.
    case ECONNRESET:
    case EPIPE:
        return SOCKERR_CONNECTION_RESET;
    case ENOBUFS:
    case ENOMEM:
        return SOCKERR_NO_BUFFERS;
    case ENOTCONN:
    case EDESTADDRREQ:
        return SOCKERR_NOT_CONNECTED;
    case ETIMEDOUT:
        return SOCKERR_TIMED_OUT;
    case ECONNREFUSED:
        return SOCKERR_CONNECTION_REFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return SOCKERR_HOST_UNREACHABLE;
    default:
        return SOCKERR_INVALID;
    }
}

}  // namespace VoiceClient
}  // namespace VESK
