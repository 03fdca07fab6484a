/*
 * Provides the common part of comparisons between operands whose datatype is known only at run
 * time, and instantiates the six relations on top of it. The result is a real bool, so these nodes
 * can serve as operands of the typed logical nodes.
 */
#include <vesk/common/parser/formula/untypedcomparisionmathvalue.h>

#include <vesk/common/parser/formula/atomicmathvalue.h>

#include "parser/formula/untypedoperandsbody.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

UntypedComparisionMathValue::UntypedComparisionMathValue(Reflection::Datatype::DatatypeID datatype, MathValue* left,
                                                         MathValue* right)
    : UntypedOperandsMathValue<TypedMathValue<bool>>(datatype, left, right) {}

MathValue* UntypedComparisionMathValue::merge() {
    if (!isConstant()) {
        return nullptr;
    }
    // A basic datatype's comparison writes nothing: the constant is then false.
    bool value = false;
    // No accessor is passed, because isConstant has already answered true.
    getTypedValue(value, nullptr);
    // The result is a separate node that holds only the bool; the caller that receives it deletes
    // this comparison.
    return new (getAllocatorOrTemp()) AtomicMathValue<bool>(value);
}

// Bridges the typed call to the untyped getValue. If the comparison writes nothing, result keeps
// the caller's value, so set it beforehand as merge does.
void UntypedComparisionMathValue::getTypedValue(bool& result, VariableAccessor* accessor) {
    getValue(&result, accessor);
}

template class UntypedBinaryMathValue<UntypedSmallerMathValue, UntypedComparisionMathValue>;
template class UntypedBinaryMathValue<UntypedSmallerEqualMathValue, UntypedComparisionMathValue>;
template class UntypedBinaryMathValue<UntypedEqualMathValue, UntypedComparisionMathValue>;
template class UntypedBinaryMathValue<UntypedGreaterEqualMathValue, UntypedComparisionMathValue>;
template class UntypedBinaryMathValue<UntypedGreaterMathValue, UntypedComparisionMathValue>;
template class UntypedBinaryMathValue<UntypedUnequalMathValue, UntypedComparisionMathValue>;

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
