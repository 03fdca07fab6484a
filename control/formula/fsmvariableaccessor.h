#ifndef VESK_CONTROL_FORMULA_FSMVARIABLEACCESSOR_H
#define VESK_CONTROL_FORMULA_FSMVARIABLEACCESSOR_H

#include <vesk/common/parser/formula/variableaccessor.h>
#include <vesk/control/api.h>

namespace VESK {
namespace Control {

class FSMMemory;

/// What an FSM instance hands the formulas of its FSM while they evaluate: the instance's
/// memory, which the variable nodes read, and the instance's registrar, through which the
/// call nodes run their functions. Every instance owns exactly one.
///
/// Borrows both: the instance that owns the accessor keeps the memory and the registrar
/// alive. The variable nodes of veskcontrol convert the accessor they are given to this
/// class, so they must not be evaluated with any other kind.
///
/// Threads: used by the call of the instance at work.
class VESKCONTROL_API FSMVariableAccessor : public Common::Parser::Formula::VariableAccessor {
public:
    /// An accessor over `memory` and `registrar` (both borrowed, may be null while unset).
    FSMVariableAccessor(FSMMemory* memory, Common::Reflection::Function::FunctionRegistrar* registrar)
        : mMemory(memory), mFunctionRegistrar(registrar) {}

    Common::Reflection::Function::FunctionRegistrar* getFunctionRegistrar() const override {
        return mFunctionRegistrar;
    }
    /// The memory the variable nodes read.
    FSMMemory* getMemory() const { return mMemory; }

private:
    FSMMemory* mMemory;
    Common::Reflection::Function::FunctionRegistrar* mFunctionRegistrar;
};

}  // namespace Control
}  // namespace VESK

#endif
