#ifndef VESK_COMMON_PARSER_FORMULA_FUNCTIONENVIRONMENT_H
#define VESK_COMMON_PARSER_FORMULA_FUNCTIONENVIRONMENT_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/reflection/function/functiondeclarationmanager.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Function {
class FunctionRegistrar;
}  // namespace Function
}  // namespace Reflection

namespace Parser {
namespace XML {
class XMLNodeElements;
}  // namespace XML

namespace Formula {

class MathValue;
class VariableResolver;

/// What the expression parser needs to build function calls: the functions a formula may
/// call (a FunctionDeclarationManager), the registrar that wants to learn which of them the
/// parsed formulas call (optional), and the allocator that call nodes, their argument nodes
/// and temporary vectors come from. The control library makes one per FSM while it parses
/// the FSM's formulas; a host makes its own:
///
///     FunctionEnvironment environment(declarations, &registrar, allocator);
///     MathValue* formula = Expression::parse(element, &resolver, &environment, allocator);
///     ...                                        // registrar.getRequiredFunctions() now
///                                                // lists every function the formula calls
///     formula->getValue(&result, &accessor);     // calls through accessor's registrar
///
/// A call element reads, in this order:
///
///     <x datatype="..." expressiontype="function">
///         <functionname>Distance</functionname>
///         <argumentlist>
///             <argument datatype="Vec3f" expressiontype="variable" .../>
///             <argument datatype="Vec3f" expressiontype="variable" .../>
///         </argumentlist>
///     </x>
///
/// The call is typed by the declared return datatype (FunctionMathValue<T> for Boolean,
/// Integer32, Integer64, UnsignedInteger32, Float and String, UntypedFunctionMathValue for
/// every other one); the element's "datatype" plays no part.
///
/// Ownership: the environment shares the declarations and the allocator (counted
/// references, released with it) and borrows the registrar, which must outlive every parse
/// through the environment. Copies share the same three. Nodes it builds belong to the
/// caller of the parse.
///
/// Threads: an environment is used on the parsing thread only.
///
/// Failures are recorded in the parse's Expression::ErrorMsg (the last text wins) and the
/// call answers null, with no node left behind:
/// - "unknown function or wrong signature: \"" name "\"" when no declaration of the name
///   has matching argument datatypes (Integer32 and UnsignedInteger32 count as one);
/// - "function \"" name "\" is called with more than 10 arguments";
/// - whatever a failing argument recorded.
/// A missing "functionname" or "argumentlist" child is reported through
/// XMLTreeReader::PrintTagNameError and records nothing. A declaration whose return
/// datatype is void or unknown raises "returnValueType != DatatypeID() && returnValueType
/// != GET_DATATYPE_ID(void)" with "cannot use functions inside a function without
/// returnvalue or unknown returnvaluetype" and still gives an untyped call node.
class VESKCOMMON_API FunctionEnvironment {
public:
    /// An environment over `declarations` (shared; should not be empty, an empty one knows
    /// no function), reporting to `registrar` (borrowed, may be null) and building from
    /// `allocator` (shared).
    FunctionEnvironment(SharedPtr<Reflection::Function::FunctionDeclarationManager> const& declarations,
                        Reflection::Function::FunctionRegistrar* registrar,
                        SharedPtr<Memory::Allocator> const& allocator);
    FunctionEnvironment(FunctionEnvironment const& other);
    FunctionEnvironment& operator=(FunctionEnvironment const& other);
    ~FunctionEnvironment();

    /// The declarations formulas parsed through this environment may call.
    SharedPtr<Reflection::Function::FunctionDeclarationManager> const& getFunctionDeclarations() const;

    /// The call node of the "function" element `node` (borrowed; its read cursor moves past
    /// the children it reads), its arguments parsed with `resolver` (borrowed) and this
    /// environment, made from this environment's allocator. When the registrar is set, the
    /// called function is added to its required functions (each function once). Null on
    /// failure (see the class comment), `errorMsg` (in-out) holding the reason where one is
    /// recorded.
    MathValue* getMathValue(XML::XMLNodeElements* node, VariableResolver* resolver, Expression::ErrorMsg& errorMsg);

    /// Parses the "argument" children of `argumentList` (borrowed) in document order with
    /// Expression::parse (the given `resolver` and `environment`, this environment's
    /// allocator, `errorMsg`) and appends the nodes to `arguments` (in-out; the caller owns
    /// them then). Reading stops at the end, at a child of another name (left unread) or at
    /// an "argument" that is text rather than an element (read past). When an argument
    /// fails, the remaining ones are still parsed (each failure replaces the recorded
    /// text), then every node built here is destroyed, `arguments` is left as it was and
    /// the answer is false; otherwise true. No children give no arguments.
    bool parseFunctionArgumentList(Container::Vector<MathValue*>& arguments, XML::XMLNodeElements* argumentList,
                                   VariableResolver* resolver, FunctionEnvironment* environment,
                                   Expression::ErrorMsg& errorMsg);

private:
    SharedPtr<Memory::Allocator> mAllocator;
    SharedPtr<Reflection::Function::FunctionDeclarationManager> mFunctionDeclarations;
    Reflection::Function::FunctionRegistrar* mFunctionRegistrar;
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
