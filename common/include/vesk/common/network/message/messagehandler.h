#ifndef VESK_COMMON_NETWORK_MESSAGE_MESSAGEHANDLER_H
#define VESK_COMMON_NETWORK_MESSAGE_MESSAGEHANDLER_H

#include <vesk/common/api.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Network {
namespace Message {

class MessageReader;

/// Handles the messages of one message ID for a Dispatcher. Besides its ID it carries the
/// error code and text that a reply to the message sends back; handleMessage resets them
/// first (resetError) and sets them while it works (setError).
///
///     class PingHandler : public MessageHandler {
///     public:
///         PingHandler() : MessageHandler(PING_ID) {}
///         bool handleMessage(MessageReader* reader, uint32_t connectionID) override {
///             resetError();
///             ...
///         }
///     };
///     dispatcher->registerHandler(new (allocator) PingHandler());
///
/// Made with `new (allocator)`; once registered it belongs to the dispatcher, which deletes
/// it. It may keep state from one message to the next. Runs on the thread that dispatches.
class VESKCOMMON_API MessageHandler : public Memory::MemoryManaged {
public:
    /// `messageID`: the ID of the messages it handles, for life.
    explicit MessageHandler(uint32_t messageID);
    ~MessageHandler() override;

    MessageHandler(MessageHandler const&) = delete;
    MessageHandler& operator=(MessageHandler const&) = delete;

    /// Handles one message. `reader`: [in] the message, standing just behind the message
    /// ID. `connectionID`: the connection it came from. Answers whether it was handled.
    virtual bool handleMessage(MessageReader* reader, uint32_t connectionID) = 0;

    /// Error code 0 and an empty error text.
    virtual void resetError();

    uint32_t getMessageID() const { return mMessageID; }
    /// 0 when there is no error.
    uint8_t getErrorCode() const { return mErrorCode; }
    /// Empty when there is no error.
    BasicString<char> const& getErrorText() const { return mErrorText; }

protected:
    void setError(uint8_t code, BasicString<char> const& text);

private:
    uint32_t const mMessageID;
    uint8_t mErrorCode;
    BasicString<char> mErrorText;
};

}  // namespace Message
}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
