#ifndef VESK_CONTROL_FORMULA_FSMMEMORYNODEACCESS_H
#define VESK_CONTROL_FORMULA_FSMMEMORYNODEACCESS_H

#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/threading/spinlock.h>
#include <vesk/control/memory/fsmmemory.h>
#include <vesk/control/memory/fsmvarid.h>

namespace VESK {
namespace Control {

/// The variable nodes' way into an FSM memory: the entry a handle resolves to, checked
/// against the datatype the node was made for. A name shared between an FSM and a sub-FSM
/// keeps the first declaration's datatype, so a sub-FSM's node can meet an entry of another
/// datatype; such a read raises the memory's "access variable: ..." assertion and reads
/// nothing. Integer32 and UnsignedInteger32 entries pass for each other (same size and
/// representation).
struct FSMMemoryNodeAccess {
    /// Whether a node of datatype `node` may read an entry of datatype `entry`.
    static bool compatible(Common::Reflection::Datatype::DatatypeID node,
                           Common::Reflection::Datatype::DatatypeID entry);

    /// Under `memory`'s lock: hands the value of the entry `id` resolves to to `read` when
    /// the entry fits `wanted`. Answers whether `read` ran (after an assertion when not).
    template <class F>
    static bool read(FSMMemory& memory, FSMVarID id, Common::Reflection::Datatype::DatatypeID wanted, F const& read) {
        Common::Threading::SpinLockGuard guard(memory.mLock);
        void* value = checkedValue(memory, id, wanted);
        if (value == nullptr) {
            return false;
        }
        read(value);
        return true;
    }

    /// The address of the value that `read` would be handed; null after the assertion. The
    /// lock is released before answering: the caller works on the value in place.
    static void* reference(FSMMemory& memory, FSMVarID id, Common::Reflection::Datatype::DatatypeID wanted);

    /// Under `memory`'s lock: assigns `*value` (in, of datatype `given`) to the entry `id`
    /// resolves to when the entry fits `given`. Answers whether it was written (after an
    /// assertion when not).
    static bool write(FSMMemory& memory, FSMVarID id, Common::Reflection::Datatype::DatatypeID given,
                      void const* value);

    /// As write, for a caller that already holds `memory`'s lock (an instance's own commands
    /// run under its lock, which is its memory's): takes no lock again.
    static bool writeHeld(FSMMemory& memory, FSMVarID id, Common::Reflection::Datatype::DatatypeID given,
                          void const* value);

    /// The value of the entry `id` resolves to when that entry holds exactly datatype
    /// `wanted` and has a value; null otherwise, without any report (the caller then takes
    /// the checked way, which reports). Takes no lock: for reads under the instance's lock.
    static void* exactValue(FSMMemory& memory, FSMVarID id, Common::Reflection::Datatype::DatatypeID wanted) {
        uint32_t const internalID = memory.getInternalID(id);
        if (internalID >= memory.mVariables.size()) {
            return nullptr;
        }
        Variable const& entry = memory.mVariables[internalID];
        return entry.getDatatypeID() == wanted ? entry.getValuePtr() : nullptr;
    }

    /// The datatype of the entry `id` resolves to; the invalid ID when none.
    static Common::Reflection::Datatype::DatatypeID entryDatatype(FSMMemory const& memory, FSMVarID id) {
        return memory.getDatatypeID(id);
    }

    /// What reference answers, for a caller that already holds `memory`'s lock: the value of
    /// the entry `id` resolves to when it fits `wanted`; null after the assertion, or when
    /// the entry has no value.
    static void* checkedValue(FSMMemory& memory, FSMVarID id, Common::Reflection::Datatype::DatatypeID wanted);
};

}  // namespace Control
}  // namespace VESK

#endif
