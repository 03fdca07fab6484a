#ifndef VESK_CONTROL_CALLBACK_DEBUGCALLBACK_H
#define VESK_CONTROL_CALLBACK_DEBUGCALLBACK_H

#include <vesk/common/memory/allocatorcaptured.h>
#include <vesk/control/api.h>
#include <vesk/control/fsmids.h>

namespace VESK {
namespace Control {

class FSMManager;

namespace Callback {

/// The host's sink for what FSM instances do: the host derives from it and hands it to
/// Interface::initLibrary, which sets `mFSMManager` to the running manager so that the
/// notifications' IDs can be turned into names. Every notification has an empty default, so
/// a host overrides only what it wants to see.
///
/// The library holds the callback in a SharedPtr with a separate counter block, whose count
/// is atomic (pointers may be copied and released on several threads at once); the host
/// allocates it with plain `new` (AllocatorCaptured records how it must be freed) and the
/// last released reference deletes it. Notifications arrive on the thread that drives the
/// instance, with that instance's lock held: an implementation must not call back into the
/// same instance's event handling.
class VESKCONTROL_API DebugCallback : public Common::Memory::AllocatorCaptured {
public:
    DebugCallback();
    ~DebugCallback() override;

    DebugCallback(DebugCallback const&) = delete;
    DebugCallback& operator=(DebugCallback const&) = delete;

    /// `instance` begins to handle `event`.
    virtual void onEventStarted(FSMInstanceID instance, FSMEventID event);
    /// `event` was queued: `instance` is already handling an event or is suspended.
    virtual void onEventQueued(FSMInstanceID instance, FSMEventID event);
    /// `instance` has finished handling `event`, whether a transition fired or not.
    virtual void onEventFinished(FSMInstanceID instance, FSMEventID event);
    /// `instance` entered `toState` of `toFSM`, coming from `fromState` of `fromFSM`;
    /// `subFSMIndex` is the index of the sub-FSM the entry pushed, -1 when it pushed none.
    virtual void onStateChanged(FSMInstanceID instance, FSMStateID fromState, FSMStateID toState, FSMID fromFSM,
                                FSMID toFSM, int subFSMIndex);
    /// The random draw of `instance` exceeded a transition collection's probability, so
    /// none of its transitions was tried.
    virtual void onProbabilityRejected(FSMInstanceID instance);

    /// The running manager, set by Interface::initLibrary; null before.
    FSMManager* mFSMManager;
};

}  // namespace Callback
}  // namespace Control
}  // namespace VESK

#endif
