/*
 * Supplies the defaults of a transport without limits: no client is over the limit, record bytes
 * are accepted without being counted, and a stop request does nothing.
 */
#include "debugger/connectionlayer.h"

namespace VESK {
namespace Common {
namespace Debugger {

ConnectionLayer::ConnectionLayer(ConnectionOwner* owner) : mOwner(owner) {}

ConnectionLayer::~ConnectionLayer() { mOwner = nullptr; }

void ConnectionLayer::requestStop() {}

bool ConnectionLayer::isOverLimit(uint32_t) const { return false; }

bool ConnectionLayer::holdRecordBytes(uint32_t, uint64_t) { return true; }

uint64_t ConnectionLayer::getHeldBytes() const { return 0; }

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
