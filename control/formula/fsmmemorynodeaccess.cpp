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
    Common::Threading::SpinLockGuard guard(memory.mLock);
    return checkedValue(memory, id, wanted);
}

bool FSMMemoryNodeAccess::write(FSMMemory& memory, FSMVarID id, DatatypeID given, void const* value) {
    Common::Threading::SpinLockGuard guard(memory.mLock);
    return writeHeld(memory, id, given, value);
}

bool FSMMemoryNodeAccess::writeHeld(FSMMemory& memory, FSMVarID id, DatatypeID given, void const* value) {
    uint32_t const internalID = memory.getCheckedInternalID(id);
    if (internalID == FSMMemory::INVALID_INTERNAL_ID) {
        return false;
    }
    Variable& entry = memory.mVariables[internalID];
    if (!compatible(given, entry.getDatatypeID())) {
        memory.reportWrongType(id, given);
        return false;
    }
    if (entry.getValuePtr() == nullptr) {
        return false;
    }
    entry.setValue(value);
    return true;
}

void* FSMMemoryNodeAccess::checkedValue(FSMMemory& memory, FSMVarID id, DatatypeID wanted) {
    uint32_t const internalID = memory.getCheckedInternalID(id);
    if (internalID == FSMMemory::INVALID_INTERNAL_ID) {
        return nullptr;
    }
    if (!compatible(wanted, memory.mVariables[internalID].getDatatypeID())) {
        memory.reportWrongType(id, wanted);
        return nullptr;
    }
    return memory.mVariables[internalID].getValuePtr();
}

}  // namespace Control
}  // namespace VESK
