/*
 * Keeps a message ID together with the latest error as a code and a text. Construction and
 * resetError set the code to 0, and setError overwrites both parts.
 */
#include <vesk/common/network/message/messagehandler.h>

namespace VESK {
namespace Common {
namespace Network {
namespace Message {

MessageHandler::MessageHandler(uint32_t messageID) : mMessageID(messageID), mErrorCode(0) {}

MessageHandler::~MessageHandler() = default;

void MessageHandler::resetError() {
    mErrorCode = 0;
    mErrorText = BasicString<char>();
}

void MessageHandler::setError(uint8_t code, BasicString<char> const& text) {
    mErrorCode = code;
    mErrorText = text;
}

}  // namespace Message
}  // namespace Network
}  // namespace Common
}  // namespace VESK
