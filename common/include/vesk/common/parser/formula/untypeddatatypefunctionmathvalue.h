#ifndef VESK_COMMON_PARSER_FORMULA_UNTYPEDDATATYPEFUNCTIONMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_UNTYPEDDATATYPEFUNCTIONMATHVALUE_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/parser/formula/scratchclaim.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functionid.h>

#include <atomic>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// A call of a member function bound to a datatype whose result has no typed node: String,
/// a vector, a container element of such a type, or no result at all (return datatype
/// VOID_DATATYPE_ID, 0xFFFFFFFE, such as a container's "PushBack"). It works as
/// DatatypeFunctionMathValue (see there) with the result handed over untyped:
///
///     MathValue* push = new (allocator) UntypedDatatypeFunctionMathValue(
///         pushBackID, containerVariable, VOID_DATATYPE_ID, signature, argumentNodes);
///     push->getValue(nullptr, &accessor);   // appends to the variable itself
///
/// getValue with `result` (out; a live value of the return datatype) assigns the function's
/// result there; with a null result it runs the function for its effect only.
///
/// Ownership: the node takes over `object` and the argument nodes (at most
/// FunctionArgumentList::MAX_ARGUMENTS; more raise "arguments.size() <= 10" with "a function
/// call holds at most 10 arguments" and the extra ones are deleted at once); the two vectors
/// stay the caller's. The argument list and the argument table live in this node's
/// allocator, the private object value in the object datatype's own.
///
/// Threads and re-entry: the argument list and the object value belong to the first thread
/// that evaluates the node; an evaluation on another thread, or one reached again from a host
/// function of the outer call, uses the node's spare list and value or ones made for it
/// (ScratchOwnership). Evaluations never wait.
class VESKCOMMON_API UntypedDatatypeFunctionMathValue : public MathValue {
public:
    /// A call of the member function `function` of `object`'s datatype returning
    /// `returnType`; its argument list is laid out from the declared `argumentSignature`, and
    /// `arguments` must yield those datatypes.
    UntypedDatatypeFunctionMathValue(Reflection::Function::FunctionID function, MathValue* object,
                                     Reflection::Datatype::DatatypeID returnType,
                                     Container::Vector<Reflection::Datatype::DatatypeID> const& argumentSignature,
                                     Container::Vector<MathValue*> const& arguments);
    /// Deletes the argument nodes, gives the private object value back, deletes the object.
    ~UntypedDatatypeFunctionMathValue() override;

    /// The return datatype (VOID_DATATYPE_ID for a function without result).
    Reflection::Datatype::DatatypeID getDatatypeID() override;
    /// False.
    bool isConstant() override;
    /// The object node's variables, then each argument node's, in order.
    void getContainingVariables(Container::Vector<unsigned int>& ids) const override;
    /// Passed to the object node, then to each argument node in order.
    void replaceVariableAccessID(unsigned int oldID, unsigned int newID) override;
    /// The call, its result assigned to `result` (out); null runs it for its effect.
    void getValue(void* result, VariableAccessor* accessor) override;
    /// The same call on a clone of the object, over clones of the arguments, with a fresh
    /// argument list and a copy of the private object value, from this node's allocator;
    /// null when that runs out.
    MathValue* clone() override;
    /// The same class, function, return datatype and argument count, and pairwise equal
    /// argument nodes in order; the object nodes are not compared.
    bool isEqual(MathValue* other) override;
    unsigned int getTypeID() override;

private:
    UntypedDatatypeFunctionMathValue(UntypedDatatypeFunctionMathValue const& source, MathValue* object,
                                     MathValue* const* arguments);

    Reflection::Datatype::DatatypeID mReturnType;
    Reflection::Datatype::DatatypeBase* mDatatype;
    Reflection::Function::FunctionID mFunctionID;
    MathValue* mObject;
    Reflection::Function::FunctionArgumentList mArgumentList;
    Container::Vector<MathValue*> mArguments;
    void* mObjectValue;
    /// Which evaluation may write the argument list (and object value) now.
    ScratchOwnership mScratch;

    static std::atomic<unsigned int> mClassID;
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
