/*
 * A formula node that holds one fixed value, given directly or computed once from a constant
 * subtree. Evaluation just copies the stored value and ignores the accessor.
 */
#include <vesk/common/parser/formula/atomicmathvalue.h>

#include <vesk/common/parser/formula/mathvaluetypeidholder.h>

#include "parser/formula/valuerules.h"

#include <new>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

template <class T>
std::atomic<unsigned int> AtomicMathValue<T>::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);

template <class T>
AtomicMathValue<T>::AtomicMathValue(T const& value) : mValue() {
    ValueRules::copyValue(mValue, value);
}

// The node is evaluated once and neither kept nor deleted, so it stays with the caller. Only a
// constant node is accepted, which is why it can be evaluated with a null accessor. The exception
// is a pointer to a heap string and must be caught as such.
template <class T>
AtomicMathValue<T>::AtomicMathValue(TypedMathValue<T>* node) : mValue() {
    if (node == nullptr || !node->isConstant()) {
        throw new BasicString<char>("cannot init atomic value with non static value");
    }
    node->getTypedValue(mValue, nullptr);
}

template <class T>
MathValue* AtomicMathValue<T>::merge() {
    return nullptr;
}

template <class T>
MathValue* AtomicMathValue<T>::clone() {
    try {
        return new (this->getAllocatorOrTemp()) AtomicMathValue<T>(mValue);
    } catch (std::bad_alloc const&) {
        // Only the String copy allocates (from the string allocator); the node's memory has
        // gone back already.
        return nullptr;
    }
}

// The class test has to come first, because it is what makes the cast valid.
template <class T>
bool AtomicMathValue<T>::isEqual(MathValue* other) {
    return this->isSameClass(other) && ValueRules::equalValues(mValue, static_cast<AtomicMathValue<T>*>(other)->mValue);
}

template <class T>
unsigned int AtomicMathValue<T>::getTypeID() {
    return MathValueTypeIDHolder::getClassID(mClassID);
}

template <class T>
void AtomicMathValue<T>::getTypedValue(T& result, VariableAccessor*) {
    ValueRules::copyValue(result, mValue);
}

#define VESK_FORMULA_INSTANCE(T) template class AtomicMathValue<T>;
// The type list sits in the macro, so a type added there is instantiated here too.
VESK_FORMULA_VALUE_TYPES(VESK_FORMULA_INSTANCE)
#undef VESK_FORMULA_INSTANCE

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
