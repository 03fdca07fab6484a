#ifndef VESK_COMMON_DEBUGGER_NETWORKSTREAMREGISTERMSGHANDLER_H
#define VESK_COMMON_DEBUGGER_NETWORKSTREAMREGISTERMSGHANDLER_H

#include <vesk/common/network/message/messagehandler.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class Server;

/// Handles a client's registration of a network stream (MessageIDs::registerNetworkStreamMessage:
/// name, ID, length) through Server::registerNetworkStream and answers it
/// (registerNetworkStreamReply: the request's fields, then code 0 and an empty text, or code 1
/// and "Couldn't register NetworkStream ( id: <ID>, name: <name>, length: <length> )"). Of the
/// name, the stream, the answer and its text have the first ClientInfo::MAX_TEXT_BYTES bytes. An
/// unreadable field raises "Couldn't read the <field> out of the <layout>" and gets no answer;
/// an answer the connection layer refuses raises "Couldn't send returning message back to
/// client". Runs on the server thread under the server lock.
class NetworkStreamRegisterMsgHandler : public Network::Message::MessageHandler {
public:
    /// `server` ([in]) outlives the handler.
    explicit NetworkStreamRegisterMsgHandler(Server* server);

    /// True when the answer went out.
    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;
    /// The base's reset, and the stream ID all ones.
    void resetError() override;

private:
    Server* mServer;
    BasicString<char> mNetworkStreamName;
    uint32_t mNetworkStreamID;
    uint32_t mNetworkStreamLength;
    /// The answer's code and text, apart from the base's.
    uint8_t mReplyErrorCode;
    BasicString<char> mReplyErrorText;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
