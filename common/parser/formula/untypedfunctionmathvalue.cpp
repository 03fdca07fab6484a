/*
 * Calls a registered free function when its argument and return types are known only at run time.
 * The argument nodes sit in a fixed array of slots that this node owns, and unused slots are null.
 * getValue passes the whole array to FormulaCall::callRegistered along with the function ID and
 * the argument list built from the signature.
 */
#include <vesk/common/parser/formula/untypedfunctionmathvalue.h>

#include <vesk/common/parser/formula/mathvaluetypeidholder.h>

#include "parser/formula/formulacall.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

using Reflection::Function::FunctionArgumentList;

namespace {
// Clone, destruction, comparison and evaluation use this full length, not the number of arguments
// actually given.
constexpr unsigned int SLOTS = FunctionArgumentList::MAX_ARGUMENTS;
}  // namespace

std::atomic<unsigned int> UntypedFunctionMathValue::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);

UntypedFunctionMathValue::UntypedFunctionMathValue(
    Container::Vector<MathValue*> const& arguments, Reflection::Function::FunctionID function,
    Container::Vector<Reflection::Datatype::DatatypeID> const& argumentSignature,
    Reflection::Datatype::DatatypeID returnType)
    : mReturnType(returnType), mFunctionID(function), mArgumentList(argumentSignature, getAllocatorOrTemp()) {
    // The returned count is not kept, so later code tells used slots from unused ones only by
    // testing for null.
    FormulaCall::takeArguments(arguments, mArguments);
}

// Takes over nodes that clone has already copied. The array must have all SLOTS entries, because
// every one is read, used or not.
UntypedFunctionMathValue::UntypedFunctionMathValue(UntypedFunctionMathValue const& source,
                                                   MathValue* const* arguments)
    : MathValue(), mReturnType(source.mReturnType), mFunctionID(source.mFunctionID),
      mArgumentList(source.mArgumentList) {
    for (unsigned int i = 0; i < SLOTS; ++i) {
        mArguments[i] = arguments[i];
    }
}

UntypedFunctionMathValue::~UntypedFunctionMathValue() {
    FormulaCall::deleteArguments(mArguments, SLOTS);
}

Reflection::Datatype::DatatypeID UntypedFunctionMathValue::getDatatypeID() {
    return mReturnType;
}

bool UntypedFunctionMathValue::isConstant() {
    // Constant arguments do not make the call constant, so operators above it leave it unfolded
    // and the function runs at each evaluation.
    return false;
}

void UntypedFunctionMathValue::getContainingVariables(Container::Vector<unsigned int>& ids) const {
    for (MathValue* argument : mArguments) {
        if (argument != nullptr) {
            argument->getContainingVariables(ids);
        }
    }
}

void UntypedFunctionMathValue::replaceVariableAccessID(unsigned int oldID, unsigned int newID) {
    for (MathValue* argument : mArguments) {
        // Covers calls with fewer arguments than slots.
        if (argument != nullptr) {
            argument->replaceVariableAccessID(oldID, newID);
        }
    }
}

void UntypedFunctionMathValue::getValue(void* result, VariableAccessor* accessor) {
    FormulaCall::callRegistered(this, mFunctionID, mArguments, SLOTS, mArgumentList, mScratch, result, accessor);
}

MathValue* UntypedFunctionMathValue::clone() {
    MathValue* arguments[SLOTS];
    // The copies are made before the node, so a failed argument copy returns null without building
    // a partial call.
    if (!FormulaCall::cloneArguments(mArguments, SLOTS, arguments)) {
        return nullptr;
    }
    MathValue* copy = new (getAllocatorOrTemp()) UntypedFunctionMathValue(*this, arguments);
    // No node owns the copied arguments at this point, so they would leak if they were not deleted
    // here.
    if (copy == nullptr) {
        FormulaCall::deleteArguments(arguments, SLOTS);
    }
    return copy;
}

bool UntypedFunctionMathValue::isEqual(MathValue* other) {
    // Must precede the cast, which is valid only when both nodes have the same class number.
    if (!isSameClass(other)) {
        return false;
    }
    UntypedFunctionMathValue* call = static_cast<UntypedFunctionMathValue*>(other);
    // The cheap comparisons of IDs and sizes come first, so the argument trees are walked only for
    // calls to the same function with the same return type.
    return mFunctionID == call->mFunctionID && mReturnType == call->mReturnType &&
           mArgumentList.size() == call->mArgumentList.size() &&
           FormulaCall::argumentsEqual(mArguments, call->mArguments, SLOTS);
}

unsigned int UntypedFunctionMathValue::getTypeID() {
    return MathValueTypeIDHolder::getClassID(mClassID);
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
