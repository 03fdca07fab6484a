/*
 * Turns the element of a function call into a call node. getMathValue reads the name and the
 * argument list, and parseFunctionArgumentList parses each argument with this same environment,
 * which brings nested calls back here. makeCallFor then looks up the function by name and argument
 * datatypes and picks the node class from the declared return type. Parsed nodes belong to a local
 * holder until a call node or the caller's vector has taken them, so a failure at any step can
 * simply return.
 */
#include <vesk/common/parser/formula/functionenvironment.h>

#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/formula/functionmathvalue.h>
#include <vesk/common/parser/formula/untypedfunctionmathvalue.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/reflection/datatype/typeddatatype.h>
#include <vesk/common/reflection/function/functionregistrar.h>

#include "parser/formula/parsednodes.h"

#include <string>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

using Reflection::Datatype::DatatypeID;
using Reflection::Function::FunctionID;

namespace {

// The argument datatypes in call order; together with the name they select the function, so the
// same name may lead to different functions.
typedef Container::Vector<DatatypeID> Signature;

template <class T>
MathValue* makeTypedCall(SharedPtr<Memory::Allocator> const& allocator, Container::Vector<MathValue*> const& arguments,
                         FunctionID function, Signature const& signature) {
    // The return type is not passed on, since T already fixes it.
    return new (allocator) FunctionMathValue<T>(arguments, function, signature);
}

// The call node for the declared return datatype: typed where a class exists for it.
MathValue* makeCall(SharedPtr<Memory::Allocator> const& allocator, Container::Vector<MathValue*> const& arguments,
                    FunctionID function, Signature const& signature, DatatypeID returnType) {
    // The IDs must match exactly; no conversion is tried. A function declared to return float
    // becomes a FunctionMathValue<float>. A new branch also needs its type in
    // VESK_FORMULA_VALUE_TYPES, because the class's members are instantiated only for that list.
    if (returnType == GET_DATATYPE_ID(bool)) {
        return makeTypedCall<bool>(allocator, arguments, function, signature);
    }
    if (returnType == GET_DATATYPE_ID(int)) {
        return makeTypedCall<int>(allocator, arguments, function, signature);
    }
    if (returnType == GET_DATATYPE_ID(int64_t)) {
        return makeTypedCall<int64_t>(allocator, arguments, function, signature);
    }
    if (returnType == GET_DATATYPE_ID(unsigned int)) {
        return makeTypedCall<unsigned int>(allocator, arguments, function, signature);
    }
    if (returnType == GET_DATATYPE_ID(float)) {
        return makeTypedCall<float>(allocator, arguments, function, signature);
    }
    if (returnType == GET_DATATYPE_ID(BasicString<char>)) {
        return makeTypedCall<BasicString<char>>(allocator, arguments, function, signature);
    }
    // Without a T to carry it, the return datatype has to travel with the node as a value.
    return new (allocator) UntypedFunctionMathValue(arguments, function, signature, returnType);
}

// Argument lists are parsed recursively, one level per nested call, and must fit a
// thread-pool worker's stack at the deepest nesting a formula may have: what the call forms
// check and build besides the recursion stays out of their frames, in these out-of-line
// functions.

__attribute__((noinline, cold)) void reportNoElement(char const* condition, char const* message) {
    // Raises unconditionally; the callers have made the check and still return their own failure
    // value afterwards.
    VESK_ASSERT_COND(false, condition, message);
}

// The call node of `name` over the parsed `arguments` once they are in: null after the
// record of a failure, the arguments then still with the caller.
__attribute__((noinline)) MathValue* makeCallFor(
    SharedPtr<Reflection::Function::FunctionDeclarationManager> const& declarations,
    Reflection::Function::FunctionRegistrar* registrar, SharedPtr<Memory::Allocator> const& allocator,
    char const* name, ParsedNodes::Arguments& arguments, Expression::ErrorMsg& errorMsg) {
    // An error already recorded, perhaps while parsing an argument, ends the attempt before
    // fitCall can add another.
    if (errorMsg.existsError() || !arguments.fitCall(name, errorMsg)) {
        return nullptr;
    }
    Signature signature = arguments.signature();
    // A missing declaration manager yields the same default ID as an unknown function, so both end
    // in the error below and declarations can be used freely after it.
    FunctionID function = declarations.isNull() ? FunctionID() : declarations->getFunctionID(name, signature);
    if (function == FunctionID()) {
        ParsedNodes::record(errorMsg, std::string("unknown function or wrong signature: \"") + name + "\"");
        return nullptr;
    }
    // The registrar is optional here. The node does not keep it: evaluation gets its registrar
    // from the accessor.
    if (registrar != nullptr) {
        registrar->addRequiredFunction(function);
    }
    DatatypeID returnType = declarations->getReturnValueType(function);
    // A call inside a formula has to deliver a value to the node around it, so void is refused
    // along with an unknown return type.
    VESK_ASSERT_COND(returnType != DatatypeID() && returnType != GET_DATATYPE_ID(void),
                     "returnValueType != DatatypeID() && returnValueType != GET_DATATYPE_ID(void)",
                     "cannot use functions inside a function without returnvalue or unknown returnvaluetype");
    return makeCall(allocator, arguments.nodes(), function, signature, returnType);
}

}  // namespace

