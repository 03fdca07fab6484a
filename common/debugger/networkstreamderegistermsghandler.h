#ifndef VESK_COMMON_DEBUGGER_NETWORKSTREAMDEREGISTERMSGHANDLER_H
#define VESK_COMMON_DEBUGGER_NETWORKSTREAMDEREGISTERMSGHANDLER_H

#include <vesk/common/network/message/messagehandler.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class Server;

/// Handles a client's deregistration of its network stream
/// (MessageIDs::deregisterNetworkStreamMessage: the ID) through Server::deregisterNetworkStream
/// and answers it (deregisterNetworkStreamReply: the ID, then code 0 and an empty text, or code
/// 1 and "Couldn't deregister NetworkStream ( id: <ID> )" for an ID that is not registered or
/// belongs to another connection). An unreadable ID raises "Couldn't read the networkStreamID
/// out of the <layout>" and gets no answer; an answer the connection layer refuses raises
/// "Couldn't send returning message back to client". Runs on the server thread under the
/// server lock.
class NetworkStreamDeregisterMsgHandler : public Network::Message::MessageHandler {
public:
    /// `server` ([in]) outlives the handler.
    explicit NetworkStreamDeregisterMsgHandler(Server* server);

    /// True when the answer went out.
    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;

private:
    Server* mServer;
    uint32_t mNetworkStreamID;
    /// The answer's code and text, apart from the base's.
    uint8_t mReplyErrorCode;
    BasicString<char> mReplyErrorText;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
