#ifndef VESK_COMMON_DEBUGGER_GETHISTORYMSGHANDLER_H
#define VESK_COMMON_DEBUGGER_GETHISTORYMSGHANDLER_H

#include <vesk/common/network/message/messagehandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class Module;
class Server;

/// Answers a client's request for the history of an object instance
/// (MessageIDs::getHistoryMessage: uint32 moduleID, uint32 objectInstanceID) with
/// getHistoryReply: the two IDs, uint8 error, string text, the server's game time and system
/// time now (uint32 each, with every error), and with error 0 the count and the instance's
/// entries, oldest first (HistoryEntry::write). Errors: 1 "Tried to get history for unknown
/// module (moduleID: <ID>)", 2 "Tried to get history for module (moduleName: <name>, moduleID:
/// <ID>) that isn't connected to this Client", 3 "Tried to get history for ObjectInstance (id:
/// <ID>) within module (moduleName: <name>, moduleID: <ID>) that isn't connected to this
/// Client".
///
/// Unanswered, with an assertion (source `common/debugger/gethistorymsghandler`): a request
/// that cannot be read ("Couldn't read the moduleID out of the <layout>", likewise
/// objectInstanceID), a connection without a client (the bare condition
/// "mServer->getClientInfo(myClientInfo, connectionID)"), and a reply the connection layer
/// refuses ("Couldn't send returning message back to client"). Runs on the server thread
/// under the server lock.
class GetHistoryMsgHandler : public Network::Message::MessageHandler {
public:
    /// `server` ([in]) outlives the handler.
    explicit GetHistoryMsgHandler(Server* server);

    /// Whether a reply was handed to the connection layer.
    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;

private:
    Server* mServer;
    uint32_t mModuleID;
    uint32_t mObjectInstanceID;
    Module* mModule;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
