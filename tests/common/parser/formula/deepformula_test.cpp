#include "common/parser/formula/support/parsefixture.h"
#include "support/testsupport.h"
#include "support/workerstack.h"

#include <vesk/common/reflection/function/functionargumentlist.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace VESK::Common;
using namespace VESK::Common::Parser::Formula;
using Reflection::Function::CFunction;
using Reflection::Function::FunctionArgumentList;
using VeskTest::Tree;

namespace {

/// "Inc" (Integer32) -> Integer32: the argument plus one.
bool invokeInc(void* result, CFunction*, void*, FunctionArgumentList const& arguments) {
    *static_cast<int*>(result) = *static_cast<int*>(arguments.getValuePtr(0)) + 1;
    return true;
}

/// "Next" (Double) -> Double: the argument plus one; its call node is an untyped one.
bool invokeNext(void* result, CFunction*, void*, FunctionArgumentList const& arguments) {
    *static_cast<double*>(result) = *static_cast<double*>(arguments.getValuePtr(0)) + 1.0;
    return true;
}

/// One way a formula nests: the innermost element and the element around an inner one, each
/// under the tag its parent reads it by, and the value a chain of `levels` elements has.
struct Nesting {
    char const* name;
    std::function<std::string(char const* tag)> leaf;
    std::function<std::string(char const* tag, std::function<std::string(char const*)> const& inner)> wrap;
    std::function<std::string(unsigned int levels)> value;
};

struct DeepFormulaTest : VeskTest::ParseFixture {
    DeepFormulaTest() {
        declare("Inc", {"Integer32", "Integer32"}, &invokeInc);
        declare("Next", {"Double", "Double"}, &invokeNext);
    }

    /// The formula of `levels` elements of `nesting`, its root element called "c".
    static std::string chain(Nesting const& nesting, unsigned int levels) {
        std::function<std::string(char const*)> below = nesting.leaf;
        for (unsigned int level = 1; level < levels; ++level) {
            below = [&nesting, below](char const* tag) { return nesting.wrap(tag, below); };
        }
        return below("c");
    }

    /// The value of `node` as text; Boolean, Integer32, UnsignedInteger32, String and Double
    /// roots.
    std::string valueOf(MathValue* node) {
        Reflection::Datatype::DatatypeID const type = node->getDatatypeID();
        if (type == layer.id("Boolean")) {
            return evaluate<bool>(node) ? "true" : "false";
        }
        if (type == layer.id("Integer32")) {
            return std::to_string(evaluate<int>(node));
        }
        if (type == layer.id("UnsignedInteger32")) {
            return std::to_string(evaluate<unsigned int>(node));
        }
        if (type == layer.id("String")) {
            return evaluateString(node);
        }
        double result = 0;
        node->getValue(&result, &variables);
        return std::to_string(result);
    }
};

TEST_F(DeepFormulaTest, EveryNestingToTheLimitFitsAWorkersStack) {
    std::string const oneInteger = xmlValue("rhs", "Integer32", "1");
    Nesting const nestings[] = {
        {"not", [](char const* tag) { return xmlValue(tag, "Boolean", "1"); },
         [](char const* tag, auto const& inner) {
             return std::string("<") + tag + " datatype='Boolean' expressiontype='unaryoperator' operatortype='not'>" +
                    inner("value") + "</" + tag + ">";
         },
         [](unsigned int levels) { return levels % 2 == 1 ? "true" : "false"; }},
        {"typed add, left operand", [](char const* tag) { return xmlValue(tag, "Integer32", "1"); },
         [&](char const* tag, auto const& inner) { return xmlBinary("add", inner("lhs"), oneInteger, "Integer32", tag); },
         [](unsigned int levels) { return std::to_string(levels); }},
        {"or, right operand", [](char const* tag) { return xmlValue(tag, "Boolean", "1"); },
         [](char const* tag, auto const& inner) {
             return xmlBinary("or", xmlValue("lhs", "Boolean", "0"), inner("rhs"), "Boolean", tag);
         },
         [](unsigned int) { return "true"; }},
        {"untyped add", [](char const* tag) { return xmlValue(tag, "String", "a"); },
         [](char const* tag, auto const& inner) {
             return xmlBinary("add", inner("lhs"), xmlValue("rhs", "String", "b"), "String", tag);
         },
         [](unsigned int levels) { return "a" + std::string(levels - 1, 'b'); }},
        {"function argument", [](char const* tag) { return xmlValue(tag, "Integer32", "0"); },
         [](char const* tag, auto const& inner) { return xmlCall("Inc", inner("argument"), "Integer32", tag); },
         [](unsigned int levels) { return std::to_string(levels - 1); }},
        {"untyped function argument", [](char const* tag) { return xmlValue(tag, "Double", "0"); },
         [](char const* tag, auto const& inner) { return xmlCall("Next", inner("argument"), "Double", tag); },
         [](unsigned int levels) { return std::to_string(static_cast<double>(levels - 1)); }},
        // Element i of {1, 2, 0} is i + 1 modulo 3.
        {"member function argument", [](char const* tag) { return xmlValue(tag, "UnsignedInteger32", "0"); },
         [](char const* tag, auto const& inner) {
             return std::string("<") + tag + " datatype='UnsignedInteger32' expressiontype='memberfunction'>" +
                    xmlValue("value", "Container[UnsignedInteger32]", "{1;2;0}") +
                    "<functionname>GetElement</functionname><argumentlist>" + inner("argument") +
                    "</argumentlist></" + tag + ">";
         },
         [](unsigned int levels) { return std::to_string((levels - 1) % 3); }},
    };
    unsigned int const limit = Expression::MAX_EXPRESSION_DEPTH;
    for (Nesting const& nesting : nestings) {
        SCOPED_TRACE(nesting.name);
        std::string const deepest = chain(nesting, limit);
        std::string const tooDeep = chain(nesting, limit + 1);
        VeskTest::runOnWorkerStack([&] {
            Tree formula(parse(deepest));
            ASSERT_NE(nullptr, formula) << recorded();
            EXPECT_EQ(nesting.value(limit), valueOf(formula.get()));
            formula.reset();
            EXPECT_EQ(nullptr, parse(tooDeep));
            EXPECT_EQ("expression is nested deeper than 256 levels", recorded());
        });
    }
}

}  // namespace
