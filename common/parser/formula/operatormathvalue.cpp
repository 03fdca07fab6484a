/*
 * Instantiates the operator base class for its operand types, using the member definitions in
 * operatormathvaluebody.h.
 */
#include <vesk/common/parser/formula/operatormathvalue.h>

#include "parser/formula/operatormathvaluebody.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

template class OperatorMathValue<unsigned int, unsigned int, unsigned int>;
template class OperatorMathValue<int, int, int>;
template class OperatorMathValue<int64_t, int64_t, int64_t>;
template class OperatorMathValue<float, float, float>;
// The first argument is the result type, so from here on two operands of one type give a bool
// instead of a value of their own type.
template class OperatorMathValue<bool, unsigned int, unsigned int>;
template class OperatorMathValue<bool, int, int>;
template class OperatorMathValue<bool, int64_t, int64_t>;
template class OperatorMathValue<bool, float, float>;
template class OperatorMathValue<bool, bool, bool>;

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
