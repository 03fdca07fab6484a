/*
 * Turns a continue message into a call of makeContinue for the client behind the connection and
 * passes its result back as the handler's own. The reader is left untouched, and a connection
 * without a client ends in an assertion and false.
 */
#include "debugger/continuemsghandler.h"
#include "debugger/messageids.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/server.h>

namespace VESK {
namespace Common {
namespace Debugger {

ContinueMsgHandler::ContinueMsgHandler(Server* server) : MessageHandler(MessageIDs::continueMessage), mServer(server) {}

bool ContinueMsgHandler::handleMessage(Network::Message::MessageReader*, uint32_t connectionID) {
    resetError();
    ClientInfo* myClientInfo = nullptr;
    if (!mServer->getClientInfo(myClientInfo, connectionID)) {
        VESK_ASSERT_COND(false, "mServer->getClientInfo(myClientInfo, connectionID)", "Internal Error: ClientInfo missing");
        return false;
    }
    return mServer->makeContinue(myClientInfo);
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
