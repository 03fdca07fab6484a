#ifndef VESK_TESTS_FUZZ_LOOPBACKCONNECT_H
#define VESK_TESTS_FUZZ_LOOPBACKCONNECT_H

// The client side of the targets that talk to a server of the kit on 127.0.0.1.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace VeskFuzz {

/// Connects the blocking socket `client` to `address`. A blocking connect waits while the
/// server's accept queue is full or the loopback's handshake is still queued on a loaded
/// machine, and the fuzzer's own alarm signal (its hang check) can interrupt that wait: the
/// connection then completes in the background, so wait for it instead of taking the
/// interruption for a refusal.
inline bool connectLoopback(int client, sockaddr_in const& address) {
    if (::connect(client, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) == 0) {
        return true;
    }
    if (errno != EINTR) {
        return false;
    }
    pollfd waiting{client, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&waiting, 1, 10000);
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t size = sizeof(error);
    return ready == 1 && ::getsockopt(client, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace VeskFuzz

#endif
