/*
 * Switches a client's watch on a variable on or off and reports the outcome. The whole request is
 * read before anything is looked up; the lookups then narrow from client to module to instance to
 * variable, and the first of the last three that fails fixes the error code. Failures up to the
 * client lookup end without a reply, while every later outcome, success included, reaches the
 * single send at the end. IDs and flag live in members, so each message overwrites those of the
 * one before.
 */
#include "debugger/messageids.h"
#include "debugger/servermessage.h"
#include "debugger/setwatchesmsghandler.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/network/message/messagereader.h>

namespace VESK {
namespace Common {
namespace Debugger {

namespace {

VariableRequest::Wording const WORDING = {"setWatch", "name", "ObjectInstance"};

}  // namespace

SetWatchesMsgHandler::SetWatchesMsgHandler(Server* server)
    : MessageHandler(MessageIDs::setWatchMessage), mServer(server), mNewFlag(false) {}

bool SetWatchesMsgHandler::handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) {
    // The early returns below never reach setError, so the error of the previous message has to be
    // cleared first.
    resetError();
    if (!mRequest.readIDs(*reader, VariableRequest::ID_FIELD_TEXTS, MessageLayouts::setWatchMessage)) {
        return false;
    }
    if (!reader->read(mNewFlag)) {
        VESK_ASSERT_ALWAYS("Couldn't read the newFlag out of the " << MessageLayouts::setWatchMessage);
        return false;
    }
    ClientInfo* myClientInfo = nullptr;
    if (!mServer->getClientInfo(myClientInfo, connectionID)) {
        VESK_ASSERT_COND(false, "mServer->getClientInfo(myClientInfo, connectionID)",
                         "Internal Error: ClientInfo missing");
        return false;
    }
    Module* module = nullptr;
    ObjectInstance* objectInstance = nullptr;
    BasicString<char> text;
    // module and objectInstance are dereferenced only while code is 0, since a failed lookup may
    // leave them null.
    uint8_t code = mRequest.findInstance(*mServer, *myClientInfo, WORDING, module, objectInstance, text);
    VariableInstance* variable = nullptr;
    if (code == 0 && !objectInstance->getVariableInstance(variable, mRequest.variableID)) {
        code = 4;
        text = VariableRequest::moduleText(*myClientInfo, WORDING, *module) + " from ObjectInstance ( " +
               BasicString<char>(mRequest.objInstanceID) + " ) that doesn't know the variable (" +
               BasicString<char>(mRequest.variableID) + ")";
    } else if (code == 0) {
        bool const watched = objectInstance->isWatchedVariable(mRequest.variableID);
        // Equal flags change nothing: a request of 1 on a watched variable gives code 5 and a text
        // ending in "(1)". Past this test, 1 means not yet watched and 0 means watched, which is
        // why both calls below are expected to succeed.
        if (mNewFlag == watched) {
            code = 5;
            text = VariableRequest::moduleText(*myClientInfo, WORDING, *module) + " from ObjectInstance (name: " +
                   objectInstance->getName() + ") with same value (" + (mNewFlag ? "1" : "0") + ")";
        } else if (mNewFlag) {
            bool const registered = objectInstance->registerWatchedVariable(mRequest.variableID);
            VESK_ASSERT_COND(registered, "objectInstance->registerWatchedVariable(mVariableID)",
                             "Internal Error: couldn't register new watch on known variable");
        } else {
            bool const unregistered = objectInstance->unregisterWatchedVariable(mRequest.variableID);
            VESK_ASSERT_COND(unregistered, "objectInstance->unregisterWatchedVariable(mVariableID)",
                             "Internal Error: couldn't unregister known watched variable");
        }
    }
    setError(code, text);
    // The flag sent back is the requested one, even after an error, so with code 4 it says nothing
    // about an existing watch.
    return sendServerMessage(*mServer, connectionID, "Couldn't send returning message back to client",
                             [&](Network::Message::MessageBuilder& builder) {
                                 builder.write(static_cast<unsigned int>(MessageIDs::setWatchReply));
                                 mRequest.writeIDs(builder);
                                 builder.write(mNewFlag);
                                 builder.write(static_cast<unsigned char>(code));
                                 builder.write(text);
                             });
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
