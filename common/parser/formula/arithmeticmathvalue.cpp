/*
 * Supplies the four arithmetic operators of formula trees. Each combine only forwards two
 * evaluated operands to ValueRules, which holds the actual arithmetic, while
 * BinaryOperatorMathValue provides the node around it.
 */
#include <vesk/common/parser/formula/arithmeticmathvalue.h>

#include "parser/formula/operatormathvaluebody.h"
#include "parser/formula/valuerules.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

template <class L, class Rt>
L AdditionMathValue<L, Rt>::combine(L const& left, Rt const& right) {
    return ValueRules::add<L>(left, right);
}

template <class L, class Rt>
L SubstractionMathValue<L, Rt>::combine(L const& left, Rt const& right) {
    return ValueRules::subtract<L>(left, right);
}

template <class L, class Rt>
L MultiplicationMathValue<L, Rt>::combine(L const& left, Rt const& right) {
    return ValueRules::multiply<L>(left, right);
}

template <class L, class Rt>
L DivisionMathValue<L, Rt>::combine(L const& left, Rt const& right) {
    return ValueRules::divide<L>(left, right);
}

// Instantiates the shared base together with the operator. The template bodies live in a .cpp, so
// a combination not listed here fails at link time.
#define VESK_FORMULA_ARITHMETIC_INSTANCE(Operator, T)                 \
    template class BinaryOperatorMathValue<Operator<T, T>, T, T, T>; \
    template class Operator<T, T>;
#define VESK_FORMULA_ARITHMETIC_INSTANCES(T)                     \
    VESK_FORMULA_ARITHMETIC_INSTANCE(AdditionMathValue, T)       \
    VESK_FORMULA_ARITHMETIC_INSTANCE(SubstractionMathValue, T)   \
    VESK_FORMULA_ARITHMETIC_INSTANCE(MultiplicationMathValue, T) \
    VESK_FORMULA_ARITHMETIC_INSTANCE(DivisionMathValue, T)
// Both operands and the result share one type; four operators over four types give 16 operator
// classes. Mixed pairs such as int with float are not instantiated.
VESK_FORMULA_ARITHMETIC_INSTANCES(unsigned int)
VESK_FORMULA_ARITHMETIC_INSTANCES(int)
VESK_FORMULA_ARITHMETIC_INSTANCES(int64_t)
VESK_FORMULA_ARITHMETIC_INSTANCES(float)

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
