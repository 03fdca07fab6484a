/*
 * Moves the three IDs that open a variable request in and out of messages and resolves them to an
 * object instance. readIDs fills the members, then findInstance goes from module to owning client
 * to instance and stops at the first step that fails, with a code and a text for the answer. The
 * refusal texts share one opening, so they differ only in their endings.
 */
#include "debugger/variablerequest.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/network/message/messagebuilder.h>
#include <vesk/common/network/message/messagereader.h>

namespace VESK {
namespace Common {
namespace Debugger {

namespace {

BasicString<char> clientPrefix(ClientInfo const& client, VariableRequest::Wording const& wording) {
    return BasicString<char>("Client (") + client.ComputerName + ", " + client.UserName + ") tried to " +
           wording.verb + " from ";
}

}  // namespace

char const* const VariableRequest::ID_FIELD_TEXTS[3] = {"Couldn't read the moduleID out of the ",
                                                        "Couldn't read the objInstanceID out of the ",
                                                        "Couldn't read the variableID out of the "};

bool VariableRequest::readIDs(Network::Message::MessageReader& reader, char const* const (&fieldTexts)[3],
                              char const* layout) {
    // The order here is the order in the message: it has to agree with writeIDs, and entry i of
    // fieldTexts has to name field i. If the read at i = 1 fails, moduleID already holds its new
    // value while variableID is untouched, so the IDs are not to be used after false.
    unsigned int* const fields[3] = {&moduleID, &objInstanceID, &variableID};
    for (int i = 0; i < 3; ++i) {
        if (!reader.read(*fields[i])) {
            VESK_ASSERT_ALWAYS(fieldTexts[i] << layout);
            return false;
        }
    }
    return true;
}

uint8_t VariableRequest::findInstance(Server& server, ClientInfo const& client, Wording const& wording,
                                      Module*& module, ObjectInstance*& instance, BasicString<char>& text) const {
    if (!server.getModuleForClient(module, moduleID, client.connectionID)) {
        text = clientPrefix(client, wording) + "unknown module: " + BasicString<char>(moduleID);
        return 1;
    }
    // Compares addresses, not connection IDs: `client` has to be the very object the module points
    // to, and an equal copy is refused with 2.
    if (module->getClient() != &client) {
        text = moduleText(client, wording, *module) + " that he isn't connected to";
        return 2;
    }
    if (!module->getObjectInstance(instance, objInstanceID)) {
        text = moduleText(client, wording, *module) + " that doesn't know the " + wording.instanceWord + ": " +
               BasicString<char>(objInstanceID);
        return 3;
    }
    return 0;
}

BasicString<char> VariableRequest::moduleText(ClientInfo const& client, Wording const& wording, Module const& module) {
    return clientPrefix(client, wording) + "module (" + wording.moduleLabel + ": " + module.getName() +
           ", version: " + BasicString<char>(module.getVersion()) + ")";
}

void VariableRequest::writeIDs(Network::Message::MessageBuilder& builder) const {
    builder.write(static_cast<unsigned int>(moduleID));
    builder.write(static_cast<unsigned int>(objInstanceID));
    builder.write(static_cast<unsigned int>(variableID));
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
