#ifndef VESK_COMMON_DEBUGGER_MODULECONNECTMSGHANDLER_H
#define VESK_COMMON_DEBUGGER_MODULECONNECTMSGHANDLER_H

#include <vesk/common/network/message/messagehandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class Server;

/// Handles a client's request to connect a module by name and version
/// (MessageIDs::connectModuleMessage) through Server::connectModule, which answers it. A request
/// whose fields cannot be read raises "Couldn't read the <field> out of the <layout>" and gets no
/// answer. Runs on the server thread under the server lock.
class ModuleConnectMsgHandler : public Network::Message::MessageHandler {
public:
    /// `server` ([in]) outlives the handler.
    explicit ModuleConnectMsgHandler(Server* server);

    /// Whether the module was connected.
    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;

private:
    Server* mServer;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
