#ifndef VESK_COMMON_PARSER_FORMULA_VARIABLEMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_VARIABLEMATHVALUE_H

#include <vesk/common/api.h>
#include <vesk/common/parser/formula/typedmathvalue.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// A typed node whose value exists only at evaluation time: the variable nodes of the
/// formula users (read through the accessor) and the function-call nodes. It is never
/// constant, so folding leaves it in place and evaluates around it.
template <class T>
class VESKCOMMON_API VariableMathValue : public TypedMathValue<T> {
public:
    /// False.
    bool isConstant() override;

    /// The access ID of the variable the node reads (its meaning belongs to the resolver
    /// and accessor that made the node); call nodes, which read no variable, answer all
    /// ones (0xFFFFFFFF).
    virtual unsigned int getVariableAccessID() = 0;
};

template <class T>
bool VariableMathValue<T>::isConstant() {
    return false;
}

#define VESK_FORMULA_VARIABLE_EXTERN(T) extern template class VESKCOMMON_API VariableMathValue<T>;
VESK_FORMULA_VALUE_TYPES(VESK_FORMULA_VARIABLE_EXTERN)
#undef VESK_FORMULA_VARIABLE_EXTERN

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
