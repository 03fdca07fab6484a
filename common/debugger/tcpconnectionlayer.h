#ifndef VESK_COMMON_DEBUGGER_TCPCONNECTIONLAYER_H
#define VESK_COMMON_DEBUGGER_TCPCONNECTIONLAYER_H

#include "debugger/connectionlayer.h"
#include "debugger/tcppacketreceivehandler.h"

#include <vesk/common/api.h>
#include <vesk/common/container/idvector.h>
#include <vesk/common/debugger/connectionlimits.h>
#include <vesk/common/platform/time.h>
#include <vesk/common/threading/spinlock.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Memory {
class MemoryStream;
}
namespace Network {
class Reactor;
class TCPPacketSendHandler;
namespace Sockets {
class TCPSocket;
}
}  // namespace Network
namespace Debugger {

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
/// or fill its memory; the layer's ConnectionLimits bound what clients may take:
/// - at most maxConnections clients: a further one is closed at once after the Error record
///   "Refused connection from <address>: <limit> connections are open already";
/// - a frame body of at most maxFrameBytes (TCPPacketReceiveHandler);
/// - per client at most maxBufferedBytes of its frame that is still arriving plus its queued
///   replies. A send beyond it is refused and the client dropped at the next process with the
///   Error record "Dropped connection <ID> (<address>): more than <limit> bytes queued for
///   sending"; input beyond it drops the client at once with "Dropped connection <ID>
///   (<address>): more than <limit> bytes of unread input and queued output";
/// - all clients together at most maxTotalBufferedBytes of the same plus what the owner keeps
///   about them (holdRecordBytes). When a client's input or reply would pass it, the client
///   holding the most bytes of a frame still arriving is dropped (the client itself when it
///   holds the most, or when no other holds more), as many as it takes, with the Error record
///   "Dropped connection <ID> (<address>): all connections together would hold more than
///   <limit> bytes"; so clients that park large frames cannot shut out one that sends small
///   requests. A client marked so for another's send is dropped by the next process; its
///   bytes no longer count;
/// - a client that has not sent one complete frame firstFrameTimeoutMilliseconds after its
///   acceptance is closed by the next process, with the Message record "Closed connection
///   <ID> (<address>): no complete frame within <limit> ms". Any frame counts: the layer
///   does not look into them.
/// Memory that frames and replies held goes back to the layer's allocator as soon as they are
/// done with; once at least RELEASE_STEP_BYTES of it were freed (a large frame was dispatched,
/// a long queue was sent, a client went), process asks the allocator to give unused memory
/// back to the system (Memory::Allocator::releaseUnusedMemory), at most once every
/// RELEASE_INTERVAL_MILLISECONDS.
/// When the process runs out of descriptors or memory, the listener cannot accept: it stays
/// readable, so the layer stops waiting on it for ACCEPT_PAUSE_MILLISECONDS at a time (no
/// core spins), serves its clients meanwhile, and logs the Error record "Cannot accept
/// debugger clients (<reason>): trying again every <n> ms" once per episode and the Message
/// "Accepting debugger clients again" when an accept works again.
/// Running out of memory while a frame arrives drops that client alone ("Dropped connection
/// <ID> (<address>): out of memory while reading a frame"). Each accepted client is logged
/// (Message) with its ID and address.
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
    /// The default bound of the bytes one client holds (64 MiB).
    static constexpr uint64_t MAX_QUEUED_BYTES = ConnectionLimits::DEFAULT_MAX_BUFFERED_BYTES;
    /// A queued message stream (Memory::MemoryStream) shorter than this many bytes is copied
    /// into a stream of its own size: message streams take a block far larger than most
    /// messages, and the bytes a slow client holds must be what the byte limit counts.
    static constexpr uint64_t COMPACTED_MESSAGE_BYTES = 16u * 1024u;
    /// Freed buffer bytes after which process asks the allocator to give unused memory back:
    /// far below what large frames and long queues hold, far above what a cycle of ordinary
    /// requests frees, so that the heap is not trimmed for every small message.
    static constexpr uint64_t RELEASE_STEP_BYTES = 1024u * 1024u;
    /// The shortest time between two such requests, in milliseconds: the run-time heap walks
    /// all its free memory for one (milliseconds for hundreds of MiB), which clients that
    /// stream large frames without pause would otherwise cause many times a second.
    static constexpr uint32_t RELEASE_INTERVAL_MILLISECONDS = 1000;
    /// The listener's queue of pending clients (the OS caps it).
    static constexpr int LISTEN_BACKLOG = 2147483647;
    /// How long the listener is left alone after an accept failed for want of descriptors or
    /// memory, in milliseconds; also the longest delay before a freed descriptor is used.
    static constexpr uint32_t ACCEPT_PAUSE_MILLISECONDS = 100;

