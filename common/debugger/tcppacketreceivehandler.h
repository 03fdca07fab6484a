#ifndef VESK_COMMON_DEBUGGER_TCPPACKETRECEIVEHANDLER_H
#define VESK_COMMON_DEBUGGER_TCPPACKETRECEIVEHANDLER_H

#include <vesk/common/api.h>
#include <vesk/common/network/inputhandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Network {
namespace Sockets {
class TCPSocket;
}
}  // namespace Network
namespace Debugger {

class TCPConnectionLayer;

/// Gathers the frames of one client (a 4-byte big-endian body length, then the body) and
/// hands each complete body to the layer's owner (ConnectionOwner::dispatchMessage). Each
/// readable event does one step:
///
///     1 new    -> 2 on the first event, which only prepares (init)
///     2 length : reads what is left of the 4 length bytes; -> 3 once all are in
///     3 body   : reads up to MAX_PIECE bytes (through the layer's receive piece) into the
///                frame's message stream, made at its first bytes; when the body is
///                complete it is dispatched, the layer told (frameDispatched), the
///                stream deleted, and -> 2
///     0 failed : answers false on every event
///
/// The length may arrive in pieces, and nothing there yet (would block) keeps the state.
/// The connection is removed through the layer (removeConnection, once) and the handler
/// goes to 0 when the peer closes (receive gives 0), the connection fails, a length is 0 or
/// above the layer's ConnectionLimits::maxFrameBytes (Error record "Dropped connection <ID>
/// (<address>): frame length <n> is outside 1..<limit>"; nothing of that frame is gathered),
/// the frame gathered so far and the client's queued replies pass maxBufferedBytes, or the
/// bound of all clients' bytes refuses it (TCPConnectionLayer::holdUnreadInput: it holds the
/// most unread bytes, or was marked to make room for another), or memory runs out while the frame is gathered; the last three are logged as
/// TCPConnectionLayer gives. Runs on the layer's thread.
class VESKCOMMON_API TCPPacketReceiveHandler : public Network::InputHandler {
public:
    /// The most bytes of a body one event reads (64 KiB): large frames arrive at the speed
    /// of the loopback, while each ready client still gets one read per cycle, so that no
    /// client waits for another's frame.
    static constexpr uint32_t MAX_PIECE = 64u * 1024u;
    /// The size of the length field.
    static constexpr uint32_t LENGTH_SIZE = 4;
    /// The longest body accepted by default (16 MiB, ConnectionLimits::maxFrameBytes): no
    /// debugger message comes near it, and a peer must not make the server hold more for one
    /// frame.
    static constexpr uint32_t MAX_MESSAGE_LENGTH = 16u * 1024u * 1024u;

    /// `socket` ([in]) the client's socket, `layer` ([in]) the owning layer, `connectionID`
    /// the client's ID; the layer outlives the handler.
    TCPPacketReceiveHandler(Network::Sockets::TCPSocket* socket, TCPConnectionLayer* layer, uint32_t connectionID);

    bool handleEvent() override;

    /// The layer has removed the connection (the socket goes at the next purge): from now on
    /// the handler reads nothing and never asks for the removal again.
    void connectionRemoved() { mRemoved = true; }

private:
    bool receiveLength();
    bool receiveBody();
    void prepareMessage();
    bool dropConnection();
    /// Logs "Dropped connection <ID> (<address>): <reason>" (Error) and drops the connection.
    bool dropConnection(char const* reason);
    bool handleStep();
    /// Whether the failed receive only has to wait (nothing there yet, or a signal).
    bool isRetryLater() const;

    uint32_t mBytesCurr;
    uint32_t mByteMax;
    TCPConnectionLayer* mLayer;
    uint32_t mConnectionID;
    bool mRemoved;
    unsigned char mLengthField[LENGTH_SIZE];
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
