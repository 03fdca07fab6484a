#ifndef VESK_COMMON_DEBUGGER_SERVERMESSAGE_H
#define VESK_COMMON_DEBUGGER_SERVERMESSAGE_H

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagebuilder.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

/// The steps every message of the server to a client shares: a new message stream "stream"
/// (block size Server::MESSAGE_BLOCK_SIZE) from the server's allocator, the fields written by
/// `writeFields(MessageBuilder&)` with types on (the message ID first), and Server::sendMessage
/// to `connectionID`. True when the connection layer took the message; when it refuses, the
/// assertion `refusalText` is raised, the stream deleted and the answer false. An exception of
/// the writing (no memory) deletes the stream and passes on.
template <class WriteFields>
bool sendServerMessage(Server& server, uint32_t connectionID, char const* refusalText, WriteFields writeFields) {
    Memory::MemoryStream* stream =
        Memory::checkedNew(new (server.getAllocatorOrTemp()) Memory::MemoryStream("stream", Server::MESSAGE_BLOCK_SIZE));
    try {
        Network::Message::MessageBuilder builder(stream, true);
        writeFields(builder);
    } catch (...) {
        delete stream;
        throw;
    }
    if (server.sendMessage(connectionID, stream)) {
        return true;
    }
    VESK_ASSERT_ALWAYS(refusalText);
    delete stream;
    return false;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
