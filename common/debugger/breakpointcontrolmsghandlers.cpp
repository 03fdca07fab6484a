/*
 * Carries out a debugger client's requests to change its break flag, an object instance's flag,
 * and a breakpoint's state or condition. The three answered requests share one course: read every
 * field, find the client and the module, run the request's own step, then send a reply with the
 * IDs and an outcome. The handlers supply only that step and the reply's layout, as lambdas passed
 * to the shared templates. Fields are read before anything is looked up, so an unreadable request
 * changes no flag, breakpoint or condition and gets no reply.
 */
#include "debugger/breakpointcontrolmsghandlers.h"
#include "debugger/messageids.h"
#include "debugger/servermessage.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/breakpointinstance.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagebuilder.h>
#include <vesk/common/network/message/messagereader.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {
namespace Debugger {

namespace {

typedef BasicString<char> Text;

// The default course is code 0 with an empty text. The shared part sets codes 1 and 2 itself; 3
// and 4 come from the request's own step.
struct Outcome {
    uint8_t code;
    Text text;
};

Text clientPrefix(ClientInfo const& client) {
    return Text("Client (") + client.ComputerName + ", " + client.UserName + ")";
}

// "Client (CN, UN) tried to <operation> from module (<label><name>, version: <version>"
Text moduleText(ClientInfo const& client, char const* operation, char const* label, Module const& module) {
    // The parenthesis before the module label stays open, because each caller continues the
    // sentence in its own way. For setBreakpoint it begins "Client (PC1, U1) tried to
    // setBreakpoint from module (id: M, version: 3", and the caller goes on with ") that doesn't
    // know the BreakpointInstance: 12".
    return clientPrefix(client) + " tried to " + operation + " from module (" + label + module.getName() +
           ", version: " + Text(module.getVersion());
}

// The course of the answered requests once their fields are read: the client, the module
// (codes 1 and 2), then `operate(Module&, ClientInfo&)` for the rest; the reply, written by
// `writeReply(MessageBuilder&, Outcome const&)`, goes back to the client.
template <class Operate, class WriteReply>
bool answer(Server& server, uint32_t connectionID, uint32_t moduleID, char const* operation, char const* label,
            Operate operate, WriteReply writeReply) {
    ClientInfo* client = nullptr;
    bool const known = server.getClientInfo(client, connectionID);
    VESK_ASSERT_COND(known, "mServer->getClientInfo(myClientInfo, connectionID)", "Internal Error: ClientInfo missing");
    if (!known) {
        return false;  // the texts and the check of the module's client need a client
    }
    Outcome outcome{0, Text()};
    Module* module = nullptr;
    // The order of the checks matters: module is only used once the lookup has succeeded, and the
    // request's own step only runs for a module that belongs to this very client, compared by
    // pointer.
    if (!server.getModuleForClient(module, moduleID, connectionID)) {
        outcome = Outcome{1, clientPrefix(*client) + " tried to " + operation + " from unknown module: " + Text(moduleID)};
    } else if (module->getClient() != client) {
        outcome = Outcome{2, moduleText(*client, operation, label, *module) + ") that he isn't connected to"};
    } else {
        outcome = operate(*module, *client);
    }
    // The result is that of the sending, not of the request: a refusal with code 1 to 4 is still a
    // handled message once its reply is out. The lambda refers to the local outcome, so it has to
    // run before this function returns.
    return sendServerMessage(server, connectionID, "Couldn't send returning message back to client",
                             [&](Network::Message::MessageBuilder& builder) { writeReply(builder, outcome); });
}

// On failure the assertion names the missing field and out keeps its value; the caller must then
// give up the message, since the fields are read one after another.
bool readID(Network::Message::MessageReader* reader, uint32_t& out, char const* field, char const* layout) {
    unsigned int value = 0;
    if (!reader->read(value)) {
        VESK_ASSERT_ALWAYS("Couldn't read the " << field << " out of the " << layout);
        return false;
    }
    out = value;
    return true;
}

bool readFlag(Network::Message::MessageReader* reader, bool& out, char const* layout) {
    if (!reader->read(out)) {
        VESK_ASSERT_ALWAYS("Couldn't read the newValue out of the " << layout);
        return false;
    }
    return true;
}

// The three IDs open every answered reply in this order, which the client has to read back the
// same way. They let it match the reply to its request.
void writeEcho(Network::Message::MessageBuilder& builder, uint32_t replyID, uint32_t moduleID, uint32_t targetID) {
    builder.write(static_cast<unsigned int>(replyID));
    builder.write(static_cast<unsigned int>(moduleID));
    builder.write(static_cast<unsigned int>(targetID));
}

// The code goes out as a single unsigned char, followed by the text. The text is written on
// success too, empty, so the reply has the same fields for every outcome.
void writeOutcome(Network::Message::MessageBuilder& builder, Outcome const& outcome) {
    builder.write(static_cast<unsigned char>(outcome.code));
    builder.write(outcome.text);
}

// The two requests that switch a flag: the module ID, the target's ID (`targetField`) and
// the new value are read (`layout` names them when one is missing), then `decide(Module&,
// ClientInfo&, targetID, newValue)` -> Outcome; the reply `replyID` echoes all three.
template <class Decide>
bool answerFlagRequest(Server& server, Network::Message::MessageReader* reader, uint32_t connectionID,
                       uint32_t replyID, char const* layout, char const* targetField, char const* operation,
                       char const* label, Decide decide) {
    uint32_t moduleID = 0;
    uint32_t targetID = 0;
    bool newValue = false;
    // The operands run from left to right, which is the order of the fields in the message, and
    // the first failure stops the rest. A short message thus raises one assertion, for the first
    // field it lacks.
    if (!readID(reader, moduleID, "moduleID", layout) || !readID(reader, targetID, targetField, layout) ||
        !readFlag(reader, newValue, layout)) {
        return false;
    }
    // These lambdas add the fields read above to what the shared course passes in. They capture by
    // reference, which holds because answer is called and finished while the locals still live.
    return answer(
        server, connectionID, moduleID, operation, label,
        [&](Module& module, ClientInfo& client) { return decide(module, client, targetID, newValue); },
        [&](Network::Message::MessageBuilder& builder, Outcome const& outcome) {
            // The new value sits between the IDs and the outcome. It is the value asked for,
            // echoed even when the request was refused, so the client must look at the code to
            // know whether it took effect.
            writeEcho(builder, replyID, moduleID, targetID);
            builder.write(newValue);
            writeOutcome(builder, outcome);
        });
}

}  // namespace

// ---- the client's break flag ---------------------------------------------------------------

SetBreakpointClientMsgHandler::SetBreakpointClientMsgHandler(Server* server)
    : MessageHandler(MessageIDs::setBreakpointClientMessage), mServer(server) {}

// The reader is left unnamed because this request is known by its message ID and connection alone;
// no field is read.
bool SetBreakpointClientMsgHandler::handleMessage(Network::Message::MessageReader*, uint32_t connectionID) {
    resetError();
    ClientInfo* client = nullptr;
    if (!mServer->getClientInfo(client, connectionID)) {
        VESK_ASSERT_ALWAYS("Internal Error: Unknown Client tried to set global breakpoint");
        return false;
    }
    // The change goes through the server, and only when the flag is clear, so a repeated request
    // doesn't reach setBreakflagClient again.
    if (!client->breakFlag) {
        mServer->setBreakflagClient(client);
    }
    return true;
}

// ---- an object instance's client flag ------------------------------------------------------

SetBreakpointObjectInstanceMsgHandler::SetBreakpointObjectInstanceMsgHandler(Server* server)
    : MessageHandler(MessageIDs::setBreakpointObjectInstanceMessage), mServer(server) {}

bool SetBreakpointObjectInstanceMsgHandler::handleMessage(Network::Message::MessageReader* reader,
                                                          uint32_t connectionID) {
    resetError();
    char const* const operation = "setBreakpointObjectInstance";
    return answerFlagRequest(
        *mServer, reader, connectionID, MessageIDs::setBreakpointObjectInstanceReply,
        MessageLayouts::setBreakpointObjectInstanceMessage, "objectInstanceID", operation, "name: ",
        [&](Module& module, ClientInfo& client, uint32_t instanceID, bool newValue) {
            ObjectInstance* instance = nullptr;
            // The instance is looked up in the module already checked, so an ID belonging to some
            // other module is answered with code 3.
            if (!module.getObjectInstance(instance, instanceID)) {
                return Outcome{3, moduleText(client, operation, "name: ", module) +
                                      ") that doesn't know the ObjectInstance: " + Text(instanceID)};
            }
            // An equal value is refused with code 4 and changes nothing: asking for true while the
            // flag is set ends the text in "with same value (1)".
            if (instance->hasClientBreakpoint() == newValue) {
                return Outcome{4, moduleText(client, operation, "name: ", module) + ") from ObjectInstance (name: " +
                                      instance->getName() + ") with same value (" + Text(newValue ? 1 : 0) + ")"};
            }
            instance->setClientBreakpoint(newValue);
            return Outcome{0, Text()};
        });
}

// ---- a breakpoint active or not ------------------------------------------------------------

SetBreakpointMsgHandler::SetBreakpointMsgHandler(Server* server)
    : MessageHandler(MessageIDs::setBreakpointMessage), mServer(server) {}

bool SetBreakpointMsgHandler::handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) {
    resetError();
    char const* const operation = "setBreakpoint";
    return answerFlagRequest(
        *mServer, reader, connectionID, MessageIDs::setBreakpointReply, MessageLayouts::setBreakpointMessage,
        "breakpointInstanceID", operation, "id: ",
        [&](Module& module, ClientInfo& client, uint32_t breakpointID, bool newValue) {
            BreakpointInstance* breakpoint = nullptr;
            if (!module.getBreakpointInstance(breakpoint, breakpointID)) {
                return Outcome{3, moduleText(client, operation, "id: ", module) +
                                      ") that doesn't know the BreakpointInstance: " + Text(breakpointID)};
            }
            // This has to be asked before setActive, which raises an assertion when the value is
            // the same. Here the client gets code 4 instead.
            if (breakpoint->isActive() == newValue) {
                return Outcome{4, moduleText(client, operation, "id: ", module) + ") in BreakpointInstance (" +
                                      Text(breakpointID) + ") with the same value: " + Text(newValue ? 1 : 0)};
            }
            breakpoint->setActive(newValue);
            return Outcome{0, Text()};
        });
}

