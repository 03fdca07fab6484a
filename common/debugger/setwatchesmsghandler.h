#ifndef VESK_COMMON_DEBUGGER_SETWATCHESMSGHANDLER_H
#define VESK_COMMON_DEBUGGER_SETWATCHESMSGHANDLER_H

#include "debugger/variablerequest.h"

#include <vesk/common/network/message/messagehandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class Server;

/// Switches a watch on or off (MessageIDs::setWatchMessage: module, instance and variable ID,
/// the new flag) and answers with MessageIDs::setWatchReply: the three IDs, the flag, the error
/// code and text. A watch goes to the end of the instance's watch list. Codes: 1 unknown
/// module, 2 module not connected to this client, 3 unknown instance, 4 the instance has not
/// bound the variable, 5 the watch is already as requested.
///
/// No reply for an unreadable request ("Couldn't read the <field> out of the <layout>") or for a
/// connection without a client ("mServer->getClientInfo(myClientInfo, connectionID)" with
/// "Internal Error: ClientInfo missing"); a reply the connection layer refuses raises "Couldn't
/// send returning message back to client". handleMessage is false in each of these cases.
///
/// Runs on the server thread under the server lock.
class SetWatchesMsgHandler : public Network::Message::MessageHandler {
public:
    /// `server` ([in]) outlives the handler.
    explicit SetWatchesMsgHandler(Server* server);

    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;

private:
    Server* mServer;
    VariableRequest mRequest;
    bool mNewFlag;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
