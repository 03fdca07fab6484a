/*
 * Resolves a variable handle to its entry in an FSM memory, checks the datatype, then hands out
 * the value's address or assigns to it. find does the lookup inside the lock scope of reference
 * and write and only records a fault; report turns that fault into the memory's assertion after
 * the scope has ended.
 */
#include "formula/fsmmemorynodeaccess.h"

namespace VESK {
namespace Control {

using Common::Reflection::Datatype::DatatypeID;

bool FSMMemoryNodeAccess::compatible(DatatypeID node, DatatypeID entry) {
    if (node == entry) {
        return true;
    }
    DatatypeID const signedID = variableDatatypeIDOf<int>();
    DatatypeID const unsignedID = variableDatatypeIDOf<unsigned int>();
    return (node == signedID && entry == unsignedID) || (node == unsignedID && entry == signedID);
}

void* FSMMemoryNodeAccess::reference(FSMMemory& memory, FSMVarID id, DatatypeID wanted) {
    Fault fault = FAULT_NONE;
    void* value = nullptr;
    {
        Locked const locked(memory);
        Variable const* entry = find(memory, id, wanted, fault);
        // A fitting entry without a value gives null here with FAULT_NONE, so the caller gets null
        // and no report.
        value = entry != nullptr ? entry->getValuePtr() : nullptr;
    }
    report(memory, id, wanted, fault);
    return value;
}

bool FSMMemoryNodeAccess::write(FSMMemory& memory, FSMVarID id, DatatypeID given, void const* value) {
    Fault fault = FAULT_NONE;
    {
        Locked const locked(memory);
        Variable* entry = find(memory, id, given, fault);
        if (entry != nullptr && entry->getValuePtr() != nullptr) {
            entry->setValue(value);
            return true;
        }
    }
    // The fault can still be FAULT_NONE here, when the entry fits but has no value; then the false
    // answer is the only sign that nothing was written.
    report(memory, id, given, fault);
    return false;
}

Variable* FSMMemoryNodeAccess::find(FSMMemory& memory, FSMVarID id, DatatypeID datatype, Fault& fault) {
    uint32_t const internalID = memory.getInternalID(id);
    // Must come before the indexing below: with 3 variables, internal IDs 0 to 2 pass and 3 gives
    // FAULT_NO_ENTRY.
    if (internalID >= memory.mVariables.size()) {
        fault = FAULT_NO_ENTRY;
        return nullptr;
    }
    Variable& entry = memory.mVariables[internalID];
    if (!compatible(datatype, entry.getDatatypeID())) {
        fault = FAULT_WRONG_TYPE;
        return nullptr;
    }
    fault = FAULT_NONE;
    return &entry;
}

void FSMMemoryNodeAccess::report(FSMMemory const& memory, FSMVarID id, DatatypeID datatype, Fault fault) {
    switch (fault) {
        case FAULT_NO_ENTRY:
            memory.reportInvalidID(id);
            break;
        case FAULT_WRONG_TYPE:
            memory.reportWrongType(id, datatype);
            break;
        case FAULT_NONE:
            break;
    }
}

}  // namespace Control
}  // namespace VESK
