#ifndef VESK_COMMON_DEBUGGER_SERVERMESSAGE_H
#define VESK_COMMON_DEBUGGER_SERVERMESSAGE_H

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagebuilder.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

/// A new message stream `name` ([in]; block size Server::MESSAGE_BLOCK_SIZE) from `allocator`
/// holding the fields written by `writeFields(MessageBuilder&)` with types on (the message ID
/// first). An exception of the writing (no memory) deletes the stream and passes on.
template <class WriteFields>
Memory::MemoryStream* buildNamedMessage(SharedPtr<Memory::Allocator> const& allocator, char const* name,
                                        WriteFields writeFields) {
    Memory::MemoryStream* stream =
        Memory::checkedNew(new (allocator) Memory::MemoryStream(name, Server::MESSAGE_BLOCK_SIZE));
    try {
        Network::Message::MessageBuilder builder(stream, true);
        writeFields(builder);
    } catch (...) {
        delete stream;
        throw;
    }
    return stream;
}

/// buildNamedMessage with the name every message stream of the protocol has, "stream".
template <class WriteFields>
Memory::MemoryStream* buildMessage(SharedPtr<Memory::Allocator> const& allocator, WriteFields writeFields) {
    return buildNamedMessage(allocator, "stream", writeFields);
}

/// Hands the finished `message` ([in]) to Server::sendMessage for `connectionID`: true when the
/// connection layer took it. When it refuses, the assertion `refusalText` is raised (not for a
/// client over its byte limit, which is being dropped), the message deleted and the answer
/// false.
inline bool sendOrDrop(Server& server, uint32_t connectionID, char const* refusalText, Memory::MemoryStream* message) {
    if (server.sendMessage(connectionID, message)) {
        return true;
    }
    VESK_ASSERT_COND(server.isClientOverLimit(connectionID), "", refusalText);
    delete message;
    return false;
}

/// The steps every message of the server to a client shares: the message built from the
/// server's allocator (buildMessage) and sent to `connectionID` (sendOrDrop, with its answer).
template <class WriteFields>
bool sendServerMessage(Server& server, uint32_t connectionID, char const* refusalText, WriteFields writeFields) {
    return sendOrDrop(server, connectionID, refusalText, buildMessage(server.getAllocatorOrTemp(), writeFields));
}

/// A message of a node of a module's object tree to the module's client: built from the
/// node's `allocator` and handed to Module::sendMessage, which owns it from then on and raises
/// its own assertion when it cannot send. True when it was sent.
template <class WriteFields>
bool sendModuleMessage(Module& module, SharedPtr<Memory::Allocator> const& allocator, WriteFields writeFields) {
    return module.sendMessage(buildMessage(allocator, writeFields));
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
