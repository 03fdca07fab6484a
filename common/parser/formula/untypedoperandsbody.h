#ifndef VESK_COMMON_PARSER_FORMULA_UNTYPEDOPERANDSBODY_H
#define VESK_COMMON_PARSER_FORMULA_UNTYPEDOPERANDSBODY_H

// The member definitions of UntypedBinaryMathValue, for the sources that instantiate the
// concrete untyped operators and comparisons (the instances live in veskcommon only).

#include <vesk/common/parser/formula/mathvaluetypeidholder.h>
#include <vesk/common/parser/formula/untypedoperandsmathvalue.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

template <class Node, class Base>
std::atomic<unsigned int> UntypedBinaryMathValue<Node, Base>::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);

template <class Node, class Base>
Expression::Operation UntypedBinaryMathValue<Node, Base>::getOperationType() {
    return Node::CODE;
}

template <class Node, class Base>
void UntypedBinaryMathValue<Node, Base>::getValue(void* result, VariableAccessor* accessor) {
    this->apply(Node::OPERATION, result, accessor);
}

template <class Node, class Base>
MathValue* UntypedBinaryMathValue<Node, Base>::clone() {
    MathValue* left;
    MathValue* right;
    if (!this->cloneOperands(left, right)) {
        return nullptr;
    }
    Node* copy = new (this->getAllocatorOrTemp()) Node(this->getDatatype()->getDatatypeID(), left, right);
    if (copy == nullptr) {
        delete left;
        delete right;
    }
    return copy;
}

template <class Node, class Base>
bool UntypedBinaryMathValue<Node, Base>::isEqual(MathValue* other) {
    if (!this->isSameClass(other)) {
        return false;
    }
    Node* node = static_cast<Node*>(other);
    if (Node::SAME_DATATYPE && this->getDatatype() != node->getDatatype()) {
        return false;
    }
    if (this->getLeft()->isEqual(node->getLeft()) && this->getRight()->isEqual(node->getRight())) {
        return true;
    }
    return Node::CROSSWISE_EQUAL && this->getLeft()->isEqual(node->getRight()) &&
           this->getRight()->isEqual(node->getLeft());
}

template <class Node, class Base>
unsigned int UntypedBinaryMathValue<Node, Base>::getTypeID() {
    return MathValueTypeIDHolder::getClassID(mClassID);
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
