#ifndef VESK_COMMON_PARSER_FORMULA_FUNCTIONTYPE_H
#define VESK_COMMON_PARSER_FORMULA_FUNCTIONTYPE_H

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// The kind of function a formula node stands for, as MathValue::getFunctionType reports it
/// and Expression::containsFunctionInDisjunction searches for. Every node of the kit reports
/// FUNCTION_NONE; the type exists so that a host's own nodes can mark themselves.
enum FunctionType {
    FUNCTION_NONE = 0,
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
