#ifndef VESK_COMMON_PARSER_FORMULA_OPERATORMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_OPERATORMATHVALUE_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/typedmathvalue.h>
#include <vesk/common/reflection/datatype/datatypeid.h>

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// The other 32-bit integer type of the Integer32 / UnsignedInteger32 pair (void for every
/// other type). The parser lets the two meet in one operator: the node is chosen by the
/// left operand's type, and the right operand's 32 bits count as a value of that type (so
/// -1 on the right of an unsigned comparison counts as 4294967295).
template <class T>
struct SignCounterpart {
    typedef void Type;
};
template <>
struct SignCounterpart<int> {
    typedef unsigned int Type;
};
template <>
struct SignCounterpart<unsigned int> {
    typedef int Type;
};

/// A binary operator node with a result of type R, a left operand yielding L and a right
/// one yielding Rt (or, for the 32-bit integers, SignCounterpart<Rt>). It owns both
/// operands and deletes them, left first, with itself.
///
/// Both operands are always evaluated, left before right, with the accessor the node is
/// given; the values live on the evaluating thread's stack, so one tree may be evaluated on
/// several threads at once as far as its operands allow. The operator is constant when
/// both operands are (the right one is asked only when the left one is).
///
/// merge: when both operands are constant, a new AtomicMathValue<R> holding the node's
/// value, from the node's allocator (null when that runs out), the node untouched;
/// otherwise both operands are asked to merge, left then right, each returned node replaces
/// (and deletes) its operand, and the answer is null.
///
/// The concrete operators (arithmeticmathvalue.h, comparisonmathvalue.h,
/// logicalmathvalue.h) derive from it through BinaryOperatorMathValue.
template <class R, class L, class Rt>
class VESKCOMMON_API OperatorMathValue : public TypedMathValue<R> {
public:
    ~OperatorMathValue() override;

    bool isConstant() override;
    void getContainingVariables(Container::Vector<unsigned int>& ids) const override;
    MathValue* merge() override;
    void replaceVariableAccessID(unsigned int oldID, unsigned int newID) override;
    /// GET_DATATYPE_ID(L).
    Reflection::Datatype::DatatypeID getLeftDatatypeID() override;
    /// GET_DATATYPE_ID(Rt).
    Reflection::Datatype::DatatypeID getRightDatatypeID() override;

    /// The left operand (owned by this node).
    TypedMathValue<L>* getLeft() const { return mLeft; }
    /// The right operand (owned by this node): a TypedMathValue<Rt>, or for the 32-bit
    /// integers possibly a TypedMathValue<SignCounterpart<Rt>::Type>.
    MathValue* getRight() const { return mRight; }
    /// Puts `left` and `right` (taken over; either may be null while the caller rebuilds
    /// the tree) in place of the operands, which are not deleted: the caller has taken them
    /// over before.
    void setOperands(TypedMathValue<L>* left, TypedMathValue<Rt>* right);

protected:
    typedef typename SignCounterpart<Rt>::Type RightCounterpart;

    OperatorMathValue(TypedMathValue<L>* left, TypedMathValue<Rt>* right);
    /// The mixed 32-bit pair: `right` yields the other 32-bit integer type.
    template <class U, class = typename std::enable_if<std::is_same<U, RightCounterpart>::value>::type>
    OperatorMathValue(TypedMathValue<L>* left, TypedMathValue<U>* right)
        : OperatorMathValue(left, right, true) {}

    /// Evaluates the left operand into `left`, then the right one into `right` (both out).
    void evaluateOperands(L& left, Rt& right, VariableAccessor* accessor);
    /// Clones of both operands into `left` and `right` (out); false, with nothing left
    /// over, when the allocator runs out.
    bool cloneOperands(TypedMathValue<L>*& left, MathValue*& right);
    /// Whether the right operand yields SignCounterpart<Rt>.
    bool isRightCounterpart() const { return mRightIsCounterpart; }

private:
    OperatorMathValue(TypedMathValue<L>* left, MathValue* right, bool rightIsCounterpart);

    TypedMathValue<L>* mLeft;
    MathValue* mRight;
    bool mRightIsCounterpart;
};

/// The common body of the concrete operator classes: `Node` (the class deriving from it)
/// gives its operator code as `Node::OPERATION`, whether swapped operands count as equal as
/// `Node::CROSSWISE_EQUAL`, and its rule as `static R Node::combine(L const&, Rt const&)`.
/// Each Node has a class number of its own.
///
/// isEqual: the same class and equal operands in order (left with left, right with right);
/// for CROSSWISE_EQUAL classes (And, Or) also swapped. clone: the operands cloned, from
/// this node's allocator; null when that runs out, with nothing left over.
template <class Node, class R, class L, class Rt>
class VESKCOMMON_API BinaryOperatorMathValue : public OperatorMathValue<R, L, Rt> {
public:
    BinaryOperatorMathValue(TypedMathValue<L>* left, TypedMathValue<Rt>* right)
        : OperatorMathValue<R, L, Rt>(left, right) {}
    template <class U, class = typename std::enable_if<
                           std::is_same<U, typename OperatorMathValue<R, L, Rt>::RightCounterpart>::value>::type>
    BinaryOperatorMathValue(TypedMathValue<L>* left, TypedMathValue<U>* right)
        : OperatorMathValue<R, L, Rt>(left, right) {}

    Expression::Operation getOperationType() override;
    MathValue* clone() override;
    bool isEqual(MathValue* other) override;
    unsigned int getTypeID() override;
    /// Both operands, left then right, combined by Node::combine.
    void getTypedValue(R& result, VariableAccessor* accessor) override;

private:
    static std::atomic<unsigned int> mClassID;
};

// The operand type triples of the kit's operators.
#define VESK_FORMULA_OPERATOR_EXTERN(T)                \
    extern template class VESKCOMMON_API OperatorMathValue<T, T, T>; \
    extern template class VESKCOMMON_API OperatorMathValue<bool, T, T>;
VESK_FORMULA_OPERATOR_EXTERN(unsigned int)
VESK_FORMULA_OPERATOR_EXTERN(int)
VESK_FORMULA_OPERATOR_EXTERN(int64_t)
VESK_FORMULA_OPERATOR_EXTERN(float)
#undef VESK_FORMULA_OPERATOR_EXTERN
extern template class VESKCOMMON_API OperatorMathValue<bool, bool, bool>;

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
