#ifndef VESK_COMMON_DEBUGGER_TCPCONNECTIONLAYER_H
#define VESK_COMMON_DEBUGGER_TCPCONNECTIONLAYER_H

#include <vesk/common/api.h>
#include <vesk/common/container/idvector.h>
#include <vesk/common/debugger/connectionlayer.h>
#include <vesk/common/threading/spinlock.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Network {
class Reactor;
class TCPPacketSendHandler;
namespace Sockets {
class TCPSocket;
}
}  // namespace Network
namespace Debugger {

class TCPPacketReceiveHandler;

/// The TCP transport of the debugger server: one listening socket, one reactor, and a table
/// of clients whose slot is their connection ID (0, 1, ...; a freed ID is handed out again).
///
///     TCPConnectionLayer* layer = new (allocator) TCPConnectionLayer(owner, 100000);
///     if (!layer->connect(HostAddress(IPV4::ANY, port))) { ... }     // logged
///     while (running) { layer->process(); }      // accepts, receives, dispatches, sends
///     layer->send(connectionID, reply);          // any thread; the stream is the layer's
///     layer->close();                            // every connection and the listener end
///     delete layer;
///
/// The owner hears of each client (notifyNewConnection), each complete message
/// (dispatchMessage) and each lost client (disconnectClient), always on the thread that runs
/// process and never under the layer's lock. Frames are those of TCPPacketReceiveHandler and
/// TCPPacketSendHandler. No client can stall the server thread (the sockets are non-blocking)
/// or fill its memory: a frame is at most 16 MiB, and a client's queued replies at most
/// MAX_QUEUED_BYTES, beyond which send refuses and the client is dropped at the next process
/// with the Error record "Dropped connection <ID> (<address>): more than 67108864 bytes
/// queued for sending". Each accepted client is logged (Message) with its ID and address.
///
/// Threads: connect on the host's thread before the server thread runs; process,
/// removeConnection and close on the server thread; send from any thread. The layer's own
/// lock guards the connection table, every send queue and the reactor's write list; it is the
/// innermost lock and never held while waiting, dispatching or calling the owner.
///
/// Failures: connect logs Error records "Error during creating listening socket of debugger
/// server: <text>" or "Error at start listening on socket of debugger server: <text>" and
/// answers false; send to an unknown ID raises "Tried to send a message to unknown
/// Connection: connectionID (<ID>)" and answers false; removeConnection of an unknown ID
/// raises "Tried to remove a TCPConnection with unknown connectionID (<ID>)" and answers
/// false (source `common/debugger/tcpconnectionlayer`).
class VESKCOMMON_API TCPConnectionLayer : public ConnectionLayer {
public:
    /// The most bytes of replies queued for one client (64 MiB).
    static constexpr uint64_t MAX_QUEUED_BYTES = 64ull * 1024ull * 1024ull;
    /// The listener's queue of pending clients (the OS caps it).
    static constexpr int LISTEN_BACKLOG = 2147483647;

    /// `owner` ([in], outlives the layer) hears of clients and messages;
    /// `selectTimeoutMicroseconds` is the longest wait of one process (negative: no limit).
    TCPConnectionLayer(ConnectionOwner* owner, int32_t selectTimeoutMicroseconds);
    /// Frees the table; close must have run (it deletes the reactor).
    ~TCPConnectionLayer() override;

    /// Opens the listener on `address` (non-blocking, address reuse on). False, logged as
    /// above, when it cannot be made or bound; nothing stays behind then.
    bool connect(Network::Sockets::HostAddress address) override;
    /// Deletes the reactor with every remaining connection and the listener, without telling
    /// the owner (it removes its clients before), and forgets the owner.
    void close() override;
    /// Queues `stream` ([in]) for `connectionID`: true and the layer owns it. False, with the
    /// stream still the caller's, for an unknown ID (assertion above) or when the client's
    /// queue would exceed MAX_QUEUED_BYTES (the client is then dropped at the next process).
    bool send(uint32_t connectionID, IO::Stream* stream) override;
    /// Tells the owner (disconnectClient), asks the reactor to remove the client's socket at
    /// the next process and frees the ID: true; false for an unknown ID (assertion above).
    bool removeConnection(uint32_t connectionID) override;
    /// Drops the clients whose queue overflowed, purges removed connections, runs one reactor
    /// cycle (waiting up to the select timeout) and the handlers without a socket. 0, or -1
    /// as soon as a step fails (the later ones are skipped).
    int process() override;

    /// Adds the accepted `socket` ([in], owned from now on) of the peer `peer` under a new
    /// connection ID and tells the owner: the owner's answer. When its handlers cannot be
    /// registered: "ERROR in TCPIncommingConnectionHandler: registration of new read/write
    /// handler failed", the socket is closed and false.
    bool addConnection(Network::Sockets::TCPSocket* socket, Network::Sockets::HostAddress const& peer);

    /// The address the listener is bound to (the real port after port 0); 0.0.0.0:0 before a
    /// successful connect.
    Network::Sockets::HostAddress getListenAddress() const;

    /// "<address>:<port>" of the client `connectionID`, for log records; empty when unknown.
    BasicString<char> getPeerText(uint32_t connectionID) const;

private:
    struct TCPConnection;

    TCPConnection* findConnection(uint32_t connectionID) const;
    void dropOverflowedConnections();

    Network::Reactor* mReactor;
    Container::IDVector<TCPConnection*> mConnections;
    Network::Sockets::HostAddress mListenAddress;
    mutable Threading::SpinLock mLock;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
