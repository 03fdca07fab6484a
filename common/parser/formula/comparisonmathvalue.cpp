/*
 * Supplies the six comparison operators of formula trees, each giving a bool from two operands of
 * one type. Order tests use the built-in operators, while equality and inequality go through
 * ValueRules::equalValues, so both follow one rule.
 */
#include <vesk/common/parser/formula/comparisonmathvalue.h>

#include "parser/formula/operatormathvaluebody.h"
#include "parser/formula/valuerules.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

// The built-in operators give the IEEE answers for Float: every order comparison and
// equality are false with a NaN operand.

template <class L, class Rt>
bool SmallerMathValue<L, Rt>::combine(L const& left, Rt const& right) {
    return left < right;
}

template <class L, class Rt>
bool SmallerEqualMathValue<L, Rt>::combine(L const& left, Rt const& right) {
    return left <= right;
}

template <class L, class Rt>
bool EqualMathValue<L, Rt>::combine(L const& left, Rt const& right) {
    return ValueRules::equalValues(left, right);
}

// Not to be rewritten as the negation of the smaller test: with a NaN operand both are false.
template <class L, class Rt>
bool GreaterEqualMathValue<L, Rt>::combine(L const& left, Rt const& right) {
    return left >= right;
}

template <class L, class Rt>
bool GreaterMathValue<L, Rt>::combine(L const& left, Rt const& right) {
    return left > right;
}

// As the exact negation of EqualMathValue, this is true when an operand is NaN, even for a NaN
// compared with itself.
template <class L, class Rt>
bool UnequalMathValue<L, Rt>::combine(L const& left, Rt const& right) {
    return !ValueRules::equalValues(left, right);
}

// The base takes bool as its result type, matching what combine returns, unlike the arithmetic
// operators, where result and operands share a type.
#define VESK_FORMULA_COMPARISON_INSTANCE(Operator, T)                    \
    template class BinaryOperatorMathValue<Operator<T, T>, bool, T, T>; \
    template class Operator<T, T>;
#define VESK_FORMULA_COMPARISON_INSTANCES(T)                   \
    VESK_FORMULA_COMPARISON_INSTANCE(SmallerMathValue, T)      \
    VESK_FORMULA_COMPARISON_INSTANCE(SmallerEqualMathValue, T) \
    VESK_FORMULA_COMPARISON_INSTANCE(EqualMathValue, T)        \
    VESK_FORMULA_COMPARISON_INSTANCE(GreaterEqualMathValue, T) \
    VESK_FORMULA_COMPARISON_INSTANCE(GreaterMathValue, T)      \
    VESK_FORMULA_COMPARISON_INSTANCE(UnequalMathValue, T)
// Four ordered types with six operators give 24 classes; bool adds two more, since it gets only
// equality and inequality.
VESK_FORMULA_COMPARISON_INSTANCES(unsigned int)
VESK_FORMULA_COMPARISON_INSTANCES(int)
VESK_FORMULA_COMPARISON_INSTANCES(int64_t)
VESK_FORMULA_COMPARISON_INSTANCES(float)
VESK_FORMULA_COMPARISON_INSTANCE(EqualMathValue, bool)
VESK_FORMULA_COMPARISON_INSTANCE(UnequalMathValue, bool)

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
