/*
 * Implements a call node whose result has the static type T. The node owns its argument nodes and
 * one argument list laid out by the signature. getTypedValue passes both to callRegistered, where
 * mScratch decides whether this evaluation may fill that list or must use other storage. The
 * remaining methods mostly pass their work on to the arguments.
 */
#include <vesk/common/parser/formula/functionmathvalue.h>

#include <vesk/common/parser/formula/mathvaluetypeidholder.h>

#include "parser/formula/formulacall.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

using Reflection::Function::FunctionArgumentList;

// Each T has its own variable, so calls with different result types do not share a class ID.
template <class T>
std::atomic<unsigned int> FunctionMathValue<T>::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);

template <class T>
FunctionMathValue<T>::FunctionMathValue(Container::Vector<MathValue*> const& arguments,
                                        Reflection::Function::FunctionID function,
                                        Container::Vector<Reflection::Datatype::DatatypeID> const& signature)
    : mFunctionID(function),
      mArgumentList(signature, this->getAllocatorOrTemp()),
      mArgumentCount(FormulaCall::takeArguments(arguments, mArguments)) {}

template <class T>
FunctionMathValue<T>::FunctionMathValue(FunctionMathValue const& source, MathValue* const* arguments)
    : VariableMathValue<T>(),
      mFunctionID(source.mFunctionID),
      mArgumentList(source.mArgumentList),
      mArgumentCount(source.mArgumentCount) {
    // Copies every slot, not just the used ones, so the caller's array must have MAX_ARGUMENTS
    // entries with null in the unused tail. The nodes must be fresh clones, as this node will
    // delete them.
    for (unsigned int i = 0; i < FunctionArgumentList::MAX_ARGUMENTS; ++i) {
        mArguments[i] = arguments[i];
    }
}

template <class T>
FunctionMathValue<T>::~FunctionMathValue() {
    FormulaCall::deleteArguments(mArguments, mArgumentCount);
}

template <class T>
void FunctionMathValue<T>::getContainingVariables(Container::Vector<unsigned int>& ids) const {
    // The call adds no ID of its own; what is collected comes from the argument subtrees.
    for (unsigned int i = 0; i < mArgumentCount; ++i) {
        mArguments[i]->getContainingVariables(ids);
    }
}

template <class T>
MathValue* FunctionMathValue<T>::merge() {
    // Calling the function takes a registrar, which only an evaluation's accessor supplies, so a
    // call gives no merged node even when its arguments are constant.
    return nullptr;
}

template <class T>
void FunctionMathValue<T>::replaceVariableAccessID(unsigned int oldID, unsigned int newID) {
    for (unsigned int i = 0; i < mArgumentCount; ++i) {
        mArguments[i]->replaceVariableAccessID(oldID, newID);
    }
}

template <class T>
void FunctionMathValue<T>::getTypedValue(T& result, VariableAccessor* accessor) {
    // The result address is never null, so the form of callFunction with a result is used. Without
    // a registrar the result keeps its previous value.
    FormulaCall::callRegistered(this, mFunctionID, mArguments, mArgumentCount, mArgumentList, mScratch, &result,
                                accessor);
}

template <class T>
MathValue* FunctionMathValue<T>::clone() {
    // Starts all null because cloneArguments writes only the used slots, while the copying
    // constructor reads all of them.
    MathValue* arguments[FunctionArgumentList::MAX_ARGUMENTS] = {};
    if (!FormulaCall::cloneArguments(mArguments, mArgumentCount, arguments)) {
        return nullptr;
    }
    MathValue* copy = new (this->getAllocatorOrTemp()) FunctionMathValue(*this, arguments);
    if (copy == nullptr) {
        // No node took over the clones, so they are still this method's to delete.
        FormulaCall::deleteArguments(arguments, mArgumentCount);
    }
    return copy;
}

template <class T>
bool FunctionMathValue<T>::isEqual(MathValue* other) {
    if (!this->isSameClass(other)) {
        return false;
    }
    FunctionMathValue* call = static_cast<FunctionMathValue*>(other);
    // The class check above makes the cast valid, and equal counts must be known before the arrays
    // are compared. Order matters: f(a, b) equals f(b, a) only if a and b are equal.
    return mFunctionID == call->mFunctionID && mArgumentCount == call->mArgumentCount &&
           FormulaCall::argumentsEqual(mArguments, call->mArguments, mArgumentCount);
}

template <class T>
unsigned int FunctionMathValue<T>::getTypeID() {
    return MathValueTypeIDHolder::getClassID(mClassID);
}

template <class T>
unsigned int FunctionMathValue<T>::getVariableAccessID() {
    // The same answer for every call; the IDs of variables in the arguments come from
    // getContainingVariables.
    return 0xFFFFFFFFu;
}

#define VESK_FORMULA_FUNCTION_INSTANCE(T) template class FunctionMathValue<T>;
// The member definitions are visible only here, so using a T outside this list fails at link time.
VESK_FORMULA_VALUE_TYPES(VESK_FORMULA_FUNCTION_INSTANCE)
#undef VESK_FORMULA_FUNCTION_INSTANCE

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
