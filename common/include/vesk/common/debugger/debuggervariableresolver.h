#ifndef VESK_COMMON_DEBUGGER_DEBUGGERVARIABLERESOLVER_H
#define VESK_COMMON_DEBUGGER_DEBUGGERVARIABLERESOLVER_H

#include <vesk/common/api.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/parser/formula/variableresolver.h>

namespace VESK {
namespace Common {
namespace Debugger {

class ObjectType;

/// Turns the variable elements of a breakpoint condition into condition variables while the
/// condition is parsed. The condition names variables of one object type; each becomes a node
/// bound to the name, which reads that variable of the instance it is evaluated for:
///
///     DebuggerVariableResolver resolver(allocator, objectType);
///     Parser::Formula::Expression::ErrorMsg error;
///     MathValue* condition = Parser::Formula::Expression::parse(element, &resolver, nullptr,
///                                                               allocator, error, true);
///     ...
///     bool holds = false;
///     condition->getValue(&holds, instance->getVariableAccessor());
///
/// A "variable" element holds the name as its first child, `<name>hp</name>`. The node's
/// datatype is always the variable's (the element's own "datatype" is not read):
/// ReferencedDebuggerMathValue<T> for the 21 element types, ReferencedDebuggerMathValueVector<T>
/// for their containers, UntypedReferencedDebuggerMathValue for any other datatype.
///
/// Conditions have no constants or custom nodes of the resolver's making: resolveConstant and
/// createCustomMathValue raise "not implement and should not be calld in debugger" and answer
/// null (source `common/debugger/debuggervariableresolver`).
///
/// Nodes come from the resolver's allocator and belong to the parser's caller. The object type
/// is borrowed and must outlive the resolver; one resolver serves one parse, on the thread that
/// installs the condition (the server thread, under the server lock).
class VESKCOMMON_API DebuggerVariableResolver : public Parser::Formula::VariableResolver {
public:
    /// Nodes from `allocator` ([in]) for variables of `objectType` ([in], borrowed).
    DebuggerVariableResolver(SharedPtr<Memory::Allocator> const& allocator, ObjectType* objectType)
        : mAllocator(allocator), mObjectType(objectType) {}
    ~DebuggerVariableResolver() override;

    DebuggerVariableResolver(DebuggerVariableResolver const&) = delete;
    DebuggerVariableResolver& operator=(DebuggerVariableResolver const&) = delete;

    /// The node of the variable named by `node`'s first child "name". Null when there is no
    /// such child (XMLTreeReader::PrintTagNameError, `errorMsg` unchanged), when the type
    /// does not know the name (its own assertion, then "unknown variable: <name>" in
    /// `errorMsg`), and when the allocator runs out (no text).
    Parser::Formula::MathValue* resolveVariable(Parser::XML::XMLNodeElements* node,
                                                Parser::Formula::Expression::ErrorMsg& errorMsg) override;
    /// Null, after "not implement and should not be calld in debugger".
    Parser::Formula::MathValue* resolveConstant(Parser::XML::XMLNodeElements* node,
                                                Parser::Formula::Expression::ErrorMsg& errorMsg) override;
    /// Null, after "not implement and should not be calld in debugger".
    Parser::Formula::MathValue* createCustomMathValue(Parser::XML::XMLNodeElements* node,
                                                      Parser::Formula::FunctionEnvironment* environment,
                                                      Parser::Formula::Expression::ErrorMsg& errorMsg) override;

private:
    SharedPtr<Memory::Allocator> mAllocator;
    ObjectType* mObjectType;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
