/*
 * A read event handler that starts without a message stream and deletes the one it holds on
 * destruction.
 */
#include <vesk/common/io/stream.h>
#include <vesk/common/network/inputhandler.h>

namespace VESK {
namespace Common {
namespace Network {

InputHandler::InputHandler(Sockets::Socket* socket)
    : EventHandler(EVENTHANDLER_READ, socket), mState(1), mMessageStream(nullptr) {}

InputHandler::~InputHandler() { delete mMessageStream; }

}  // namespace Network
}  // namespace Common
}  // namespace VESK
