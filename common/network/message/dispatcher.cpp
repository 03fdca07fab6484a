/*
 * Routes a message to the handler registered for the ID at its start. Handlers are kept in a map
 * keyed by the ID they report on registration, and the dispatcher deletes them when it is
 * destroyed.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/network/message/dispatcher.h>
#include <vesk/common/network/message/messagehandler.h>
#include <vesk/common/network/message/messagereader.h>

namespace VESK {
namespace Common {
namespace Network {
namespace Message {

Dispatcher::Dispatcher() : mHandlers(HandlerMap::key_compare(), HandlerMap::allocator_type(getAllocatorOrTemp())) {}

Dispatcher::~Dispatcher() {
    for (auto& entry : mHandlers) {
        delete entry.second;
    }
    mHandlers.clear();
}

// Ownership passes to the dispatcher only when this returns true; after false the caller still
// owns the handler. For a duplicate ID the first handler stays.
bool Dispatcher::registerHandler(MessageHandler* handler) {
    VESK_ASSERT(handler != nullptr, "a null messageHandler cannot be registered");
    if (handler == nullptr) {
        return false;
    }
    uint32_t const id = handler->getMessageID();
    if (mHandlers.find(id) != mHandlers.end()) {
        VESK_ASSERT_ALWAYS("another messageHandler is already registered for this messageID: " << id);
        return false;
    }
    mHandlers.emplace(id, handler);
    return true;
}

bool Dispatcher::dispatch(IO::Stream* message, uint32_t connectionID) {
    VESK_ASSERT(message != nullptr, "a null messageStream cannot be dispatched");
    if (message == nullptr) {
        return false;
    }
    // The ID is at the very start, wherever the stream's position was left.
    message->seek(0, IO::Stream::SORIGIN_BEGIN);
    MessageReader reader(message, true);
    unsigned int messageID;
    if (!reader.read(messageID)) {
        VESK_ASSERT_ALWAYS("Couldn't read the MessageTypeID out of the Stream -> messageStream can't be dispatched");
        return false;
    }
    HandlerMap::const_iterator found = mHandlers.find(messageID);
    if (found == mHandlers.end()) {
        VESK_ASSERT_ALWAYS("No MessageHandler registered for MessageTypeID: " << messageID);
        return false;
    }
    // The handler goes on with the same reader, after the ID. The reader is a local variable, so
    // the handler must not keep the pointer.
    return found->second->handleMessage(&reader, connectionID);
}

}  // namespace Message
}  // namespace Network
}  // namespace Common
}  // namespace VESK
