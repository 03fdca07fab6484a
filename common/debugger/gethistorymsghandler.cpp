/*
 * Reads a module ID and an instance ID, checks them in steps and answers success and failure
 * through one reply writer. The checks only fill error, text and mModule; writeReply turns these
 * into the message, and the result of sendServerMessage becomes the handler's. A request that
 * cannot be read or has no client ends before any reply is built.
 */
#include "debugger/gethistorymsghandler.h"
#include "debugger/messageids.h"
#include "debugger/servermessage.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/historyentry.h>
#include <vesk/common/debugger/historylist.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/network/message/messagereader.h>

namespace VESK {
namespace Common {
namespace Debugger {

GetHistoryMsgHandler::GetHistoryMsgHandler(Server* server)
    : MessageHandler(MessageIDs::getHistoryMessage),
      mServer(server),
      mModuleID(0),
      mObjectInstanceID(0),
      mModule(nullptr) {}

bool GetHistoryMsgHandler::handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) {
    resetError();
    // The handler keeps its members between messages, so the module of the previous request is
    // cleared before any early return.
    mModule = nullptr;
    unsigned int moduleID = 0;
    unsigned int objectInstanceID = 0;
    // Both IDs are read into locals first; the members change only after both reads succeed, never
    // by half.
    if (!reader->read(moduleID)) {
        VESK_ASSERT_ALWAYS("Couldn't read the moduleID out of the " << MessageLayouts::getHistoryMessage);
        return false;
    }
    if (!reader->read(objectInstanceID)) {
        VESK_ASSERT_ALWAYS("Couldn't read the objectInstanceID out of the " << MessageLayouts::getHistoryMessage);
        return false;
    }
    mModuleID = moduleID;
    mObjectInstanceID = objectInstanceID;
    ClientInfo* myClientInfo = nullptr;
    if (!mServer->getClientInfo(myClientInfo, connectionID)) {
        Debug::ShowAssertMessage("mServer->getClientInfo(myClientInfo, connectionID)", __FILE__, __LINE__);
        return false;
    }

    uint8_t error = 0;
    BasicString<char> text;
    // Needed only as the output of the existence check; the history itself is fetched from the
    // module by ID.
    ObjectInstance* instance = nullptr;
    // The order of the checks matters, because each one uses what the one before it established:
    // the owner and the instance can only be asked of a module that was found.
    if (!mServer->getModuleForClient(mModule, mModuleID, connectionID)) {
        // Discards whatever the failed lookup may have left in the pointer.
        mModule = nullptr;
        error = 1;
        text = BasicString<char>("Tried to get history for unknown module (moduleID: ") + BasicString<char>(mModuleID) +
               ")";
    } else {
        BasicString<char> const moduleText = BasicString<char>("module (moduleName: ") + mModule->getName() +
                                             ", moduleID: " + BasicString<char>(mModuleID) + ")";
        // Ownership is tested before the instance, so a request for another client's module gives
        // error 2 whether or not the instance ID exists there.
        if (mModule->getClient() != myClientInfo) {
            error = 2;
            text = "Tried to get history for " + moduleText + " that isn't connected to this Client";
        } else if (!mModule->getObjectInstance(instance, mObjectInstanceID)) {
            error = 3;
            text = BasicString<char>("Tried to get history for ObjectInstance (id: ") +
                   BasicString<char>(mObjectInstanceID) + ") within " + moduleText +
                   " that isn't connected to this Client";
        }
    }

    // Locals are captured by reference, so this must run before the method returns.
    auto const writeReply = [&](Network::Message::MessageBuilder& builder) {
        builder.write(static_cast<unsigned int>(MessageIDs::getHistoryReply));
        builder.write(static_cast<unsigned int>(mModuleID));
        builder.write(static_cast<unsigned int>(mObjectInstanceID));
        builder.write(static_cast<unsigned char>(error));
        builder.write(text);
        builder.write(static_cast<unsigned int>(mServer->getGameTime()));
        builder.write(static_cast<unsigned int>(Server::getSystemTime()));
        // An error reply has to end here: with error 1 mModule is null and must not be used below.
        if (error != 0) {
            return;
        }
        HistoryList::EntryList const* entries = mModule->getHistoryList().getEntries(mObjectInstanceID);
        // An instance without a list is sent as count 0, just like one with an empty list. With
        // three entries the count 3 is followed by the three entries in list order.
        builder.write(static_cast<unsigned int>(entries == nullptr ? 0 : entries->size()));
        if (entries != nullptr) {
            for (HistoryEntry const* entry : *entries) {
                entry->write(&builder);
            }
        }
    };
    return sendServerMessage(*mServer, connectionID, "Couldn't send returning message back to client", writeReply);
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
