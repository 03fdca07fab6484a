/*
 * Implements stream sockets on top of the POSIX calls. A socket either listens and hands out
 * connected sockets through accept, or connects itself; both kinds then use receive and send.
 * Failures show as false, null or -1, and the system's reason stays in errno for
 * getLastSocketError, so callers must ask before making further calls. The base class closes the
 * handle on destruction.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/network/sockets/tcpsocket.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace VESK {
namespace Common {
namespace Network {
namespace Sockets {

namespace {

// Only the IPv6 value is translated; any other family goes to the system as the number it already
// is.
int osFamily(AddressFamily family) { return family == ADDRFAMILY_INET6 ? AF_INET6 : static_cast<int>(family); }

bool isNonBlocking(int handle) {
    int const flags = ::fcntl(handle, F_GETFL);
    return flags != -1 && (flags & O_NONBLOCK) != 0;
}

}  // namespace

TCPSocket::TCPSocket(AddressFamily family) : Socket(::socket(osFamily(family), SOCK_STREAM | SOCK_CLOEXEC, 0)) {}

TCPSocket::TCPSocket(int handle) : Socket(handle) {}

bool TCPSocket::listen(HostAddress const& address, int backlog) {
    // The option has to be set before bind to help. It lets a restarted server take its port again
    // while old connections linger in TIME_WAIT.
    int const reuse = 1;
    ::setsockopt(mHandle, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in const& osAddress = address.getOSAddress();
    return ::bind(mHandle, reinterpret_cast<sockaddr const*>(&osAddress), sizeof(osAddress)) == 0 &&
           ::listen(mHandle, backlog) == 0;
}

bool TCPSocket::connect(HostAddress const& address) {
    sockaddr_in const& osAddress = address.getOSAddress();
    int const result = ::connect(mHandle, reinterpret_cast<sockaddr const*>(&osAddress), sizeof(osAddress));
    if (result != 0 && errno == EINPROGRESS) {
        errno = EAGAIN;  // a non-blocking connect under way reads as "would block"
    }
    return result == 0;
}

bool TCPSocket::disconnect() { return ::shutdown(mHandle, SHUT_RDWR) == 0; }

TCPSocket* TCPSocket::accept(HostAddress* peer) {
    sockaddr_storage address;
    socklen_t length = sizeof(address);
    // On Linux an accepted socket does not inherit O_NONBLOCK, so the listener's mode is looked up
    // and passed on explicitly.
    int const flags = SOCK_CLOEXEC | (isNonBlocking(mHandle) ? SOCK_NONBLOCK : 0);
    int const handle = ::accept4(mHandle, reinterpret_cast<sockaddr*>(&address), &length, flags);
    if (handle == -1) {
        return nullptr;
    }
    // The new object owns the handle from here on; if allocation fails, no destructor will run and
    // the handle must be closed by hand.
    TCPSocket* accepted = new (getAllocatorOrTemp()) TCPSocket(handle);
    if (accepted == nullptr) {
        ::close(handle);
        // Set after close, which could otherwise overwrite it.
        errno = ENOBUFS;
        return nullptr;
    }
    if (peer != nullptr) {
        *peer = HostAddress(reinterpret_cast<sockaddr const*>(&address), length);
    }
    return accepted;
}

// maxLength counts the whole buffer, offset included: with 100 and an offset of 30, at most 70
// bytes are stored from byte 30 on. A result of 0 means the peer has finished sending, or that no
// room was left.
int TCPSocket::receive(void* buffer, unsigned int maxLength, unsigned int bufferOffset) {
    VESK_ASSERT(bufferOffset <= maxLength, "Buffer offset out of range");
    if (bufferOffset > maxLength) {
        return -1;
    }
    ssize_t const received = ::recv(mHandle, static_cast<char*>(buffer) + bufferOffset, maxLength - bufferOffset, 0);
    return static_cast<int>(received);
}

// May send less than asked; the caller continues by raising bufferOffset by the result.
// MSG_NOSIGNAL turns a broken connection into an EPIPE error instead of a SIGPIPE that would end
// the process.
int TCPSocket::send(void const* buffer, unsigned int length, unsigned int bufferOffset) {
    VESK_ASSERT(bufferOffset <= length, "Buffer offset out of range");
    if (bufferOffset > length) {
        return -1;
    }
    ssize_t const sent =
        ::send(mHandle, static_cast<char const*>(buffer) + bufferOffset, length - bufferOffset, MSG_NOSIGNAL);
    return static_cast<int>(sent);
}

bool TCPSocket::setNonBlocking(bool nonBlocking) {
    // The current flags are read first because F_SETFL replaces them all, and the others must
    // survive.
    int const flags = ::fcntl(mHandle, F_GETFL);
    if (flags == -1) {
        return false;
    }
    int const wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(mHandle, F_SETFL, wanted) == 0;
}

HostAddress TCPSocket::getLocalAddress() const {
    sockaddr_storage address;
    socklen_t length = sizeof(address);
    if (::getsockname(mHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return HostAddress(IPV4::ANY, 0);
    }
    return HostAddress(reinterpret_cast<sockaddr const*>(&address), length);
}

}  // namespace Sockets
}  // namespace Network
}  // namespace Common
}  // namespace VESK
