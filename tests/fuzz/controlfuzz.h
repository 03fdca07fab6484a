#ifndef VESK_TESTS_FUZZ_CONTROLFUZZ_H
#define VESK_TESTS_FUZZ_CONTROLFUZZ_H

// Shared by the control library's fuzz targets.

#include <vesk/common/interface.h>
#include <vesk/control/interface.h>
#include <vesk/control/memory/fsmmemory.h>

namespace VeskFuzz {

/// Starts the control library without host callbacks, or with the random numbers of `math`.
inline void startControl(VESK::Common::SharedPtr<VESK::Common::Callback::MathCallback> const& math =
                             VESK::Common::SharedPtr<VESK::Common::Callback::MathCallback>()) {
    using VESK::Common::SharedPtr;
    VESK::Control::Interface::initLibrary(SharedPtr<VESK::Common::Callback::FileIOCallback>(), math,
                                          SharedPtr<VESK::Control::Callback::DebugCallback>(),
                                          SharedPtr<VESK::Common::Reflection::Datatype::DatatypeManager>());
}

/// An instance's copy of an FSM's memory.
class InstanceMemory : public VESK::Control::FSMMemory {
public:
    InstanceMemory(VESK::Control::FSMMemory const& fsmMemory, VESK::Control::FSMID owner)
        : FSMMemory(fsmMemory, VESK::Common::Interface::getGlobalAllocator()) {
        setFSMOwner(owner);
    }
};

}  // namespace VeskFuzz

#endif
