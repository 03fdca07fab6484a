#ifndef VESK_CONTROL_FORMULA_FSMMEMORYNODEACCESS_H
#define VESK_CONTROL_FORMULA_FSMMEMORYNODEACCESS_H

#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/threading/spinlock.h>
#include <vesk/control/memory/fsmmemory.h>
#include <vesk/control/memory/fsmvarid.h>

namespace VESK {
namespace Control {

/// The variable nodes' and the "setVar" command's way into an FSM memory: the entry a handle
/// resolves to, checked against the datatype the node was made for. A name shared between an
/// FSM and a sub-FSM keeps the first declaration's datatype, so a sub-FSM's node can meet an
/// entry of another datatype; such an access raises the memory's "access variable: ..."
/// assertion and touches nothing. Integer32 and UnsignedInteger32 entries pass for each other
/// (same size and representation).
///
/// Every access runs under the memory's lock, around the lookup and the copy. An instance's
/// call holds it while the kit's own work runs (FSMInstance), and its formulas' and commands'
/// accesses then take it no second time; otherwise the access takes it. Either way its
/// assertions run the host's callback without the lock: the access raises them after
/// releasing it, and the memory's reports lend a lock the caller holds. Host threads and
/// other instances' host functions write the variables under that lock alone.
struct FSMMemoryNodeAccess {
    /// Whether a node of datatype `node` may read an entry of datatype `entry`.
    static bool compatible(Common::Reflection::Datatype::DatatypeID node,
                           Common::Reflection::Datatype::DatatypeID entry);

    /// Under `memory`'s lock: hands the value of the entry `id` resolves to to `access` when
    /// the entry fits `datatype` and has a value; `access` may read or assign it in place and
    /// must not run host code. Answers whether `access` ran (after an assertion when the
    /// handle resolves to no entry or the entry does not fit).
    template <class F>
    static bool apply(FSMMemory& memory, FSMVarID id, Common::Reflection::Datatype::DatatypeID datatype,
                      F const& access) {
        Fault fault = FAULT_NONE;
        {
            Locked const locked(memory);
            Variable* entry = find(memory, id, datatype, fault);
            if (entry != nullptr && entry->getValuePtr() != nullptr) {
                access(entry->getValuePtr());
                return true;
            }
        }
        report(memory, id, datatype, fault);
        return false;
    }

    /// The address of the value that apply would hand over; null after the assertion. The
    /// lock is released before answering: the caller works on the value in place.
    static void* reference(FSMMemory& memory, FSMVarID id, Common::Reflection::Datatype::DatatypeID wanted);

    /// Under `memory`'s lock: assigns `*value` (in, of datatype `given`) to the entry `id`
    /// resolves to when the entry fits `given`. Answers whether it was written (after an
    /// assertion when not).
    static bool write(FSMMemory& memory, FSMVarID id, Common::Reflection::Datatype::DatatypeID given,
                      void const* value);

    /// Under `memory`'s lock: copies into `result` the value of the entry `id` resolves to
    /// when that entry holds exactly datatype `wanted` (T's) and has a value. False otherwise,
    /// without any report and with `result` untouched: the caller then takes the checked way,
    /// which reports. The usual read of a typed node, in one lookup of the entry.
    template <class T>
    static bool readExact(FSMMemory& memory, FSMVarID id, Common::Reflection::Datatype::DatatypeID wanted,
                          T& result) {
        Locked const locked(memory);
        uint32_t const internalID = memory.getInternalID(id);
        if (internalID >= memory.mVariables.size()) {
            return false;
        }
        Variable const& entry = memory.mVariables[internalID];
        void const* value = entry.getDatatypeID() == wanted ? entry.getValuePtr() : nullptr;
        if (value == nullptr) {
            return false;
        }
        result = *static_cast<T const*>(value);
        return true;
    }

    /// The datatype of the entry `id` resolves to; the invalid ID when none.
    static Common::Reflection::Datatype::DatatypeID entryDatatype(FSMMemory const& memory, FSMVarID id) {
        return memory.getDatatypeID(id);
    }

private:
    /// Why find answered null.
    enum Fault { FAULT_NONE, FAULT_NO_ENTRY, FAULT_WRONG_TYPE };

    /// The memory's lock for one access, unless this thread holds it already.
    class Locked {
    public:
        explicit Locked(FSMMemory& memory)
            : mLock(memory.mLock.isHeldByCaller() ? nullptr : &memory.mLock) {
            if (mLock != nullptr) {
                mLock->lock();
            }
        }
        ~Locked() {
            if (mLock != nullptr) {
                mLock->unlock();
            }
        }
        Locked(Locked const&) = delete;
        Locked& operator=(Locked const&) = delete;

    private:
        Common::Threading::SpinLock* mLock;
    };

    /// The entry `id` resolves to when it fits `datatype` (it may have no value); null
    /// otherwise, with `fault` saying why. Reports nothing and takes no lock.
    static Variable* find(FSMMemory& memory, FSMVarID id, Common::Reflection::Datatype::DatatypeID datatype,
                          Fault& fault);
    /// The assertion that `fault` calls for; nothing for FAULT_NONE.
    static void report(FSMMemory const& memory, FSMVarID id, Common::Reflection::Datatype::DatatypeID datatype,
                       Fault fault);
};

}  // namespace Control
}  // namespace VESK

#endif
