#ifndef VESK_COMMON_PARSER_FORMULA_UNTYPEDOPERATORMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_UNTYPEDOPERATORMATHVALUE_H

// The four arithmetic operators of the datatypes without typed nodes: UntypedAdditionMathValue,
// UntypedSubstractionMathValue, UntypedMultiplicationMathValue and UntypedDivisionMathValue.

#include <vesk/common/api.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/untypedoperandsmathvalue.h>
#include <vesk/common/reflection/datatype/datatypebase.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// An arithmetic operator over two operands of one datatype that has no typed node (a
/// vector, String, a container, Double ...), computed by the datatype object: the left value
/// is the operator's object, the right value its argument, and the result is a value of the
/// operand datatype. Every class reports operator code 100 (OP_NONE).
///
///     new (allocator) UntypedAdditionMathValue(stringID, left, right);   // takes over both
///
/// Whether the operation exists is the datatype's matter: the parser builds a node only when
/// the datatype's has-operation answers true. A basic datatype (Double, the 8- and 16-bit
/// integers, UnsignedInteger64) answers true but its call-operation only raises
/// "callAddition only usable with non basic datatypes" (and the like) and writes nothing:
/// evaluation then leaves `result` as it was.
///
/// merge: when both operands are constant, a new UntypedAtomicMathValue of the operand
/// datatype holding the node's value, evaluated without an accessor into a default value
/// made in this node's allocator (for a basic datatype that default stays); null when the
/// allocator runs out. Otherwise null, and the operands are not merged either.
class VESKCOMMON_API UntypedOperatorMathValue : public UntypedOperandsMathValue<MathValue> {
public:
    /// The operand datatype.
    Reflection::Datatype::DatatypeID getDatatypeID() override;
    MathValue* merge() override;

protected:
    /// Takes over `left` and `right`, both yielding `datatype`; makes the scratch values.
    UntypedOperatorMathValue(Reflection::Datatype::DatatypeID datatype, MathValue* left, MathValue* right);
};

/// left + right (the datatype's callAddition); equal also with swapped operands.
class VESKCOMMON_API UntypedAdditionMathValue
    : public UntypedBinaryMathValue<UntypedAdditionMathValue, UntypedOperatorMathValue> {
public:
    static constexpr Expression::Operation CODE = Expression::OP_NONE;
    static constexpr void (Reflection::Datatype::DatatypeBase::*OPERATION)(void*, void const*, void const*) =
        &Reflection::Datatype::DatatypeBase::callAddition;
    static constexpr bool CROSSWISE_EQUAL = true;
    static constexpr bool SAME_DATATYPE = false;
    using UntypedBinaryMathValue::UntypedBinaryMathValue;
};

/// left - right (callSubstraction); equal only with operands in the same order.
class VESKCOMMON_API UntypedSubstractionMathValue
    : public UntypedBinaryMathValue<UntypedSubstractionMathValue, UntypedOperatorMathValue> {
public:
    static constexpr Expression::Operation CODE = Expression::OP_NONE;
    static constexpr void (Reflection::Datatype::DatatypeBase::*OPERATION)(void*, void const*, void const*) =
        &Reflection::Datatype::DatatypeBase::callSubstraction;
    static constexpr bool CROSSWISE_EQUAL = false;
    static constexpr bool SAME_DATATYPE = false;
    using UntypedBinaryMathValue::UntypedBinaryMathValue;
};

/// left * right (callMultiplication); equal also with swapped operands.
class VESKCOMMON_API UntypedMultiplicationMathValue
    : public UntypedBinaryMathValue<UntypedMultiplicationMathValue, UntypedOperatorMathValue> {
public:
    static constexpr Expression::Operation CODE = Expression::OP_NONE;
    static constexpr void (Reflection::Datatype::DatatypeBase::*OPERATION)(void*, void const*, void const*) =
        &Reflection::Datatype::DatatypeBase::callMultiplication;
    static constexpr bool CROSSWISE_EQUAL = true;
    static constexpr bool SAME_DATATYPE = false;
    using UntypedBinaryMathValue::UntypedBinaryMathValue;
};

/// left / right (callDivision); equal only with operands in the same order.
class VESKCOMMON_API UntypedDivisionMathValue
    : public UntypedBinaryMathValue<UntypedDivisionMathValue, UntypedOperatorMathValue> {
public:
    static constexpr Expression::Operation CODE = Expression::OP_NONE;
    static constexpr void (Reflection::Datatype::DatatypeBase::*OPERATION)(void*, void const*, void const*) =
        &Reflection::Datatype::DatatypeBase::callDivision;
    static constexpr bool CROSSWISE_EQUAL = false;
    static constexpr bool SAME_DATATYPE = false;
    using UntypedBinaryMathValue::UntypedBinaryMathValue;
};

// Instantiated once, in veskcommon.
extern template class UntypedBinaryMathValue<UntypedAdditionMathValue, UntypedOperatorMathValue>;
extern template class UntypedBinaryMathValue<UntypedSubstractionMathValue, UntypedOperatorMathValue>;
extern template class
    UntypedBinaryMathValue<UntypedMultiplicationMathValue, UntypedOperatorMathValue>;
extern template class UntypedBinaryMathValue<UntypedDivisionMathValue, UntypedOperatorMathValue>;

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
