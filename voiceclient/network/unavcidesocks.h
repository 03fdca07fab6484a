#ifndef VESK_VOICECLIENT_NETWORK_UNAVCIDESOCKS_H
#define VESK_VOICECLIENT_NETWORK_UNAVCIDESOCKS_H

#include "api.h"
#include "network/unasocketevent.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace VESK {
namespace VoiceClient {

class SocketRunner;
struct SocketRunnerSettings;

/// The IP protocols of the voice client's sockets: the numbers of TCP and UDP.
enum unavclIpProtocol {
    unapt_TCP = 6,
    unapt_UDP = 17,
};

/// A socket's events, raised on the socket's own thread: the socket's ID at the hub, the
/// connection (a server's clients have one each, a client connection has one), what happened,
/// and `len` bytes at `data` (received bytes for the data events; for unaseThreadStartupError
/// the SocketError number as a 4-byte little-endian integer; nothing otherwise).
using unaSocketEventHandler =
    std::function<void(unsigned socketId, unsigned connId, unaSocketEvent event, void const* data, unsigned len)>;

/// The process's one socket hub: the IP streams make their client connections and listening
/// servers here, send through it, and receive its events. Each socket has a thread of its own
/// that waits on it (poll) and raises the socket's events there.
///
///     unaVcIdeSocks& socks = unaVcIdeSocks::instance();
///     unsigned const id = socks.createConnection("127.0.0.1", "17900", unapt_TCP, "0.0.0.0", "0", handler);
///     if (socks.activate(id) != 0) { socks.close(id); ... }     // the thread connects
///     ... handler: unaseClientConnect, then unaseClientData with received bytes ...
///     socks.send(id, connId, bytes, len, 80);
///     socks.close(id);                                          // no event after this returns
///
/// Client connections. activate() starts the socket's thread, which resolves the host, binds
/// and connects (TCP within CONNECT_TIMEOUT_MS), then raises unaseClientConnect; a failure
/// raises unaseThreadStartupError with its error number, and the thread ends. A UDP client
/// socket is connected to its server, so datagrams from any other address never arrive.
/// When the peer ends a TCP connection, or an error ends the socket, unaseClientDisconnect is
/// raised and the thread ends.
///
/// Listening servers. activate() binds (SO_REUSEADDR) and, on TCP, listens before it returns;
/// the thread raises unaseServerListen, then unaseServerConnect for each new client (a TCP
/// connection, or a new UDP sender address), unaseServerData for its bytes (one event per UDP
/// datagram) and unaseServerDisconnect when it leaves: its TCP connection ends, closeConnection()
/// was called, or (UDP) it sent nothing for the server's UDP time-out. A UDP server answers each
/// client from the local address that the client's datagrams were sent to.
///
/// Sending. TCP bytes go into the connection's send queue (at most SEND_QUEUE_BYTES; a send
/// waits up to its time-out for room, and is queued whole or not at all), which the socket's
/// thread writes out, so a slow peer never receives half a packet. A datagram is sent whole or
/// not at all.
///
/// Closing. close() ends a socket and every connection of it: what is queued is still written
/// (within CLOSE_FLUSH_MS), the socket is shut down gracefully, and no event of it is raised
/// after the call returns. Called on the socket's own thread (inside its handler) it only asks:
/// the socket ends when the handler returns and raises nothing more; its thread is joined by a
/// later close() of the same ID from another thread, or when the hub ends.
///
/// A handler that throws loses that one event: the exception is reported to the ErrorLog and
/// the socket goes on.
///
/// Errors are SocketError numbers (0 success). Sockets are made with SOCK_CLOEXEC, sent to with
/// MSG_NOSIGNAL, and TCP connections with TCP_NODELAY. Addresses are IPv4.
///
/// Ownership: the hub is made at first use and ends when the library unloads, closing what is
/// left. Threads: every operation may be called from any thread, also from inside a handler. A
/// handler must not wait for another socket's thread that may be waiting for it.
class TOLVARVOICE_API unaVcIdeSocks {
public:
    /// Real milliseconds that a TCP client waits for its connection.
    static constexpr unsigned CONNECT_TIMEOUT_MS = 10000;
    /// Real milliseconds that close() lets a socket write its queue and hear its peer close.
    static constexpr unsigned CLOSE_FLUSH_MS = 100;
    /// Real milliseconds that a server connection closed by closeConnection() waits for its
    /// client to close its end (so the client reads what was sent last), before it is dropped.
    static constexpr unsigned CONNECTION_LINGER_MS = 1000;
    /// Bytes that may wait in one TCP connection's send queue (about two seconds of the
    /// fastest stream the client sends).
    static constexpr std::size_t SEND_QUEUE_BYTES = 256 * 1024;
    /// The largest datagram received; longer ones are cut by the system.
    static constexpr unsigned MAX_DATAGRAM_BYTES = 65535;

