#include <vesk/common/parser/formula/untypedoperandsmathvalue.h>

#include <vesk/common/parser/formula/scratchclaim.h>

#include "parser/formula/formuladatatypes.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

template <class Base>
UntypedOperandsMathValue<Base>::UntypedOperandsMathValue(Reflection::Datatype::DatatypeID datatype, MathValue* left,
                                                         MathValue* right)
    : mDatatype(datatypeObjectOf(datatype)),
      mLeft(left),
      mRight(right),
      mLeftValue(mDatatype->createDefaultValue()),
      mRightValue(mDatatype->createDefaultValue()) {}

template <class Base>
UntypedOperandsMathValue<Base>::~UntypedOperandsMathValue() {
    mDatatype->deleteValue(mLeftValue);
    mDatatype->deleteValue(mRightValue);
    delete mLeft;
    delete mRight;
}

template <class Base>
bool UntypedOperandsMathValue<Base>::isConstant() {
    return mLeft->isConstant() && mRight->isConstant();
}

template <class Base>
void UntypedOperandsMathValue<Base>::getContainingVariables(Container::Vector<unsigned int>& ids) const {
    mLeft->getContainingVariables(ids);
    mRight->getContainingVariables(ids);
}

template <class Base>
void UntypedOperandsMathValue<Base>::replaceVariableAccessID(unsigned int oldID, unsigned int newID) {
    mLeft->replaceVariableAccessID(oldID, newID);
    mRight->replaceVariableAccessID(oldID, newID);
}

template <class Base>
Reflection::Datatype::DatatypeID UntypedOperandsMathValue<Base>::getLeftDatatypeID() {
    return mLeft->getDatatypeID();
}

template <class Base>
Reflection::Datatype::DatatypeID UntypedOperandsMathValue<Base>::getRightDatatypeID() {
    return mRight->getDatatypeID();
}

template <class Base>
void UntypedOperandsMathValue<Base>::apply(
    void (Reflection::Datatype::DatatypeBase::*operation)(void*, void const*, void const*), void* result,
    VariableAccessor* accessor) {
    ScratchClaim claim(mScratch);
    if (claim.held()) {
        mLeft->getValue(mLeftValue, accessor);
        mRight->getValue(mRightValue, accessor);
        (mDatatype->*operation)(result, mLeftValue, mRightValue);
        return;
    }
    applyAside(operation, result, accessor);
}

template <class Base>
void UntypedOperandsMathValue<Base>::applyAside(
    void (Reflection::Datatype::DatatypeBase::*operation)(void*, void const*, void const*), void* result,
    VariableAccessor* accessor) {
    SpareClaim claim(mScratch);
    ScratchValues* spare =
        claim.get<ScratchValues>([&] { return new (this->getAllocatorOrTemp()) ScratchValues(mDatatype, 2); });
    if (spare != nullptr) {
        applyTo(*spare, operation, result, accessor);
        return;
    }
    ScratchValues const own(mDatatype, 2);
    applyTo(own, operation, result, accessor);
}

template <class Base>
void UntypedOperandsMathValue<Base>::applyTo(
    ScratchValues const& values, void (Reflection::Datatype::DatatypeBase::*operation)(void*, void const*, void const*),
    void* result, VariableAccessor* accessor) {
    mLeft->getValue(values.value(0), accessor);
    mRight->getValue(values.value(1), accessor);
    (mDatatype->*operation)(result, values.value(0), values.value(1));
}

template <class Base>
bool UntypedOperandsMathValue<Base>::cloneOperands(MathValue*& left, MathValue*& right) {
    right = mRight->clone();
    left = right != nullptr ? mLeft->clone() : nullptr;
    if (left == nullptr) {
        delete right;
        right = nullptr;
        return false;
    }
    return true;
}

template class UntypedOperandsMathValue<MathValue>;
template class UntypedOperandsMathValue<TypedMathValue<bool>>;

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
