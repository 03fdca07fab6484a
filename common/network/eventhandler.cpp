#include <vesk/common/network/eventhandler.h>

namespace VESK {
namespace Common {
namespace Network {

EventHandler::EventHandler(EventHandlerType type, Sockets::Socket* socket) : mType(type), mSocket(socket) {}

EventHandler::~EventHandler() {}

bool EventHandler::init() { return true; }

}  // namespace Network
}  // namespace Common
}  // namespace VESK
