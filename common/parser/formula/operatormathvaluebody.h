#ifndef VESK_COMMON_PARSER_FORMULA_OPERATORMATHVALUEBODY_H
#define VESK_COMMON_PARSER_FORMULA_OPERATORMATHVALUEBODY_H

// The member definitions of OperatorMathValue and BinaryOperatorMathValue, for the sources
// that instantiate them (the instances live in veskcommon only).

#include <vesk/common/parser/formula/atomicmathvalue.h>
#include <vesk/common/parser/formula/mathvaluetypeidholder.h>
#include <vesk/common/parser/formula/operatormathvalue.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

template <class R, class L, class Rt>
OperatorMathValue<R, L, Rt>::OperatorMathValue(TypedMathValue<L>* left, TypedMathValue<Rt>* right)
    : mLeft(left), mRight(right), mRightIsCounterpart(false) {}

template <class R, class L, class Rt>
OperatorMathValue<R, L, Rt>::OperatorMathValue(TypedMathValue<L>* left, MathValue* right, bool rightIsCounterpart)
    : mLeft(left), mRight(right), mRightIsCounterpart(rightIsCounterpart) {}

template <class R, class L, class Rt>
OperatorMathValue<R, L, Rt>::~OperatorMathValue() {
    delete mLeft;
    delete mRight;
}

template <class R, class L, class Rt>
bool OperatorMathValue<R, L, Rt>::isConstant() {
    return mLeft->isConstant() && mRight->isConstant();
}

template <class R, class L, class Rt>
void OperatorMathValue<R, L, Rt>::getContainingVariables(Container::Vector<unsigned int>& ids) const {
    mLeft->getContainingVariables(ids);
    mRight->getContainingVariables(ids);
}

template <class R, class L, class Rt>
MathValue* OperatorMathValue<R, L, Rt>::merge() {
    if (mLeft->isConstant() && mRight->isConstant()) {
        return new (this->getAllocatorOrTemp()) AtomicMathValue<R>(this);
    }
    // Both are asked before either is replaced.
    MathValue* left = mLeft->merge();
    MathValue* right = mRight->merge();
    if (left != nullptr) {
        delete mLeft;
        // A merged node stands for the same value, so it has the operand's type.
        mLeft = static_cast<TypedMathValue<L>*>(left);
    }
    if (right != nullptr) {
        delete mRight;
        mRight = right;
    }
    return nullptr;
}

template <class R, class L, class Rt>
void OperatorMathValue<R, L, Rt>::replaceVariableAccessID(unsigned int oldID, unsigned int newID) {
    mLeft->replaceVariableAccessID(oldID, newID);
    mRight->replaceVariableAccessID(oldID, newID);
}

template <class R, class L, class Rt>
Reflection::Datatype::DatatypeID OperatorMathValue<R, L, Rt>::getLeftDatatypeID() {
    return GET_DATATYPE_ID(L);
}

template <class R, class L, class Rt>
Reflection::Datatype::DatatypeID OperatorMathValue<R, L, Rt>::getRightDatatypeID() {
    return GET_DATATYPE_ID(Rt);
}

template <class R, class L, class Rt>
void OperatorMathValue<R, L, Rt>::setOperands(TypedMathValue<L>* left, TypedMathValue<Rt>* right) {
    mLeft = left;
    mRight = right;
    mRightIsCounterpart = false;
}

// The operands of an operator: left into `leftValue`, then right into `rightValue`. A free
// function (the operator classes are explicitly instantiated, so their members are not
// inlined elsewhere), inlined into each operator class's getTypedValue: every class then has
// call sites of its own for its operands, whereas shared sites would see the targets of all
// operators at once, which the indirect-branch predictor guesses far worse.
template <class L, class Rt>
__attribute__((always_inline)) inline void evaluateOperandsOf(TypedMathValue<L>* left, MathValue* right,
                                                              bool rightIsCounterpart, L& leftValue, Rt& rightValue,
                                                              VariableAccessor* accessor) {
    left->getTypedValue(leftValue, accessor);
    typedef typename SignCounterpart<Rt>::Type Counterpart;
    if constexpr (!std::is_void<Counterpart>::value) {
        if (rightIsCounterpart) {
            // The other 32-bit type is evaluated as what it is; its bits then count as Rt.
            Counterpart value = Counterpart();
            static_cast<TypedMathValue<Counterpart>*>(right)->getTypedValue(value, accessor);
            rightValue = static_cast<Rt>(value);
            return;
        }
    }
    static_cast<TypedMathValue<Rt>*>(right)->getTypedValue(rightValue, accessor);
}

template <class R, class L, class Rt>
void OperatorMathValue<R, L, Rt>::evaluateOperands(L& left, Rt& right, VariableAccessor* accessor) {
    evaluateOperandsOf(mLeft, mRight, mRightIsCounterpart, left, right, accessor);
}

template <class R, class L, class Rt>
bool OperatorMathValue<R, L, Rt>::cloneOperands(TypedMathValue<L>*& left, MathValue*& right) {
    left = static_cast<TypedMathValue<L>*>(mLeft->clone());
    right = left != nullptr ? mRight->clone() : nullptr;
    if (right == nullptr) {
        delete left;
        left = nullptr;
        return false;
    }
    return true;
}

template <class Node, class R, class L, class Rt>
std::atomic<unsigned int> BinaryOperatorMathValue<Node, R, L, Rt>::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);

template <class Node, class R, class L, class Rt>
Expression::Operation BinaryOperatorMathValue<Node, R, L, Rt>::getOperationType() {
    return Node::OPERATION;
}

template <class Node, class R, class L, class Rt>
MathValue* BinaryOperatorMathValue<Node, R, L, Rt>::clone() {
    TypedMathValue<L>* left;
    MathValue* right;
    if (!this->cloneOperands(left, right)) {
        return nullptr;
    }
    SharedPtr<Memory::Allocator> allocator = this->getAllocatorOrTemp();
    Node* copy;
    typedef typename OperatorMathValue<R, L, Rt>::RightCounterpart Counterpart;
    if constexpr (!std::is_void<Counterpart>::value) {
        copy = this->isRightCounterpart()
                   ? new (allocator) Node(left, static_cast<TypedMathValue<Counterpart>*>(right))
                   : new (allocator) Node(left, static_cast<TypedMathValue<Rt>*>(right));
    } else {
        copy = new (allocator) Node(left, static_cast<TypedMathValue<Rt>*>(right));
    }
    if (copy == nullptr) {
        delete left;
        delete right;
    }
    return copy;
}

template <class Node, class R, class L, class Rt>
bool BinaryOperatorMathValue<Node, R, L, Rt>::isEqual(MathValue* other) {
    if (!this->isSameClass(other)) {
        return false;
    }
    Node* node = static_cast<Node*>(other);
    if (this->getLeft()->isEqual(node->getLeft()) && this->getRight()->isEqual(node->getRight())) {
        return true;
    }
    return Node::CROSSWISE_EQUAL && this->getLeft()->isEqual(node->getRight()) &&
           this->getRight()->isEqual(node->getLeft());
}

template <class Node, class R, class L, class Rt>
unsigned int BinaryOperatorMathValue<Node, R, L, Rt>::getTypeID() {
    return MathValueTypeIDHolder::getClassID(mClassID);
}

template <class Node, class R, class L, class Rt>
void BinaryOperatorMathValue<Node, R, L, Rt>::getTypedValue(R& result, VariableAccessor* accessor) {
    L left = L();
    Rt right = Rt();
    evaluateOperandsOf(this->getLeft(), this->getRight(), this->isRightCounterpart(), left, right, accessor);
    result = Node::combine(left, right);
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
