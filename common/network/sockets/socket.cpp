#include <vesk/common/network/sockets/socket.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <unordered_map>
#include <vector>

namespace VESK {
namespace Common {
namespace Network {
namespace Sockets {

namespace {

short const READ_EVENTS = POLLIN | POLLHUP | POLLERR;
short const WRITE_EVENTS = POLLOUT | POLLHUP | POLLERR;
short const ERROR_EVENTS = POLLPRI;

// Keeps in `list` only the sockets whose handle reported one of `ready`.
void keepReady(Socket::SocketList& list, std::vector<pollfd> const& polled,
               std::unordered_map<int, std::size_t> const& slotOf, short ready) {
    for (Socket::SocketList::iterator it = list.begin(); it != list.end();) {
        std::unordered_map<int, std::size_t>::const_iterator slot = slotOf.find((*it)->getHandle());
        if (slot != slotOf.end() && (polled[slot->second].revents & ready) != 0) {
            ++it;
        } else {
            it = list.erase(it);
        }
    }
}

}  // namespace

Socket::Socket(int handle) : mHandle(handle) {}

Socket::~Socket() {
    if (mHandle != -1) {
        ::close(mHandle);
    }
}

Socket::SelectError Socket::select(int32_t timeoutMicroseconds, SocketList& readList, SocketList& writeList,
                                   SocketList& errorList) {
    std::vector<pollfd> polled;
    std::unordered_map<int, std::size_t> slotOf;
    auto add = [&](SocketList const& list, short events) {
        for (Socket* socket : list) {
            int const handle = socket->getHandle();
            if (handle < 0) {
                continue;
            }
            auto inserted = slotOf.emplace(handle, polled.size());
            if (inserted.second) {
                polled.push_back(pollfd{handle, 0, 0});
            }
            polled[inserted.first->second].events |= events;
        }
    };
    add(readList, POLLIN);
    add(writeList, POLLOUT);
    add(errorList, POLLPRI);

    timespec limit;
    timespec* limitPointer = nullptr;
    if (timeoutMicroseconds >= 0) {
        limit.tv_sec = timeoutMicroseconds / 1000000;
        limit.tv_nsec = static_cast<long>(timeoutMicroseconds % 1000000) * 1000;
        limitPointer = &limit;
    }
    int const result = ::ppoll(polled.data(), polled.size(), limitPointer, nullptr);
    if (result < 0) {
        return errno == EINTR ? SELECT_TIMEOUT : SELECT_FAILED;
    }
    if (result == 0) {
        return SELECT_TIMEOUT;
    }
    for (pollfd const& entry : polled) {
        if ((entry.revents & POLLNVAL) != 0) {
            errno = ENOTSOCK;  // an unopened handle fails the whole wait, as select does
            return SELECT_FAILED;
        }
    }
    // Hang-ups and errors wake the read and write side alike, so that the next receive or
    // send reports them; only urgent data counts as an error event.
    keepReady(readList, polled, slotOf, READ_EVENTS);
    keepReady(writeList, polled, slotOf, WRITE_EVENTS);
    keepReady(errorList, polled, slotOf, ERROR_EVENTS);
    return SELECT_EVENTS;
}

}  // namespace Sockets
}  // namespace Network
}  // namespace Common
}  // namespace VESK
