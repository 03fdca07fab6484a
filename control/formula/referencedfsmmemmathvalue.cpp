/*
 * Evaluates the formula nodes that stand for FSM variables. A node holds only a handle; each read
 * takes the memory from the accessor it is given and goes through FSMMemoryNodeAccess for locking
 * and the datatype check. The typed node's getTypedValue first tries a direct copy of an exactly
 * matching entry and falls back to the checked copy in getValue, while the untyped node leaves
 * copying to its datatype object.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/formula/mathvaluetypeidholder.h>
#include <vesk/control/memory/fsmmemory.h>

#include "formula/fsmmemorynodeaccess.h"
#include "formula/fsmvariableaccessor.h"
#include "formula/referencedfsmmemmathvalue.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

using Control::FSMMemory;
using Control::FSMMemoryNodeAccess;
using Reflection::Datatype::DatatypeID;

namespace {

// The memory of the accessor; null (after an assertion) without one.
FSMMemory* memoryOf(VariableAccessor* accessor) {
    // A null accessor and an accessor whose memory is null end alike, in the assertion and a null
    // answer, so callers still have to test the result.
    FSMMemory* memory = accessor != nullptr ? static_cast<Control::FSMVariableAccessor*>(accessor)->getMemory() : nullptr;
    VESK_ASSERT_COND(memory != nullptr, "accessor != NULL", "fsm variables are read through an instance's memory");
    return memory;
}

// Keeps the order of first appearance: with 4 and 7 in the list, index 7 changes nothing and 9
// makes it 4, 7, 9. The linear search compares getVarID alone.
void appendIndexOnce(Container::Vector<unsigned int>& ids, Control::FSMVarID id) {
    unsigned int const index = id.getVarID();
    if (std::find(ids.begin(), ids.end(), index) == ids.end()) {
        ids.push_back(index);
    }
}

unsigned int reportVariableAccessID() {
    VESK_ASSERT_COND(false, "false", "not implemented - not needed");
    return 0xFFFFFFFFu;
}

}  // namespace

// Each T has its own static mClassID, so nodes of different T do not share an ID slot.
template <class T>
std::atomic<unsigned int> ReferencedFSMMemMathValue<T>::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);

template <class T>
void ReferencedFSMMemMathValue<T>::getContainingVariables(Container::Vector<unsigned int>& ids) const {
    appendIndexOnce(ids, mID);
}

template <class T>
void ReferencedFSMMemMathValue<T>::getValue(void* result, VariableAccessor* accessor) {
    FSMMemory* memory = memoryOf(accessor);
    // A null memory has already raised its assertion in memoryOf, so the one below speaks only for
    // a null result. Either way nothing is written.
    if (result == nullptr || memory == nullptr) {
        VESK_ASSERT(result != nullptr, "getValue needs result storage");
        return;
    }
    T& target = *static_cast<T*>(result);
    bool const copied = FSMMemoryNodeAccess::apply(*memory, mID, this->getDatatypeID(), [&target](void* value) {
        if constexpr (std::is_trivially_copyable<T>::value) {
            // Byte copy: an Integer32 node may read an UnsignedInteger32 entry and back;
            // a Vec3 copies its fourth word too.
            std::memcpy(static_cast<void*>(&target), value, sizeof(T));
        } else {
            // A type that is not trivially copyable has to go through its own assignment; copying
            // its bytes would be undefined.
            target = *static_cast<T const*>(value);
        }
    });
    // Covers a missing entry, a datatype that does not fit and an entry without a value. The
    // caller then gets a default T, such as 0 for int, instead of whatever the storage held
    // before.
    if (!copied) {
        target = T();
    }
}

template <class T>
void* ReferencedFSMMemMathValue<T>::getValueReference(VariableAccessor* accessor) {
    FSMMemory* memory = memoryOf(accessor);
    // For an int node this may be the address of an unsigned int's value, and the reverse, since
    // reference accepts that pair.
    return memory == nullptr ? nullptr : FSMMemoryNodeAccess::reference(*memory, mID, this->getDatatypeID());
}

// Tries the reads from cheapest to most general. An int node on an unsigned int entry fails the
// exact read and the datatype comparison after it, then ends in getValue, whose byte copy accepts
// the pair.
template <class T>
void ReferencedFSMMemMathValue<T>::getTypedValue(T& result, VariableAccessor* accessor) {
    FSMMemory* memory = memoryOf(accessor);
    if (memory == nullptr) {
        // Unlike getValue, which leaves its result alone without a memory, this stores a default
        // T.
        result = T();
        return;
    }
    // The usual case, an entry of the node's own datatype, in one lookup of the entry.
    Reflection::Datatype::DatatypeID const wanted = this->getDatatypeID();
    // readExact compares the entry only with `wanted` and then reads it as a T, so `wanted` must
    // first be shown to be T's own datatype.
    if (wanted == Control::variableDatatypeIDOf<T>() && FSMMemoryNodeAccess::readExact(*memory, mID, wanted, result)) {
        return;
    }
    // An entry of the node's datatype without value: the memory's own report, no value read.
    if (FSMMemoryNodeAccess::entryDatatype(*memory, mID) == wanted) {
        result = memory->getValue<T>(mID);
        return;
    }
    // The Integer32/UnsignedInteger32 pair, or a mismatch that the checked copy reports.
    getValue(&result, accessor);
}

template <class T>
MathValue* ReferencedFSMMemMathValue<T>::clone() {
    // The clone carries the handle and no value, so it reads whatever the variable holds when it
    // is evaluated.
    return new (this->getAllocatorOrTemp()) ReferencedFSMMemMathValue<T>(mID);
}

template <class T>
bool ReferencedFSMMemMathValue<T>::isEqual(MathValue* other) {
    // The class test has to come first, because the cast is valid only for a node of this same T.
    return this->isSameClass(other) && static_cast<ReferencedFSMMemMathValue<T>*>(other)->mID == mID;
}

template <class T>
unsigned int ReferencedFSMMemMathValue<T>::getTypeID() {
    return MathValueTypeIDHolder::getClassID(mClassID);
}

template <class T>
unsigned int ReferencedFSMMemMathValue<T>::getVariableAccessID() {
    return reportVariableAccessID();
}

#define VESK_FSM_NODE_INSTANCE(T) template class ReferencedFSMMemMathValue<T>;
// The template's member bodies are in this source file, so other sources can link only the types
// listed here. A type added to FSMVariableResolver's chain must be in VESK_FSM_NODE_TYPES too.
VESK_FSM_NODE_TYPES(VESK_FSM_NODE_INSTANCE)
#undef VESK_FSM_NODE_INSTANCE

std::atomic<unsigned int> UntypedReferencedFSMMemMathValue::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);

DatatypeID UntypedReferencedFSMMemMathValue::getDatatypeID() {
    return mDatatype->getDatatypeID();
}

void UntypedReferencedFSMMemMathValue::getContainingVariables(Container::Vector<unsigned int>& ids) const {
    appendIndexOnce(ids, mID);
}

void UntypedReferencedFSMMemMathValue::getValue(void* result, VariableAccessor* accessor) {
    FSMMemory* memory = memoryOf(accessor);
    if (result == nullptr || memory == nullptr) {
        VESK_ASSERT(result != nullptr, "getValue needs result storage");
        return;
    }
    Reflection::Datatype::DatatypeBase* datatype = mDatatype;
    // The answer of apply is not used: when the access fails, `result` keeps its former content,
    // whereas the typed node stores a default value.
    FSMMemoryNodeAccess::apply(*memory, mID, getDatatypeID(),
                               [datatype, result](void* value) { datatype->assignValue(value, result); });
}

void* UntypedReferencedFSMMemMathValue::getValueReference(VariableAccessor* accessor) {
    FSMMemory* memory = memoryOf(accessor);
    return memory == nullptr ? nullptr : FSMMemoryNodeAccess::reference(*memory, mID, getDatatypeID());
}

MathValue* UntypedReferencedFSMMemMathValue::clone() {
    return new (getAllocatorOrTemp()) UntypedReferencedFSMMemMathValue(mDatatype, mID);
}

bool UntypedReferencedFSMMemMathValue::isEqual(MathValue* other) {
    if (!isSameClass(other)) {
        return false;
    }
    UntypedReferencedFSMMemMathValue* node = static_cast<UntypedReferencedFSMMemMathValue*>(other);
    // One class serves many datatypes here, so equal classes do not settle the datatype and its ID
    // is compared along with the handle.
    return node->mDatatype->getDatatypeID() == getDatatypeID() && node->mID == mID;
}

unsigned int UntypedReferencedFSMMemMathValue::getTypeID() {
    return MathValueTypeIDHolder::getClassID(mClassID);
}

unsigned int UntypedReferencedFSMMemMathValue::getVariableAccessID() {
    return reportVariableAccessID();
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
