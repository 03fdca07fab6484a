#ifndef VESK_COMMON_PARSER_FORMULA_TYPEDMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_TYPEDMATHVALUE_H

#include <vesk/common/api.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/datatype/typeddatatype.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// A formula node whose value is a T: it reports the DatatypeID that the reflection layer
/// gives T, and evaluates straight into a T through getTypedValue; getValue is getTypedValue
/// on the T its result pointer points to. The typed operators of the kit evaluate their
/// operands this way, without a datatype object.
///
/// veskcommon compiles the instances for bool, unsigned int, int, int64_t, float and
/// BasicString<char> once, so that every module reads the DatatypeID through veskcommon's
/// registration; another module that instances it for a further T answers from its own
/// registration of T (registerStandardDatatypes). getValue with a null result raises
/// "result != nullptr" with "getValue needs result storage" and evaluates nothing.
template <class T>
class VESKCOMMON_API TypedMathValue : public MathValue {
public:
    /// GET_DATATYPE_ID(T).
    Reflection::Datatype::DatatypeID getDatatypeID() override;
    /// getTypedValue on `*static_cast<T*>(result)`.
    void getValue(void* result, VariableAccessor* accessor) override;

    /// Evaluates the node into `result` (out). `accessor` (borrowed) may be null only when
    /// the node is constant.
    virtual void getTypedValue(T& result, VariableAccessor* accessor) = 0;
};

template <class T>
Reflection::Datatype::DatatypeID TypedMathValue<T>::getDatatypeID() {
    return GET_DATATYPE_ID(T);
}

/// Raises the assertion of getValue without result storage; out of line, so that getValue
/// stays a test and a call.
__attribute__((noinline, cold)) VESKCOMMON_API void reportNoResultStorage();

template <class T>
void TypedMathValue<T>::getValue(void* result, VariableAccessor* accessor) {
    if (result == nullptr) {
        reportNoResultStorage();
        return;
    }
    getTypedValue(*static_cast<T*>(result), accessor);
}

/// Applies X to each value type of veskcommon's typed formula nodes (Boolean,
/// UnsignedInteger32, Integer32, Integer64, Float, String).
#define VESK_FORMULA_VALUE_TYPES(X) X(bool) X(unsigned int) X(int) X(int64_t) X(float) X(BasicString<char>)

#define VESK_FORMULA_TYPED_EXTERN(T) extern template class VESKCOMMON_API TypedMathValue<T>;
VESK_FORMULA_VALUE_TYPES(VESK_FORMULA_TYPED_EXTERN)
#undef VESK_FORMULA_TYPED_EXTERN

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