// Declarations and registrar may both be null. Without declarations a lookup ends in the
// unknown-function error; without a registrar the required function is not announced.
FunctionEnvironment::FunctionEnvironment(
    SharedPtr<Reflection::Function::FunctionDeclarationManager> const& declarations,
    Reflection::Function::FunctionRegistrar* registrar, SharedPtr<Memory::Allocator> const& allocator)
    : mAllocator(allocator), mFunctionDeclarations(declarations), mFunctionRegistrar(registrar) {}

FunctionEnvironment::FunctionEnvironment(FunctionEnvironment const& other) = default;

// Copies work with the same declarations, registrar and allocator as the source, so functions
// required through a copy reach the same registrar.
FunctionEnvironment& FunctionEnvironment::operator=(FunctionEnvironment const& other) = default;

FunctionEnvironment::~FunctionEnvironment() = default;

SharedPtr<Reflection::Function::FunctionDeclarationManager> const& FunctionEnvironment::getFunctionDeclarations()
    const {
    // The reference is to the member itself, so it is valid only as long as this environment and
    // follows a later assignment.
    return mFunctionDeclarations;
}

MathValue* FunctionEnvironment::getMathValue(XML::XMLNodeElements* node, VariableResolver* resolver,
                                             Expression::ErrorMsg& errorMsg) {
    if (node == nullptr) {
        reportNoElement("node != nullptr", "a function call needs its element");
        return nullptr;
    }
    char const* name = nullptr;
    XML::XMLNodeElements* argumentList = nullptr;
    // Nothing has been parsed yet, so there is nothing to clean up on failure.
    if (!ParsedNodes::readCallChildren(node, name, argumentList)) {
        return nullptr;
    }
    // Owns the argument nodes until release, which covers the failure returns below.
    ParsedNodes::Arguments arguments(mAllocator);
    if (!parseFunctionArgumentList(arguments.nodes(), argumentList, resolver, this, errorMsg)) {
        return nullptr;
    }
    MathValue* call = makeCallFor(mFunctionDeclarations, mFunctionRegistrar, mAllocator, name, arguments, errorMsg);
    // Released only once a node exists. Releasing earlier would leak the arguments when
    // makeCallFor fails; not releasing would delete nodes that the call now owns.
    if (call != nullptr) {
        arguments.release();
    }
    return call;
}

// Appends all the parsed arguments or none: on false the caller's vector is as it was, and on
// success its earlier entries stay in front.
bool FunctionEnvironment::parseFunctionArgumentList(Container::Vector<MathValue*>& arguments,
                                                    XML::XMLNodeElements* argumentList, VariableResolver* resolver,
                                                    FunctionEnvironment* environment,
                                                    Expression::ErrorMsg& errorMsg) {
    if (argumentList == nullptr) {
        reportNoElement("argumentList != nullptr", "an argument list needs its element");
        return false;
    }
    ParsedNodes::Arguments parsed(mAllocator);
    // A failed argument does not stop the loop. If the second of three fails, the first and third
    // are still parsed, then freed with the holder when false is returned.
    bool failed = false;
    // A text "argument" is taken by getNextElements all the same and ends the list.
    while (XML::XMLNodeElements* argument = argumentList->getNextElements("argument")) {
        MathValue* value = Expression::parse(argument, resolver, environment, mAllocator, errorMsg, false);
        if (value == nullptr) {
            failed = true;
            continue;
        }
        // Guards the node while push_back may have to grow the vector; once the vector holds it,
        // this guard must let go or the node would be deleted twice.
        ParsedNodes::Owned owned(value);
        parsed.nodes().push_back(value);
        owned.release();
    }
    if (failed) {
        return false;
    }
    // The insertion comes before the release, so the nodes have an owner throughout.
    arguments.insert(arguments.end(), parsed.nodes().begin(), parsed.nodes().end());
    parsed.release();
    return true;
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
