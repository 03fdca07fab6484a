#include <vesk/common/parser/formula/mathvalue.h>

#include <vesk/common/parser/formula/typedmathvalue.h>
#include <vesk/common/parser/formula/variablemathvalue.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

MathValue::~MathValue() {}

bool MathValue::isConstant() {
    return true;
}

Expression::Operation MathValue::getOperationType() {
    return Expression::OP_NONE;
}

FunctionType MathValue::getFunctionType() {
    return FUNCTION_NONE;
}

void MathValue::getContainingVariables(Container::Vector<unsigned int>&) const {}

MathValue* MathValue::merge() {
    return nullptr;
}

bool MathValue::isReferenceValue() const {
    return false;
}

void MathValue::replaceVariableAccessID(unsigned int, unsigned int) {}

Reflection::Datatype::DatatypeID MathValue::getLeftDatatypeID() {
    return Reflection::Datatype::DatatypeID();
}

Reflection::Datatype::DatatypeID MathValue::getRightDatatypeID() {
    return Reflection::Datatype::DatatypeID();
}

void* MathValue::getValueReference(VariableAccessor*) {
    return nullptr;
}

bool MathValue::isSameClass(MathValue* other) {
    unsigned int otherID = other->getTypeID();
    return otherID == getTypeID();
}

// One instance per typed datatype for the whole process: their getDatatypeID reads
// veskcommon's registration whichever module made the node.
template class TypedMathValue<bool>;
template class TypedMathValue<unsigned int>;
template class TypedMathValue<int>;
template class TypedMathValue<int64_t>;
template class TypedMathValue<float>;
template class TypedMathValue<BasicString<char>>;

template class VariableMathValue<bool>;
template class VariableMathValue<unsigned int>;
template class VariableMathValue<int>;
template class VariableMathValue<int64_t>;
template class VariableMathValue<float>;
template class VariableMathValue<BasicString<char>>;

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
