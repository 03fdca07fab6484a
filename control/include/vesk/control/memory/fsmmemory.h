#ifndef VESK_CONTROL_MEMORY_FSMMEMORY_H
#define VESK_CONTROL_MEMORY_FSMMEMORY_H

#include <vesk/common/container/stringlookup.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/threading/spinlock.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/control/api.h>
#include <vesk/control/fsmids.h>
#include <vesk/control/memory/fsmvarid.h>
#include <vesk/control/memory/variable.h>
#include <vesk/control/memory/variabletypes.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Serialize {
class SerializeStorage;
}  // namespace Serialize
}  // namespace Common

namespace Control {

class FSM;
class FSMVariableIterator;

/// The typed variables of one FSM, or of one FSM instance. Each entry is a Variable; from
/// outside, variables are addressed by FSMVarID handles.
///
/// An FSM's own memory is built while its set loads: the owner is set, each declared
/// variable added by name, and the memory of each declared sub-FSM merged in, so that one
/// memory holds every variable of the FSM tree and a handle taken in any FSM of the tree
/// reaches the right entry:
///
///     memory.setFSMOwner(fsm);
///     memory.addValue("health", &initial, healthType);
///     memory.addFSMMemory(subFSMMemory);             // shared names map to one entry
///     FSMVarID health = memory.getID("health");
///
/// An instance's memory is a copy of its root FSM's memory (values cloned) with the owner
/// set to the root FSM. The copy has no name index of its own: names resolve through the
/// FSM's memory.
///
/// Values are made, copied and freed by the reflection layer's datatype objects, which must
/// outlive the memory. The memory's tables come from the allocator given at construction,
/// which it keeps.
///
/// Threads: a recursive spin lock guards value access by pointer, assignment and merging,
/// and the variable reads and writes of an instance's formulas and commands; getValue, getID
/// and addValue take no lock (an FSM's own memory does not change after loading). The lock
/// is the inner one: taken after an instance's lock, never the other way, and never held
/// while host code runs. A call of an instance holds it while the kit's own work runs and
/// releases it around every host function and callback (FSMInstance); getValuePtr and
/// setValueByPtr hold it for one entry and raise their assertion after releasing it. A
/// thread may therefore write an instance's variables by pointer while that instance runs
/// on another thread, even from a host function that a formula of a third instance calls.
///
/// A handle that resolves to no entry raises "internalID < mVariables.size()" with "invalid
/// fsmVarID: <handle in decimal>": getValuePtr then answers null, setValueByPtr writes
/// nothing and getValue answers T().
class VESKCONTROL_API FSMMemory {
public:
    /// The internal index of a handle that resolves to no entry.
    static constexpr uint32_t INVALID_INTERNAL_ID = 0xFFFFFFFFu;
    /// The most variables a memory holds: a handle has 16 bits for the index.
    static constexpr uint32_t MAX_VARIABLES = 0x10000u;

    ~FSMMemory();
    FSMMemory(FSMMemory const&) = delete;

    /// Makes this memory hold a copy of `other`'s entries and sub-FSM records (values
    /// cloned); the name index and the owner stay. Takes this memory's lock.
    FSMMemory& operator=(FSMMemory const& other);

    /// The handle of `name` (owner << 16 | index); invalid when the name is not in this
    /// memory's own index.
    FSMVarID getID(Common::BasicString<char> const& name) const;
    /// Whether `name` is in this memory's own index.
    bool existsID(Common::BasicString<char> const& name) const;
    /// The name in this memory's own index whose index equals the handle's bits 15-0 (the
    /// FSM part is not looked at); empty when none.
    Common::BasicString<char> getVariableName(FSMVarID const& id) const;

    /// The value of the entry `id` resolves to (valid until the memory is restructured);
    /// null when it resolves to none.
    void* getValuePtr(FSMVarID id);
    /// Assigns `*value` (in, of the entry's datatype) into the entry `id` resolves to.
    void setValueByPtr(void const* value, FSMVarID id);

    /// A copy of the value of entry `id` as T (bool, int, int64_t, unsigned int, float,
    /// Vec2<float>, Vec3<float> or BasicString<char>). A T that is not the entry's type
    /// raises "GET_DATATYPE_ID(T_VARIABLE_TYPE) == getDatatypeID(id)" with "access variable:
    /// \"<name>\" of type: \"<type>\" with wrong type: \"<T's type>\"." and the Variable's
    /// own assertion, then answers T().
    template <class T>
    T getValue(FSMVarID id) {
        uint32_t const internalID = getCheckedInternalID(id);
        if (internalID == INVALID_INTERNAL_ID) {
            return T();
        }
        Common::Reflection::Datatype::DatatypeID const wanted = variableDatatypeIDOf<T>();
        if (wanted != mVariables[internalID].getDatatypeID()) {
            reportWrongType(id, wanted);
        }
        T const* value = mVariables[internalID].getValue<T>();
        return value != nullptr ? *value : T();
    }

