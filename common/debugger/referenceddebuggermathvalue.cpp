/*
 * Lets formula nodes read variables of a debugged object instance by name. A typed node keeps the
 * name alone; getValue and getTypedValue both hand it to readVariable, which goes from the
 * accessor to its ObjectInstance, from there to the variable's address, and copies what is stored
 * there. Nothing is cached, so two reads of one node can give different values. Several other
 * operations only raise an assertion and return a neutral result. The template bodies live here,
 * so the file ends them with explicit instantiations for the supported element types.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/debuggervariableaccessor.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/referenceddebuggermathvalue.h>
#include <vesk/common/parser/formula/mathvaluetypeidholder.h>

#include <cstring>
#include <type_traits>

namespace VESK {
namespace Common {
namespace Debugger {

using Parser::Formula::MathValue;
using Parser::Formula::MathValueTypeIDHolder;
using Parser::Formula::VariableAccessor;

namespace {

// Copies the current value of variable `name` of the accessor's instance into `result`; leaves
// it as it was when there is no accessor or no address (the instance has reported that).
template <class V>
void readVariable(V& result, BasicString<char> const& name, VariableAccessor* accessor) {
    if (accessor == nullptr) {
        VESK_ASSERT_COND(false, "accessor != NULL", "condition variables are read through an attached instance");
        return;
    }
    // The cast is unchecked: callers must pass a DebuggerVariableAccessor, not just some
    // VariableAccessor.
    ObjectInstance* instance = static_cast<DebuggerVariableAccessor*>(accessor)->getObjectInstance();
    void const* address = instance->getVariableValuePointer(name);
    if (address == nullptr) {
        return;
    }
    // The branch is chosen at compile time for each V. Types that are not trivially copyable need
    // their own assignment, which is why `result` must already be a constructed V and not raw
    // storage.
    if constexpr (std::is_trivially_copyable<V>::value) {
        // The whole stored width: a Vec3 brings its fourth component along.
        std::memcpy(static_cast<void*>(&result), address, sizeof(V));
    } else {
        result = *static_cast<V const*>(address);
    }
}

void reportNotNeeded() { VESK_ASSERT_ALWAYS("not needed"); }

}  // namespace

// ---- DebuggerVariableNode<V, Node> ----

template <class V, class Node>
std::atomic<unsigned int> DebuggerVariableNode<V, Node>::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);

template <class V, class Node>
void DebuggerVariableNode<V, Node>::getContainingVariables(Container::Vector<unsigned int>&) const {
    reportNotNeeded();
}

template <class V, class Node>
void DebuggerVariableNode<V, Node>::replaceVariableAccessID(unsigned int, unsigned int) {
    reportNotNeeded();
}

// The untyped way in: `result` must point to a live V, since the cast cannot check it. After an
// assertion for null it does the same as getTypedValue.
template <class V, class Node>
void DebuggerVariableNode<V, Node>::getValue(void* result, VariableAccessor* accessor) {
    if (result == nullptr) {
        VESK_ASSERT_COND(false, "result != NULL", "getValue needs result storage");
        return;
    }
    readVariable(*static_cast<V*>(result), mName, accessor);
}

// Values are only copied out, so there is no reference to give; a caller has to expect null.
template <class V, class Node>
void* DebuggerVariableNode<V, Node>::getValueReference(VariableAccessor*) {
    reportNotNeeded();
    return nullptr;
}

// Creates the concrete Node, not this base template. The name is all the state it needs, because
// the accessor comes with each read.
template <class V, class Node>
MathValue* DebuggerVariableNode<V, Node>::clone() {
    return new (this->getAllocatorOrTemp()) Node(mName);
}

// Answers false for every argument, even for the node itself.
template <class V, class Node>
bool DebuggerVariableNode<V, Node>::isEqual(MathValue*) {
    reportNotNeeded();
    return false;
}

// mClassID is static per instantiation, so the node for T and the node for a Vector of T have
// separate IDs.
template <class V, class Node>
unsigned int DebuggerVariableNode<V, Node>::getTypeID() {
    return MathValueTypeIDHolder::getClassID(mClassID);
}

template <class V, class Node>
void DebuggerVariableNode<V, Node>::getTypedValue(V& result, VariableAccessor* accessor) {
    readVariable(result, mName, accessor);
}

template <class V, class Node>
unsigned int DebuggerVariableNode<V, Node>::getVariableAccessID() {
    VESK_ASSERT_ALWAYS("not implemented - not needed");
    return 0xFFFFFFFFu;
}

// Four instantiations per element type: the shared base for T and for its Vector, and the two
// concrete nodes. Other source files link against these, so a new element type has to be in the
// list expanded below.
#define VESK_DEBUGGER_NODE_INSTANCE(T)                                                             \
    template class DebuggerVariableNode<T, ReferencedDebuggerMathValue<T>>;                        \
    template class DebuggerVariableNode<Container::Vector<T>, ReferencedDebuggerMathValueVector<T>>; \
    template class ReferencedDebuggerMathValue<T>;                                                 \
    template class ReferencedDebuggerMathValueVector<T>;
VESK_DEBUGGER_ELEMENT_TYPES(VESK_DEBUGGER_NODE_INSTANCE)
#undef VESK_DEBUGGER_NODE_INSTANCE

// ---- UntypedReferencedDebuggerMathValue ----

std::atomic<unsigned int> UntypedReferencedDebuggerMathValue::mClassID(MathValueTypeIDHolder::NO_CLASS_ID);

void UntypedReferencedDebuggerMathValue::getContainingVariables(Container::Vector<unsigned int>&) const {
    VESK_ASSERT_ALWAYS("not implemented - not needed");
}

void UntypedReferencedDebuggerMathValue::getValue(void*, VariableAccessor*) { VESK_ASSERT_ALWAYS("ToDo: implement"); }

MathValue* UntypedReferencedDebuggerMathValue::clone() {
    reportNotNeeded();
    return nullptr;
}

bool UntypedReferencedDebuggerMathValue::isEqual(MathValue*) {
    reportNotNeeded();
    return false;
}

unsigned int UntypedReferencedDebuggerMathValue::getTypeID() { return MathValueTypeIDHolder::getClassID(mClassID); }

// The same value as the typed nodes return, but without an assertion.
unsigned int UntypedReferencedDebuggerMathValue::getVariableAccessID() { return 0xFFFFFFFFu; }

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
