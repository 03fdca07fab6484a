#ifndef VESK_COMMON_PARSER_FORMULA_FUNCTIONMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_FUNCTIONMATHVALUE_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/parser/formula/scratchclaim.h>
#include <vesk/common/parser/formula/variablemathvalue.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functionid.h>
#include <vesk/common/utility/basicstring.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// A call of a declared function whose return datatype has a typed node: Boolean (bool),
/// Integer32 (int), Integer64 (int64_t), UnsignedInteger32 (unsigned int), Float and String
/// (BasicString<char>). FunctionEnvironment::getMathValue builds it for a "function"
/// element; calls with any other return datatype are UntypedFunctionMathValue.
///
///     FunctionMathValue<float>* call = new (allocator)
///         FunctionMathValue<float>(argumentNodes, functionID, argumentSignature);
///     float distance = 0.0f;
///     call->getTypedValue(distance, &accessor);   // through accessor.getFunctionRegistrar()
///
/// Each evaluation writes the argument nodes, in order, straight into the node's own
/// argument list, then calls the function through the accessor's registrar, which assigns
/// the result; nothing is allocated on the way (a String result may allocate inside the
/// string). The function ID belongs to the declarations the formula was parsed with: the
/// accessor's registrar must be bound over those declarations.
///
/// Ownership: the node takes over the argument nodes (at most
/// FunctionArgumentList::MAX_ARGUMENTS; more raise "arguments.size() <= 10" with "a function
/// call holds at most 10 arguments" and the extra ones are deleted at once); the vectors
/// stay the caller's. The argument list lives in this node's allocator.
///
/// Failures: an accessor without a registrar raises "registrar != nullptr" with "a function
/// call needs an accessor with a function registrar"; an ID the registrar cannot run is
/// reported by the registrar; either leaves `result` as it was.
///
/// Threads and re-entry: the argument list belongs to the first thread that evaluates the
/// node; an evaluation on another thread, or one reached again from a host function of the
/// outer call, writes the node's spare list or a list made for it (ScratchOwnership).
/// Evaluations never wait; the called function runs on the evaluating thread.
template <class T>
class VESKCOMMON_API FunctionMathValue : public VariableMathValue<T> {
public:
    /// A call of `function` with the argument nodes `arguments` (taken over, in order); its
    /// argument list is laid out from `signature`, the argument nodes' datatypes.
    FunctionMathValue(Container::Vector<MathValue*> const& arguments, Reflection::Function::FunctionID function,
                      Container::Vector<Reflection::Datatype::DatatypeID> const& signature);
    /// Deletes the argument nodes.
    ~FunctionMathValue() override;

    /// Each argument node's variables, in order.
    void getContainingVariables(Container::Vector<unsigned int>& ids) const override;
    /// Null, and nothing below is merged: only an accessor's registrar can run the call.
    MathValue* merge() override;
    /// Passed to each argument node in order.
    void replaceVariableAccessID(unsigned int oldID, unsigned int newID) override;
    /// The same call over clones of the argument nodes, with a fresh argument list of the
    /// same layout, from this node's allocator; null when that runs out.
    MathValue* clone() override;
    /// The same class, function and argument count, and pairwise equal argument nodes in
    /// order (stopping at the first difference).
    bool isEqual(MathValue* other) override;
    unsigned int getTypeID() override;
    /// The call, its result assigned to `result` (out).
    void getTypedValue(T& result, VariableAccessor* accessor) override;
    /// All ones: a call reads no variable of its own.
    unsigned int getVariableAccessID() override;

private:
    FunctionMathValue(FunctionMathValue const& source, MathValue* const* arguments);

    Reflection::Function::FunctionID mFunctionID;
    Reflection::Function::FunctionArgumentList mArgumentList;
    MathValue* mArguments[Reflection::Function::FunctionArgumentList::MAX_ARGUMENTS];
    unsigned int mArgumentCount;
    /// Which evaluation may write the argument list (and object value) now.
    ScratchOwnership mScratch;

    static std::atomic<unsigned int> mClassID;
};

#define VESK_FORMULA_FUNCTION_EXTERN(T) extern template class VESKCOMMON_API FunctionMathValue<T>;
VESK_FORMULA_VALUE_TYPES(VESK_FORMULA_FUNCTION_EXTERN)
#undef VESK_FORMULA_FUNCTION_EXTERN

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
