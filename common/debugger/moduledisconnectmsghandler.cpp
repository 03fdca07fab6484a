/*
 * Reads one module ID and passes it to the server with the ID of the connection the request came
 * from. A failed read ends the call before the server is asked, so the starting value 0 is not
 * taken for a module.
 */
#include "debugger/messageids.h"
#include "debugger/moduledisconnectmsghandler.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/network/message/messagereader.h>

namespace VESK {
namespace Common {
namespace Debugger {

ModuleDisconnectMsgHandler::ModuleDisconnectMsgHandler(Server* server)
    : MessageHandler(MessageIDs::disconnectModuleMessage), mServer(server) {}

bool ModuleDisconnectMsgHandler::handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) {
    resetError();
    unsigned int moduleID = 0;
    if (!reader->read(moduleID)) {
        VESK_ASSERT_ALWAYS("Couldn't read the moduleID out of the " << MessageLayouts::disconnectModuleMessage);
        return false;
    }
    // Unlike the connect handler, this one raises an assertion of its own when the server returns
    // false.
    if (!mServer->disconnectModule(moduleID, connectionID)) {
        VESK_ASSERT_ALWAYS("Couldn't disconnect module ( id: " << moduleID << " for client");
        return false;
    }
    return true;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
