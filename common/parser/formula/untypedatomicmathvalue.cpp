/*
 * Holds a constant whose datatype is known only at run time. The node owns the raw value and
 * leaves copying, comparing and destroying it to the datatype object looked up from the ID.
 */
#include <vesk/common/parser/formula/untypedatomicmathvalue.h>

#include <vesk/common/parser/formula/mathvaluetypeidholder.h>

#include "parser/formula/formuladatatypes.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

std::atomic<unsigned int> UntypedAtomicMathValue::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);

UntypedAtomicMathValue::UntypedAtomicMathValue(void* value, Reflection::Datatype::DatatypeID datatype)
    : mDatatype(datatypeObjectOf(datatype)), mDatatypeID(datatype), mValue(value) {}

UntypedAtomicMathValue::~UntypedAtomicMathValue() {
    // The value is destructed before its memory is freed. That memory goes back to the node's own
    // allocator, so the pointer given to the constructor must come from there, as clone arranges.
    mDatatype->destructValue(mValue);
    getAllocatorOrTemp()->free(mValue);
}

Reflection::Datatype::DatatypeID UntypedAtomicMathValue::getDatatypeID() {
    return mDatatypeID;
}

void UntypedAtomicMathValue::getValue(void* result, VariableAccessor*) {
    // The source comes first and the destination second.
    mDatatype->assignValue(mValue, result);
}

MathValue* UntypedAtomicMathValue::clone() {
    SharedPtr<Memory::Allocator> allocator = getAllocatorOrTemp();
    void* copy = mDatatype->cloneValue(mValue, allocator);
    if (copy == nullptr) {
        return nullptr;
    }
    MathValue* node = new (allocator) UntypedAtomicMathValue(copy, mDatatypeID);
    // No node took the copied value over, so it is deleted with the allocator that made it.
    if (node == nullptr) {
        mDatatype->deleteValue(copy, allocator);
    }
    return node;
}

bool UntypedAtomicMathValue::isEqual(MathValue* other) {
    // These checks make the cast and the comparison valid. A datatype without an equality function
    // makes the node unequal even to itself.
    if (!isSameClass(other) || other->getDatatypeID() != mDatatypeID || !mDatatype->hasEqual()) {
        return false;
    }
    // A basic datatype's callEqual writes nothing: the answer then stays false.
    bool equal = false;
    mDatatype->callEqual(&equal, mValue, static_cast<UntypedAtomicMathValue*>(other)->mValue);
    return equal;
}

unsigned int UntypedAtomicMathValue::getTypeID() {
    return MathValueTypeIDHolder::getClassID(mClassID);
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
