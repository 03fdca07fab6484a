/*
 * Instantiates the logical AND and OR nodes and supplies the combine step, which the inherited
 * getTypedValue calls once it has evaluated both operands.
 */
#include <vesk/common/parser/formula/logicalmathvalue.h>

#include "parser/formula/operatormathvaluebody.h"
#include "parser/formula/valuerules.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

template class BinaryOperatorMathValue<AndMathValue, bool, bool, bool>;
template class BinaryOperatorMathValue<OrMathValue, bool, bool, bool>;

// The && skips no operand evaluation, because left and right are finished values by the time
// combine runs.
bool AndMathValue::combine(bool const& left, bool const& right) {
    return ValueRules::byteOf(left) != 0 && ValueRules::byteOf(right) != 0;
}

bool OrMathValue::combine(bool const& left, bool const& right) {
    return ValueRules::byteOf(left) != 0 || ValueRules::byteOf(right) != 0;
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
