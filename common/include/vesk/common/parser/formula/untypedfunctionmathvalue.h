#ifndef VESK_COMMON_PARSER_FORMULA_UNTYPEDFUNCTIONMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_UNTYPEDFUNCTIONMATHVALUE_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/parser/formula/scratchclaim.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functionid.h>

#include <atomic>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// A call of a registered function whose return datatype has no typed call node (String, a
/// vector, a container ...; the void or invalid ID for a declaration without a usable
/// result). Each evaluation writes the argument nodes straight into the node's own argument
/// list and calls the function through the accessor's registrar:
///
///     UntypedFunctionMathValue* call = new (allocator)
///         UntypedFunctionMathValue(argumentNodes, functionID, argumentSignature, returnType);
///     call->getValue(&text, &accessor);   // text: a live value of the return datatype
///
/// Ownership: the node takes over the argument nodes (at most
/// FunctionArgumentList::MAX_ARGUMENTS; more raise "arguments.size() <= 10" with "a function
/// call holds at most 10 arguments" and the extra ones are deleted at once); the two vectors
/// stay the caller's. The argument list lives in this node's allocator.
///
/// Failures: an ID the registrar cannot run is reported by the registrar and leaves `result`
/// as it was. An accessor without a registrar raises "registrar != nullptr" with "a function
/// call needs an accessor with a function registrar" and calls nothing.
///
/// Threads and re-entry: the argument list belongs to the first thread that evaluates the
/// node; an evaluation on another thread, or one reached again from a host function of the
/// outer call, writes the node's spare list or a list made for it (ScratchOwnership).
/// Evaluations never wait.
class VESKCOMMON_API UntypedFunctionMathValue : public MathValue {
public:
    /// A call of `function` with the argument nodes `arguments` (taken over, in declaration
    /// order); its argument list is laid out from `argumentSignature` (the datatypes of the
    /// argument nodes) and `returnType` is the declared return datatype.
    UntypedFunctionMathValue(Container::Vector<MathValue*> const& arguments, Reflection::Function::FunctionID function,
                             Container::Vector<Reflection::Datatype::DatatypeID> const& argumentSignature,
                             Reflection::Datatype::DatatypeID returnType);
    /// Deletes the argument nodes.
    ~UntypedFunctionMathValue() override;

    /// The declared return datatype.
    Reflection::Datatype::DatatypeID getDatatypeID() override;
    /// False.
    bool isConstant() override;
    /// Each argument node's variables, in order.
    void getContainingVariables(Container::Vector<unsigned int>& ids) const override;
    /// Passed to each argument node in order.
    void replaceVariableAccessID(unsigned int oldID, unsigned int newID) override;
    /// The arguments into their slots, in order, then the registrar's callFunction with
    /// `result` (out; a live value of the return datatype). A null `result` runs the
    /// function for its effect only (the form for functions without result).
    void getValue(void* result, VariableAccessor* accessor) override;
    /// The same call over clones of the argument nodes and a fresh argument list, from this
    /// node's allocator; null when that runs out.
    MathValue* clone() override;
    /// The same function, return datatype and argument count, and pairwise equal argument
    /// nodes in order.
    bool isEqual(MathValue* other) override;
    unsigned int getTypeID() override;

private:
    UntypedFunctionMathValue(UntypedFunctionMathValue const& source, MathValue* const* arguments);

    Reflection::Datatype::DatatypeID mReturnType;
    Reflection::Function::FunctionID mFunctionID;
    Reflection::Function::FunctionArgumentList mArgumentList;
    MathValue* mArguments[Reflection::Function::FunctionArgumentList::MAX_ARGUMENTS];
    /// Which evaluation may write the argument list (and object value) now.
    ScratchOwnership mScratch;

    static std::atomic<unsigned int> mClassID;
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
