#ifndef VESK_COMMON_PARSER_FORMULA_LOGICALMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_LOGICALMATHVALUE_H

// The two binary logical operators: AndMathValue and OrMathValue.

#include <vesk/common/api.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/operatormathvalue.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

class AndMathValue;
class OrMathValue;

// Declared before the classes derive from them, so that the export mark applies.
extern template class VESKCOMMON_API BinaryOperatorMathValue<AndMathValue, bool, bool, bool>;
extern template class VESKCOMMON_API BinaryOperatorMathValue<OrMathValue, bool, bool, bool>;

/// left and right (operator code 30): true when both operand bytes are not 0. Both operands
/// are always evaluated, left first: And does not short-circuit, so a function called on
/// the right runs whatever the left gives. Swapped operands count as equal (isEqual).
/// Expression's chain helpers take trees of these nodes apart and build them.
///
///     new (allocator) AndMathValue(left, right);   // takes over both operands
class VESKCOMMON_API AndMathValue : public BinaryOperatorMathValue<AndMathValue, bool, bool, bool> {
public:
    static constexpr Expression::Operation OPERATION = Expression::OP_AND;
    static constexpr bool CROSSWISE_EQUAL = true;
    using BinaryOperatorMathValue<AndMathValue, bool, bool, bool>::BinaryOperatorMathValue;
    static bool combine(bool const& left, bool const& right);
};

/// left or right (operator code 31): true when at least one operand byte is not 0; both
/// operands are always evaluated, left first. Swapped operands count as equal (isEqual).
class VESKCOMMON_API OrMathValue : public BinaryOperatorMathValue<OrMathValue, bool, bool, bool> {
public:
    static constexpr Expression::Operation OPERATION = Expression::OP_OR;
    static constexpr bool CROSSWISE_EQUAL = true;
    using BinaryOperatorMathValue<OrMathValue, bool, bool, bool>::BinaryOperatorMathValue;
    static bool combine(bool const& left, bool const& right);
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
