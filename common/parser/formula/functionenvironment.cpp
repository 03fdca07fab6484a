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

typedef Container::Vector<DatatypeID> Signature;

template <class T>
MathValue* makeTypedCall(SharedPtr<Memory::Allocator> const& allocator, Container::Vector<MathValue*> const& arguments,
                         FunctionID function, Signature const& signature) {
    return new (allocator) FunctionMathValue<T>(arguments, function, signature);
}

// The call node for the declared return datatype: typed where a class exists for it.
MathValue* makeCall(SharedPtr<Memory::Allocator> const& allocator, Container::Vector<MathValue*> const& arguments,
                    FunctionID function, Signature const& signature, DatatypeID returnType) {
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
    return new (allocator) UntypedFunctionMathValue(arguments, function, signature, returnType);
}

}  // namespace

FunctionEnvironment::FunctionEnvironment(
    SharedPtr<Reflection::Function::FunctionDeclarationManager> const& declarations,
    Reflection::Function::FunctionRegistrar* registrar, SharedPtr<Memory::Allocator> const& allocator)
    : mAllocator(allocator), mFunctionDeclarations(declarations), mFunctionRegistrar(registrar) {}

FunctionEnvironment::FunctionEnvironment(FunctionEnvironment const& other) = default;

FunctionEnvironment& FunctionEnvironment::operator=(FunctionEnvironment const& other) = default;

FunctionEnvironment::~FunctionEnvironment() = default;

SharedPtr<Reflection::Function::FunctionDeclarationManager> const& FunctionEnvironment::getFunctionDeclarations()
    const {
    return mFunctionDeclarations;
}

MathValue* FunctionEnvironment::getMathValue(XML::XMLNodeElements* node, VariableResolver* resolver,
                                             Expression::ErrorMsg& errorMsg) {
    VESK_ASSERT(node != nullptr, "a function call needs its element");
    if (node == nullptr) {
        return nullptr;
    }
    char const* name = nullptr;
    XML::XMLNodeElements* argumentList = nullptr;
    if (!ParsedNodes::readCallChildren(node, name, argumentList)) {
        return nullptr;
    }
    ParsedNodes::Arguments arguments(mAllocator);
    if (!parseFunctionArgumentList(arguments.nodes(), argumentList, resolver, this, errorMsg) ||
        errorMsg.existsError() || !arguments.fitCall(name, errorMsg)) {
        return nullptr;
    }
    Signature signature = arguments.signature();
    FunctionID function =
        mFunctionDeclarations.isNull() ? FunctionID() : mFunctionDeclarations->getFunctionID(name, signature);
    if (function == FunctionID()) {
        ParsedNodes::record(errorMsg, std::string("unknown function or wrong signature: \"") + name + "\"");
        return nullptr;
    }
    if (mFunctionRegistrar != nullptr) {
        mFunctionRegistrar->addRequiredFunction(function);
    }
    DatatypeID returnType = mFunctionDeclarations->getReturnValueType(function);
    VESK_ASSERT_COND(returnType != DatatypeID() && returnType != GET_DATATYPE_ID(void),
                     "returnValueType != DatatypeID() && returnValueType != GET_DATATYPE_ID(void)",
                     "cannot use functions inside a function without returnvalue or unknown returnvaluetype");
    MathValue* call = makeCall(mAllocator, arguments.nodes(), function, signature, returnType);
    if (call != nullptr) {
        arguments.release();
    }
    return call;
}

bool FunctionEnvironment::parseFunctionArgumentList(Container::Vector<MathValue*>& arguments,
                                                    XML::XMLNodeElements* argumentList, VariableResolver* resolver,
                                                    FunctionEnvironment* environment,
                                                    Expression::ErrorMsg& errorMsg) {
    VESK_ASSERT(argumentList != nullptr, "an argument list needs its element");
    if (argumentList == nullptr) {
        return false;
    }
    ParsedNodes::Arguments parsed(mAllocator);
    bool failed = false;
    // A text "argument" is taken by getNextElements all the same and ends the list.
    while (XML::XMLNodeElements* argument = argumentList->getNextElements("argument")) {
        MathValue* value = Expression::parse(argument, resolver, environment, mAllocator, errorMsg, false);
        if (value == nullptr) {
            failed = true;
            continue;
        }
        ParsedNodes::Owned owned(value);
        parsed.nodes().push_back(value);
        owned.release();
    }
    if (failed) {
        return false;
    }
    arguments.insert(arguments.end(), parsed.nodes().begin(), parsed.nodes().end());
    parsed.release();
    return true;
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
