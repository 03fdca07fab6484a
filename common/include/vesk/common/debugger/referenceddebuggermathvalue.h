#ifndef VESK_COMMON_DEBUGGER_REFERENCEDDEBUGGERMATHVALUE_H
#define VESK_COMMON_DEBUGGER_REFERENCEDDEBUGGERMATHVALUE_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/debugger/typedvariabletype.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/parser/formula/variablemathvalue.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/utility/basicstring.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

/// What the typed condition variables share: a formula node bound to a variable name of an
/// object type, which reads that variable of whichever instance the evaluation's accessor (the
/// instance's DebuggerVariableAccessor) names. V is the node's value type, the variable's storage
/// type; Node is the concrete class (clone makes one, and each concrete class has its own
/// number).
///
/// Every evaluation looks the address up by name through the instance
/// (ObjectInstance::getVariableValuePointer) and copies the value: scalars byte for byte at
/// their width (a Vec3 with its fourth stored component), strings and containers by
/// assignment. Nothing is ever written back: isReferenceValue is false, so a member-function
/// call on the variable works on a copy and cannot change the host's storage.
///
/// Without an accessor ("accessor != NULL" with "condition variables are read through an
/// attached instance"), or when the instance gives no address (its own assertion), the result
/// is left as it was. A null result raises "result != NULL" with "getValue needs result
/// storage". The operations a condition has no use for raise "not needed"
/// (getContainingVariables, replaceVariableAccessID, getValueReference: null, isEqual: false)
/// or "not implemented - not needed" (getVariableAccessID: all ones). Source
/// `common/debugger/referenceddebuggermathvalue`.
///
/// Made by DebuggerVariableResolver from the allocator of the breakpoint whose condition holds
/// it; owned by that condition. Threads: no lock of its own; evaluated under the server lock on
/// the thread that enters the breakpoint.
template <class V, class Node>
class VESKCOMMON_API DebuggerVariableNode : public Parser::Formula::VariableMathValue<V> {
public:
    /// A node reading the variable `name` ([in], copied).
    explicit DebuggerVariableNode(BasicString<char> const& name) : mName(name) {}

    void getContainingVariables(Container::Vector<unsigned int>& ids) const override;
    /// False: evaluation always copies (see the class comment).
    bool isReferenceValue() const override { return false; }
    void replaceVariableAccessID(unsigned int oldID, unsigned int newID) override;
    /// Copies the variable's current value into `result` ([out], a constructed V).
    void getValue(void* result, Parser::Formula::VariableAccessor* accessor) override;
    void* getValueReference(Parser::Formula::VariableAccessor* accessor) override;
    /// A Node of the same name from this node's allocator; null when it runs out.
    Parser::Formula::MathValue* clone() override;
    bool isEqual(Parser::Formula::MathValue* other) override;
    /// The concrete class's own number (MathValueTypeIDHolder).
    unsigned int getTypeID() override;
    /// As getValue.
    void getTypedValue(V& result, Parser::Formula::VariableAccessor* accessor) override;
    unsigned int getVariableAccessID() override;

    BasicString<char> const& getName() const { return mName; }

private:
    static std::atomic<unsigned int> mClassID;
    BasicString<char> const mName;
};

/// The condition variable of a scalar or string variable; T is one of the 21 element types of
/// the message encoding (VESK_DEBUGGER_ELEMENT_TYPES). See DebuggerVariableNode.
template <class T>
class VESKCOMMON_API ReferencedDebuggerMathValue : public DebuggerVariableNode<T, ReferencedDebuggerMathValue<T>> {
public:
    /// A node reading the variable `name` ([in], copied).
    explicit ReferencedDebuggerMathValue(BasicString<char> const& name)
        : DebuggerVariableNode<T, ReferencedDebuggerMathValue<T>>(name) {}
};

/// The condition variable of a container variable: its value is the whole
/// Container::Vector<T>, copied on every evaluation, and its datatype the container's
/// ("Container[Vec3f]" ...). See DebuggerVariableNode.
template <class T>
class VESKCOMMON_API ReferencedDebuggerMathValueVector
    : public DebuggerVariableNode<Container::Vector<T>, ReferencedDebuggerMathValueVector<T>> {
public:
    /// A node reading the container variable `name` ([in], copied).
    explicit ReferencedDebuggerMathValueVector(BasicString<char> const& name)
        : DebuggerVariableNode<Container::Vector<T>, ReferencedDebuggerMathValueVector<T>>(name) {}
};

/// The node of a variable whose datatype is none of the 42 the debugger's variable types have.
/// No variable type makes one today, so it cannot be evaluated: getValue raises "ToDo:
/// implement" and writes nothing; clone ("not needed") answers null, isEqual ("not needed")
/// false, getContainingVariables raises "not implemented - not needed". Its datatype is the
/// one it was made with; it is not a reference value. Source
/// `common/debugger/referenceddebuggermathvalue`.
class VESKCOMMON_API UntypedReferencedDebuggerMathValue : public Parser::Formula::MathValue {
public:
    /// A node for the variable `name` ([in], copied) of datatype `datatypeID`.
    UntypedReferencedDebuggerMathValue(BasicString<char> const& name,
                                       Reflection::Datatype::DatatypeID const& datatypeID)
        : mName(name), mDatatypeID(datatypeID) {}

    Reflection::Datatype::DatatypeID getDatatypeID() override { return mDatatypeID; }
    bool isConstant() override { return false; }
    void getContainingVariables(Container::Vector<unsigned int>& ids) const override;
    void getValue(void* result, Parser::Formula::VariableAccessor* accessor) override;
    Parser::Formula::MathValue* clone() override;
    bool isEqual(Parser::Formula::MathValue* other) override;
    unsigned int getTypeID() override;
    /// All ones, without an assertion.
    virtual unsigned int getVariableAccessID();

    BasicString<char> const& getName() const { return mName; }

private:
    static std::atomic<unsigned int> mClassID;
    BasicString<char> const mName;
    Reflection::Datatype::DatatypeID const mDatatypeID;
};

// Instantiated once, in veskcommon.
#define VESK_EXTERN_DEBUGGER_NODE(T)                                                                      \
    extern template class DebuggerVariableNode<T, ReferencedDebuggerMathValue<T>>;                        \
    extern template class DebuggerVariableNode<Container::Vector<T>, ReferencedDebuggerMathValueVector<T>>; \
    extern template class ReferencedDebuggerMathValue<T>;                                                 \
    extern template class ReferencedDebuggerMathValueVector<T>;
VESK_DEBUGGER_ELEMENT_TYPES(VESK_EXTERN_DEBUGGER_NODE)
#undef VESK_EXTERN_DEBUGGER_NODE

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
