#ifndef VESK_COMMON_PARSER_FORMULA_COMPARISONMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_COMPARISONMATHVALUE_H

// The six comparisons of the typed datatypes: SmallerMathValue, SmallerEqualMathValue,
// GreaterEqualMathValue and GreaterMathValue for UnsignedInteger32, Integer32, Integer64
// (int64_t) and Float; EqualMathValue and UnequalMathValue for those and Boolean; all <T, T>.

#include <vesk/common/api.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/operatormathvalue.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// Comparisons of formulas, one node class per operator (its operator code after the name),
/// each yielding a Boolean:
///
/// | operator                    | UnsignedInteger32 | Integer32, Integer64 | Float          | Boolean         |
/// |-----------------------------|-------------------|----------------------|----------------|-----------------|
/// | SmallerMathValue (20)       | unsigned order    | signed order         | IEEE order     | -               |
/// | SmallerEqualMathValue (21)  | unsigned order    | signed order         | IEEE order     | -               |
/// | EqualMathValue (22)         | equal bits        | equal bits           | IEEE equality  | equal bytes     |
/// | GreaterEqualMathValue (23)  | unsigned order    | signed order         | IEEE order     | -               |
/// | GreaterMathValue (24)       | unsigned order    | signed order         | IEEE order     | -               |
/// | UnequalMathValue (25)       | not equal         | not equal            | not equal      | bytes differ    |
///
/// A NaN operand makes every Float comparison false except unequal, which is true; +0 equals
/// -0. Boolean operands compare their bytes, so a variable byte 2 is not equal to true.
///
///     new (allocator) SmallerMathValue<float, float>(left, right);   // takes over both operands
template <class L, class Rt>
class VESKCOMMON_API SmallerMathValue : public BinaryOperatorMathValue<SmallerMathValue<L, Rt>, bool, L, Rt> {
public:
    static constexpr Expression::Operation OPERATION = Expression::OP_SMALLER;
    static constexpr bool CROSSWISE_EQUAL = false;
    using BinaryOperatorMathValue<SmallerMathValue<L, Rt>, bool, L, Rt>::BinaryOperatorMathValue;
    static bool combine(L const& left, Rt const& right);
};

/// left <= right (see SmallerMathValue).
template <class L, class Rt>
class VESKCOMMON_API SmallerEqualMathValue
    : public BinaryOperatorMathValue<SmallerEqualMathValue<L, Rt>, bool, L, Rt> {
public:
    static constexpr Expression::Operation OPERATION = Expression::OP_SMALLEREQUAL;
    static constexpr bool CROSSWISE_EQUAL = false;
    using BinaryOperatorMathValue<SmallerEqualMathValue<L, Rt>, bool, L, Rt>::BinaryOperatorMathValue;
    static bool combine(L const& left, Rt const& right);
};

/// left == right (see SmallerMathValue).
template <class L, class Rt>
class VESKCOMMON_API EqualMathValue : public BinaryOperatorMathValue<EqualMathValue<L, Rt>, bool, L, Rt> {
public:
    static constexpr Expression::Operation OPERATION = Expression::OP_EQUAL;
    static constexpr bool CROSSWISE_EQUAL = false;
    using BinaryOperatorMathValue<EqualMathValue<L, Rt>, bool, L, Rt>::BinaryOperatorMathValue;
    static bool combine(L const& left, Rt const& right);
};

/// left >= right (see SmallerMathValue).
template <class L, class Rt>
class VESKCOMMON_API GreaterEqualMathValue
    : public BinaryOperatorMathValue<GreaterEqualMathValue<L, Rt>, bool, L, Rt> {
public:
    static constexpr Expression::Operation OPERATION = Expression::OP_GREATEREQUAL;
    static constexpr bool CROSSWISE_EQUAL = false;
    using BinaryOperatorMathValue<GreaterEqualMathValue<L, Rt>, bool, L, Rt>::BinaryOperatorMathValue;
    static bool combine(L const& left, Rt const& right);
};

/// left > right (see SmallerMathValue).
template <class L, class Rt>
class VESKCOMMON_API GreaterMathValue : public BinaryOperatorMathValue<GreaterMathValue<L, Rt>, bool, L, Rt> {
public:
    static constexpr Expression::Operation OPERATION = Expression::OP_GREATER;
    static constexpr bool CROSSWISE_EQUAL = false;
    using BinaryOperatorMathValue<GreaterMathValue<L, Rt>, bool, L, Rt>::BinaryOperatorMathValue;
    static bool combine(L const& left, Rt const& right);
};

/// left != right (see SmallerMathValue).
template <class L, class Rt>
class VESKCOMMON_API UnequalMathValue : public BinaryOperatorMathValue<UnequalMathValue<L, Rt>, bool, L, Rt> {
public:
    static constexpr Expression::Operation OPERATION = Expression::OP_UNEQUAL;
    static constexpr bool CROSSWISE_EQUAL = false;
    using BinaryOperatorMathValue<UnequalMathValue<L, Rt>, bool, L, Rt>::BinaryOperatorMathValue;
    static bool combine(L const& left, Rt const& right);
};

#define VESK_FORMULA_COMPARISON_EXTERN(Operator, T)                                    \
    extern template class VESKCOMMON_API BinaryOperatorMathValue<Operator<T, T>, bool, T, T>; \
    extern template class VESKCOMMON_API Operator<T, T>;
#define VESK_FORMULA_COMPARISON_EXTERN_ALL(T)                \
    VESK_FORMULA_COMPARISON_EXTERN(SmallerMathValue, T)      \
    VESK_FORMULA_COMPARISON_EXTERN(SmallerEqualMathValue, T) \
    VESK_FORMULA_COMPARISON_EXTERN(EqualMathValue, T)        \
    VESK_FORMULA_COMPARISON_EXTERN(GreaterEqualMathValue, T) \
    VESK_FORMULA_COMPARISON_EXTERN(GreaterMathValue, T)      \
    VESK_FORMULA_COMPARISON_EXTERN(UnequalMathValue, T)
VESK_FORMULA_COMPARISON_EXTERN_ALL(unsigned int)
VESK_FORMULA_COMPARISON_EXTERN_ALL(int)
VESK_FORMULA_COMPARISON_EXTERN_ALL(int64_t)
VESK_FORMULA_COMPARISON_EXTERN_ALL(float)
VESK_FORMULA_COMPARISON_EXTERN(EqualMathValue, bool)
VESK_FORMULA_COMPARISON_EXTERN(UnequalMathValue, bool)
#undef VESK_FORMULA_COMPARISON_EXTERN_ALL
#undef VESK_FORMULA_COMPARISON_EXTERN

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
