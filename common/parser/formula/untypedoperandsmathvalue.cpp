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
    ScratchClaim claim(mScratchBusy);
    if (claim.held()) {
        mLeft->getValue(mLeftValue, accessor);
        mRight->getValue(mRightValue, accessor);
        (mDatatype->*operation)(result, mLeftValue, mRightValue);
        return;
    }
    // Values of this evaluation's own, given back on every way out.
    struct OwnValues {
        Reflection::Datatype::DatatypeBase* datatype;
        void* left;
        void* right;
        explicit OwnValues(Reflection::Datatype::DatatypeBase* d)
            : datatype(d), left(d->createDefaultValue()), right(d->createDefaultValue()) {}
        ~OwnValues() {
            datatype->deleteValue(left);
            datatype->deleteValue(right);
        }
        OwnValues(OwnValues const&) = delete;
        OwnValues& operator=(OwnValues const&) = delete;
    } const own(mDatatype);
    mLeft->getValue(own.left, accessor);
    mRight->getValue(own.right, accessor);
    (mDatatype->*operation)(result, own.left, own.right);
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
