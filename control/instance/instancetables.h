#ifndef VESK_CONTROL_INSTANCE_INSTANCETABLES_H
#define VESK_CONTROL_INSTANCE_INSTANCETABLES_H

// What an instance's run and its stored form share: the lookups of the loaded FSMs that an
// instance's IDs index, and the layout of its timer flags.

#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>

#include "fsm/fsm.h"

#include <cstdint>

namespace VESK {
namespace Control {
namespace InstanceTables {

/// "None" of the 16-bit transition fields (collection, index, next command).
constexpr uint16_t NONE16 = 0xFFFF;

/// The timer flags: bits 0-14 the next entry of the current state's time list, bits 15-29
/// that of the enclosing sub-FSM's exit list (INDEX_NONE when none), bit 30 set when the
/// local list's entry is the one the timer waits for, bit 31 an update missed while
/// suspended.
constexpr uint32_t INDEX_NONE = 0x7FFF;
constexpr uint32_t LOCAL_SHIFT = 0;
constexpr uint32_t EXIT_SHIFT = 15;
constexpr uint32_t LOCAL_ACTIVE = 1u << 30;
constexpr uint32_t SUSPENDED_UPDATE = 1u << 31;

inline uint32_t indexField(uint32_t flags, uint32_t shift) {
    return (flags >> shift) & INDEX_NONE;
}

/// The loaded FSM `id`; null when the library is stopped or the ID names none.
inline FSM* fsmOf(FSMID id) {
    FSMManager* manager = FSMManager::getInstance();
    return manager != nullptr ? manager->getFSM(id) : nullptr;
}

/// State `state` of `fsm`; null when `fsm` is null or has no such state.
inline FSMState const* stateOf(FSM const* fsm, FSMStateID state) {
    uint32_t const index = Common::GetIDWrapperValue(state);
    return fsm != nullptr && index < fsm->mStates.size() ? fsm->mStates[index] : nullptr;
}

/// The parent's sub-FSM entry that the top of `stack` entered; null when none.
inline FSM::SubFSMEntry const* enteredSubFSM(FSMInstance::FSMStack const& stack) {
    if (stack.empty()) {
        return nullptr;
    }
    FSM const* parent = fsmOf(stack.back().mFSMID);
    return parent != nullptr ? parent->getSubFSM(stack.back().mSubFSMIndex) : nullptr;
}

}  // namespace InstanceTables
}  // namespace Control
}  // namespace VESK

#endif
