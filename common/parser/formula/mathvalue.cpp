/*
 * Gives formula nodes their default answers and instantiates the typed and variable nodes for the
 * types in VESK_FORMULA_VALUE_TYPES. The defaults describe a leaf with a fixed value: it is
 * constant, has no operation and has nothing to merge. Nodes with operands override what differs
 * and mostly forward the question to those operands.
 */
#include <vesk/common/parser/formula/mathvalue.h>

#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/formula/typedmathvalue.h>
#include <vesk/common/parser/formula/variablemathvalue.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

MathValue::~MathValue() {}

// A node whose value can change between evaluations must override this, since
// OperatorMathValue::merge folds operands that answer true.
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

// Null means "keep this node"; a caller replaces and deletes it only on a non-null answer.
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
void reportNoResultStorage() {
    VESK_ASSERT_COND(false, "result != nullptr", "getValue needs result storage");
}

#define VESK_FORMULA_INSTANCE(T) template class TypedMathValue<T>;
VESK_FORMULA_VALUE_TYPES(VESK_FORMULA_INSTANCE)
#undef VESK_FORMULA_INSTANCE
#define VESK_FORMULA_INSTANCE(T) template class VariableMathValue<T>;
VESK_FORMULA_VALUE_TYPES(VESK_FORMULA_INSTANCE)
#undef VESK_FORMULA_INSTANCE

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
