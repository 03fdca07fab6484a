#ifndef VESK_COMMON_PARSER_FORMULA_UNTYPEDCOMPARISIONMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_UNTYPEDCOMPARISIONMATHVALUE_H

// The six comparisons of the datatypes without typed nodes: UntypedSmallerMathValue,
// UntypedSmallerEqualMathValue, UntypedEqualMathValue, UntypedGreaterEqualMathValue,
// UntypedGreaterMathValue and UntypedUnequalMathValue.

#include <vesk/common/api.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/typedmathvalue.h>
#include <vesk/common/parser/formula/untypedoperandsmathvalue.h>
#include <vesk/common/reflection/datatype/datatypebase.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// A comparison of two operands of one datatype that has no typed node (a vector, String, a
/// container, Double ...), answered by the datatype object with a Boolean, so it fits
/// wherever a condition is expected. getDatatypeID is Boolean; getLeftDatatypeID and
/// getRightDatatypeID give the operands' datatype. The classes report the operator codes of
/// the typed comparisons (20 to 25).
///
///     new (allocator) UntypedEqualMathValue(vec3fID, left, right);   // takes over both
///
/// The parser builds a node only when the datatype's has-operation answers true. A basic
/// datatype (Double, the 8- and 16-bit integers, UnsignedInteger64) answers true but its
/// call-operation only raises "callEqual only usable with non basic datatypes" (and the
/// like) and writes nothing: evaluation then leaves `result` as it was.
///
/// isEqual needs the same datatype object and equal operands in order.
///
/// merge: when both operands are constant, a new AtomicMathValue<bool> holding the node's
/// value, evaluated without an accessor into a bool that starts false (so a basic datatype
/// folds into false); null when the allocator runs out. Otherwise null, and the operands
/// are not merged either.
class VESKCOMMON_API UntypedComparisionMathValue : public UntypedOperandsMathValue<TypedMathValue<bool>> {
public:
    MathValue* merge() override;
    /// getValue with the address of `result` (out).
    void getTypedValue(bool& result, VariableAccessor* accessor) override;

protected:
    /// Takes over `left` and `right`, both yielding `datatype`; makes the scratch values.
    UntypedComparisionMathValue(Reflection::Datatype::DatatypeID datatype, MathValue* left, MathValue* right);
};

/// left < right (the datatype's callSmaller).
class VESKCOMMON_API UntypedSmallerMathValue : public UntypedBinaryMathValue<UntypedSmallerMathValue, UntypedComparisionMathValue> {
public:
    static constexpr Expression::Operation CODE = Expression::OP_SMALLER;
    static constexpr void (Reflection::Datatype::DatatypeBase::*OPERATION)(void*, void const*, void const*) =
        &Reflection::Datatype::DatatypeBase::callSmaller;
    static constexpr bool CROSSWISE_EQUAL = false;
    static constexpr bool SAME_DATATYPE = true;
    using UntypedBinaryMathValue::UntypedBinaryMathValue;
};

/// left <= right (the datatype's callSmallerEqual).
class VESKCOMMON_API UntypedSmallerEqualMathValue : public UntypedBinaryMathValue<UntypedSmallerEqualMathValue, UntypedComparisionMathValue> {
public:
    static constexpr Expression::Operation CODE = Expression::OP_SMALLEREQUAL;
    static constexpr void (Reflection::Datatype::DatatypeBase::*OPERATION)(void*, void const*, void const*) =
        &Reflection::Datatype::DatatypeBase::callSmallerEqual;
    static constexpr bool CROSSWISE_EQUAL = false;
    static constexpr bool SAME_DATATYPE = true;
    using UntypedBinaryMathValue::UntypedBinaryMathValue;
};

/// left == right (the datatype's callEqual).
class VESKCOMMON_API UntypedEqualMathValue : public UntypedBinaryMathValue<UntypedEqualMathValue, UntypedComparisionMathValue> {
public:
    static constexpr Expression::Operation CODE = Expression::OP_EQUAL;
    static constexpr void (Reflection::Datatype::DatatypeBase::*OPERATION)(void*, void const*, void const*) =
        &Reflection::Datatype::DatatypeBase::callEqual;
    static constexpr bool CROSSWISE_EQUAL = false;
    static constexpr bool SAME_DATATYPE = true;
    using UntypedBinaryMathValue::UntypedBinaryMathValue;
};

/// left >= right (the datatype's callGreaterEqual).
class VESKCOMMON_API UntypedGreaterEqualMathValue : public UntypedBinaryMathValue<UntypedGreaterEqualMathValue, UntypedComparisionMathValue> {
public:
    static constexpr Expression::Operation CODE = Expression::OP_GREATEREQUAL;
    static constexpr void (Reflection::Datatype::DatatypeBase::*OPERATION)(void*, void const*, void const*) =
        &Reflection::Datatype::DatatypeBase::callGreaterEqual;
    static constexpr bool CROSSWISE_EQUAL = false;
    static constexpr bool SAME_DATATYPE = true;
    using UntypedBinaryMathValue::UntypedBinaryMathValue;
};

/// left > right (the datatype's callGreater).
class VESKCOMMON_API UntypedGreaterMathValue : public UntypedBinaryMathValue<UntypedGreaterMathValue, UntypedComparisionMathValue> {
public:
    static constexpr Expression::Operation CODE = Expression::OP_GREATER;
    static constexpr void (Reflection::Datatype::DatatypeBase::*OPERATION)(void*, void const*, void const*) =
        &Reflection::Datatype::DatatypeBase::callGreater;
    static constexpr bool CROSSWISE_EQUAL = false;
    static constexpr bool SAME_DATATYPE = true;
    using UntypedBinaryMathValue::UntypedBinaryMathValue;
};

/// left != right (the datatype's callUnequal).
class VESKCOMMON_API UntypedUnequalMathValue : public UntypedBinaryMathValue<UntypedUnequalMathValue, UntypedComparisionMathValue> {
public:
    static constexpr Expression::Operation CODE = Expression::OP_UNEQUAL;
    static constexpr void (Reflection::Datatype::DatatypeBase::*OPERATION)(void*, void const*, void const*) =
        &Reflection::Datatype::DatatypeBase::callUnequal;
    static constexpr bool CROSSWISE_EQUAL = false;
    static constexpr bool SAME_DATATYPE = true;
    using UntypedBinaryMathValue::UntypedBinaryMathValue;
};

// Instantiated once, in veskcommon.
extern template class UntypedBinaryMathValue<UntypedSmallerMathValue, UntypedComparisionMathValue>;
extern template class UntypedBinaryMathValue<UntypedSmallerEqualMathValue, UntypedComparisionMathValue>;
extern template class UntypedBinaryMathValue<UntypedEqualMathValue, UntypedComparisionMathValue>;
extern template class UntypedBinaryMathValue<UntypedGreaterEqualMathValue, UntypedComparisionMathValue>;
extern template class UntypedBinaryMathValue<UntypedGreaterMathValue, UntypedComparisionMathValue>;
extern template class UntypedBinaryMathValue<UntypedUnequalMathValue, UntypedComparisionMathValue>;

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
