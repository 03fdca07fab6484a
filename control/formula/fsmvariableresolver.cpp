/*
 * Builds the formula node for a variable element during parsing: the element's name is looked up
 * in the FSM memory, and the datatype of the resulting handle picks the node class. A node keeps
 * the handle rather than the value's address, so each evaluation finds the entry again in the
 * memory its accessor supplies.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmltreereader.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/control/memory/fsmmemory.h>

#include "formula/fsmvariableresolver.h"
#include "formula/referencedfsmmemmathvalue.h"

namespace VESK {
namespace Control {

using Common::Parser::Formula::Expression;
using Common::Parser::Formula::MathValue;
using Common::Parser::Formula::ReferencedFSMMemMathValue;
using Common::Parser::Formula::UntypedReferencedFSMMemMathValue;
using Common::Parser::XML::XMLNodeElements;
using Common::Reflection::Datatype::DatatypeID;

namespace {

// T must be the type whose datatype ID the caller has just matched, because evaluation reads the
// entry's storage as a T.
template <class T>
MathValue* makeTyped(Common::SharedPtr<Common::Memory::Allocator> const& allocator, FSMVarID id) {
    return Common::Memory::checkedNew(new (allocator) ReferencedFSMMemMathValue<T>(id));
}

}  // namespace

MathValue* FSMVariableResolver::resolveVariable(XMLNodeElements* node, Expression::ErrorMsg& errorMsg) {
    char const* name = nullptr;
    // A missing name is reported through PrintTagNameError and leaves errorMsg as it was; only the
    // unknown name below fills it.
    if (!node->getNextText(name, "name")) {
        Common::Parser::XML::XMLTreeReader::PrintTagNameError(node, "name");
        return nullptr;
    }
    FSMVarID const id = mMemory->getID(name);
    // Stops before the datatype lookup, so no node is made from an invalid handle. An undeclared
    // "speed" gives the message "unknown variable: speed".
    if (!id.isValid()) {
        errorMsg.mMessage = Common::BasicString<char>("unknown variable: ") + name;
        return nullptr;
    }
    // The tests compare IDs exactly. A datatype missing from the chain still gets a node, but the
    // untyped one at the end, which copies values through a datatype object instead of a
    // compile-time type.
    DatatypeID const datatype = mMemory->getDatatypeID(id);
    if (datatype == GET_DATATYPE_ID(bool)) {
        return makeTyped<bool>(mAllocator, id);
    }
    if (datatype == GET_DATATYPE_ID(int)) {
        return makeTyped<int>(mAllocator, id);
    }
    if (datatype == GET_DATATYPE_ID(int64_t)) {
        return makeTyped<int64_t>(mAllocator, id);
    }
    if (datatype == GET_DATATYPE_ID(unsigned int)) {
        return makeTyped<unsigned int>(mAllocator, id);
    }
    if (datatype == GET_DATATYPE_ID(float)) {
        return makeTyped<float>(mAllocator, id);
    }
    if (datatype == GET_DATATYPE_ID(Common::Math::Vec2<float>)) {
        return makeTyped<Common::Math::Vec2<float>>(mAllocator, id);
    }
    if (datatype == GET_DATATYPE_ID(Common::Math::Vec3<float>)) {
        return makeTyped<Common::Math::Vec3<float>>(mAllocator, id);
    }
    if (datatype == GET_DATATYPE_ID(Common::BasicString<char>)) {
        return makeTyped<Common::BasicString<char>>(mAllocator, id);
    }
    // The untyped node stores this pointer and calls through it for its datatype ID and for
    // copying values, so the object must exist and outlive the node.
    Common::Reflection::Datatype::DatatypeBase* object =
        Common::Reflection::ReflectionInterface::getDatatypeManager()->getDatatype(datatype);
    return Common::Memory::checkedNew(new (mAllocator) UntypedReferencedFSMMemMathValue(object, id));
}

MathValue* FSMVariableResolver::resolveConstant(XMLNodeElements*, Expression::ErrorMsg&) {
    VESK_ASSERT_ALWAYS("not implement and should not be calld in fsm");
    return nullptr;
}

MathValue* FSMVariableResolver::createCustomMathValue(XMLNodeElements*,
                                                      Common::Parser::Formula::FunctionEnvironment*,
                                                      Expression::ErrorMsg&) {
    VESK_ASSERT_ALWAYS("not implement and should not be calld in fsm");
    return nullptr;
}

}  // namespace Control
}  // namespace VESK
