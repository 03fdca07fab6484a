/*
 * Reads a module name, a version and a force flag, in that order, and passes them to the server
 * with the ID of the connection they came from. The reads have to follow the order in which the
 * sender wrote the fields. The first one that fails ends the call, so connectModule is not reached
 * with a partly read request.
 */
#include "debugger/messageids.h"
#include "debugger/moduleconnectmsghandler.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/network/message/messagereader.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {
namespace Debugger {

ModuleConnectMsgHandler::ModuleConnectMsgHandler(Server* server)
    : MessageHandler(MessageIDs::connectModuleMessage), mServer(server) {}

bool ModuleConnectMsgHandler::handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) {
    resetError();
    BasicString<char> moduleName;
    unsigned int moduleVersion = 0;
    bool forceConnect = false;
    if (!reader->read(moduleName)) {
        VESK_ASSERT_ALWAYS("Couldn't read the moduleName out of the " << MessageLayouts::connectModuleMessage);
        return false;
    }
    if (!reader->read(moduleVersion)) {
        VESK_ASSERT_ALWAYS("Couldn't read the moduleVersion out of the " << MessageLayouts::connectModuleMessage);
        return false;
    }
    if (!reader->read(forceConnect)) {
        VESK_ASSERT_ALWAYS("Couldn't read the forceConnect flag out of the " << MessageLayouts::connectModuleMessage);
        return false;
    }
    // A false result from the server is passed on without an assertion here.
    return mServer->connectModule(moduleName, connectionID, moduleVersion, forceConnect);
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
