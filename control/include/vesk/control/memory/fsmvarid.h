#ifndef VESK_CONTROL_MEMORY_FSMVARID_H
#define VESK_CONTROL_MEMORY_FSMVARID_H

#include <vesk/control/api.h>
#include <vesk/control/fsmids.h>

#include <cstdint>

namespace VESK {
namespace Control {

/// The handle of an FSM variable: the FSM in whose memory the name was looked up (bits
/// 31-16) and the variable's index there (bits 15-0). It addresses the same variable in that
/// FSM's memory, in the memory of every FSM that declares it as a sub-FSM, and in every
/// instance's copy of those. All ones is the invalid handle (FSMManager::InvalidFSMVarID).
///
/// Only FSM IDs 0 to 65535 fit: the bits of a larger ID above the sixteenth are dropped.
class VESKCONTROL_API FSMVarID {
public:
    /// The invalid handle.
    FSMVarID() : mValue(0xFFFFFFFFu) {}
    /// The handle of variable `index` of `fsm`'s memory.
    FSMVarID(FSMID fsm, uint16_t index) : mValue((Common::GetIDWrapperValue(fsm) << 16) | index) {}

    /// The variable's index in its FSM's memory (bits 15-0).
    uint32_t getVarID() const { return mValue & 0xFFFFu; }
    /// The FSM part (bits 31-16).
    FSMID getFSMID() const { return FSMID(mValue >> 16); }
    bool isValid() const { return mValue != 0xFFFFFFFFu; }
    bool operator==(FSMVarID const& other) const { return mValue == other.mValue; }
    bool operator!=(FSMVarID const& other) const { return mValue != other.mValue; }
    /// The 32-bit value, for messages.
    uint32_t getValue() const { return mValue; }

private:
    uint32_t mValue;
};

}  // namespace Control
}  // namespace VESK

#endif