    /// The datatype of the entry `id` resolves to; the invalid ID when none.
    Common::Reflection::Datatype::DatatypeID getDatatypeID(FSMVarID id) const;

    /// The number of entries.
    uint32_t getNumVariables() const { return static_cast<uint32_t>(mVariables.size()); }
    FSMID getFSMOwner() const { return mFSMOwner; }

    /// Sets every variable to its initial value, the value in the owner FSM's memory (for an
    /// instance's copy; an FSM's own memory stays as it is). Takes the FSM memory's lock,
    /// then this memory's, one at a time.
    void resetToInitialValues();

    /// Writes the variables to `storage` (open for writing) as items, without a class of
    /// their own: UInt32 "numVariables", then per name of the owner FSM's memory, in byte
    /// order, String "name", String "datatype" (the datatype's name) and the Variable's own
    /// stored form. The storage's exceptions pass.
    void writeToStream(Common::Serialize::SerializeStorage* storage) const;
    /// Reads what writeToStream wrote, from `storage` (open for reading, outside input). A
    /// stored variable is restored when the owner FSM's memory holds its name with the stored
    /// datatype; any other is read into a scratch value and dropped, so the items after it
    /// stay in step. An item of another name raises "!strcmp(_name,\"<expected>\")" with
    /// "Serialization error: attribute with type: \"<found>\"  found, but expected:
    /// <expected> in object: <object>" ("FSMMemory" for "numVariables", "FSMMemory::Variable"
    /// for "name" and "datatype", "Variable" for the Variable's "datatype") and reading goes
    /// on. A datatype name that is not registered raises "datatypeID != DatatypeID()" with
    /// "serialization error: unknown datatype: <datatype> of variable: <name>" and ends the
    /// reading there: the items of its value cannot be passed over. The storage's exceptions
    /// (an item of another kind, a damaged stream) pass; values read before stay.
    void initFromStream(Common::Serialize::SerializeStorage* storage);

protected:
    friend class FSMVariableIterator;
    friend class FSM;
    friend class FSMLoader;
    friend struct FSMMemoryNodeAccess;
    friend class FSMInstance;

    /// An empty memory without owner whose tables come from `allocator`.
    explicit FSMMemory(Common::SharedPtr<Common::Memory::Allocator> const& allocator);
    /// A copy of `other`'s entries and sub-FSM records, with an empty name index and no
    /// owner, whose tables come from `allocator`.
    FSMMemory(FSMMemory const& other, Common::SharedPtr<Common::Memory::Allocator> const& allocator);

    /// Adds variable `name` of datatype `datatypeID` with a clone of `*value` (in). False,
    /// changing nothing, when the name exists (whatever its datatype) or the memory holds
    /// 65536 variables already.
    bool addValue(Common::BasicString<char> const& name, void const* value,
                  Common::Reflection::Datatype::DatatypeID datatypeID);
    /// Merges the memory of a sub-FSM: its names in byte order, a name already here shared
    /// whatever its datatype, a new one appended with a clone of its value; and the records
    /// of its own sub-FSMs, composed, so their handles resolve here too. A memory merged
    /// before (same owner) changes nothing. False, changing nothing, when the merged memory
    /// would hold more than 65536 variables. Takes this memory's lock.
    bool addFSMMemory(FSMMemory const& other);
    void setFSMOwner(FSMID owner) { mFSMOwner = owner; }

    /// The internal index of `id`: its index when its FSM part is the owner's (both cut to
    /// 16 bits), the merged index when it is a merged FSM's; INVALID_INTERNAL_ID otherwise.
    uint32_t getInternalID(FSMVarID const& id) const;
    /// The position of `fsm`'s record among the merged memories; INVALID_INTERNAL_ID when none.
    uint32_t getInternalFSMID(FSMID fsm) const;

private:
    /// For each local index of a merged FSM, the internal index here.
    struct SubFSMMap {
        FSMID mFSMID;
        Common::Container::Vector<uint32_t> mInternalIDs;
    };

    /// The memory whose name index names this memory's variables: the owner FSM's (for an
    /// instance's copy, whose own index is empty), or this one when the owner is unknown.
    FSMMemory const& namingMemory() const;
    /// getInternalID, asserting when `id` resolves to no entry.
    uint32_t getCheckedInternalID(FSMVarID const& id) const;
    /// The assertion about a handle `id` that resolves to no entry. Both reports release the
    /// memory's lock around the host's callback when the calling thread holds it.
    void reportInvalidID(FSMVarID const& id) const;
    void reportWrongType(FSMVarID id, Common::Reflection::Datatype::DatatypeID wanted) const;

    Common::SharedPtr<Common::Memory::Allocator> mAllocator;
    FSMID mFSMOwner;
    Common::Container::StringLookUp<uint16_t> mVariableIndex;
    Common::Container::Vector<Variable> mVariables;
    Common::Container::Vector<SubFSMMap> mSubFSMMaps;
    mutable Common::Threading::SpinLock mLock;
};

}  // namespace Control
}  // namespace VESK

#endif
