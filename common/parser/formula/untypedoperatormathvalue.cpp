#include <vesk/common/parser/formula/untypedoperatormathvalue.h>

#include <vesk/common/parser/formula/untypedatomicmathvalue.h>

#include "parser/formula/untypedoperandsbody.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

UntypedOperatorMathValue::UntypedOperatorMathValue(Reflection::Datatype::DatatypeID datatype, MathValue* left,
                                                   MathValue* right)
    : UntypedOperandsMathValue<MathValue>(datatype, left, right) {}

Reflection::Datatype::DatatypeID UntypedOperatorMathValue::getDatatypeID() {
    return getDatatype()->getDatatypeID();
}

MathValue* UntypedOperatorMathValue::merge() {
    if (!isConstant()) {
        return nullptr;
    }
    SharedPtr<Memory::Allocator> allocator = getAllocatorOrTemp();
    Reflection::Datatype::DatatypeBase* datatype = getDatatype();
    void* value = datatype->createDefaultValue(allocator);
    if (value == nullptr) {
        return nullptr;
    }
    getValue(value, nullptr);
    MathValue* constant = new (allocator) UntypedAtomicMathValue(value, datatype->getDatatypeID());
    if (constant == nullptr) {
        datatype->deleteValue(value, allocator);
    }
    return constant;
}

template class UntypedBinaryMathValue<UntypedAdditionMathValue, UntypedOperatorMathValue>;
template class UntypedBinaryMathValue<UntypedSubstractionMathValue, UntypedOperatorMathValue>;
template class UntypedBinaryMathValue<UntypedMultiplicationMathValue, UntypedOperatorMathValue>;
template class UntypedBinaryMathValue<UntypedDivisionMathValue, UntypedOperatorMathValue>;

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