    /// The hub; made at the first call. Thread-safe.
    static unaVcIdeSocks& instance();

    unaVcIdeSocks(unaVcIdeSocks const&) = delete;
    unaVcIdeSocks& operator=(unaVcIdeSocks const&) = delete;

    /// The largest datagram the platform reports: 0, none (the transport then uses its default).
    unsigned getMaxDatagramSize() const { return 0; }

    /// Makes a client connection, not yet active. `host`: in, name or dotted address of the
    /// server; `port`: in, its port as decimal text (1-65535); `proto`: unapt_TCP or unapt_UDP;
    /// `bindTo`, `bindToPort`: in, the local dotted address ("0.0.0.0": any) and port ("0":
    /// any; empty texts count as these); `handler`: in, receives the socket's events (may be
    /// empty). Returns the socket's ID (never 0), or 0 for a protocol that is neither.
    unsigned createConnection(std::string const& host, std::string const& port, int proto, std::string const& bindTo,
                              std::string const& bindToPort, unaSocketEventHandler handler);
    /// Makes a listening server, not yet active. `port`: in, decimal text (0-65535; 0: the
    /// system picks one, see getLocalPort()); `proto`, `bindTo`, `handler` as createConnection();
    /// `udpTimeoutMs`: in, real milliseconds of silence after which a UDP client counts as gone
    /// (0: never); `backlog`: in, TCP connections that may wait to be accepted (1 when below).
    /// Returns the socket's ID (never 0), or 0 for a protocol that is neither.
    unsigned createServer(std::string const& port, int proto, std::string const& bindTo, unsigned udpTimeoutMs,
                          int backlog, unaSocketEventHandler handler);
    /// Starts the socket `socketId` (see the class). Returns 0, SOCKERR_BAD_SOCKET for an
    /// unknown or already active ID, or the error of making, binding or listening (a server)
    /// or of a port or local address that does not parse.
    int activate(unsigned socketId);
    /// Sends `len` bytes of `data` on connection `connId` of socket `socketId`, waiting up to
    /// `timeoutMs` real milliseconds for room. Returns 0; SOCKERR_NOT_CONNECTED when the socket
    /// or the connection does not exist, is not connected yet or is closing;
    /// SOCKERR_TIMED_OUT; SOCKERR_MESSAGE_SIZE for a datagram too long; another SocketError.
    int send(unsigned socketId, unsigned connId, void const* data, unsigned len, unsigned timeoutMs);
    /// Ends connection `connId` of the server `socketId`, after what was queued for it; it
    /// raises unaseServerDisconnect when gone. Returns 0, or SOCKERR_NOT_CONNECTED when there
    /// is no such connection.
    int closeConnection(unsigned socketId, unsigned connId);
    /// Closes the socket `socketId` (see the class). Returns true when the socket has ended
    /// (also for an unknown ID); false when called on the socket's own thread, which only asks.
    bool close(unsigned socketId);
    /// The local port of an active socket (a server's listening port); 0 when it has none yet.
    unsigned getLocalPort(unsigned socketId);

private:
    unaVcIdeSocks();
    ~unaVcIdeSocks();

    std::shared_ptr<SocketRunner> find(unsigned socketId);
    /// Registers a socket of `settings`; 0 for a protocol that is neither TCP nor UDP.
    unsigned add(SocketRunnerSettings const& settings, unaSocketEventHandler handler);

    std::mutex mLock;
    std::map<unsigned, std::shared_ptr<SocketRunner>> mSockets;  ///< guarded by mLock
    unsigned mNextId = 1;                                        ///< guarded by mLock
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
