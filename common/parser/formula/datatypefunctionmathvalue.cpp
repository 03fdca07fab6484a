/*
 * A formula node that calls a member function of a reflected datatype on an object, with both the
 * object and the arguments given as child nodes. The constructor looks up the datatype and
 * prepares an object value for the call; each evaluation passes these with the children to
 * FormulaCall::callMember. The node owns its children: the destructor deletes them and clone
 * copies them. Evaluation uses the node's own mScratch and mObjectValue, so threads evaluating one
 * node at the same time would share them.
 */
#include <vesk/common/parser/formula/datatypefunctionmathvalue.h>

#include <vesk/common/parser/formula/mathvaluetypeidholder.h>

#include "parser/formula/formulacall.h"
#include "parser/formula/formuladatatypes.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

template <class T>
std::atomic<unsigned int> DatatypeFunctionMathValue<T>::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);

// The object must not be null, as its datatype ID is read at once. mObjectValue is built from
// mDatatype, so mDatatype has to be declared before it in the class; members are initialised in
// that order.
template <class T>
DatatypeFunctionMathValue<T>::DatatypeFunctionMathValue(
    Reflection::Function::FunctionID function, MathValue* object,
    Container::Vector<Reflection::Datatype::DatatypeID> const& argumentSignature,
    Container::Vector<MathValue*> const& arguments)
    : mFunctionID(function),
      mObject(object),
      mDatatype(datatypeObjectOf(object->getDatatypeID())),
      mArgumentList(argumentSignature, this->getAllocatorOrTemp()),
      mArgumentCount(FormulaCall::takeArguments(arguments, mArguments)),
      mObjectValue(FormulaCall::makeObjectValue(object, mDatatype)) {}

// Takes over children that clone has already copied, rather than copying them itself, so a failed
// child copy is dealt with before this object exists.
template <class T>
DatatypeFunctionMathValue<T>::DatatypeFunctionMathValue(DatatypeFunctionMathValue const& source, MathValue* object,
                                                        MathValue* const* arguments)
    : VariableMathValue<T>(),
      mFunctionID(source.mFunctionID),
      mObject(object),
      mDatatype(source.mDatatype),
      mArgumentList(source.mArgumentList),
      mArgumentCount(source.mArgumentCount),
      mObjectValue(FormulaCall::cloneObjectValue(object, source.mDatatype, source.mObjectValue)) {
    // All slots are copied, not just the used ones, so the caller's array must have MAX_ARGUMENTS
    // entries, with null in the unused ones.
    for (unsigned int i = 0; i < Reflection::Function::FunctionArgumentList::MAX_ARGUMENTS; ++i) {
        mArguments[i] = arguments[i];
    }
}

template <class T>
DatatypeFunctionMathValue<T>::~DatatypeFunctionMathValue() {
    FormulaCall::deleteArguments(mArguments, mArgumentCount);
    // Releasing the object value still needs mObject, so the object is deleted last.
    FormulaCall::releaseObjectValue(mObject, mDatatype, mObjectValue);
    delete mObject;
}

// Gathers the IDs from the object first and then from the arguments, all into the same list.
template <class T>
void DatatypeFunctionMathValue<T>::getContainingVariables(Container::Vector<unsigned int>& ids) const {
    mObject->getContainingVariables(ids);
    for (unsigned int i = 0; i < mArgumentCount; ++i) {
        mArguments[i]->getContainingVariables(ids);
    }
}

template <class T>
MathValue* DatatypeFunctionMathValue<T>::merge() {
    return nullptr;
}

template <class T>
void DatatypeFunctionMathValue<T>::replaceVariableAccessID(unsigned int oldID, unsigned int newID) {
    mObject->replaceVariableAccessID(oldID, newID);
    for (unsigned int i = 0; i < mArgumentCount; ++i) {
        mArguments[i]->replaceVariableAccessID(oldID, newID);
    }
}

// The result must point to a T: getTypedValue passes the address of its T to the very same call.
template <class T>
void DatatypeFunctionMathValue<T>::getValue(void* result, VariableAccessor* accessor) {
    FormulaCall::callMember(this, mDatatype, mFunctionID, mObject, mObjectValue, mArguments, mArgumentCount,
                            mArgumentList, mScratch, result, accessor);
}

template <class T>
void DatatypeFunctionMathValue<T>::getTypedValue(T& result, VariableAccessor* accessor) {
    // The call itself rather than through getValue: one virtual call less per evaluation.
    FormulaCall::callMember(this, mDatatype, mFunctionID, mObject, mObjectValue, mArguments, mArgumentCount,
                            mArgumentList, mScratch, &result, accessor);
}

// Copies the children first and the node last, returning null if any part fails.
template <class T>
MathValue* DatatypeFunctionMathValue<T>::clone() {
    MathValue* object = mObject->clone();
    if (object == nullptr) {
        return nullptr;
    }
    MathValue* arguments[Reflection::Function::FunctionArgumentList::MAX_ARGUMENTS] = {};
    if (!FormulaCall::cloneArguments(mArguments, mArgumentCount, arguments)) {
        // Only the object is deleted here, so cloneArguments must itself clean up the copies it
        // made before failing.
        delete object;
        return nullptr;
    }
    MathValue* copy = new (this->getAllocatorOrTemp()) DatatypeFunctionMathValue(*this, object, arguments);
    // With a null result the constructor never ran, so the copied children still belong to this
    // method and are deleted here.
    if (copy == nullptr) {
        FormulaCall::deleteArguments(arguments, mArgumentCount);
        delete object;
    }
    return copy;
}

template <class T>
bool DatatypeFunctionMathValue<T>::isEqual(MathValue* other) {
    if (!this->isSameClass(other)) {
        return false;
    }
    DatatypeFunctionMathValue* call = static_cast<DatatypeFunctionMathValue*>(other);
    return mFunctionID == call->mFunctionID && mArgumentList.size() == call->mArgumentList.size() &&
           mArgumentCount == call->mArgumentCount &&
           FormulaCall::argumentsEqual(mArguments, call->mArguments, mArgumentCount);
}

template <class T>
unsigned int DatatypeFunctionMathValue<T>::getTypeID() {
    return MathValueTypeIDHolder::getClassID(mClassID);
}

template <class T>
unsigned int DatatypeFunctionMathValue<T>::getVariableAccessID() {
    return 0xFFFFFFFFu;
}

// These five are the result types a member call can have in a formula; a further one needs its own
// line here to link.
template class DatatypeFunctionMathValue<bool>;
template class DatatypeFunctionMathValue<unsigned int>;
template class DatatypeFunctionMathValue<int>;
template class DatatypeFunctionMathValue<int64_t>;
template class DatatypeFunctionMathValue<float>;

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
