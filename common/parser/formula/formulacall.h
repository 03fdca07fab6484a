#ifndef VESK_COMMON_PARSER_FORMULA_FORMULACALL_H
#define VESK_COMMON_PARSER_FORMULA_FORMULACALL_H

// What the call nodes of formulas share: their argument nodes (at most
// FunctionArgumentList::MAX_ARGUMENTS, evaluated straight into the slots of the node's
// argument list) and, for member-function calls, the object value the call works on.

#include <vesk/common/container/vector.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functionid.h>

#include <atomic>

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
void evaluateArguments(MathValue* const* arguments, unsigned int count,
                       Reflection::Function::FunctionArgumentList const& list, VariableAccessor* accessor);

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

/// One call of a registered function: the arguments into their slots, then the accessor's
/// registrar's callFunction with `result`, or its no-result form when `result` is null. An
/// accessor without a registrar raises "registrar != nullptr" with "a function call needs an
/// accessor with a function registrar" and nothing is evaluated or called. The slots are
/// `list`'s when the call claims the node's scratch (`busy`, ScratchClaim), else those of a
/// list of the same layout made for this call.
void callRegistered(Reflection::Function::FunctionID function, MathValue* const* arguments, unsigned int count,
                    Reflection::Function::FunctionArgumentList const& list, std::atomic<bool>& busy, void* result,
                    VariableAccessor* accessor);

/// One member call: the arguments into their slots, then the object (a reference value's
/// address fetched anew, else the private value refreshed), then the datatype's callFunction
/// with `result`, or its no-result form when `result` is null. The slots and the private
/// value are `list` and `objectValue` when the call claims the node's scratch (`busy`,
/// ScratchClaim), else a list of the same layout and a private value made for this call.
void callMember(Reflection::Datatype::DatatypeBase* datatype, Reflection::Function::FunctionID function,
                MathValue* object, void* objectValue, MathValue* const* arguments, unsigned int count,
                Reflection::Function::FunctionArgumentList const& list, std::atomic<bool>& busy, void* result,
                VariableAccessor* accessor);

}  // namespace FormulaCall
}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
