/*
 * Runs one IPv4 socket, a TCP or UDP client or server, on a thread of its own. activate() checks
 * the settings, opens a server's socket and starts the thread; run() picks a poll loop, which
 * turns network activity into handler calls through raise(), and endQuietly() closes up
 * afterwards. Other threads and handlers use send(), closeConnection() and close(), which work
 * under mLock and, where the loop has to react, wake it through an eventfd. Handlers run without
 * mLock, since those methods take it. TCP data the kernel can't take yet waits in the connection's
 * queue until the loop flushes it.
 */
#include "network/socketerror.h"
#include "network/socketrunner.h"
#include "platform/errorlog.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

namespace VESK {
namespace VoiceClient {

namespace {

/// The longest a socket's thread sleeps in poll() before it looks at its time-outs again.
constexpr int IDLE_POLL_MS = 1000;
/// Datagrams a UDP server reads in one round before it looks at its time-outs and closes.
constexpr int DATAGRAMS_PER_ROUND = 64;

/// A port of decimal text: 0-65535 (an empty text is 0). False for anything else.
bool parsePort(std::string const& text, uint16_t& out) {
    if (text.empty()) {
        out = 0;
        return true;
    }
    // Five digits at most keep the value within 99999, so std::stoul can't overflow; the range
    // check then refuses 65536 to 99999. Leading zeros pass: "00080" is 80.
    if (text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    unsigned long const value = std::stoul(text);
    if (value > 65535) {
        return false;
    }
    out = static_cast<uint16_t>(value);
    return true;
}

/// A dotted IPv4 address (an empty text is any address). False for anything else.
bool parseAddress(std::string const& text, in_addr& out) {
    if (text.empty()) {
        out.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return ::inet_pton(AF_INET, text.c_str(), &out) == 1;
}

/// The IPv4 address of a host name or dotted address; SOCKERR_HOST_NOT_FOUND when none.
int resolveHost(std::string const& host, in_addr& out) {
    if (!host.empty() && ::inet_pton(AF_INET, host.c_str(), &out) == 1) {
        return SOCKERR_NONE;
    }
    // Only IPv4 results are asked for, and the first one is taken. The call blocks the socket's
    // thread until the resolver answers; the connect time-out starts later.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return SOCKERR_HOST_NOT_FOUND;
    }
    out = reinterpret_cast<sockaddr_in const*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return SOCKERR_NONE;
}

sockaddr_in socketAddress(in_addr address, uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr = address;
    result.sin_port = htons(port);
    return result;
}

// Packs address and port, both in network order, into one 48-bit map key: the address word
// 0x0100007F and the port word 0x8813 give 0x0100007F8813. The widening cast comes first, as a
// 32-bit shift would lose the upper address bits.
uint64_t addressKey(sockaddr_in const& address) {
    return uint64_t(address.sin_addr.s_addr) << 16 | address.sin_port;
}

int lastError() {
    return socketErrorOf(errno);
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// Rounds down to whole milliseconds and gives 0 for a deadline already passed; a negative value
// would make poll() wait without end.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
    auto const left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

std::chrono::steady_clock::time_point deadlineAfter(unsigned timeoutMs) {
    unsigned const bounded = std::min(timeoutMs, 24u * 3600u * 1000u);  // WAIT_FOREVER: a day will do
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(bounded);
}

/// One datagram for sendmsg() or recvmsg(): its data, the peer's address and room for the
/// packet-info record that names the local address.
struct DatagramMessage {
    DatagramMessage(void* data, std::size_t len) : part{data, len} {
        message.msg_name = &peer;
        message.msg_namelen = sizeof(peer);
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
    }
    // `message` points into this very object, so a copy would still refer to the original's peer,
    // part and control buffer.
    DatagramMessage(DatagramMessage const&) = delete;
    DatagramMessage& operator=(DatagramMessage const&) = delete;

    sockaddr_in peer{};
    iovec part;
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
};

// Sets the caller's variable to -1, so a second call does nothing and can't close a number the
// system has given out again.
void closeDescriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

SocketRunner::SocketRunner(unsigned id, Settings settings, unaSocketEventHandler handler)
    : mId(id), mSettings(std::move(settings)), mHandler(std::move(handler)) {}

SocketRunner::~SocketRunner() {
    if (!close() && mThread.joinable()) {
        mThread.detach();  // only the hub's end can get here on the socket's own thread
    }
    std::lock_guard<std::mutex> guard(mLock);
    for (auto& entry : mConnections) {
        if (entry.second->fd != mFd) {
            closeDescriptor(entry.second->fd);
        }
    }
    mConnections.clear();
    closeDescriptor(mFd);
    // The eventfd stays open until here because close() may still write to it after the thread has
    // ended.
    closeDescriptor(mWakeFd);
}

// Opens a server's socket on the caller's thread, so a taken port is reported at once and
// getLocalPort() works straight after. A client merely starts its thread here: resolving and
// connecting happen there, and a failure arrives as unaseThreadStartupError. mLock is held to the
// end, so a handler that calls close() early waits until mThreadId and mActivated are set.
int SocketRunner::activate() {
    std::lock_guard<std::mutex> guard(mLock);
    if (mActivated || mStop.load()) {
        return SOCKERR_BAD_SOCKET;
    }
    uint16_t port = 0;
    uint16_t bindPort = 0;
    in_addr bindAddress{};
    // Port 0 lets the system choose a server's port, but a client needs a real port to connect to.
    if (!parsePort(mSettings.port, port) || !parsePort(mSettings.bindToPort, bindPort) ||
        !parseAddress(mSettings.bindTo, bindAddress) || (!mSettings.server && port == 0)) {
        return SOCKERR_INVALID;
    }
    mWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (mWakeFd < 0) {
        return lastError();
    }
    if (mSettings.server) {
        int const type = mSettings.proto == unapt_TCP ? SOCK_STREAM : SOCK_DGRAM;
        mFd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (mFd < 0) {
            return lastError();
        }
        int const on = 1;
        ::setsockopt(mFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        if (mSettings.proto == unapt_UDP) {
            // Tells each datagram's destination address, so that the answer leaves from it.
            ::setsockopt(mFd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
        }
        sockaddr_in const local = socketAddress(bindAddress, port);
        if (::bind(mFd, reinterpret_cast<sockaddr const*>(&local), sizeof(local)) != 0 ||
            (mSettings.proto == unapt_TCP && ::listen(mFd, std::max(mSettings.backlog, 1)) != 0)) {
            int const error = lastError();
            closeDescriptor(mFd);
            return error;
        }
    }
    try {
        mThread = std::thread([this] { run(); });
    } catch (std::system_error const&) {
        closeDescriptor(mFd);
        return SOCKERR_NO_BUFFERS;
    }
    mThreadId = mThread.get_id();
    mActivated = true;
    return SOCKERR_NONE;
}

// Stops the thread and waits for it, so after a true result no handler runs any more. On the
// socket's own thread it just asks for the stop and returns false, as a thread can't join itself;
// the loop ends once the handler has returned.
bool SocketRunner::close() {
    {
        std::lock_guard<std::mutex> guard(mLock);
        mStop = true;
        mRoom.notify_all();
        if (mWakeFd >= 0) {
            wake();
        }
        if (mActivated && std::this_thread::get_id() == mThreadId) {
            return false;
        }
    }
    // mLock is free again here, since the ending thread needs it in endQuietly(). mJoinLock makes
    // simultaneous callers join in turn: the second finds the thread no longer joinable and
    // returns true as well.
    std::lock_guard<std::mutex> join(mJoinLock);
    if (mThread.joinable()) {
        mThread.join();
    }
    return true;
}

unsigned SocketRunner::getLocalPort() {
    std::lock_guard<std::mutex> guard(mLock);
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (mFd < 0 || ::getsockname(mFd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return 0;
    }
    return ntohs(local.sin_port);
}

// ---- sending

int SocketRunner::send(unsigned connId, void const* data, unsigned len, unsigned timeoutMs) {
    if (data == nullptr && len > 0) {
        return SOCKERR_INVALID;
    }
    std::unique_lock<std::mutex> lock(mLock);
    auto const found = mConnections.find(connId);
    if (mStop.load() || found == mConnections.end() || found->second->closing) {
        return SOCKERR_NOT_CONNECTED;
    }
    // The shared pointer keeps the connection alive while sendStreamLocked() waits with mLock
    // released; dropConnection() may take it out of the map meanwhile.
    ConnectionPtr const connection = found->second;
    if (len == 0) {
        return SOCKERR_NONE;
    }
    if (mSettings.proto == unapt_TCP) {
        return sendStreamLocked(lock, *connection, data, len, timeoutMs);
    }
    return sendDatagramLocked(connection.get(), data, len, timeoutMs);
}

int SocketRunner::sendStreamLocked(std::unique_lock<std::mutex>& lock, Connection& connection, void const* data,
                                   unsigned len, unsigned timeoutMs) {
    auto const deadline = deadlineAfter(timeoutMs);
    // A message larger than the whole queue may still go into an empty one.
    while (connection.queued() > 0 && connection.queued() + len > unaVcIdeSocks::SEND_QUEUE_BYTES) {
        // Waiting frees mLock, so the state is looked at again after a wake-up: flushLocked()
        // notifies when it has written, and close(), closeConnection() and dropConnection() when
        // the connection is going away.
        if (mRoom.wait_until(lock, deadline) == std::cv_status::timeout &&
            connection.queued() + len > unaVcIdeSocks::SEND_QUEUE_BYTES) {
            return SOCKERR_TIMED_OUT;
        }
        if (mStop.load() || connection.closing || connection.fd < 0) {
            return SOCKERR_NOT_CONNECTED;
        }
    }
    uint8_t const* bytes = static_cast<uint8_t const*>(data);
    std::size_t left = len;
    // Sending directly needs an empty queue, else these bytes would overtake the queued ones. If
    // the kernel takes 600 of 1000 bytes, the other 400 are queued and sent by the socket's
    // thread.
    if (connection.queued() == 0) {
        ssize_t const sent = ::send(connection.fd, bytes, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && !wouldBlock(errno)) {
            return lastError();
        }
        if (sent > 0) {
            bytes += sent;
            left -= static_cast<std::size_t>(sent);
        }
    }
    if (left > 0) {
        if (connection.outHead > 0 && connection.outHead == connection.out.size()) {
            connection.out.clear();
            connection.outHead = 0;
        }
        connection.out.insert(connection.out.end(), bytes, bytes + left);
        wake();  // the thread now watches for room
    }
    return SOCKERR_NONE;
}

// Sends one datagram on the caller's thread or reports an error; nothing is queued for UDP. When
// the kernel has no room, poll() waits until the deadline at most and the send is repeated. With a
// time-out of 0 it is still tried once.
int SocketRunner::sendDatagramLocked(Connection const* connection, void const* data, unsigned len,
                                     unsigned timeoutMs) {
    auto const deadline = deadlineAfter(timeoutMs);
    int const fd = mSettings.server ? mFd : connection->fd;
    if (fd < 0) {
        return SOCKERR_NOT_CONNECTED;
    }
    for (;;) {
        ssize_t sent;
        if (mSettings.server) {
            // To the client's address, from the local address the client sent to.
            DatagramMessage datagram(const_cast<void*>(data), len);
            datagram.peer = connection->peer;
            msghdr& message = datagram.message;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = IPPROTO_IP;
            header->cmsg_type = IP_PKTINFO;
            header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
            in_pktinfo info{};
            // ipi_spec_dst sets the source address of the outgoing datagram, here the one
            // runServerUdp() recorded from the client's latest datagram. A client with a connected
            // socket would not receive an answer from another address.
            info.ipi_spec_dst = connection->local;
            std::memcpy(CMSG_DATA(header), &info, sizeof(info));
            sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        } else {
            sent = ::send(fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        if (sent >= 0) {
            return static_cast<unsigned>(sent) == len ? SOCKERR_NONE : SOCKERR_MESSAGE_SIZE;
        }
        if (!wouldBlock(errno)) {
            return lastError();
        }
        pollfd room{fd, POLLOUT, 0};
        int const waitMs = remainingMs(deadline);
        if (waitMs == 0 || ::poll(&room, 1, waitMs) == 0) {
            return SOCKERR_TIMED_OUT;
        }
    }
}

// Writes queued bytes until the queue is empty or the kernel is full, with mLock held by the
// caller. outHead marks how far `out` has been sent, so a partial send moves an index and not the
// data: 600 of 1000 bytes sent leaves outHead at 600. False means a real socket error, on which
// runClient() and runServerTcp() give the connection up.
bool SocketRunner::flushLocked(Connection& connection) {
    while (connection.queued() > 0) {
        ssize_t const sent = ::send(connection.fd, connection.out.data() + connection.outHead, connection.queued(),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (wouldBlock(errno)) {
                break;
            }
            return false;
        }
        connection.outHead += static_cast<std::size_t>(sent);
    }
    if (connection.queued() == 0) {
        connection.out.clear();
        connection.outHead = 0;
    }
    mRoom.notify_all();
    return true;
}

// Marks the connection and leaves the closing to the server's thread. From now on send() refuses
// it; TCP has until the deadline to flush its queue and see the peer close, while UDP drops it at
// the end of the round.
int SocketRunner::closeConnection(unsigned connId) {
    std::lock_guard<std::mutex> guard(mLock);
    auto const found = mConnections.find(connId);
    if (!mSettings.server || found == mConnections.end() || found->second->closing) {
        return SOCKERR_NOT_CONNECTED;
    }
    found->second->closing = true;
    found->second->deadline = Clock::now() + std::chrono::milliseconds(unaVcIdeSocks::CONNECTION_LINGER_MS);
    mRoom.notify_all();
    wake();
    return SOCKERR_NONE;
}

// ---- the socket's thread

void SocketRunner::wake() {
    // Adds 1 to the eventfd's counter, which keeps it readable until drainWake() reads it back to
    // 0. Several wakes before one read thus merge into one.
    uint64_t const one = 1;
    ssize_t const wrote = ::write(mWakeFd, &one, sizeof(one));
    (void)wrote;  // a full counter already wakes the thread
}

void SocketRunner::drainWake() {
    uint64_t count;
    ssize_t const got = ::read(mWakeFd, &count, sizeof(count));
    (void)got;
}

// Expects the eventfd as waits[0]. It is drained before the loops look at their state again, so a
// request that comes later leaves the counter set and ends the next poll() at once. An interrupted
// poll() counts as a round without events, as the callers pass revents 0. False ends the loop.
bool SocketRunner::pollRound(pollfd* waits, std::size_t count, int timeoutMs) {
    if (::poll(waits, count, timeoutMs) < 0 && errno != EINTR) {
        return false;
    }
    if (waits[0].revents != 0) {
        drainWake();
    }
    return !stopRequested();
}

// Must be called without mLock, as the handler may call send(), closeConnection() or close(),
// which lock it. Events that come up after a stop was asked for are dropped, disconnects included.
void SocketRunner::raise(unsigned connId, unaSocketEvent event, void const* data, unsigned len) {
    if (!mStop.load() && mHandler) {
        // A handler that throws loses its event; the socket goes on serving the others.
        ErrorLog::runGuarded("a socket event handler",
                             [this, connId, event, data, len] { mHandler(mId, connId, event, data, len); });
    }
}

void SocketRunner::run() {
    pthread_setname_np(pthread_self(), mSettings.server ? "unaSocketServer" : "unaSocketClient");
    // Handlers are guarded one event at a time; what fails outside them (no memory for a
    // connection) ends the socket like a close.
    ErrorLog::runGuarded("a socket's thread", [this] {
        if (!mSettings.server) {
            runClient();
        } else if (mSettings.proto == unapt_TCP) {
            runServerTcp();
        } else {
            runServerUdp();
        }
    });
    // Stands outside the guard, so the descriptors are closed as well when an exception ended the
    // loop.
    endQuietly();
}

int SocketRunner::connectClient() {
    uint16_t port = 0;
    uint16_t bindPort = 0;
    in_addr bindAddress{};
    parsePort(mSettings.port, port);  // checked by activate()
    parsePort(mSettings.bindToPort, bindPort);
    parseAddress(mSettings.bindTo, bindAddress);
    in_addr server{};
    if (int const error = resolveHost(mSettings.host, server)) {
        return error;
    }
    int const type = mSettings.proto == unapt_TCP ? SOCK_STREAM : SOCK_DGRAM;
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return lastError();
    }
    {
        // From here on the descriptor belongs to mFd: the error returns below leave it open, and
        // endQuietly() closes it.
        std::lock_guard<std::mutex> guard(mLock);
        mFd = fd;
    }
    if (bindAddress.s_addr != htonl(INADDR_ANY) || bindPort != 0) {
        sockaddr_in const local = socketAddress(bindAddress, bindPort);
        if (::bind(fd, reinterpret_cast<sockaddr const*>(&local), sizeof(local)) != 0) {
            return lastError();
        }
    }
    if (mSettings.proto == unapt_TCP) {
        int const on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    // Connecting a UDP socket sends nothing; it fixes the peer, so plain send() and recv() work
    // and a refused port is reported as ECONNREFUSED.
    sockaddr_in const remote = socketAddress(server, port);
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&remote), sizeof(remote)) == 0) {
        return SOCKERR_NONE;
    }
    if (errno != EINPROGRESS) {
        return lastError();
    }
    // The connection is now being made in the background. The socket becomes writable when that
    // succeeds or fails, which SO_ERROR then tells apart, and the eventfd is watched too so that
    // close() needn't wait for the time-out.
    auto const deadline = deadlineAfter(unaVcIdeSocks::CONNECT_TIMEOUT_MS);
    for (;;) {
        pollfd waits[2] = {{mWakeFd, POLLIN, 0}, {fd, POLLOUT, 0}};
        int const waitMs = remainingMs(deadline);
        if (waitMs == 0) {
            return SOCKERR_TIMED_OUT;
        }
        if (::poll(waits, 2, waitMs) < 0 && errno != EINTR) {
            return lastError();
        }
        if (stopRequested()) {
            return SOCKERR_INTERRUPTED;
        }
        if (waits[0].revents != 0) {
            drainWake();
        }
        if (waits[1].revents != 0) {
            int error = 0;
            socklen_t length = sizeof(error);
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            return socketErrorOf(error);
        }
    }
}

void SocketRunner::runClient() {
    int const error = connectClient();
    if (error != SOCKERR_NONE) {
        if (!stopRequested()) {
            // The code goes out as four little-endian bytes: SOCKERR_CONNECTION_REFUSED, 10061 or
            // 0x274D, is 4D 27 00 00.
            uint8_t const code[4] = {uint8_t(error), uint8_t(error >> 8), uint8_t(error >> 16), uint8_t(error >> 24)};
            raise(0, unaseThreadStartupError, code, sizeof(code));
        }
        return;
    }
    int fd;
    {
        std::lock_guard<std::mutex> guard(mLock);
        fd = mFd;
    }
    unsigned const connId = addConnection(fd);
    raise(connId, unaseClientConnect);
    std::vector<uint8_t> buffer(unaVcIdeSocks::MAX_DATAGRAM_BYTES);
    bool ended = false;
    while (!ended && !stopRequested()) {
        bool writing;
        {
            std::lock_guard<std::mutex> guard(mLock);
            // The connection stays in the map until this thread removes it, since
            // closeConnection() refuses clients, so the lookup doesn't create an entry.
            writing = mConnections[connId]->queued() > 0;
        }
        // POLLOUT is asked for just while data is queued; an idle socket is normally writable, and
        // poll() would return at once, round after round.
        pollfd waits[2] = {{mWakeFd, POLLIN, 0}, {fd, short(POLLIN | (writing ? POLLOUT : 0)), 0}};
        if (!pollRound(waits, 2, IDLE_POLL_MS)) {
            break;
        }
        if (waits[1].revents & POLLOUT) {
            std::lock_guard<std::mutex> guard(mLock);
            ended = !flushLocked(*mConnections[connId]);
        }
        if (!ended && (waits[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t const got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got > 0) {
                raise(connId, unaseClientData, buffer.data(), static_cast<unsigned>(got));
            } else if (got == 0) {
                // Zero bytes mean that the server closed a TCP stream; for UDP they are just an
                // empty datagram.
                ended = mSettings.proto == unapt_TCP;
            } else if (!wouldBlock(errno)) {
                // A UDP client hears of a server that is not (yet) there: it keeps listening.
                ended = !(mSettings.proto == unapt_UDP && errno == ECONNREFUSED);
            }
        }
    }
    // The connection is removed before the event, so a send() from the handler gets
    // SOCKERR_NOT_CONNECTED. After close() there is no event, and endQuietly() does the cleaning
    // up.
    if (ended && !stopRequested()) {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mConnections.clear();
            closeDescriptor(mFd);
            mRoom.notify_all();
        }
        raise(connId, unaseClientDisconnect);
    }
}

void SocketRunner::runServerTcp() {
    raise(0, unaseServerListen);
    std::vector<uint8_t> buffer(unaVcIdeSocks::MAX_DATAGRAM_BYTES);
    std::vector<pollfd> waits;
    std::vector<unsigned> polled;  // the connection of each wait after the first two
    while (!stopRequested()) {
        // waits[0] is the eventfd, waits[1] the listening socket, and waits[i + 2] belongs to
        // polled[i]. The list is built anew each round under mLock, then polled without it so that
        // senders aren't held up.
        waits.assign({{mWakeFd, POLLIN, 0}, {mFd, POLLIN, 0}});
        polled.clear();
        int timeoutMs = IDLE_POLL_MS;
        {
            std::lock_guard<std::mutex> guard(mLock);
            for (auto const& entry : mConnections) {
                Connection const& connection = *entry.second;
                waits.push_back({connection.fd, short(POLLIN | (connection.queued() > 0 ? POLLOUT : 0)), 0});
                polled.push_back(entry.first);
                if (connection.closing) {
                    timeoutMs = std::min(timeoutMs, remainingMs(connection.deadline));
                }
            }
        }
        if (!pollRound(waits.data(), waits.size(), timeoutMs)) {
            break;
        }
        if (waits[1].revents & POLLIN) {
            for (;;) {
                int const fd = ::accept4(mFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    break;
                }
                int const on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
                raise(addConnection(fd), unaseServerConnect);
            }
        }
        for (std::size_t i = 0; i < polled.size() && !stopRequested(); ++i) {
            short const events = waits[i + 2].revents;
            unsigned const connId = polled[i];
            bool broken = false;
            bool closing = false;
            {
                std::lock_guard<std::mutex> guard(mLock);
                auto const found = mConnections.find(connId);
                if (found == mConnections.end() || found->second->fd != waits[i + 2].fd) {
                    continue;
                }
                Connection& connection = *found->second;
                closing = connection.closing;
                if (events & POLLOUT) {
                    broken = !flushLocked(connection);
                }
                // A closing connection first empties its queue, then sends its end of stream once
                // and goes on reading until the peer closes too. This runs even without events on
                // the socket, because closeConnection() just wakes the thread.
                if (!broken && closing && connection.queued() == 0 && !connection.shutDown) {
                    ::shutdown(connection.fd, SHUT_WR);
                    connection.shutDown = true;
                }
                broken = broken || (closing && Clock::now() >= connection.deadline);
            }
            if (!broken && (events & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t const got = ::recv(waits[i + 2].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                // What a closing connection still receives is read and thrown away; reading goes
                // on because a result of 0 is how the peer's close shows.
                if (got > 0 && !closing) {
                    raise(connId, unaseServerData, buffer.data(), static_cast<unsigned>(got));
                } else if (got == 0 || (got < 0 && !wouldBlock(errno))) {
                    broken = true;
                }
            }
            if (broken) {
                dropConnection(connId, true);
            }
        }
    }
}

void SocketRunner::runServerUdp() {
    raise(0, unaseServerListen);
    std::vector<uint8_t> buffer(unaVcIdeSocks::MAX_DATAGRAM_BYTES);
    std::map<uint64_t, unsigned> byAddress;  // this thread's own: the client at each address
    auto const forget = [&byAddress](unsigned connId) {
        for (auto it = byAddress.begin(); it != byAddress.end(); ++it) {
            if (it->second == connId) {
                byAddress.erase(it);
                return;
            }
        }
    };
    while (!stopRequested()) {
        int timeoutMs = IDLE_POLL_MS;
        if (mSettings.udpTimeoutMs > 0) {
            std::lock_guard<std::mutex> guard(mLock);
            for (auto const& entry : mConnections) {
                auto const expiry = entry.second->lastHeard + std::chrono::milliseconds(mSettings.udpTimeoutMs);
                // remainingMs() rounds down, so with 20.7 ms left it gives 20 and the round would
                // end before the client expires; the added 1 makes it 21. Without it, the last
                // fraction of a millisecond would be spent in repeated waits of 0.
                timeoutMs = std::min(timeoutMs, remainingMs(expiry) + 1);
            }
        }
        pollfd waits[2] = {{mWakeFd, POLLIN, 0}, {mFd, POLLIN, 0}};
        if (!pollRound(waits, 2, timeoutMs)) {
            break;
        }
        for (int round = 0; round < DATAGRAMS_PER_ROUND && (waits[1].revents != 0) && !stopRequested(); ++round) {
            DatagramMessage datagram(buffer.data(), buffer.size());
            msghdr& message = datagram.message;
            sockaddr_in const& peer = datagram.peer;
            ssize_t const got = ::recvmsg(mFd, &message, MSG_DONTWAIT);
            if (got < 0) {
                if (wouldBlock(errno)) {
                    break;
                }
                continue;  // an error a client caused (an ICMP answer) ends nothing
            }
            in_addr local{};
            for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info;
                    std::memcpy(&info, CMSG_DATA(header), sizeof(info));
                    local = info.ipi_addr;
                }
            }
            unsigned connId;
            auto const known = byAddress.find(addressKey(peer));
            if (known == byAddress.end()) {
                // The clients of a UDP server share mFd, so the connection gets -1 and dropping it
                // closes no descriptor.
                connId = addConnection(-1, peer, local);
                byAddress[addressKey(peer)] = connId;
                raise(connId, unaseServerConnect);
            } else {
                connId = known->second;
            }
            {
                std::lock_guard<std::mutex> guard(mLock);
                auto const found = mConnections.find(connId);
                if (found == mConnections.end() || found->second->closing) {
                    continue;  // refused or closed: dropped below
                }
                found->second->lastHeard = Clock::now();
                found->second->local = local;
            }
            raise(connId, unaseServerData, buffer.data(), static_cast<unsigned>(got));
        }
        // Collected first and dropped after mLock is released: dropConnection() takes the lock
        // itself and erases from the map being walked here.
        std::vector<unsigned> gone;
        {
            std::lock_guard<std::mutex> guard(mLock);
            auto const now = Clock::now();
            for (auto const& entry : mConnections) {
                bool const silent = mSettings.udpTimeoutMs > 0 &&
                                    now - entry.second->lastHeard >= std::chrono::milliseconds(mSettings.udpTimeoutMs);
                if (entry.second->closing || silent) {
                    gone.push_back(entry.first);
                }
            }
        }
        for (unsigned connId : gone) {
            // Without this, the address would keep leading to an id that no longer exists, and its
            // later datagrams would be discarded instead of starting a new connection.
            forget(connId);
            dropConnection(connId, true);
        }
    }
}

unsigned SocketRunner::addConnection(int fd, sockaddr_in const& peer, in_addr local) {
    std::lock_guard<std::mutex> guard(mLock);
    ConnectionPtr connection = std::make_shared<Connection>();
    connection->id = mNextConnId++;
    connection->fd = fd;
    connection->peer = peer;
    connection->local = local;
    connection->lastHeard = Clock::now();
    mConnections[connection->id] = connection;
    return connection->id;
}

void SocketRunner::dropConnection(unsigned connId, bool report) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        auto const found = mConnections.find(connId);
        if (found == mConnections.end()) {
            return;
        }
        if (found->second->fd != mFd) {
            closeDescriptor(found->second->fd);
        }
        // A send() waiting for room may still hold this connection; the -1 tells it, once
        // notified, that the descriptor is gone.
        found->second->fd = -1;
        mConnections.erase(found);
        mRoom.notify_all();
    }
    if (report) {
        raise(connId, unaseServerDisconnect);
    }
}

// One deadline covers both the flushing and the wait for the peers, so CLOSE_FLUSH_MS limits the
// waiting in total and not per connection. No disconnect events are raised from here.
void SocketRunner::endQuietly() {
    auto const deadline = deadlineAfter(unaVcIdeSocks::CLOSE_FLUSH_MS);
    if (mSettings.proto == unapt_TCP) {
        // Write what is queued, shut our side down, and hear the peers close theirs, so that
        // nothing sent last is lost to a reset. What does not go in time is dropped.
        std::vector<pollfd> waits;
        for (;;) {
            waits.clear();
            {
                std::lock_guard<std::mutex> guard(mLock);
                for (auto const& entry : mConnections) {
                    Connection& connection = *entry.second;
                    if (connection.fd >= 0 && connection.queued() > 0 && flushLocked(connection) &&
                        connection.queued() > 0) {
                        waits.push_back({connection.fd, POLLOUT, 0});
                    }
                }
            }
            if (waits.empty() || remainingMs(deadline) == 0) {
                break;
            }
            ::poll(waits.data(), waits.size(), remainingMs(deadline));
        }
        waits.clear();
        {
            std::lock_guard<std::mutex> guard(mLock);
            for (auto const& entry : mConnections) {
                if (entry.second->fd >= 0) {
                    ::shutdown(entry.second->fd, SHUT_WR);
                    waits.push_back({entry.second->fd, POLLIN, 0});
                }
            }
        }
        uint8_t sink[4096];
        while (!waits.empty() && remainingMs(deadline) > 0 && ::poll(waits.data(), waits.size(), remainingMs(deadline)) > 0) {
            // Goes backwards so that erasing an entry doesn't shift one not yet visited.
            for (std::size_t i = waits.size(); i-- > 0;) {
                if (waits[i].revents == 0) {
                    continue;
                }
                ssize_t got;
                while ((got = ::recv(waits[i].fd, sink, sizeof(sink), MSG_DONTWAIT)) > 0) {
                }
                if (got == 0 || !wouldBlock(errno)) {
                    waits.erase(waits.begin() + static_cast<std::ptrdiff_t>(i));  // the peer closed too
                }
            }
        }
    }
    std::lock_guard<std::mutex> guard(mLock);
    for (auto& entry : mConnections) {
        // A client's connection shares its descriptor with mFd, which is closed once below;
        // closing it here as well would close the same number twice.
        if (entry.second->fd != mFd) {
            closeDescriptor(entry.second->fd);
        }
        entry.second->fd = -1;
    }
    mConnections.clear();
    closeDescriptor(mFd);
    mRoom.notify_all();
}

}  // namespace VoiceClient
}  // namespace VESK
