/*
 * Calls a member function on an object when the types involved are known only at run time. The
 * node takes over the object node and the argument nodes, and also keeps a value for the object
 * that is passed along with each call. getValue hands all of this to FormulaCall::callMember,
 * which receives the result storage as well. Cloning copies the child nodes first and then builds
 * the new call around them.
 */
#include <vesk/common/parser/formula/untypeddatatypefunctionmathvalue.h>

#include <vesk/common/parser/formula/mathvaluetypeidholder.h>

#include "parser/formula/formulacall.h"
#include "parser/formula/formuladatatypes.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

using Reflection::Function::FunctionArgumentList;

std::atomic<unsigned int> UntypedDatatypeFunctionMathValue::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);

UntypedDatatypeFunctionMathValue::UntypedDatatypeFunctionMathValue(
    Reflection::Function::FunctionID function, MathValue* object, Reflection::Datatype::DatatypeID returnType,
    Container::Vector<Reflection::Datatype::DatatypeID> const& argumentSignature,
    Container::Vector<MathValue*> const& arguments)
    : mReturnType(returnType),
      mDatatype(datatypeObjectOf(object->getDatatypeID())),
      mFunctionID(function),
      mObject(object),
      mArgumentList(argumentSignature, getAllocatorOrTemp()),
      mArguments(getAllocatorOrTemp()),
      mObjectValue(nullptr) {
    MathValue* slots[FunctionArgumentList::MAX_ARGUMENTS];
    unsigned int count = FormulaCall::takeArguments(arguments, slots);
    // One entry per declared argument; a node beyond the signature is kept (and owned) too.
    unsigned int size = static_cast<unsigned int>(argumentSignature.size());
    // Caps the declared count because clone copies the arguments into a fixed array of
    // MAX_ARGUMENTS entries.
    if (size > FunctionArgumentList::MAX_ARGUMENTS) {
        size = FunctionArgumentList::MAX_ARGUMENTS;
    }
    // Takes the larger of the two counts and fills the rest with null. With 3 declared and 2 given
    // there are 3 entries, the last one null; with 1 declared and 2 given there are 2. Code that
    // walks mArguments must therefore expect null entries.
    mArguments.resize(size > count ? size : count, nullptr);
    for (unsigned int i = 0; i < count; ++i) {
        mArguments[i] = slots[i];
    }
    mObjectValue = FormulaCall::makeObjectValue(object, mDatatype);
}

// Used by clone: the new node takes over object and arguments, which must already be copies and
// not the source's own nodes. The array must hold at least source.mArguments.size() entries, null
// ones included. mScratch is not taken from the source, so the two nodes do not start out sharing
// it through this constructor.
UntypedDatatypeFunctionMathValue::UntypedDatatypeFunctionMathValue(UntypedDatatypeFunctionMathValue const& source,
                                                                   MathValue* object, MathValue* const* arguments)
    : MathValue(),
      mReturnType(source.mReturnType),
      mDatatype(source.mDatatype),
      mFunctionID(source.mFunctionID),
      mObject(object),
      mArgumentList(source.mArgumentList),
      mArguments(getAllocatorOrTemp()),
      mObjectValue(FormulaCall::cloneObjectValue(object, source.mDatatype, source.mObjectValue)) {
    mArguments.assign(arguments, arguments + source.mArguments.size());
}

UntypedDatatypeFunctionMathValue::~UntypedDatatypeFunctionMathValue() {
    FormulaCall::deleteArguments(mArguments.data(), static_cast<unsigned int>(mArguments.size()));
    // Must run before mObject is deleted, because the release is given the object node too.
    FormulaCall::releaseObjectValue(mObject, mDatatype, mObjectValue);
    delete mObject;
}

Reflection::Datatype::DatatypeID UntypedDatatypeFunctionMathValue::getDatatypeID() {
    return mReturnType;
}

bool UntypedDatatypeFunctionMathValue::isConstant() {
    // Holds even when the object and all arguments are constant, so a surrounding operator does
    // not fold the call into a fixed value and it is made again on each evaluation.
    return false;
}

void UntypedDatatypeFunctionMathValue::getContainingVariables(Container::Vector<unsigned int>& ids) const {
    mObject->getContainingVariables(ids);
    for (MathValue* argument : mArguments) {
        // A declared argument that was not supplied has a null entry.
        if (argument != nullptr) {
            argument->getContainingVariables(ids);
        }
    }
}

void UntypedDatatypeFunctionMathValue::replaceVariableAccessID(unsigned int oldID, unsigned int newID) {
    mObject->replaceVariableAccessID(oldID, newID);
    for (MathValue* argument : mArguments) {
        if (argument != nullptr) {
            argument->replaceVariableAccessID(oldID, newID);
        }
    }
}

// The result must point to storage suitable for mReturnType, since a void pointer carries no type
// to check.
void UntypedDatatypeFunctionMathValue::getValue(void* result, VariableAccessor* accessor) {
    FormulaCall::callMember(this, mDatatype, mFunctionID, mObject, mObjectValue, mArguments.data(),
                            static_cast<unsigned int>(mArguments.size()), mArgumentList, mScratch, result, accessor);
}

MathValue* UntypedDatatypeFunctionMathValue::clone() {
    // The object is copied first, so each later failure has to delete that copy before returning
    // null.
    MathValue* object = mObject->clone();
    if (object == nullptr) {
        return nullptr;
    }
    unsigned int count = static_cast<unsigned int>(mArguments.size());
    MathValue* arguments[FunctionArgumentList::MAX_ARGUMENTS] = {};
    if (!FormulaCall::cloneArguments(mArguments.data(), count, arguments)) {
        delete object;
        return nullptr;
    }
    MathValue* copy = new (getAllocatorOrTemp()) UntypedDatatypeFunctionMathValue(*this, object, arguments);
    // The constructor did not run, so the copies still belong to this function and are deleted
    // here.
    if (copy == nullptr) {
        FormulaCall::deleteArguments(arguments, count);
        delete object;
    }
    return copy;
}

bool UntypedDatatypeFunctionMathValue::isEqual(MathValue* other) {
    if (!isSameClass(other)) {
        return false;
    }
    UntypedDatatypeFunctionMathValue* call = static_cast<UntypedDatatypeFunctionMathValue*>(other);
    return mFunctionID == call->mFunctionID && mReturnType == call->mReturnType &&
           mArgumentList.size() == call->mArgumentList.size() && mArguments.size() == call->mArguments.size() &&
           FormulaCall::argumentsEqual(mArguments.data(), call->mArguments.data(),
                                       static_cast<unsigned int>(mArguments.size()));
}

unsigned int UntypedDatatypeFunctionMathValue::getTypeID() {
    return MathValueTypeIDHolder::getClassID(mClassID);
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
