#ifndef VESK_COMMON_PARSER_FORMULA_FORMULACALL_H
#define VESK_COMMON_PARSER_FORMULA_FORMULACALL_H

// What the call nodes of formulas share: their argument nodes (at most
// FunctionArgumentList::MAX_ARGUMENTS, evaluated straight into the slots of the node's
// argument list) and, for member-function calls, the object value the call works on.

#include <vesk/common/container/vector.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/parser/formula/scratchclaim.h>
#include <vesk/common/parser/formula/variableaccessor.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functionid.h>
#include <vesk/common/reflection/function/functionregistrar.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {
namespace FormulaCall {

/// Copies the pointers of `arguments` into `slots` (MAX_ARGUMENTS entries, the unused ones
/// null) and answers how many it kept. More than MAX_ARGUMENTS raise "arguments.size() <=
/// 10" with "a function call holds at most 10 arguments"; the extra nodes are deleted, so
/// that the caller's hand-over of all of them still holds.
unsigned int takeArguments(Container::Vector<MathValue*> const& arguments, MathValue** slots);

/// Each non-null argument node, in order, into its slot of `list`. A slot the list does not
/// have raises the list's index assertion and its node is not evaluated.
inline void evaluateArguments(MathValue* const* arguments, unsigned int count,
                              Reflection::Function::FunctionArgumentList const& list, VariableAccessor* accessor) {
    for (unsigned int i = 0; i < count; ++i) {
        if (arguments[i] == nullptr) {
            continue;
        }
        void* slot = list.getValuePtr(i);
        if (slot != nullptr) {
            arguments[i]->getValue(slot, accessor);
        }
    }
}

/// Whether the argument nodes are pairwise equal, in order (null only equals null).
bool argumentsEqual(MathValue* const* left, MathValue* const* right, unsigned int count);

/// Clones of the argument nodes into `copies` (null stays null); false, with nothing left
/// over, when an allocator runs out.
bool cloneArguments(MathValue* const* arguments, unsigned int count, MathValue** copies);

/// Deletes the non-null argument nodes.
void deleteArguments(MathValue* const* arguments, unsigned int count);

/// The private object value of a member call on `object`: a default value of `datatype`
/// (its own allocator), or null when `object` is a reference value, whose own storage the
/// call then works on.
void* makeObjectValue(MathValue* object, Reflection::Datatype::DatatypeBase* datatype);

/// A copy of `source`'s object value for the cloned object node `object`, or null when that
/// is a reference value.
void* cloneObjectValue(MathValue* object, Reflection::Datatype::DatatypeBase* datatype, void const* objectValue);

/// Gives a private object value back (nothing for a reference value's borrowed address).
void releaseObjectValue(MathValue* object, Reflection::Datatype::DatatypeBase* datatype, void* objectValue);

/// Raises "registrar != nullptr" with "a function call needs an accessor with a function
/// registrar"; out of line, so that the check on every call's path stays a compare and a
/// branch.
__attribute__((noinline, cold)) void reportNoRegistrar();

/// The arguments into their slots of `list`, then `registrar`'s callFunction with `result`,
/// or its no-result form when `result` is null.
inline void invokeRegistered(Reflection::Function::FunctionRegistrar* registrar,
                             Reflection::Function::FunctionID function, MathValue* const* arguments,
                             unsigned int count, Reflection::Function::FunctionArgumentList const& list, void* result,
                             VariableAccessor* accessor) {
    evaluateArguments(arguments, count, list, accessor);
    if (result != nullptr) {
        registrar->callFunction(result, function, nullptr, list);
    } else {
        registrar->callFunction(function, nullptr, list);
    }
}

/// invokeRegistered for an evaluation that does not hold its node's own list: in the node's
/// spare list (`scratch`, SpareClaim; made from `node`'s allocator), or in a list of the same
/// layout as `list` made for this call when the spare is taken. Out of line, so that a call's
/// frame on the usual path, which recurses once per nested call while the arguments are
/// evaluated, holds no list.
__attribute__((noinline)) void invokeRegisteredAside(ScratchOwnership& scratch, MathValue const* node,
                                                     Reflection::Function::FunctionRegistrar* registrar,
                                                     Reflection::Function::FunctionID function,
                                                     MathValue* const* arguments, unsigned int count,
                                                     Reflection::Function::FunctionArgumentList const& list,
                                                     void* result, VariableAccessor* accessor);

/// One call of a registered function by the call node `node`: the arguments into their
/// slots, then the accessor's registrar's callFunction with `result`, or its no-result form
/// when `result` is null. An accessor without a registrar raises reportNoRegistrar's
/// assertion and nothing is evaluated or called. The slots are `list`'s when the evaluation
/// holds the node's own storage (`scratch`, ScratchClaim), else those of the node's spare
/// list or of a list of the same layout made for this call. Inline into each call node's
/// evaluation.
inline void callRegistered(MathValue const* node, Reflection::Function::FunctionID function,
                           MathValue* const* arguments, unsigned int count,
                           Reflection::Function::FunctionArgumentList const& list, ScratchOwnership& scratch,
                           void* result, VariableAccessor* accessor) {
    Reflection::Function::FunctionRegistrar* registrar =
        accessor != nullptr ? accessor->getFunctionRegistrar() : nullptr;
    if (registrar == nullptr) {
        reportNoRegistrar();
        return;
    }
    ScratchClaim claim(scratch);
    if (claim.held()) {
        invokeRegistered(registrar, function, arguments, count, list, result, accessor);
        return;
    }
    invokeRegisteredAside(scratch, node, registrar, function, arguments, count, list, result, accessor);
}

/// The arguments into their slots of `list`, then the object (a reference value's address
/// fetched anew, else the private value at `objectValue` refreshed), then `datatype`'s
/// callFunction with `result`, or its no-result form when `result` is null.
inline void invokeMember(Reflection::Datatype::DatatypeBase* datatype, Reflection::Function::FunctionID function,
                         MathValue* object, void* objectValue, MathValue* const* arguments, unsigned int count,
                         Reflection::Function::FunctionArgumentList const& list, void* result,
                         VariableAccessor* accessor) {
    evaluateArguments(arguments, count, list, accessor);
    if (object->isReferenceValue()) {
        objectValue = object->getValueReference(accessor);
    } else {
        object->getValue(objectValue, accessor);
    }
    if (result != nullptr) {
        datatype->callFunction(result, function, objectValue, list);
    } else {
        datatype->callFunction(function, objectValue, list);
    }
}

/// invokeMember for an evaluation that does not hold its node's own list and object value:
/// with the node's spare ones (`scratch`, SpareClaim; made from `node`'s allocator), or a
/// list of the same layout and a private value made for this call when the spare is taken.
/// Out of line, as invokeRegisteredAside.
__attribute__((noinline)) void invokeMemberAside(ScratchOwnership& scratch, MathValue const* node,
                                                 Reflection::Datatype::DatatypeBase* datatype,
                                                 Reflection::Function::FunctionID function, MathValue* object,
                                                 MathValue* const* arguments, unsigned int count,
                                                 Reflection::Function::FunctionArgumentList const& list,
                                                 void* result, VariableAccessor* accessor);

/// One member call by the call node `node`, invokeMember's steps. The slots and the private
/// value are `list` and `objectValue` when the evaluation holds the node's own storage
/// (`scratch`, ScratchClaim), else those of the node's spare or a list of the same layout
/// and a private value made for this call. Inline into each member call node's evaluation.
inline void callMember(MathValue const* node, Reflection::Datatype::DatatypeBase* datatype,
                       Reflection::Function::FunctionID function, MathValue* object, void* objectValue,
                       MathValue* const* arguments, unsigned int count,
                       Reflection::Function::FunctionArgumentList const& list, ScratchOwnership& scratch,
                       void* result, VariableAccessor* accessor) {
    ScratchClaim claim(scratch);
    if (claim.held()) {
        invokeMember(datatype, function, object, objectValue, arguments, count, list, result, accessor);
        return;
    }
    invokeMemberAside(scratch, node, datatype, function, object, arguments, count, list, result, accessor);
}

}  // namespace FormulaCall
}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
