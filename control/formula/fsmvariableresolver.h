#ifndef VESK_CONTROL_FORMULA_FSMVARIABLERESOLVER_H
#define VESK_CONTROL_FORMULA_FSMVARIABLERESOLVER_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/parser/formula/variableresolver.h>
#include <vesk/control/api.h>

namespace VESK {
namespace Control {

class FSMMemory;

/// Turns the variable elements of an FSM's formulas into variable nodes while the FSM
/// loads: a "variable" element names, in its child "name", a variable of the FSM's memory,
/// and becomes a node holding that variable's handle (owner << 16 | index). The node class
/// follows the variable's datatype: ReferencedFSMMemMathValue<bool>, <int>, <int64_t>,
/// <unsigned int>, <float>, <Vec2<float>>, <Vec3<float>>, <BasicString<char>>, and
/// UntypedReferencedFSMMemMathValue for any other datatype. Nodes come from the resolver's
/// allocator and belong to the parser's caller.
///
/// FSM formulas have no constants or custom nodes of the resolver's making: resolveConstant
/// and createCustomMathValue raise "not implement and should not be calld in fsm" and
/// answer null.
///
/// Borrows the memory (it must outlive the resolver); one resolver serves the parses of one
/// FSM on the loading thread.
class VESKCONTROL_API FSMVariableResolver : public Common::Parser::Formula::VariableResolver {
public:
    FSMVariableResolver(FSMMemory* memory, Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mMemory(memory), mAllocator(allocator) {}

    /// The node of the variable named by `node`'s child "name"; null after
    /// PrintTagNameError without it, or with "unknown variable: " + name in `errorMsg` for a
    /// name the memory does not hold.
    Common::Parser::Formula::MathValue* resolveVariable(Common::Parser::XML::XMLNodeElements* node,
                                                        Common::Parser::Formula::Expression::ErrorMsg& errorMsg) override;
    Common::Parser::Formula::MathValue* resolveConstant(Common::Parser::XML::XMLNodeElements* node,
                                                        Common::Parser::Formula::Expression::ErrorMsg& errorMsg) override;
    Common::Parser::Formula::MathValue* createCustomMathValue(
        Common::Parser::XML::XMLNodeElements* node, Common::Parser::Formula::FunctionEnvironment* environment,
        Common::Parser::Formula::Expression::ErrorMsg& errorMsg) override;

private:
    FSMMemory* mMemory;
    Common::SharedPtr<Common::Memory::Allocator> mAllocator;
};

}  // namespace Control
}  // namespace VESK

#endif
