#ifndef VESK_COMMON_NETWORK_TCPPACKETSENDHANDLER_H
#define VESK_COMMON_NETWORK_TCPPACKETSENDHANDLER_H

#include <vesk/common/api.h>
#include <vesk/common/network/outputhandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Network {

namespace Sockets {
class TCPSocket;
}

/// Sends the queued messages of one TCP connection as frames: the body's length as 4
/// big-endian bytes, then the body. Each writable event does one step, so that one
/// connection never holds the server thread for long:
///
///     1 new   -> 2 on the first event (init)
///     2 idle  -> 3 when a message is queued (nothing is sent in this step)
///     3 length: sends what is left of the 4 length bytes; -> 4 once all are out
///     4 body  : sends up to MAX_PIECE bytes; when the body is out the stream is deleted,
///               the socket leaves the write list if the queue is empty, and -> 2
///     0 failed: answers false on every event
///
/// A send the socket cannot take now (would block), or takes only in part, continues at the
/// next writable event. Otherwise the reactor may run several steps in one cycle
/// (wantsAnotherStep). A send failure raises "Error during send: <text>" and ends in state
/// 0; the connection's receive side notices the broken connection and removes it.
/// Runs on the reactor's thread; the queue is filled from any thread (OutputHandler).
class VESKCOMMON_API TCPPacketSendHandler : public OutputHandler {
public:
    /// The most bytes of a body one event sends.
    static constexpr uint32_t MAX_PIECE = 256;
    /// The size of the length field.
    static constexpr uint32_t LENGTH_SIZE = 4;

    /// `socket` ([in]) the connection's socket, `reactor` ([in]) the reactor that offers it;
    /// both must outlive the handler (the reactor deletes it with the connection).
    TCPPacketSendHandler(Sockets::TCPSocket* socket, Reactor* reactor);

    bool handleEvent() override;
    /// True while a message is queued and the last event's send was taken whole.
    bool wantsAnotherStep() const override;

private:
    bool sendLength();
    bool sendBody();
    /// Keeps the state for a send that must wait (`error` would block), else fails.
    bool fail(int error);

    uint32_t mBytesCurr;
    uint32_t mByteMax;
    uint32_t mLengthSent;
    unsigned char mLengthField[LENGTH_SIZE];
    bool mSocketFull;  ///< the last send was cut short: wait for the next writable event
};

}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
