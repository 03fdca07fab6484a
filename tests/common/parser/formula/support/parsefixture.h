#ifndef VESK_TESTS_COMMON_PARSER_FORMULA_SUPPORT_PARSEFIXTURE_H
#define VESK_TESTS_COMMON_PARSER_FORMULA_SUPPORT_PARSEFIXTURE_H

// The base of the expression parser's tests: formulas written as XML, read with the XMLParser
// and parsed with a resolver whose variables read the fixture's accessor, and an environment
// over a declaration manager shared with a registrar that runs host functions.
//
//     declare("Add", {"Integer32", "Integer32", "Integer32"}, &invokeAdd);
//     Tree sum(parse("<c datatype='Integer32' expressiontype='function'>...</c>"));
//     EXPECT_EQ(5, evaluate<int>(sum.get()));       // through the registrar
//     EXPECT_EQ("", error.mMessage.getCString());   // the record of the last parse
//
// Variables: <x datatype="Float" expressiontype="variable" id="3"/> reads variable 3 of
// `variables`; a typed node for the typed datatypes, an untyped one for the rest; the
// attribute refuse="text" makes the resolver record "text" and answer null, the attribute
// wrongclass="1" makes it answer an untyped node whatever the datatype.
// Custom elements: createCustomMathValue counts its calls and answers a Boolean constant
// true when the element has the attribute custom="true", else null without a record.

#include "common/parser/formula/support/untypedfixture.h"
#include "support/testsupport.h"

#include <vesk/common/library.h>
#include <vesk/common/parser/formula/atomicmathvalue.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/functionenvironment.h>
#include <vesk/common/parser/formula/variableresolver.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/reflection/function/cfunction.h>
#include <vesk/common/reflection/function/functiondeclarationmanager.h>
#include <vesk/common/reflection/function/functionregistrar.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VeskTest {

class ParseTestResolver : public VESK::Common::Parser::Formula::VariableResolver {
public:
    typedef VESK::Common::Parser::Formula::MathValue MathValue;
    typedef VESK::Common::Parser::Formula::Expression Expression;
    typedef VESK::Common::Parser::XML::XMLNodeElements XMLNodeElements;

    explicit ParseTestResolver(VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const& allocator)
        : mAllocator(allocator) {}

    MathValue* resolveVariable(XMLNodeElements* node, Expression::ErrorMsg& errorMsg) override {
        char const* refusal = node->getAttributeString("refuse");
        if (refusal != nullptr) {
            errorMsg.mMessage = VESK::Common::BasicString<char>(refusal);
            return nullptr;
        }
        unsigned int id = 0;
        node->getAttributeUInt32(id, "id");
        // By name: this module binds no datatype pointers of its own for GET_DATATYPE_ID.
        VESK::Common::SharedPtr<VESK::Common::Reflection::Datatype::DatatypeManager> const& manager =
            VESK::Common::Reflection::ReflectionInterface::getDatatypeManager();
        VESK::Common::Reflection::Datatype::DatatypeID datatype =
            manager->getDatatypeID(node->getAttributeString("datatype"));
        if (node->getAttributeString("wrongclass") != nullptr) {
            return new (mAllocator) TestUntypedVariableMathValue(id, datatype);
        }
        if (datatype == manager->getDatatypeID("Boolean")) {
            return TestVariableMathValue<bool>::make(mAllocator, id);
        }
        if (datatype == manager->getDatatypeID("UnsignedInteger32")) {
            return TestVariableMathValue<unsigned int>::make(mAllocator, id);
        }
        if (datatype == manager->getDatatypeID("Integer32")) {
            return TestVariableMathValue<int>::make(mAllocator, id);
        }
        if (datatype == manager->getDatatypeID("Integer64")) {
            return TestVariableMathValue<int64_t>::make(mAllocator, id);
        }
        if (datatype == manager->getDatatypeID("Float")) {
            return TestVariableMathValue<float>::make(mAllocator, id);
        }
        return new (mAllocator) TestUntypedVariableMathValue(id, datatype);
    }

    MathValue* resolveConstant(XMLNodeElements*, Expression::ErrorMsg&) override {
        return new (mAllocator) VESK::Common::Parser::Formula::AtomicMathValue<int>(7);
    }

    MathValue* createCustomMathValue(XMLNodeElements* node, VESK::Common::Parser::Formula::FunctionEnvironment*,
                                     Expression::ErrorMsg&) override {
        ++customCalls;
        char const* custom = node->getAttributeString("custom");
        if (custom == nullptr) {
            return nullptr;
        }
        return new (mAllocator) VESK::Common::Parser::Formula::AtomicMathValue<bool>(true);
    }

    int customCalls = 0;

private:
    VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> mAllocator;
};

/// A registrar whose host functions are bound by invoker (the blob is unused).
class ParseTestRegistrar : public VESK::Common::Reflection::Function::FunctionRegistrar {
public:
    using FunctionRegistrar::FunctionRegistrar;
    VESK::Common::Reflection::Function::FunctionID bind(char const* name,
                                                        VESK::Common::Reflection::Function::CFunction::Invoker invoker,
                                                        Signature const& fullSignature) {
        static int const blob = 0;
        return internalRegister(name, invoker, invoker, nullptr, 0, &blob, sizeof(blob), fullSignature);
    }
};

struct ParseFixture : UntypedFixture {
    typedef VESK::Common::Parser::Formula::Expression Expression;
    typedef VESK::Common::Parser::Formula::FunctionEnvironment FunctionEnvironment;
    typedef VESK::Common::Reflection::Function::FunctionDeclarationManager FunctionDeclarationManager;
    typedef VESK::Common::Reflection::Function::FunctionID FunctionID;

