#ifndef VESK_COMMON_DEBUGGER_NETWORKSTREAMANSWERMSGHANDLER_H
#define VESK_COMMON_DEBUGGER_NETWORKSTREAMANSWERMSGHANDLER_H

#include <vesk/common/network/message/messagehandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Memory {
class MemoryStream;
}
namespace Debugger {

class Server;

/// Handles the data a client sends for a read of its network stream
/// (MessageIDs::updateDataNetworkStreamMessage: the ID, then a byte block) through
/// Server::updateNetworkStream; nothing is answered. An unreadable ID raises "Couldn't read the
/// networkStreamID out of the <layout>", a missing block header "Couldn't read the mCurStream
/// out of the <layout>", a block longer than the message the reader's own assertion; each
/// drops the message whole. Runs on the server thread under the server lock.
class NetworkStreamAnswerMsgHandler : public Network::Message::MessageHandler {
public:
    /// `server` ([in]) outlives the handler. The block goes through a stream of the handler's
    /// own, "NetworkStreamAnswerMsgHandler internal Stream".
    explicit NetworkStreamAnswerMsgHandler(Server* server);
    ~NetworkStreamAnswerMsgHandler() override;

    /// Whether the data was taken by the stream.
    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;
    /// The base's reset, the stream ID all ones and an empty internal stream.
    void resetError() override;

private:
    Server* mServer;
    uint32_t mNetworkStreamID;
    Memory::MemoryStream* mCurStream;  ///< owned
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
