#ifndef VESK_COMMON_NETWORK_MESSAGE_DISPATCHER_H
#define VESK_COMMON_NETWORK_MESSAGE_DISPATCHER_H

#include <vesk/common/api.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/stlallocator.h>

#include <cstdint>
#include <functional>
#include <map>

namespace VESK {
namespace Common {
namespace IO {
class Stream;
}
namespace Network {
namespace Message {

class MessageHandler;

/// Hands each received message to the handler of its message ID. A message body starts with
/// its ID as an unsigned int value with types on (07 and four big-endian bytes).
///
///     Dispatcher* dispatcher = new (allocator) Dispatcher();
///     dispatcher->registerHandler(new (allocator) PingHandler());
///     dispatcher->dispatch(body, connectionID);   // false: the message is dropped
///     delete dispatcher;                          // deletes the handlers
///
/// It owns the handlers registered with it and deletes each once when it is deleted;
/// handlers are not removed one by one. Its table comes from its own allocator (the
/// library's temporary allocator when it is not made by `new`). Not locked: the owner
/// registers and dispatches under one lock or on one thread.
///
/// Failures are assertions (message only), then false:
/// - "another messageHandler is already registered for this messageID: <ID>" (registering);
/// - "Couldn't read the MessageTypeID out of the Stream -> messageStream can't be
///   dispatched" (MessageReader's log record says why);
/// - "No MessageHandler registered for MessageTypeID: <ID>".
/// IDs are in decimal.
class VESKCOMMON_API Dispatcher : public Memory::MemoryManaged {
public:
    Dispatcher();
    /// Deletes every registered handler.
    ~Dispatcher() override;

    Dispatcher(Dispatcher const&) = delete;
    Dispatcher& operator=(Dispatcher const&) = delete;

    /// Registers `handler` ([in]) under its message ID and takes it over: true. When that ID
    /// has a handler already, it raises the assertion above, keeps the old one and answers
    /// false; the rejected handler stays the caller's. Null raises "handler != nullptr" / "a
    /// null messageHandler cannot be registered" and answers false.
    bool registerHandler(MessageHandler* handler);

    /// Reads the message ID from the start of `message` ([in], seekable) and calls its
    /// handler's handleMessage with a reader standing behind the ID and `connectionID`.
    /// Answers the handler's result, or false (after an assertion above) when the ID cannot
    /// be read or has no handler. Null raises "message != nullptr" / "a null messageStream
    /// cannot be dispatched" and answers false.
    bool dispatch(IO::Stream* message, uint32_t connectionID);

    /// Whether a handler is registered for `messageID`.
    bool hasHandler(uint32_t messageID) const { return mHandlers.find(messageID) != mHandlers.end(); }

private:
    typedef std::map<uint32_t, MessageHandler*, std::less<uint32_t>,
                     Memory::STLAllocator<std::pair<uint32_t const, MessageHandler*>>>
        HandlerMap;

    HandlerMap mHandlers;
};

}  // namespace Message
}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
