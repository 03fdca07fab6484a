#ifndef VESK_CONTROL_FSMIDS_H
#define VESK_CONTROL_FSMIDS_H

#include <vesk/common/utility/idwrapper.h>

#include <cstdint>

namespace VESK {
namespace Control {

class FSM;
class FSMManager;

/// Position of an FSM definition in the manager, over all loaded sets.
typedef Common::IDWrapper<uint32_t, FSMManager, 0> FSMID;
/// Slot of a live instance in the manager's instance table.
typedef Common::IDWrapper<uint32_t, FSMManager, 1> FSMInstanceID;
/// Event number within one FSM set.
typedef Common::IDWrapper<uint32_t, FSMManager, 2> FSMEventID;
/// Position of an FSM set in the manager.
typedef Common::IDWrapper<uint32_t, FSMManager, 3> FSMSetID;
/// State number within one FSM; 0xFFFF is invalid.
typedef Common::IDWrapper<uint16_t, FSM, 0> FSMStateID;

}  // namespace Control
}  // namespace VESK

#endif
