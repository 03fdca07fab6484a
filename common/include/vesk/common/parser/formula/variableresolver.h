#ifndef VESK_COMMON_PARSER_FORMULA_VARIABLERESOLVER_H
#define VESK_COMMON_PARSER_FORMULA_VARIABLERESOLVER_H

#include <vesk/common/api.h>
#include <vesk/common/parser/formula/expression.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {
class XMLNodeElements;
}  // namespace XML

namespace Formula {

class FunctionEnvironment;
class MathValue;

/// The parse-time half of a formula user's variables, implemented by that user (the control
/// library's FSM resolver, a host) and handed to the expression parser. The parser calls it
/// with the expression element it is parsing (borrowed for the call):
///
/// - resolveVariable for an element of expression type "variable";
/// - resolveConstant for one of expression type "constant" that the parser leaves to it;
/// - createCustomMathValue for an expression type, a unary or a binary operator the parser
///   does not handle itself.
///
/// Each returns a new node that belongs to the caller, or null after replacing the text of
/// `errorMsg` (in-out) with the reason. A null result with no error recorded is reported by
/// the parser. The resolver chooses the allocator of the nodes it makes.
class VESKCOMMON_API VariableResolver {
public:
    virtual ~VariableResolver();

    virtual MathValue* resolveVariable(XML::XMLNodeElements* node, Expression::ErrorMsg& errorMsg) = 0;
    virtual MathValue* resolveConstant(XML::XMLNodeElements* node, Expression::ErrorMsg& errorMsg) = 0;
    /// `environment` (borrowed, may be null) is the function environment of the parse.
    virtual MathValue* createCustomMathValue(XML::XMLNodeElements* node, FunctionEnvironment* environment,
                                             Expression::ErrorMsg& errorMsg) = 0;
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