    /// `owner` ([in], outlives the layer) hears of clients and messages;
    /// `selectTimeoutMicroseconds` is the longest wait of one process (negative: no limit);
    /// `limits` ([in], copied; valid, see ConnectionLimits::isValid) bound what clients take.
    TCPConnectionLayer(ConnectionOwner* owner, int32_t selectTimeoutMicroseconds,
                       ConnectionLimits const& limits = ConnectionLimits());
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
    /// bytes would exceed the limit's maxBufferedBytes (the client is then dropped at the next
    /// process).
    bool send(uint32_t connectionID, IO::Stream* stream) override;
    /// Whether a send to `connectionID` was refused for the byte limit: the client is dropped
    /// at the next process. Any thread.
    bool isOverLimit(uint32_t connectionID) const override;
    /// Tells the owner (disconnectClient), asks the reactor to remove the client's socket at
    /// the next process and frees the ID: true; false for an unknown ID (assertion above).
    bool removeConnection(uint32_t connectionID) override;
    /// Drops the clients whose queue overflowed or that were marked to make room, closes those
    /// that stayed silent too long, purges removed connections (and gives freed memory back, see above), runs one
    /// reactor cycle (waiting up to the select timeout) and the handlers without a socket. 0, or -1
    /// as soon as a step fails (the later ones are skipped). A client dropped in the cycle for
    /// its own fault (it closed, broke its frames or exceeded a limit) ends that cycle early
    /// but is no failure of the layer: 0.
    int process() override;

    /// Adds the accepted `socket` ([in], owned from now on) of the peer `peer` under a new
    /// connection ID and tells the owner: the owner's answer. When its handlers cannot be
    /// registered: "ERROR in TCPIncommingConnectionHandler: registration of new read/write
    /// handler failed", the socket is closed and false.
    bool addConnection(Network::Sockets::TCPSocket* socket, Network::Sockets::HostAddress const& peer);

    /// Called by the listener's handler when accept failed for want of descriptors
    /// (`outOfDescriptors`) or of memory: pauses the listener and logs once per episode.
    void pauseAccepting(bool outOfDescriptors);
    /// Called by the listener's handler after an accept worked: ends an episode of pauses.
    void acceptingAgain();

    /// The address the listener is bound to (the real port after port 0); 0.0.0.0:0 before a
    /// successful connect.
    Network::Sockets::HostAddress getListenAddress() const;

    /// "<address>:<port>" of the client `connectionID`, for log records; empty when unknown.
    BasicString<char> getPeerText(uint32_t connectionID) const;

    /// The limits the layer applies.
    ConnectionLimits const& getLimits() const { return mLimits; }

