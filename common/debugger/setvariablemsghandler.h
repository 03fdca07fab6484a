#ifndef VESK_COMMON_DEBUGGER_SETVARIABLEMSGHANDLER_H
#define VESK_COMMON_DEBUGGER_SETVARIABLEMSGHANDLER_H

#include "debugger/variablerequest.h"

#include <vesk/common/network/message/messagehandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class ObjectInstance;
class Server;

/// Stores a client's value in a host variable (MessageIDs::setVariableMessage: module, instance
/// and variable ID, then the value block) and answers with MessageIDs::setVariableReply: the
/// three IDs, the error code and text. Codes: 1 unknown module, 2 module not connected to this
/// client, 3 unknown instance, 4 the type declares no such variable or the instance has not
/// bound it, 5 the variable is read-only. A value block of another type or cut short is no
/// error of the reply: the variable raises its assertion, keeps its value, and the code is 0.
///
/// No reply for an unreadable request ("Couldn't read the <field> out of the <layout>", and
/// "No data to set to variable out of the <layout>" when nothing follows the IDs) or for a
/// connection without a client ("mServer->getClientInfo(myClientInfo, connectionID)" with
/// "Internal Error: ClientInfo missing"); a reply the connection layer refuses raises "Couldn't
/// send returning message back to client". handleMessage is false in each of these cases.
///
/// Runs on the server thread under the server lock; writes the host's storage in place.
class SetVariableMsgHandler : public Network::Message::MessageHandler {
public:
    /// `server` ([in]) outlives the handler.
    explicit SetVariableMsgHandler(Server* server);

    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;

private:
    Server* mServer;
    VariableRequest mRequest;
    ObjectInstance* mObjectInstance;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
