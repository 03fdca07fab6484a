/*
 * Base for socket event handlers that keeps an event type and a socket pointer; by default init
 * succeeds and no further step is wanted.
 */
#include <vesk/common/network/eventhandler.h>

namespace VESK {
namespace Common {
namespace Network {

EventHandler::EventHandler(int32_t type, Sockets::Socket* socket) : mType(type), mSocket(socket) {}

EventHandler::~EventHandler() {}

bool EventHandler::init() { return true; }

bool EventHandler::wantsAnotherStep() const { return false; }

}  // namespace Network
}  // namespace Common
}  // namespace VESK
