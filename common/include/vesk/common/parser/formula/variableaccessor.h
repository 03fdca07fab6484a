#ifndef VESK_COMMON_PARSER_FORMULA_VARIABLEACCESSOR_H
#define VESK_COMMON_PARSER_FORMULA_VARIABLEACCESSOR_H

#include <vesk/common/api.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Function {
class FunctionRegistrar;
}  // namespace Function
}  // namespace Reflection

namespace Parser {
namespace Formula {

/// The context a formula is evaluated in, implemented by the user of formulas (the control
/// library's FSM instances, a host) and handed to every MathValue::getValue. Variable nodes
/// convert it to the implementing class to reach the memory that holds their variables;
/// call nodes take from it the registrar that runs their functions.
///
/// The accessor is borrowed for the one evaluation; formulas never keep or delete it.
/// Whether it may serve several threads at once is the implementer's choice.
class VESKCOMMON_API VariableAccessor {
public:
    virtual ~VariableAccessor();

    /// The registrar that executes the function calls of a formula during evaluation; the
    /// accessor keeps ownership.
    virtual Reflection::Function::FunctionRegistrar* getFunctionRegistrar() const = 0;
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
