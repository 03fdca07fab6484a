/*
 * Supplies empty bodies for the event, state and probability notifications and starts the object
 * with a null mFSMManager, so running these bodies has no effect.
 */
#include <vesk/control/callback/debugcallback.h>

namespace VESK {
namespace Control {
namespace Callback {

DebugCallback::DebugCallback() : mFSMManager(nullptr) {}

DebugCallback::~DebugCallback() {}

void DebugCallback::onEventStarted(FSMInstanceID, FSMEventID) {}

void DebugCallback::onEventQueued(FSMInstanceID, FSMEventID) {}

void DebugCallback::onEventFinished(FSMInstanceID, FSMEventID) {}

void DebugCallback::onStateChanged(FSMInstanceID, FSMStateID, FSMStateID, FSMID, FSMID, int) {}

void DebugCallback::onProbabilityRejected(FSMInstanceID) {}

}  // namespace Callback
}  // namespace Control
}  // namespace VESK
