/*
 * Evaluates a bool operand and yields its logical opposite. The node owns the operand, and
 * questions about constness and variables go straight through to it. Cloning and comparing recurse
 * into the operand in the same way.
 */
#include <vesk/common/parser/formula/negatedmathvalue.h>

#include <vesk/common/parser/formula/mathvaluetypeidholder.h>

#include "parser/formula/valuerules.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

// Stays at NO_CLASS_ID until the first getTypeID call, when getClassID stores the number that all
// negations then share.
std::atomic<unsigned int> NegatedMathValue::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);

NegatedMathValue::NegatedMathValue(TypedMathValue<bool>* operand) : mOperand(operand) {}

NegatedMathValue::~NegatedMathValue() {
    delete mOperand;
}

bool NegatedMathValue::isConstant() {
    return mOperand->isConstant();
}

void NegatedMathValue::getContainingVariables(Container::Vector<unsigned int>& ids) const {
    mOperand->getContainingVariables(ids);
}

MathValue* NegatedMathValue::merge() {
    return nullptr;
}

void NegatedMathValue::replaceVariableAccessID(unsigned int oldID, unsigned int newID) {
    mOperand->replaceVariableAccessID(oldID, newID);
}

MathValue* NegatedMathValue::clone() {
    TypedMathValue<bool>* operand = static_cast<TypedMathValue<bool>*>(mOperand->clone());
    if (operand == nullptr) {
        return nullptr;
    }
    NegatedMathValue* copy = new (getAllocatorOrTemp()) NegatedMathValue(operand);
    // Without a node to own it, the cloned operand would leak here.
    if (copy == nullptr) {
        delete operand;
    }
    return copy;
}

bool NegatedMathValue::isEqual(MathValue* other) {
    // The class check must come first, because the cast is valid only for another negation.
    return isSameClass(other) && mOperand->isEqual(static_cast<NegatedMathValue*>(other)->mOperand);
}

unsigned int NegatedMathValue::getTypeID() {
    return MathValueTypeIDHolder::getClassID(mClassID);
}

void NegatedMathValue::getTypedValue(bool& result, VariableAccessor* accessor) {
    bool operand = false;
    mOperand->getTypedValue(operand, accessor);
    // Tests the byte against zero, so 0 gives true and any other byte gives false.
    result = ValueRules::byteOf(operand) == 0;
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
