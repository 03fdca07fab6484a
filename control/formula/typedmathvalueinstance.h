#ifndef VESK_CONTROL_FORMULA_TYPEDMATHVALUEINSTANCE_H
#define VESK_CONTROL_FORMULA_TYPEDMATHVALUEINSTANCE_H

#include <vesk/common/parser/formula/typedmathvalue.h>
#include <vesk/control/api.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// A formula shared by every instance of an FSM: transition conditions are held this way.
/// It takes no lock: the formula's nodes claim their scratch storage per evaluation, so
/// instances on several threads, and an instance reached again from a host function the
/// condition called, may evaluate it at the same time without waiting for each other.
///
/// Borrows the formula: its owner (FSMTransition::cleanup) deletes it.
template <class T>
class VESKCONTROL_API TypedMathValueInstance {
public:
    explicit TypedMathValueInstance(TypedMathValue<T>* formula) : mFormula(formula) {}
    virtual ~TypedMathValueInstance() = default;
    TypedMathValueInstance(TypedMathValueInstance const&) = delete;
    TypedMathValueInstance& operator=(TypedMathValueInstance const&) = delete;

    /// `result` (out) = the formula's value with `accessor` (borrowed).
    virtual void getTypedValue(T& result, VariableAccessor* accessor) { mFormula->getTypedValue(result, accessor); }

    TypedMathValue<T>* mFormula;
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
