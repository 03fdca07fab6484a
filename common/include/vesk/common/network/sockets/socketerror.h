#ifndef VESK_COMMON_NETWORK_SOCKETS_SOCKETERROR_H
#define VESK_COMMON_NETWORK_SOCKETS_SOCKETERROR_H

#include <vesk/common/api.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {
namespace Network {
namespace Sockets {

/// Socket error numbers the kit shows and compares. They are the numbers hosts and log
/// readers know from the original platform, so they stay the same on every OS.
enum SocketError {
    SOCKERR_NONE = 0,
    SOCKERR_INTERRUPTED = 10004,
    SOCKERR_ACCESS = 10013,
    SOCKERR_FAULT = 10014,
    SOCKERR_INVALID = 10022,
    SOCKERR_WOULD_BLOCK = 10035,
    SOCKERR_ALREADY = 10037,
    SOCKERR_NOT_SOCKET = 10038,
    SOCKERR_FAMILY_NOT_SUPPORTED = 10047,
    SOCKERR_ADDRESS_IN_USE = 10048,
    SOCKERR_ADDRESS_NOT_AVAILABLE = 10049,
    SOCKERR_NETWORK_DOWN = 10050,
    SOCKERR_NETWORK_UNREACHABLE = 10051,
    SOCKERR_CONNECTION_RESET = 10054,
    SOCKERR_NO_BUFFERS = 10055,
    SOCKERR_ALREADY_CONNECTED = 10056,
    SOCKERR_TIMED_OUT = 10060,
    SOCKERR_CONNECTION_REFUSED = 10061,
    /// An OS error without a number of its own: this base plus the errno value. It has no
    /// text row, so getErrorText gives the generic text.
    SOCKERR_UNMAPPED_BASE = 20000
};

/// The error of the calling thread's last failed socket call (its errno) as a SocketError
/// number. Read it right after the failing call.
VESKCOMMON_API int getLastSocketError();

/// The English text of the error number `code`, for logs and assertions. 10054 and every
/// number without a row of its own give "An unknown error occurred. Potentially the network
/// stack is completely broken.".
VESKCOMMON_API BasicString<char> getErrorText(int code);

}  // namespace Sockets
}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
