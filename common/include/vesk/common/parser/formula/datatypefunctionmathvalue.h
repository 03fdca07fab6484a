#ifndef VESK_COMMON_PARSER_FORMULA_DATATYPEFUNCTIONMATHVALUE_H
#define VESK_COMMON_PARSER_FORMULA_DATATYPEFUNCTIONMATHVALUE_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/parser/formula/scratchclaim.h>
#include <vesk/common/parser/formula/variablemathvalue.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functionid.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// A call of a member function bound to a datatype (a vector's "GetLength", a container's
/// "Size" ...) whose result is a T: Boolean (bool), UnsignedInteger32, Integer32, Integer64
/// (int64_t) or Float. The object the function works on is itself a formula node; calls
/// with any other result are UntypedDatatypeFunctionMathValue.
///
///     datatype->getArgumentSignature(signature, function);           // the declared one
///     MathValue* call = new (allocator)
///         DatatypeFunctionMathValue<unsigned int>(function, object, signature, argumentNodes);
///     unsigned int size = 0;
///     static_cast<TypedMathValue<unsigned int>*>(call)->getTypedValue(size, &accessor);
///
/// Each evaluation writes the argument nodes straight into the node's argument list, then
/// fetches the object: when the object node is a reference value (a variable) the call works
/// on the variable's own storage (getValueReference, asked anew each time), so a modifying
/// function changes the variable; otherwise on a private copy that the object node's value
/// overwrites at the start of every evaluation. getValue with a null result runs the
/// function for its effect only; getTypedValue always passes its result.
///
/// Ownership: the node takes over `object` and the argument nodes (at most
/// FunctionArgumentList::MAX_ARGUMENTS; more raise "arguments.size() <= 10" with "a function
/// call holds at most 10 arguments" and the extra ones are deleted at once); the two vectors
/// stay the caller's. The argument list lives in this node's allocator, the private object
/// value in the object datatype's own.
///
/// Failures: an ID without a registered function is reported by the datatype's registrar
/// and leaves the result as it was. The accessor is needed whenever the object or an
/// argument reads a variable.
///
/// Threads and re-entry: the argument list and the object value belong to the first thread
/// that evaluates the node; an evaluation on another thread, or one reached again from a host
/// function of the outer call, uses the node's spare list and value or ones made for it
/// (ScratchOwnership). Evaluations never wait.
template <class T>
class VESKCOMMON_API DatatypeFunctionMathValue : public VariableMathValue<T> {
public:
    /// A call of the member function `function` of `object`'s datatype; its argument list is
    /// laid out from the declared `argumentSignature`, and `arguments` must yield those
    /// datatypes (Integer32 may stand for UnsignedInteger32 and back).
    DatatypeFunctionMathValue(Reflection::Function::FunctionID function, MathValue* object,
                              Container::Vector<Reflection::Datatype::DatatypeID> const& argumentSignature,
                              Container::Vector<MathValue*> const& arguments);
    /// Deletes the argument nodes, gives the private object value back, deletes the object.
    ~DatatypeFunctionMathValue() override;

    /// The object node's variables, then each argument node's, in order.
    void getContainingVariables(Container::Vector<unsigned int>& ids) const override;
    /// Null: a call is never folded, and nothing below it is merged.
    MathValue* merge() override;
    /// Passed to the object node, then to each argument node in order.
    void replaceVariableAccessID(unsigned int oldID, unsigned int newID) override;
    /// The call, its result assigned to the T at `result` (out); null runs it for its effect.
    void getValue(void* result, VariableAccessor* accessor) override;
    /// The same call on a clone of the object, over clones of the arguments, with a fresh
    /// argument list and a copy of the private object value, from this node's allocator;
    /// null when that runs out.
    MathValue* clone() override;
    /// The same class, function and argument count, and pairwise equal argument nodes in
    /// order; the object nodes are not compared.
    bool isEqual(MathValue* other) override;
    unsigned int getTypeID() override;
    /// The call, its result assigned to `result` (out).
    void getTypedValue(T& result, VariableAccessor* accessor) override;
    /// All ones: a call reads no variable of its own.
    unsigned int getVariableAccessID() override;

private:
    DatatypeFunctionMathValue(DatatypeFunctionMathValue const& source, MathValue* object, MathValue* const* arguments);

    Reflection::Function::FunctionID mFunctionID;
    MathValue* mObject;
    Reflection::Datatype::DatatypeBase* mDatatype;
    Reflection::Function::FunctionArgumentList mArgumentList;
    MathValue* mArguments[Reflection::Function::FunctionArgumentList::MAX_ARGUMENTS];
    unsigned int mArgumentCount;
    void* mObjectValue;
    /// Which evaluation may write the argument list (and object value) now.
    ScratchOwnership mScratch;

    static std::atomic<unsigned int> mClassID;
};

extern template class VESKCOMMON_API DatatypeFunctionMathValue<bool>;
extern template class VESKCOMMON_API DatatypeFunctionMathValue<unsigned int>;
extern template class VESKCOMMON_API DatatypeFunctionMathValue<int>;
extern template class VESKCOMMON_API DatatypeFunctionMathValue<int64_t>;
extern template class VESKCOMMON_API DatatypeFunctionMathValue<float>;

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
