#ifndef VESK_COMMON_PARSER_FORMULA_UNTYPEDOPERANDSMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_UNTYPEDOPERANDSMATHVALUE_H

// The shared body of the untyped operators (untypedoperatormathvalue.h) and comparisons
// (untypedcomparisionmathvalue.h): two operands of one datatype handled through its datatype
// object. Use the concrete classes; these templates only carry what they have in common.

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/parser/formula/scratchclaim.h>
#include <vesk/common/parser/formula/scratchvalues.h>
#include <vesk/common/parser/formula/typedmathvalue.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/datatype/datatypeid.h>

#include <atomic>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// Two owned operands of the operand datatype and one scratch value for each, made at
/// construction with the datatype object's createDefaultValue (its own allocator) and given
/// back with its deleteValue. Each evaluation writes the left operand into its scratch
/// value, then the right one into its own. The scratch values belong to the first thread
/// that evaluates the node; an evaluation on another thread, or one re-entered from a host
/// function, uses the node's spare values or makes values of its own for the call
/// (ScratchOwnership). Evaluations never wait.
///
/// Base is MathValue (operators) or TypedMathValue<bool> (comparisons).
template <class Base>
class VESKCOMMON_API UntypedOperandsMathValue : public Base {
public:
    /// Gives back both scratch values, then deletes the left and the right operand (each
    /// when not null).
    ~UntypedOperandsMathValue() override;

    /// Whether both operands are constant (the right one is asked only when the left is).
    bool isConstant() override;
    /// The left operand's variables, then the right one's.
    void getContainingVariables(Container::Vector<unsigned int>& ids) const override;
    /// Passed to the left operand, then to the right one.
    void replaceVariableAccessID(unsigned int oldID, unsigned int newID) override;
    /// The left operand's getDatatypeID.
    Reflection::Datatype::DatatypeID getLeftDatatypeID() override;
    /// The right operand's getDatatypeID.
    Reflection::Datatype::DatatypeID getRightDatatypeID() override;

    /// The operand datatype's object (not owned).
    Reflection::Datatype::DatatypeBase* getDatatype() const { return mDatatype; }
    /// The left operand (owned by this node).
    MathValue* getLeft() const { return mLeft; }
    /// The right operand (owned by this node).
    MathValue* getRight() const { return mRight; }

protected:
    /// Takes over `left` and `right`, which yield values of `datatype`; makes the scratch
    /// values.
    UntypedOperandsMathValue(Reflection::Datatype::DatatypeID datatype, MathValue* left, MathValue* right);

    /// Both operands into their scratch values, left first, then `operation` of the
    /// datatype object with (`result`, left value, right value).
    void apply(void (Reflection::Datatype::DatatypeBase::*operation)(void*, void const*, void const*), void* result,
               VariableAccessor* accessor);
    /// Clones of both operands into `left` and `right` (out); false, with nothing left
    /// over, when the allocator runs out.
    bool cloneOperands(MathValue*& left, MathValue*& right);

private:
    /// apply for an evaluation that does not hold the scratch values: into the node's spare
    /// values (SpareClaim), or values made for this call when those are taken. Out of line,
    /// so that the frame of an evaluation on the usual path, which recurses once per nested
    /// operator, holds none of them.
    __attribute__((noinline)) void applyAside(
        void (Reflection::Datatype::DatatypeBase::*operation)(void*, void const*, void const*), void* result,
        VariableAccessor* accessor);
    /// apply into `values` (two values of the operand datatype).
    void applyTo(ScratchValues const& values,
                 void (Reflection::Datatype::DatatypeBase::*operation)(void*, void const*, void const*), void* result,
                 VariableAccessor* accessor);

    Reflection::Datatype::DatatypeBase* mDatatype;
    MathValue* mLeft;
    MathValue* mRight;
    void* mLeftValue;
    void* mRightValue;
    /// Which evaluation may write the scratch values now.
    ScratchOwnership mScratch;
};

/// The common body of the concrete untyped operator and comparison classes: `Node` (the
/// class deriving from it) names its operator code as `Node::CODE`, its datatype operation
/// as `Node::OPERATION` (a DatatypeBase::call... member), whether swapped operands count
/// as equal as `Node::CROSSWISE_EQUAL`, and whether equality also needs the same datatype
/// object as `Node::SAME_DATATYPE`. Each Node has a class number of its own.
///
/// isEqual: the same class (and, for SAME_DATATYPE, the same datatype object), then equal
/// operands in order; for CROSSWISE_EQUAL classes also swapped. clone: a node of the same
/// class for the same datatype over clones of both operands, with scratch values of its
/// own, from this node's allocator; null when that runs out, with nothing left over.
template <class Node, class Base>
class VESKCOMMON_API UntypedBinaryMathValue : public Base {
public:
    UntypedBinaryMathValue(Reflection::Datatype::DatatypeID datatype, MathValue* left, MathValue* right)
        : Base(datatype, left, right) {}

    Expression::Operation getOperationType() override;
    /// Both operands into the scratch values, left first, then Node::OPERATION of the
    /// datatype object with (`result`, left value, right value). `result` (out) must hold a
    /// constructed value of the node's datatype (a bool for the comparisons). An operation
    /// the datatype lacks raises the datatype object's assertion and leaves `result` as it
    /// was.
    void getValue(void* result, VariableAccessor* accessor) override;
    MathValue* clone() override;
    bool isEqual(MathValue* other) override;
    unsigned int getTypeID() override;

private:
    static std::atomic<unsigned int> mClassID;
};

// Instantiated once, in veskcommon.
extern template class VESKCOMMON_API UntypedOperandsMathValue<MathValue>;
extern template class VESKCOMMON_API UntypedOperandsMathValue<TypedMathValue<bool>>;

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
