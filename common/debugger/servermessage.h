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

/// A new message stream "stream" (block size Server::MESSAGE_BLOCK_SIZE) from `allocator`
/// holding the fields written by `writeFields(MessageBuilder&)` with types on (the message ID
/// first). An exception of the writing (no memory) deletes the stream and passes on.
template <class WriteFields>
Memory::MemoryStream* buildMessage(SharedPtr<Memory::Allocator> const& allocator, WriteFields writeFields) {
    Memory::MemoryStream* stream =
        Memory::checkedNew(new (allocator) Memory::MemoryStream("stream", Server::MESSAGE_BLOCK_SIZE));
    try {
        Network::Message::MessageBuilder builder(stream, true);
        writeFields(builder);
    } catch (...) {
        delete stream;
        throw;
    }
    return stream;
}

/// The steps every message of the server to a client shares: the message built from the
/// server's allocator (buildMessage) and Server::sendMessage to `connectionID`. True when the
/// connection layer took the message; when it refuses, the assertion `refusalText` is raised,
/// the stream deleted and the answer false.
template <class WriteFields>
bool sendServerMessage(Server& server, uint32_t connectionID, char const* refusalText, WriteFields writeFields) {
    Memory::MemoryStream* stream = buildMessage(server.getAllocatorOrTemp(), writeFields);
    if (server.sendMessage(connectionID, stream)) {
        return true;
    }
    VESK_ASSERT_ALWAYS(refusalText);
    delete stream;
    return false;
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
