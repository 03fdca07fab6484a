#ifndef VESK_COMMON_DEBUGGER_CONTINUEMSGHANDLER_H
#define VESK_COMMON_DEBUGGER_CONTINUEMSGHANDLER_H

#include <vesk/common/network/message/messagehandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class Server;

/// Handles a client's continue (MessageIDs::continueMessage, no fields, no answer) through
/// Server::makeContinue. A connection without a client raises
/// "mServer->getClientInfo(myClientInfo, connectionID)" / "Internal Error: ClientInfo missing".
/// Runs on the server thread under the server lock.
class ContinueMsgHandler : public Network::Message::MessageHandler {
public:
    /// `server` ([in]) outlives the handler.
    explicit ContinueMsgHandler(Server* server);

    /// Server::makeContinue's answer; false for a connection without a client.
    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;

private:
    Server* mServer;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
