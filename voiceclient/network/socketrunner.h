#ifndef VESK_VOICECLIENT_NETWORK_SOCKETRUNNER_H
#define VESK_VOICECLIENT_NETWORK_SOCKETRUNNER_H

#include "network/unavcidesocks.h"

#include <netinet/in.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// What a socket of the hub is made with (see unaVcIdeSocks::createConnection() and
/// createServer()).
struct SocketRunnerSettings {
    bool server = false;
    int proto = unapt_UDP;
    std::string host;           ///< client
    std::string port;
    std::string bindTo;
    std::string bindToPort;     ///< client
    unsigned udpTimeoutMs = 0;  ///< server
    int backlog = 1;            ///< server
};

/// One socket of the hub (see unaVcIdeSocks) with the thread that serves it: a client
/// connection, or a listening server and its clients.
///
/// Locks: mLock guards the connections, their send queues and every use of a descriptor by a
/// thread other than the socket's own; only the socket's thread closes descriptors, and only
/// under mLock. Handlers run on the socket's thread without any lock held.
class SocketRunner {
public:
    using Settings = SocketRunnerSettings;

    SocketRunner(unsigned id, Settings settings, unaSocketEventHandler handler);
    /// Closes the socket (see close()).
    ~SocketRunner();

    SocketRunner(SocketRunner const&) = delete;
    SocketRunner& operator=(SocketRunner const&) = delete;

    /// As unaVcIdeSocks::activate().
    int activate();
    /// As unaVcIdeSocks::send().
    int send(unsigned connId, void const* data, unsigned len, unsigned timeoutMs);
    /// As unaVcIdeSocks::closeConnection().
    int closeConnection(unsigned connId);
    /// Stops the thread, which ends the socket quietly. From another thread: waits for it and
    /// answers true. From the socket's own thread: only asks, answers false.
    bool close();
    unsigned getLocalPort();

private:
    using Clock = std::chrono::steady_clock;

    struct Connection {
        unsigned id = 0;
        int fd = -1;                   ///< TCP; the socket's descriptor serves UDP
        sockaddr_in peer{};            ///< UDP server: the client's address
        in_addr local{};               ///< UDP server: the address the client sent to
        std::vector<uint8_t> out;      ///< TCP send queue; the unsent bytes start at outHead
        std::size_t outHead = 0;
        bool closing = false;          ///< closeConnection() asked
        bool shutDown = false;         ///< our side was shut down (TCP, closing)
        Clock::time_point deadline;    ///< closing: when the connection is dropped anyway
        Clock::time_point lastHeard;   ///< UDP server: last datagram
        std::size_t queued() const { return out.size() - outHead; }
    };
    using ConnectionPtr = std::shared_ptr<Connection>;

    void run();
    void runClient();
    void runServerTcp();
    void runServerUdp();
    /// Makes, binds and connects the client socket (waking for close). Returns 0 or the error;
    /// SOCKERR_INTERRUPTED when close() came first.
    int connectClient();
    /// Raises an event on this thread.
    void raise(unsigned connId, unaSocketEvent event, void const* data = nullptr, unsigned len = 0);
    /// Under mLock: writes what the socket takes of `connection`'s queue. False on an error.
    bool flushLocked(Connection& connection);
    /// Under mLock: sends one datagram, waiting up to `timeoutMs` for room.
    int sendDatagramLocked(Connection const* connection, void const* data, unsigned len, unsigned timeoutMs);
    /// Under mLock: sends TCP bytes or queues them.
    int sendStreamLocked(std::unique_lock<std::mutex>& lock, Connection& connection, void const* data, unsigned len,
                         unsigned timeoutMs);
    /// Writes the queues and shuts the TCP connections down gracefully within CLOSE_FLUSH_MS,
    /// then closes every descriptor. Raises nothing.
    void endQuietly();
    /// Registers a new connection on `fd` (-1 for a UDP server's client at `peer`, which sent to
    /// `local`). Returns its ID.
    unsigned addConnection(int fd, sockaddr_in const& peer = sockaddr_in{}, in_addr local = in_addr{});
    /// Closes `connection` and forgets it; raises unaseServerDisconnect when `report`.
    void dropConnection(unsigned connId, bool report);
    void wake();
    void drainWake();
    /// Waits up to `timeoutMs` for `count` descriptors, the first of which is the wake-up one.
    /// False when the thread must end: poll() failed or close() was called.
    bool pollRound(pollfd* waits, std::size_t count, int timeoutMs);
    bool stopRequested() const { return mStop.load(); }

    unsigned const mId;
    Settings const mSettings;
    unaSocketEventHandler const mHandler;

    std::mutex mLock;
    std::condition_variable mRoom;                    ///< a send queue shrank, or the socket ends
    std::map<unsigned, ConnectionPtr> mConnections;   ///< guarded by mLock
    unsigned mNextConnId = 1;                         ///< guarded by mLock
    int mFd = -1;                                     ///< client or listening socket; guarded by mLock
    int mWakeFd = -1;
    bool mActivated = false;                          ///< guarded by mLock
    std::atomic<bool> mStop{false};
    std::thread mThread;
    std::thread::id mThreadId;                        ///< guarded by mLock
    std::mutex mJoinLock;                             ///< serialises joins
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
