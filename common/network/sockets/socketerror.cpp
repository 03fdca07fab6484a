/*
 * Translates the system's errno into the library's own socket error codes, and such codes into
 * readable text. The two steps are separate: a caller first takes the code with
 * getLastSocketError, right after the failed call, and may later pass it to getErrorText. Nothing
 * is stored here between the two, so the code must be saved if other system calls come in between.
 */
#include <vesk/common/network/sockets/socketerror.h>

#include <cerrno>

namespace VESK {
namespace Common {
namespace Network {
namespace Sockets {

namespace {

struct ErrorRow {
    int code;
    char const* text;
};

// The rows use Winsock numbering, not errno numbering. A raw Linux errno such as 111 for a refused
// connection matches no row, while 10061 finds the text for it.
ErrorRow const gErrorTexts[] = {
    {0, "No Error"},
    {10004, "The blocking Windows Socket 1.1 call was canceled through WSACancelBlockingCall."},
    {10013, "An attempt to connect a datagram socket to broadcast address failed because setsockopt option "
            "SO_BROADCAST is not enabled."},
    {10014, "The sockaddr structure pointed to by the name contains incorrect address format for the associated "
            "address family or the namelen parameter is too small. This error is also returned if the sockaddr "
            "structure pointed to by the name parameter with a length specified in the namelen parameter is not in "
            "a valid part of the user address space. "},
    {10022, "The parameter s is a listening socket."},
    {10036, "A blocking Windows Sockets 1.1 call is in progress, or the service provider is still processing a "
            "callback function."},
    {10037, "A nonblocking connect call is in progress on the specified socket. \n\nNote  In order to preserve "
            "backward compatibility, this error is reported as WSAEINVAL to Windows Sockets 1.1 applications that "
            "link to either Winsock.dll or Wsock32.dll."},
    {10038, "The descriptor specified in the s parameter is not a socket."},
    {10047, "Addresses in the specified family cannot be used with this socket."},
    {10048, "The socket's local address is already in use and the socket was not marked to allow address reuse "
            "with SO_REUSEADDR. This error usually occurs when executing bind, but could be delayed until this "
            "function if the bind was to a partially wildcard address (involving ADDR_ANY) and if a specific "
            "address needs to be committed at the time of this function."},
    {10049, "The remote address is not a valid address (such as ADDR_ANY)."},
    {10050, "The network subsystem has failed."},
    {10051, "The network cannot be reached from this host at this time."},
    {10055, "No buffer space is available. The socket cannot be connected."},
    {10056, "The socket is already connected (connection-oriented sockets only)."},
    {10060, "An attempt to connect timed out without establishing a connection."},
    {10061, "The attempt to connect was forcefully rejected."},
    {10093, "A successful WSAStartup call must occur before using this function."},
};

char const* const UNKNOWN_ERROR_TEXT = "An unknown error occurred. Potentially the network stack is completely broken.";

}  // namespace

// Reads errno without clearing it, so the result means something only directly after a call that
// reported failure; a successful call may leave an old value behind.
int getLastSocketError() {
    int const error = errno;
    switch (error) {
    case 0: return SOCKERR_NONE;
    case EINTR: return SOCKERR_INTERRUPTED;
    case EACCES: return SOCKERR_ACCESS;
    case EFAULT: return SOCKERR_FAULT;
    case EINVAL: return SOCKERR_INVALID;
    // On Linux EWOULDBLOCK is the same number as EAGAIN, so this case covers both.
    // TCPSocket::connect also stores EAGAIN for a connect still in progress, which therefore
    // arrives here too.
    case EAGAIN: return SOCKERR_WOULD_BLOCK;
    case EALREADY: return SOCKERR_ALREADY;
    case ENOTSOCK: return SOCKERR_NOT_SOCKET;
    case EAFNOSUPPORT: return SOCKERR_FAMILY_NOT_SUPPORTED;
    case EADDRINUSE: return SOCKERR_ADDRESS_IN_USE;
    case EADDRNOTAVAIL: return SOCKERR_ADDRESS_NOT_AVAILABLE;
    case ENETDOWN: return SOCKERR_NETWORK_DOWN;
    case ENETUNREACH: return SOCKERR_NETWORK_UNREACHABLE;
    case ECONNRESET: return SOCKERR_CONNECTION_RESET;
    case ENOBUFS: return SOCKERR_NO_BUFFERS;
    case EISCONN: return SOCKERR_ALREADY_CONNECTED;
    case ETIMEDOUT: return SOCKERR_TIMED_OUT;
    case ECONNREFUSED: return SOCKERR_CONNECTION_REFUSED;
    // Other errors keep their number as an offset from the base. EPIPE, 32 on Linux, becomes
    // SOCKERR_UNMAPPED_BASE + 32, so the errno can be recovered by subtraction.
    default: return SOCKERR_UNMAPPED_BASE + error;
    }
}

// Searches the rows in order and takes the first match. A code without a row, including the offset
// codes from getLastSocketError, gets the general text, so the result is never empty.
BasicString<char> getErrorText(int code) {
    for (ErrorRow const& row : gErrorTexts) {
        if (row.code == code) {
            return row.text;
        }
    }
    return UNKNOWN_ERROR_TEXT;
}

}  // namespace Sockets
}  // namespace Network
}  // namespace Common
}  // namespace VESK
