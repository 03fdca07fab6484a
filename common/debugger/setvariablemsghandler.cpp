/*
 * Answers a client's request to write one variable of an object instance. The IDs are read first,
 * then the instance is looked up, and the value still unread in the stream is handed to it. A
 * request with unreadable IDs, no value or no client info ends with false and no reply. Past those
 * checks, a reply carrying a code and a text goes out, whether or not the variable was stored.
 */
#include "debugger/messageids.h"
#include "debugger/servermessage.h"
#include "debugger/setvariablemsghandler.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/network/message/messagereader.h>

namespace VESK {
namespace Common {
namespace Debugger {

namespace {

char const* const FIELD_TEXTS[3] = {"Couldn't read the mModuleID out of the ",
                                    "Couldn't read the objInstanceID out of the ",
                                    "Couldn't read the variableName out of the "};
VariableRequest::Wording const WORDING = {"getVariableData", "id", "ObjectInstance"};

}  // namespace

SetVariableMsgHandler::SetVariableMsgHandler(Server* server)
    : MessageHandler(MessageIDs::setVariableMessage), mServer(server), mObjectInstance(nullptr) {}

bool SetVariableMsgHandler::handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) {
    resetError();
    if (!mRequest.readIDs(*reader, FIELD_TEXTS, MessageLayouts::setVariableMessage)) {
        return false;
    }
    // Runs after readIDs, so whatever lies beyond the current position is the value; a position
    // equal to the length means that none was sent.
    IO::Stream const* body = reader->getStream();
    if (body->getPosition() >= body->getLength()) {
        VESK_ASSERT_ALWAYS("No data to set to variable out of the " << MessageLayouts::setVariableMessage);
        return false;
    }
    ClientInfo* myClientInfo = nullptr;
    if (!mServer->getClientInfo(myClientInfo, connectionID)) {
        VESK_ASSERT_COND(false, "mServer->getClientInfo(myClientInfo, connectionID)",
                         "Internal Error: ClientInfo missing");
        return false;
    }
    // The member outlives the call, so the instance of an earlier request is cleared before the
    // lookup.
    mObjectInstance = nullptr;
    Module* module = nullptr;
    BasicString<char> text;
    uint8_t code = mRequest.findInstance(*mServer, *myClientInfo, WORDING, module, mObjectInstance, text);
    if (code == 0) {
        // Starting from unknown lets a variable missing in the type and an unknown answer from
        // setVariableData share code 4; any other result except stored becomes 5.
        uint8_t result = ObjectInstance::SET_VARIABLE_UNKNOWN;
        if (mObjectInstance->getType()->existsVariable(mRequest.variableID)) {
            // The reader must still stand right behind the IDs here, since the value is taken from
            // it.
            result = mObjectInstance->setVariableData(reader, mRequest.variableID);
        }
        if (result != ObjectInstance::SET_VARIABLE_STORED) {
            bool const unknown = result == ObjectInstance::SET_VARIABLE_UNKNOWN;
            code = unknown ? 4 : 5;
            text = VariableRequest::moduleText(*myClientInfo, WORDING, *module) + " within ObjectType: " +
                   mObjectInstance->getType()->getName() +
                   (unknown ? BasicString<char>(" that doesn't know the Variable: ") +
                                  BasicString<char>(mRequest.variableID)
                            : BasicString<char>(" that doesn't match the variable"));
        }
    }
    setError(code, text);
    // The result tells only whether the reply was sent: a request refused with code 4 still
    // returns true.
    return sendServerMessage(*mServer, connectionID, "Couldn't send returning message back to client",
                             [&](Network::Message::MessageBuilder& builder) {
                                 // The casts fix the field types, which the builder writes along
                                 // with the values.
                                 builder.write(static_cast<unsigned int>(MessageIDs::setVariableReply));
                                 mRequest.writeIDs(builder);
                                 builder.write(static_cast<unsigned char>(code));
                                 builder.write(text);
                             });
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
