#ifndef VESK_COMMON_NETWORK_SOCKETS_SOCKET_H
#define VESK_COMMON_NETWORK_SOCKETS_SOCKET_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/memory/memorymanaged.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Network {
namespace Sockets {

/// Owns one OS socket handle (-1 when there is none) and closes it when deleted. Made with
/// `new (allocator)`; used by one thread at a time.
class VESKCOMMON_API Socket : public Memory::MemoryManaged {
public:
    /// Result of select.
    enum SelectError {
        SELECT_EVENTS = 0,   ///< some sockets are ready; the lists hold only those
        SELECT_TIMEOUT = 1,  ///< nothing became ready in time; the lists are untouched
        SELECT_FAILED = 2    ///< the wait failed; getLastSocketError says why
    };

    typedef Container::List<Socket*> SocketList;

    /// Closes the handle.
    ~Socket() override;

    Socket(Socket const&) = delete;
    Socket& operator=(Socket const&) = delete;

    /// The OS handle, -1 when the socket could not be made.
    int getHandle() const { return mHandle; }

    /// Waits until one of the sockets of the three lists ([in, out], owned by the caller) is
    /// ready for reading (data, a pending connection, or the peer's close), for writing, or
    /// has an error condition (urgent data), or `timeoutMicroseconds` has passed (negative:
    /// no limit). A socket named twice is waited for once; there is no limit on the number
    /// of sockets. SELECT_EVENTS leaves in each list only its ready sockets, in their order;
    /// SELECT_TIMEOUT (also after an interrupting signal) and SELECT_FAILED leave the lists
    /// as they were. A closed handle (-1) is never ready; a handle that is not open makes the
    /// wait fail with SOCKERR_NOT_SOCKET.
    static SelectError select(int32_t timeoutMicroseconds, SocketList& readList, SocketList& writeList,
                              SocketList& errorList);

protected:
    /// Takes over `handle` (-1 for none).
    explicit Socket(int handle);

    int mHandle;
};

}  // namespace Sockets
}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