// ---- a breakpoint's condition --------------------------------------------------------------

SetBreakpointConditionMsgHandler::SetBreakpointConditionMsgHandler(Server* server)
    : MessageHandler(MessageIDs::setBreakpointConditionMessage), mServer(server), mConditionStream(nullptr) {
    // Creates the first stream. The member is null by then, so the delete inside does nothing. The
    // call is qualified because virtual dispatch in a constructor would not reach a derived
    // override anyway.
    SetBreakpointConditionMsgHandler::resetError();
}

SetBreakpointConditionMsgHandler::~SetBreakpointConditionMsgHandler() { delete mConditionStream; }

void SetBreakpointConditionMsgHandler::resetError() {
    MessageHandler::resetError();
    // The new stream is made before the old one is deleted. If making it throws, the member still
    // points to a live stream, and the destructor doesn't delete it twice.
    Memory::MemoryStream* fresh = Memory::checkedNew(new (mServer->getAllocatorOrTemp()) Memory::MemoryStream(
        "BreakpointConditionStream", Server::MESSAGE_BLOCK_SIZE));
    delete mConditionStream;
    mConditionStream = fresh;
}

bool SetBreakpointConditionMsgHandler::handleMessage(Network::Message::MessageReader* reader,
                                                     uint32_t connectionID) {
    // Besides the error state this replaces the stream, so condition bytes from an earlier request
    // can't mix with the ones read below.
    resetError();
    char const* const layout = MessageLayouts::setBreakpointConditionMessage;
    uint32_t moduleID = 0;
    uint32_t breakpointID = 0;
    if (!readID(reader, moduleID, "moduleID", layout) || !readID(reader, breakpointID, "breakpointInstanceID", layout)) {
        return false;
    }
    // The bytes are taken before the module and breakpoint are known; for a refused request they
    // simply stay in the stream until the next reset.
    if (!reader->readStream(mConditionStream)) {
        VESK_ASSERT_ALWAYS("Couldn't read the conditionStream out of the " << layout);
        return false;
    }
    char const* const operation = "setBreakpointCondition";
    return answer(
        *mServer, connectionID, moduleID, operation, "id: ",
        [&](Module& module, ClientInfo& client) {
            BreakpointInstance* breakpoint = nullptr;
            if (!module.getBreakpointInstance(breakpoint, breakpointID)) {
                return Outcome{3, moduleText(client, operation, "id: ", module) +
                                      ") that doesn't know the BreakpointInstance: " + Text(breakpointID)};
            }
            // setCondition takes a stream whose position equals its length as "no condition". Left
            // at its end, a filled stream would remove the breakpoint's condition instead of
            // setting it, so reading starts again at 0.
            mConditionStream->seek(0, IO::Stream::SORIGIN_BEGIN);
            // By the time of a refusal setCondition has already dropped the former condition, so
            // code 4 leaves the breakpoint with none.
            if (breakpoint->setCondition(mConditionStream) != BreakpointInstance::CONDITION_SET) {
                // As the client has always read it: no closing parenthesis after the version.
                return Outcome{4, moduleText(client, operation, "id: ", module) + " that isnt of type bool"};
            }
            return Outcome{0, Text()};
        },
        [&](Network::Message::MessageBuilder& builder, Outcome const& outcome) {
            // Unlike the two flag replies, this one echoes no new value: the outcome follows the
            // IDs directly.
            writeEcho(builder, MessageIDs::setBreakpointConditionReply, moduleID, breakpointID);
            writeOutcome(builder, outcome);
        });
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
