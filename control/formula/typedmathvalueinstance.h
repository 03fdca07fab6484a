#ifndef VESK_CONTROL_FORMULA_TYPEDMATHVALUEINSTANCE_H
#define VESK_CONTROL_FORMULA_TYPEDMATHVALUEINSTANCE_H

#include <vesk/common/parser/formula/typedmathvalue.h>
#include <vesk/common/threading/spinlock.h>
#include <vesk/control/api.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// A formula shared by every instance of an FSM, evaluated one caller at a time: call and
/// operator nodes keep scratch values while they evaluate, so two threads must not run the
/// same formula at once. Transition conditions are held this way.
///
/// Borrows the formula: its owner (FSMTransition::cleanup) deletes it; the destructor
/// destroys only the lock.
template <class T>
class VESKCONTROL_API TypedMathValueInstance {
public:
    /// Spins before the lock yields, as the kit's other short-held locks do.
    static constexpr unsigned int SPIN_COUNT = 4000;

    explicit TypedMathValueInstance(TypedMathValue<T>* formula) : mFormula(formula), mLock(SPIN_COUNT) {}
    virtual ~TypedMathValueInstance() = default;
    TypedMathValueInstance(TypedMathValueInstance const&) = delete;
    TypedMathValueInstance& operator=(TypedMathValueInstance const&) = delete;

    /// `result` (out) = the formula's value with `accessor` (borrowed), under the lock.
    virtual void getTypedValue(T& result, VariableAccessor* accessor) {
        Threading::SpinLockGuard guard(mLock);
        mFormula->getTypedValue(result, accessor);
    }

    TypedMathValue<T>* mFormula;

private:
    Threading::SpinLock mLock;
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
