#ifndef VESK_COMMON_PARSER_FORMULA_NEGATEDMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_NEGATEDMATHVALUE_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/parser/formula/typedmathvalue.h>

#include <atomic>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// not operand: true when the operand's byte is 0. It owns the operand and deletes it with
/// itself. It is constant when its operand is, yet merge never folds it (and leaves the
/// operand unmerged); variable queries (getContainingVariables, replaceVariableAccessID)
/// pass through to the operand.
///
///     new (allocator) NegatedMathValue(operand);   // takes over the operand
class VESKCOMMON_API NegatedMathValue : public TypedMathValue<bool> {
public:
    explicit NegatedMathValue(TypedMathValue<bool>* operand);
    NegatedMathValue(NegatedMathValue const&) = delete;
    NegatedMathValue& operator=(NegatedMathValue const&) = delete;
    ~NegatedMathValue() override;

    /// The operand's answer.
    bool isConstant() override;
    void getContainingVariables(Container::Vector<unsigned int>& ids) const override;
    /// Null; the operand is not merged either.
    MathValue* merge() override;
    void replaceVariableAccessID(unsigned int oldID, unsigned int newID) override;
    /// A copy with a clone of the operand, from this node's allocator; null when that runs
    /// out, with nothing left over.
    MathValue* clone() override;
    /// The same class and equal operands.
    bool isEqual(MathValue* other) override;
    unsigned int getTypeID() override;
    /// Evaluates the operand into a byte that starts as 0; `result` is whether it stayed 0.
    void getTypedValue(bool& result, VariableAccessor* accessor) override;

private:
    TypedMathValue<bool>* mOperand;

    static std::atomic<unsigned int> mClassID;
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
