#ifndef VESK_COMMON_PARSER_FORMULA_ATOMICMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_ATOMICMATHVALUE_H

#include <vesk/common/api.h>
#include <vesk/common/parser/formula/typedmathvalue.h>
#include <vesk/common/utility/basicstring.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// A constant of a typed datatype: Boolean (bool), UnsignedInteger32, Integer32, Integer64
/// (int64_t), Float and String (BasicString<char>, a copy the node owns). The parser makes
/// the constants it reads itself; operator folding (merge) makes them from constant
/// subtrees; FSM transitions use a Boolean true as the condition of a transition without
/// one.
///
///     MathValue* three = new (allocator) AtomicMathValue<int>(3);
///     MathValue* folded = new (allocator) AtomicMathValue<int>(constantSubtree);
///
/// Equality (isEqual) compares values: Float by IEEE equality (a NaN constant equals
/// nothing, +0 equals -0), Boolean by its byte, String by its characters up to the first 0.
/// The accessor is never used and may be null. Evaluation may run on several threads at once.
template <class T>
class VESKCOMMON_API AtomicMathValue : public TypedMathValue<T> {
public:
    /// A constant holding `value` (copied).
    explicit AtomicMathValue(T const& value);
    /// A constant holding the value of `node` (borrowed: neither kept nor freed), evaluated
    /// without an accessor. A null or non-constant `node` throws a pointer to a new
    /// BasicString<char> holding "cannot init atomic value with non static value" (the
    /// catcher deletes it); the half-made constant is freed again.
    explicit AtomicMathValue(TypedMathValue<T>* node);

    /// Null: a constant is already folded.
    MathValue* merge() override;
    /// A new constant with the same value from this node's allocator; null when the
    /// allocator (or, for a String, the string allocator) runs out.
    MathValue* clone() override;
    bool isEqual(MathValue* other) override;
    unsigned int getTypeID() override;
    /// `result` = the held value.
    void getTypedValue(T& result, VariableAccessor* accessor) override;

private:
    T mValue;

    static std::atomic<unsigned int> mClassID;
};

#define VESK_FORMULA_ATOMIC_EXTERN(T) extern template class VESKCOMMON_API AtomicMathValue<T>;
VESK_FORMULA_VALUE_TYPES(VESK_FORMULA_ATOMIC_EXTERN)
#undef VESK_FORMULA_ATOMIC_EXTERN

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
