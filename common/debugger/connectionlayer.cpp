#include "debugger/connectionlayer.h"

namespace VESK {
namespace Common {
namespace Debugger {

ConnectionLayer::ConnectionLayer(ConnectionOwner* owner) : mOwner(owner) {}

ConnectionLayer::~ConnectionLayer() { mOwner = nullptr; }

void ConnectionLayer::requestStop() {}

bool ConnectionLayer::isOverLimit(uint32_t) const { return false; }

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
