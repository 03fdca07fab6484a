/*
 * Answers a request for a variable's value in three stages: mRequest reads the IDs and finds the
 * module and instance, the variable is checked against the instance's type, and the reply is built
 * and sent. A failed lookup still yields a reply, carrying its code and text. A value that cannot
 * be written instead discards the finished message, so the client gets no reply for it.
 */
#include "debugger/getvariablemsghandler.h"
#include "debugger/messageids.h"
#include "debugger/servermessage.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/network/message/messagereader.h>

namespace VESK {
namespace Common {
namespace Debugger {

namespace {

VariableRequest::Wording const WORDING = {"getVariableData", "id", "bjectInstance"};

}  // namespace

GetVariableMsgHandler::GetVariableMsgHandler(Server* server)
    : MessageHandler(MessageIDs::getVariableMessage), mServer(server), mObjectInstance(nullptr) {}

bool GetVariableMsgHandler::handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) {
    resetError();
    if (!mRequest.readIDs(*reader, VariableRequest::ID_FIELD_TEXTS, MessageLayouts::getVariableMessage)) {
        return false;
    }
    ClientInfo* myClientInfo = nullptr;
    if (!mServer->getClientInfo(myClientInfo, connectionID)) {
        Debug::ShowAssertMessage("mServer->getClientInfo(myClientInfo, connectionID)", __FILE__, __LINE__);
        return false;
    }
    // Cleared so that the instance of an earlier request cannot be taken for this one's.
    mObjectInstance = nullptr;
    Module* module = nullptr;
    BasicString<char> text;
    uint8_t code = mRequest.findInstance(*mServer, *myClientInfo, WORDING, module, mObjectInstance, text);
    // The type may only be asked when code is 0, since only then did the lookup succeed and
    // mObjectInstance point to an instance. Codes 1 to 3 from findInstance pass through unchanged.
    if (code == 0 && !mObjectInstance->getType()->existsVariable(mRequest.variableID)) {
        code = 4;
        text = VariableRequest::moduleText(*myClientInfo, WORDING, *module) + " within ObjectInstance: " +
               BasicString<char>(mRequest.objInstanceID) + " that doesn't know the Variable: " +
               BasicString<char>(mRequest.variableID);
    }
    // The same code and text that go into the reply are also kept as the handler's error; this
    // runs for code 0 as well.
    setError(code, text);

    // Carries the result out of the callback below. It stays true when code is not 0, because no
    // value is attempted then.
    bool valueWritten = true;
    Memory::MemoryStream* reply = buildMessage(getAllocatorOrTemp(), [&](Network::Message::MessageBuilder& builder) {
        builder.write(static_cast<unsigned int>(MessageIDs::getVariableReply));
        mRequest.writeIDs(builder);
        builder.write(static_cast<unsigned char>(code));
        builder.write(text);
        if (code == 0) {
            valueWritten = mObjectInstance->getVariableData(&builder, mRequest.variableID);
        }
    });
    // By now the message already says code 0 but lacks a proper value, so it is deleted rather
    // than sent. This branch implies code 0, which is why mObjectInstance can be used in the text.
    if (!valueWritten) {
        VESK_ASSERT_ALWAYS("Couldn't get variable data from variable (" << mRequest.variableID
                                                                        << ") within ObjectInstance ("
                                                                        << mObjectInstance->getName().getCString()
                                                                        << ")");
        delete reply;
        return false;
    }
    // The reply is handed over here and is not touched or deleted afterwards, whatever the
    // outcome.
    if (!sendOrDrop(*mServer, connectionID, "Couldn't send returning message back to client", reply)) {
        return false;
    }
    return true;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
