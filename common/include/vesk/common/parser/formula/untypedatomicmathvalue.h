#ifndef VESK_COMMON_PARSER_FORMULA_UNTYPEDATOMICMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_UNTYPEDATOMICMATHVALUE_H

#include <vesk/common/api.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/datatype/datatypeid.h>

#include <atomic>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// A constant of a datatype without a typed node (the 8-, 16- and unsigned 64-bit integers,
/// Double, the vectors, String, WString, the containers): the value is an untyped block that
/// the node owns and handles through the datatype object.
///
///     void* value = datatype->parseValue(text, allocator);         // in the node's allocator
///     MathValue* node = new (allocator) UntypedAtomicMathValue(value, datatype->getDatatypeID());
///
/// Ownership: the node takes `value`, which must be a constructed value of the datatype in
/// memory of the allocator the node is placed on; destruction ends it (destructValue) and
/// gives the block back to that allocator. The value must not be null.
///
/// Equality (isEqual): a constant of the same datatype whose value the datatype calls equal
/// (hasEqual, then callEqual). For a datatype whose callEqual only raises its assertion
/// ("callEqual only usable with non basic datatypes") the answer is false.
/// The accessor is never used and may be null. Evaluation may run on several threads at once.
class VESKCOMMON_API UntypedAtomicMathValue : public MathValue {
public:
    /// A constant of datatype `datatype` holding `value` (taken over, see above).
    UntypedAtomicMathValue(void* value, Reflection::Datatype::DatatypeID datatype);
    ~UntypedAtomicMathValue() override;

    /// The constant's datatype.
    Reflection::Datatype::DatatypeID getDatatypeID() override;
    /// Assigns the held value to the constructed value of the datatype at `result` (out).
    void getValue(void* result, VariableAccessor* accessor) override;
    /// A new constant holding a copy of the value, both from this node's allocator; null
    /// when the allocator runs out.
    MathValue* clone() override;
    bool isEqual(MathValue* other) override;
    unsigned int getTypeID() override;

    /// The held value (owned by this node).
    void const* getConstantValue() const { return mValue; }

private:
    Reflection::Datatype::DatatypeBase* mDatatype;
    Reflection::Datatype::DatatypeID mDatatypeID;
    void* mValue;

    static std::atomic<unsigned int> mClassID;
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
