#ifndef VESK_COMMON_DEBUGGER_MODULEDISCONNECTMSGHANDLER_H
#define VESK_COMMON_DEBUGGER_MODULEDISCONNECTMSGHANDLER_H

#include <vesk/common/network/message/messagehandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class Server;

/// Handles a client's request to give a module back (MessageIDs::disconnectModuleMessage)
/// through Server::disconnectModule, which answers it. An unreadable module ID raises "Couldn't
/// read the moduleID out of the <layout>" and gets no answer; an answer the connection layer
/// refuses raises "Couldn't disconnect module ( id: <ID> for client". Runs on the server thread
/// under the server lock.
class ModuleDisconnectMsgHandler : public Network::Message::MessageHandler {
public:
    /// `server` ([in]) outlives the handler.
    explicit ModuleDisconnectMsgHandler(Server* server);

    /// Whether the answer was handed to the connection layer, whatever its error code.
    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;

private:
    Server* mServer;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