    ParseFixture()
        : resolver(allocator),
          declarations(new (allocator) FunctionDeclarationManager("functions")),
          registrar(declarations, allocator),
          environment(declarations, &registrar, allocator) {
        variables = TestVariableAccessor(&registrar);
    }

    /// Declares `name` with the full signature `types` (return type first) and, with an
    /// invoker, registers it with `registrar`.
    FunctionID declare(char const* name, std::initializer_list<char const*> types,
                       VESK::Common::Reflection::Function::CFunction::Invoker invoker = nullptr) {
        if (invoker != nullptr) {
            return registrar.bind(name, invoker, layer.signature(types));
        }
        return declarations->createFunctionDeclaration(name, layer.signature(types));
    }

    /// The element `xml` (single quotes become double ones) as the child of a root element
    /// "formula"; valid until the next call.
    VESK::Common::Parser::XML::XMLNodeElements* element(std::string xml) {
        for (char& c : xml) {
            if (c == '\'') {
                c = '"';
            }
        }
        xml = "<formula>" + xml + "</formula>";
        mText.assign(xml.begin(), xml.end());
        mParser.reset(new (VESK::Common::Library::getTempAlloc()) VESK::Common::Parser::XML::XMLParser());
        VESK::Common::Parser::XML::XMLNodeElements* root =
            mParser->parseBuffer(mText.data(), static_cast<unsigned int>(mText.size()), false);
        VESK::Common::Parser::XML::XMLNode* formula = root->getNextNode();
        EXPECT_NE(VESK::Common::Parser::XML::XMLNode::NODETYPE_TEXT, formula->type);
        return static_cast<VESK::Common::Parser::XML::XMLNodeElements*>(formula);
    }

    /// The full parse of `xml` with a fresh `error` record.
    MathValue* parse(std::string const& xml, FunctionEnvironment* with) {
        error = Expression::ErrorMsg();
        return Expression::parse(element(xml), &resolver, with, allocator, error, true);
    }
    MathValue* parse(std::string const& xml) { return parse(xml, &environment); }

    /// <tag datatype="type" expressiontype="value"><value>text</value></tag>
    static std::string xmlValue(char const* tag, char const* type, char const* text) {
        return std::string("<") + tag + " datatype='" + type + "' expressiontype='value'><value>" + text +
               "</value></" + tag + ">";
    }
    /// <tag datatype="type" expressiontype="variable" id="id"/>
    static std::string xmlVariable(char const* tag, char const* type, unsigned int id) {
        return std::string("<") + tag + " datatype='" + type + "' expressiontype='variable' id='" +
               std::to_string(id) + "'/>";
    }
    /// A "binaryoperator" element `tag` of `operation` over the operand elements `lhs` and `rhs`,
    /// declared `type`; by default what the operator gives: the left operand's datatype for
    /// "add", "sub", "mul" and "div", else Boolean.
    static std::string xmlBinary(char const* operation, std::string const& lhs, std::string const& rhs,
                                 char const* type = nullptr, char const* tag = "c") {
        std::string declared = type != nullptr ? type : "Boolean";
        std::string const arithmetic[] = {"add", "sub", "mul", "div"};
        std::size_t const from = lhs.find("datatype='");
        if (type == nullptr && from != std::string::npos &&
            std::find(std::begin(arithmetic), std::end(arithmetic), operation) != std::end(arithmetic)) {
            std::size_t const start = from + std::strlen("datatype='");
            declared = lhs.substr(start, lhs.find('\'', start) - start);
        }
        return std::string("<") + tag + " datatype='" + declared + "' expressiontype='binaryoperator' operatortype='" +
               operation + "'>" + lhs + rhs + "</" + tag + ">";
    }
    /// A "function" element `tag` calling `name` with the "argument" elements `arguments`.
    static std::string xmlCall(char const* name, std::string const& arguments, char const* type = "Integer32",
                               char const* tag = "c") {
        return std::string("<") + tag + " datatype='" + type + "' expressiontype='function'><functionname>" + name +
               "</functionname>" +
               (arguments.empty() ? "<argumentlist/>" : "<argumentlist>" + arguments + "</argumentlist>") + "</" +
               tag + ">";
    }

    /// A missing attribute or child is reported, not recorded: for each of `cases`, pairs of
    /// an element "c" (below the root "formula") and the name reported missing from it, the
    /// parse fails with an empty record and the one required-tag assertion.
    void expectRequiredTags(std::vector<std::pair<std::string, char const*>> const& cases) {
        for (auto const& c : cases) {
            SCOPED_TRACE(c.first);
            EXPECT_EQ(nullptr, parse(c.first));
            EXPECT_EQ("", recorded());
            EXPECT_EQ(std::string("\nError Message: In 'formula'->'c' the tag '") + c.second + "' is required !",
                      takeSingleAssertion());
        }
    }

    /// The recorded text of the last parse.
    std::string recorded() const { return error.mMessage.getCString(); }

    ParseTestResolver resolver;
    VESK::Common::SharedPtr<FunctionDeclarationManager> declarations;
    ParseTestRegistrar registrar;
    FunctionEnvironment environment;
    Expression::ErrorMsg error;

private:
    std::vector<char> mText;
    std::unique_ptr<VESK::Common::Parser::XML::XMLParser> mParser;
};

}  // namespace VeskTest

#endif
