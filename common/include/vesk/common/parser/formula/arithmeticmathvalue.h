#ifndef VESK_COMMON_PARSER_FORMULA_ARITHMETICMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_ARITHMETICMATHVALUE_H

// The four arithmetic operators of the numeric typed datatypes: AdditionMathValue,
// SubstractionMathValue, MultiplicationMathValue and DivisionMathValue, each for
// UnsignedInteger32, Integer32, Integer64 (int64_t) and Float, <T, T>.

#include <vesk/common/api.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/operatormathvalue.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// Arithmetic of formulas, one node class per operator (its operator code after the name):
///
/// | operator                          | integers                                 | Float            |
/// |-----------------------------------|------------------------------------------|------------------|
/// | AdditionMathValue (11)            | wraps modulo 2^32 or 2^64                | IEEE single      |
/// | SubstractionMathValue (10)        | left - right, wraps                      | IEEE single      |
/// | MultiplicationMathValue (6)       | the low 32 or 64 bits of the product     | IEEE single      |
/// | DivisionMathValue (5)             | left / right, truncated toward zero      | IEEE single      |
///
/// Integer overflow is no error: the smallest signed value divided by -1 gives the smallest
/// value. Integer division by zero gives 0 and raises "right != 0" with "integer division by
/// zero". Float division by zero gives an infinity of the matching sign, 0 / 0 NaN; every
/// node rounds its result to single precision.
///
///     new (allocator) AdditionMathValue<int, int>(left, right);   // takes over both operands
template <class L, class Rt>
class VESKCOMMON_API AdditionMathValue : public BinaryOperatorMathValue<AdditionMathValue<L, Rt>, L, L, Rt> {
public:
    static constexpr Expression::Operation OPERATION = Expression::OP_ADDITION;
    static constexpr bool CROSSWISE_EQUAL = false;
    using BinaryOperatorMathValue<AdditionMathValue<L, Rt>, L, L, Rt>::BinaryOperatorMathValue;
    static L combine(L const& left, Rt const& right);
};

/// left - right (see AdditionMathValue for the rules).
template <class L, class Rt>
class VESKCOMMON_API SubstractionMathValue
    : public BinaryOperatorMathValue<SubstractionMathValue<L, Rt>, L, L, Rt> {
public:
    static constexpr Expression::Operation OPERATION = Expression::OP_SUBSTRACTION;
    static constexpr bool CROSSWISE_EQUAL = false;
    using BinaryOperatorMathValue<SubstractionMathValue<L, Rt>, L, L, Rt>::BinaryOperatorMathValue;
    static L combine(L const& left, Rt const& right);
};

/// left * right (see AdditionMathValue for the rules).
template <class L, class Rt>
class VESKCOMMON_API MultiplicationMathValue
    : public BinaryOperatorMathValue<MultiplicationMathValue<L, Rt>, L, L, Rt> {
public:
    static constexpr Expression::Operation OPERATION = Expression::OP_MULTIPLICATION;
    static constexpr bool CROSSWISE_EQUAL = false;
    using BinaryOperatorMathValue<MultiplicationMathValue<L, Rt>, L, L, Rt>::BinaryOperatorMathValue;
    static L combine(L const& left, Rt const& right);
};

/// left / right (see AdditionMathValue for the rules and the division by zero).
template <class L, class Rt>
class VESKCOMMON_API DivisionMathValue : public BinaryOperatorMathValue<DivisionMathValue<L, Rt>, L, L, Rt> {
public:
    static constexpr Expression::Operation OPERATION = Expression::OP_DIVISION;
    static constexpr bool CROSSWISE_EQUAL = false;
    using BinaryOperatorMathValue<DivisionMathValue<L, Rt>, L, L, Rt>::BinaryOperatorMathValue;
    static L combine(L const& left, Rt const& right);
};

#define VESK_FORMULA_ARITHMETIC_EXTERN(Operator, T)                                 \
    extern template class VESKCOMMON_API BinaryOperatorMathValue<Operator<T, T>, T, T, T>; \
    extern template class VESKCOMMON_API Operator<T, T>;
#define VESK_FORMULA_ARITHMETIC_EXTERN_ALL(T)                  \
    VESK_FORMULA_ARITHMETIC_EXTERN(AdditionMathValue, T)       \
    VESK_FORMULA_ARITHMETIC_EXTERN(SubstractionMathValue, T)   \
    VESK_FORMULA_ARITHMETIC_EXTERN(MultiplicationMathValue, T) \
    VESK_FORMULA_ARITHMETIC_EXTERN(DivisionMathValue, T)
VESK_FORMULA_ARITHMETIC_EXTERN_ALL(unsigned int)
VESK_FORMULA_ARITHMETIC_EXTERN_ALL(int)
VESK_FORMULA_ARITHMETIC_EXTERN_ALL(int64_t)
VESK_FORMULA_ARITHMETIC_EXTERN_ALL(float)
#undef VESK_FORMULA_ARITHMETIC_EXTERN_ALL
#undef VESK_FORMULA_ARITHMETIC_EXTERN

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