    /// What holdUnreadInput answers.
    enum InputHold {
        HOLD_TAKEN,                  ///< recorded
        HOLD_OVER_CONNECTION_LIMIT,  ///< the client would pass maxBufferedBytes (or is unknown)
        HOLD_OVER_TOTAL_LIMIT        ///< all clients together would pass maxTotalBufferedBytes
    };
    /// Records that the client `connectionID` has `unreadBytes` of a frame received and not
    /// yet dispatched: HOLD_TAKEN while they and its queued replies stay within
    /// maxBufferedBytes and all clients' bytes within maxTotalBufferedBytes, after marking the
    /// clients that hold more unread bytes for dropping where that makes room (see above).
    /// Otherwise nothing is recorded and the answer names the limit (HOLD_OVER_CONNECTION_LIMIT
    /// also for an unknown ID; HOLD_OVER_TOTAL_LIMIT also for a client marked to make room).
    /// Server thread.
    InputHold holdUnreadInput(uint32_t connectionID, uint64_t unreadBytes);
    /// The frame of `connectionID` was dispatched: it holds no unread bytes any more, and the
    /// client is never closed for silence from now on. Nothing for an unknown ID. Server thread.
    void frameDispatched(uint32_t connectionID);
    /// Counts `bytes` more that the owner keeps about the client `connectionID` until it goes
    /// against maxTotalBufferedBytes: true. False, nothing counted and nobody dropped, when
    /// they would pass it, for an unknown ID and for a client being dropped. Any thread.
    bool holdRecordBytes(uint32_t connectionID, uint64_t bytes) override;
    /// The bytes all connections hold now: frames still arriving, queued replies and the
    /// owner's records, as maxTotalBufferedBytes counts them (with those of clients about to be
    /// dropped). Any thread.
    uint64_t getHeldBytes() const override;

    /// The buffer of TCPPacketReceiveHandler::MAX_PIECE bytes that the receive handlers read
    /// into; one serves all, as they run one at a time on the server thread.
    unsigned char* getReceivePiece() { return mReceivePiece; }

private:
    struct TCPConnection;

    TCPConnection* findConnection(uint32_t connectionID) const;
    /// A right-sized copy of `stream` ([in]) from its allocator when it is a memory stream
    /// shorter than COMPACTED_MESSAGE_BYTES; null otherwise and when no copy can be made.
    static Memory::MemoryStream* compactCopyOf(IO::Stream& stream);
    void dropOverflowedConnections();
    void closeSilentConnections();
    /// Whether `extra` more bytes fit within maxTotalBufferedBytes with `requester` holding
    /// `requesterUnread` unread bytes, after marking (OVERFLOW_TOTAL) the clients with the most
    /// unread bytes while that makes room; false, when the requester holds the most, with the
    /// marks made so far kept. Lock held.
    bool makeRoomLocked(TCPConnection* requester, uint64_t requesterUnread, uint64_t extra);
    /// Asks the allocator to give memory back when RELEASE_STEP_BYTES or more of the most
    /// bytes held since the last request have been freed, and the last request is
    /// RELEASE_INTERVAL_MILLISECONDS ago.
    void releaseFreedMemory();
    /// The bytes every connection holds (unread input, queued output, records); lock held.
    uint64_t heldBytesLocked() const;
    /// The same for the connections that stay: those marked to be dropped do not count, as
    /// they go at the next process. Lock held.
    uint64_t stayingHeldBytesLocked() const;

    Network::Reactor* mReactor;
    Container::IDVector<TCPConnection*> mConnections;
    Network::Sockets::HostAddress mListenAddress;
    Network::Sockets::TCPSocket* mListener;  ///< owned by the reactor
    bool mAcceptPaused;  ///< an episode of failed accepts is under way (server thread)
    bool mDroppedInCycle;  ///< a client was removed during the running cycle (server thread)
    ConnectionLimits const mLimits;
    /// The most bytes the connections held since the last request to give memory back (under
    /// the lock).
    uint64_t mHeldPeak;
    /// The performance count of that request (server thread).
    Platform::MicroSeconds mLastRelease;
    mutable Threading::SpinLock mLock;
    unsigned char mReceivePiece[TCPPacketReceiveHandler::MAX_PIECE];  ///< server thread
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
