#ifndef VESK_COMMON_DEBUGGER_GETVARIABLEMSGHANDLER_H
#define VESK_COMMON_DEBUGGER_GETVARIABLEMSGHANDLER_H

#include "debugger/variablerequest.h"

#include <vesk/common/network/message/messagehandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class ObjectInstance;
class Server;

/// Answers a client's request for a variable's value (MessageIDs::getVariableMessage: module,
/// instance and variable ID) with MessageIDs::getVariableReply: the three IDs, the error code
/// and text, and with code 0 the value block. Codes: 1 unknown module, 2 module not connected
/// to this client, 3 unknown instance, 4 the instance's type declares no such variable.
///
/// No reply for an unreadable request ("Couldn't read the <field> out of the <layout>"), for a
/// connection without a client (the bare assertion "mServer->getClientInfo(myClientInfo,
/// connectionID)"), and for a declared variable the instance has not bound (the instance's
/// assertion, then "Couldn't get variable data from variable (<id>) within ObjectInstance
/// (<instance>)"); a reply the connection layer refuses raises "Couldn't send returning message
/// back to client". handleMessage is false in each of these cases.
///
/// Runs on the server thread under the server lock; reads the host's storage in place.
class GetVariableMsgHandler : public Network::Message::MessageHandler {
public:
    /// `server` ([in]) outlives the handler.
    explicit GetVariableMsgHandler(Server* server);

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
