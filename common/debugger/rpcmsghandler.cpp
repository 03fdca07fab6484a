#include "debugger/messageids.h"
#include "debugger/peertext.h"
#include "debugger/rpchelper.h"
#include "debugger/rpcmsghandler.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagereader.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {
namespace Debugger {

RPCMsgHandler::RPCMsgHandler(Server* server) : MessageHandler(MessageIDs::rpcMessage), mServer(server) {}

bool RPCMsgHandler::handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) {
    resetError();
    BasicString<char> name;
    bool const named = reader->read(name);  // unreadable: the empty name is looked up
    VESK_ASSERT_COND(named, "msgReader->read(nameRPC)", "Couldn't read the name of the remote procedure");

    RPCHelper::RPCCall call{connectionID, 0, Reflection::Function::FunctionID(), nullptr, nullptr, name};
    bool found = mServer->findRPC(name, call.functionID, call.registrar);
    for (auto it = mServer->mModules.begin(); !found && it != mServer->mModules.end(); ++it) {
        found = *it != nullptr && (*it)->findRPC(name, call.functionID, call.registrar);
    }
    if (!found) {
        VESK_ASSERT_ALWAYS("the RPC (" << boundedPeerText(name)
                                       << ") isn't known within the server or any connected module ( "
                                       << mServer->mModules.size()
                                       << " connected ) (trying to call function of removed module?)");
        return true;
    }
    // The result repeats the name of the function found, the host's text: names compare up to
    // their first 0, so the bytes a client sends after one would otherwise travel with the call.
    call.name = call.registrar->getFunctionName(call.functionID);
    ClientInfo* client = nullptr;
    RPCHelper* helper = RPCHelper::getInstance();
    if (helper == nullptr || !mServer->getClientInfo(client, connectionID)) {
        return true;  // no one to answer (getClientInfo told why)
    }
    call.clientSerial = client->serial;

    // The argument values stay as they came; the helper's thread decodes them by the
    // function's signature.
    IO::Stream* body = reader->getStream();
    call.arguments = Memory::checkedNew(new (mServer->getAllocatorOrTemp())
                                            Memory::MemoryStream("stream", Server::MESSAGE_BLOCK_SIZE));
    bool copied = false;
    try {
        copied = reader->readToStream(call.arguments, body->getLength() - body->getPosition());
    } catch (...) {
        delete call.arguments;
        throw;
    }
    if (!copied) {
        delete call.arguments;
        return true;
    }
    helper->queueCall(call);
    return true;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
