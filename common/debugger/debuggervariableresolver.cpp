/*
 * Turns a variable node of a formula into a math value that refers to the variable by name. The
 * name is looked up in the object type, and the data type ID found there picks the class of the
 * new value, which is allocated from mAllocator. Constants and custom math values are not
 * supported here: both end in an assertion and null.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/debuggervariableresolver.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/debugger/referenceddebuggermathvalue.h>
#include <vesk/common/debugger/variabletype.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmltreereader.h>

namespace VESK {
namespace Common {
namespace Debugger {

using Parser::Formula::Expression;
using Parser::Formula::MathValue;
using Reflection::Datatype::DatatypeID;

DebuggerVariableResolver::~DebuggerVariableResolver() { mObjectType = nullptr; }

MathValue* DebuggerVariableResolver::resolveVariable(Parser::XML::XMLNodeElements* node,
                                                     Expression::ErrorMsg& errorMsg) {
    char const* text = nullptr;
    // A missing name is reported through the XML reader and leaves errorMsg as it was, while an
    // unknown variable fills errorMsg. Callers therefore have to test the returned pointer, not
    // the message.
    if (!node->getNextText(text, "name")) {
        Parser::XML::XMLTreeReader::PrintTagNameError(node, "name");
        return nullptr;
    }
    BasicString<char> const name(text);
    VariableType* variable = nullptr;
    if (!mObjectType->getVariableType(name, variable)) {
        errorMsg.mMessage = BasicString<char>("unknown variable: ") + name;
        return nullptr;
    }
    // From here on a value is returned whatever the type: an ID that matches neither list below
    // gets an untyped value that carries the ID along.
    DatatypeID const datatype = variable->getDatatypeID();
    // The scalars first, then the containers, each in the order of the element types.
#define VESK_SCALAR_NODE(T)                                                  \
    if (datatype == GET_DATATYPE_ID(T)) {                                    \
        return new (mAllocator) ReferencedDebuggerMathValue<T>(name); \
    }
    // Expands to one test and return per element type. A variable of element type T returns here;
    // one of type Vector<T> falls through these tests and is matched by the second expansion, so
    // both lists grow together with the macro.
    VESK_DEBUGGER_ELEMENT_TYPES(VESK_SCALAR_NODE)
#undef VESK_SCALAR_NODE
#define VESK_CONTAINER_NODE(T)                                                  \
    if (datatype == GET_DATATYPE_ID(Container::Vector<T>)) {                    \
        return new (mAllocator) ReferencedDebuggerMathValueVector<T>(name); \
    }
    VESK_DEBUGGER_ELEMENT_TYPES(VESK_CONTAINER_NODE)
#undef VESK_CONTAINER_NODE
    return new (mAllocator) UntypedReferencedDebuggerMathValue(name, datatype);
}

MathValue* DebuggerVariableResolver::resolveConstant(Parser::XML::XMLNodeElements*, Expression::ErrorMsg&) {
    VESK_ASSERT_ALWAYS("not implement and should not be calld in debugger");
    return nullptr;
}

MathValue* DebuggerVariableResolver::createCustomMathValue(Parser::XML::XMLNodeElements*,
                                                           Parser::Formula::FunctionEnvironment*,
                                                           Expression::ErrorMsg&) {
    VESK_ASSERT_ALWAYS("not implement and should not be calld in debugger");
    return nullptr;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
