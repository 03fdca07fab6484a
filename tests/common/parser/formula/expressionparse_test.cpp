#include "common/parser/formula/support/parsefixture.h"
#include "support/testsupport.h"

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/parser/formula/arithmeticmathvalue.h>
#include <vesk/common/parser/formula/comparisonmathvalue.h>
#include <vesk/common/parser/formula/datatypefunctionmathvalue.h>
#include <vesk/common/parser/formula/logicalmathvalue.h>
#include <vesk/common/parser/formula/negatedmathvalue.h>
#include <vesk/common/parser/formula/untypedatomicmathvalue.h>
#include <vesk/common/parser/formula/untypedcomparisionmathvalue.h>
#include <vesk/common/parser/formula/untypeddatatypefunctionmathvalue.h>
#include <vesk/common/parser/formula/untypedoperatormathvalue.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::Formula;
using VeskTest::Tree;

namespace {

struct ExpressionParseTest : VeskTest::ParseFixture {
    /// The value of the typed constant formula `xml` as text ("true", "12", "0.100000001"),
    /// or "null: <record>" when it does not parse.
    template <class T>
    std::string constantText(char const* type, char const* text) {
        Tree node(parse(xmlValue("c", type, text)));
        if (node == nullptr) {
            return "null: " + recorded();
        }
        EXPECT_NE(nullptr, dynamic_cast<AtomicMathValue<T>*>(node.get()));
        return VeskTest::text(evaluate<T>(node.get()));
    }

    /// The dynamic class name of the node `xml` parses to, or "null: <record>".
    std::string classOf(std::string const& xml) {
        Tree node(parse(xml));
        if (node == nullptr) {
            return "null: " + recorded();
        }
        return typeid(*node).name();
    }
    template <class Node>
    static std::string name() {
        return typeid(Node).name();
    }
};

TEST_F(ExpressionParseTest, ValuesOfTheTypedDatatypesAreReadByTheParser) {
    EXPECT_EQ("true", constantText<bool>("Boolean", "TRUE"));
    EXPECT_EQ("true", constantText<bool>("Boolean", "1"));
    EXPECT_EQ("false", constantText<bool>("Boolean", "yes"));
    EXPECT_EQ("false", constantText<bool>("Boolean", "0"));
    EXPECT_EQ("12", constantText<int>("Integer32", "12abc"));
    EXPECT_EQ("0", constantText<int>("Integer32", ""));
    EXPECT_EQ("-7", constantText<int>("Integer32", "  -7"));
    EXPECT_EQ("4294967295", constantText<unsigned int>("UnsignedInteger32", "4294967295"));
    EXPECT_EQ("4294967295", constantText<unsigned int>("UnsignedInteger32", "-1"));
    EXPECT_EQ("-9000000000", constantText<int64_t>("Integer64", "-9000000000"));
    EXPECT_EQ(VeskTest::text(static_cast<float>(0.1)), constantText<float>("Float", "0.1"));
    EXPECT_EQ("1.5", constantText<float>("Float", "1.5e0x"));
}

TEST_F(ExpressionParseTest, ValuesOfOtherDatatypesAreUntypedConstantsOfTheirParseFunction) {
    Tree text(parse(xmlValue("c", "String", "\"a b\"")));
    ASSERT_NE(nullptr, text) << recorded();
    ASSERT_NE(nullptr, dynamic_cast<UntypedAtomicMathValue*>(text.get()));
    EXPECT_EQ(layer.id("String"), text->getDatatypeID());
    EXPECT_EQ("\"a b\"", evaluateString(text.get()));

    Tree vector(parse(xmlValue("c", "Vec3f", "(1,2,3)")));
    ASSERT_NE(nullptr, vector) << recorded();
    Math::Vec3<float> value;
    vector->getValue(&value, &variables);
    EXPECT_EQ(Math::Vec3<float>(1, 2, 3), value);

    // The datatype name is decoded before it is looked up.
    Tree decoded(parse(xmlValue("c", "Str&#105;ng", "x")));
    ASSERT_NE(nullptr, decoded) << recorded();
    EXPECT_EQ(layer.id("String"), decoded->getDatatypeID());
}

TEST_F(ExpressionParseTest, ValuesThatCannotBeMadeAreRefused) {
    EXPECT_EQ(nullptr, parse(xmlValue("c", "VOID", "1")));
    EXPECT_EQ("cannot create a value of datatype: \"void\"", recorded());

    EXPECT_EQ(nullptr, parse(xmlValue("c", "Container[WString]", "{}")));
    EXPECT_EQ("cannot create a value of datatype: \"Container[WString]\"", recorded());
    EXPECT_EQ("mParseFunction\nError Message: no parse function defined for type: Container[WString]",
              VeskTest::takeSingleAssertion());
}

TEST_F(ExpressionParseTest, TheMixedIntegerPairTakesTheLeftOperandsType) {
    struct Case {
        char const* name;
        std::string xml;
        std::string node;
    };
    std::string const unsignedOne = xmlValue("lhs", "UnsignedInteger32", "1");
    std::string const signedMinusOne = xmlValue("rhs", "Integer32", "-1");
    std::string const signedMinusOneLeft = xmlValue("lhs", "Integer32", "-1");
    std::string const unsignedOneRight = xmlValue("rhs", "UnsignedInteger32", "1");
    Case const cases[] = {
        // -1 read as unsigned is the largest value
        {"unsigned left", xmlBinary("smaller", unsignedOne, signedMinusOne),
         name<SmallerMathValue<unsigned int, unsigned int>>()},
        {"signed left", xmlBinary("smaller", signedMinusOneLeft, unsignedOneRight), name<SmallerMathValue<int, int>>()},
        // A sum may be declared either datatype of the pair.
        {"unsigned sum", xmlBinary("add", unsignedOne, signedMinusOne, "Integer32"),
         name<AdditionMathValue<unsigned int, unsigned int>>()},
        {"signed sum", xmlBinary("add", signedMinusOneLeft, unsignedOneRight, "Integer32"),
         name<AdditionMathValue<int, int>>()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node, classOf(c.xml));
    }
    Tree unsignedSmaller(parse(cases[0].xml));
    EXPECT_TRUE(evaluate<bool>(unsignedSmaller.get()));  // 1 < 4294967295 as unsigned
    Tree signedSmaller(parse(cases[1].xml));
    EXPECT_TRUE(evaluate<bool>(signedSmaller.get()));  // -1 < 1
    Tree sum(parse(cases[2].xml));
    EXPECT_EQ(0u, evaluate<unsigned int>(sum.get()));
}

TEST_F(ExpressionParseTest, EachOperatorBuildsTheNodeOfItsLeftDatatype) {
    struct Case {
        char const* operation;
        char const* type;
        char const* left;
        char const* right;
        std::string node;
    };
    Case const cases[] = {
        {"add", "Integer64", "5", "6", name<AdditionMathValue<int64_t, int64_t>>()},
        {"sub", "Float", "5", "6", name<SubstractionMathValue<float, float>>()},
        {"mul", "Integer32", "5", "6", name<MultiplicationMathValue<int, int>>()},
        {"div", "UnsignedInteger32", "5", "6", name<DivisionMathValue<unsigned int, unsigned int>>()},
        {"smallerequal", "Float", "5", "6", name<SmallerEqualMathValue<float, float>>()},
        {"equal", "Boolean", "1", "0", name<EqualMathValue<bool, bool>>()},
        {"unequal", "Boolean", "1", "0", name<UnequalMathValue<bool, bool>>()},
        {"greaterequal", "Integer64", "5", "6", name<GreaterEqualMathValue<int64_t, int64_t>>()},
        {"greater", "Integer32", "5", "6", name<GreaterMathValue<int, int>>()},
        {"and", "Boolean", "1", "0", name<AndMathValue>()},
        {"or", "Boolean", "1", "0", name<OrMathValue>()},
        {"add", "String", "a", "b", name<UntypedAdditionMathValue>()},
        {"sub", "Vec3f", "1 1 1", "1 1 1", name<UntypedSubstractionMathValue>()},
        {"smaller", "Double", "1", "2", name<UntypedSmallerMathValue>()},
        {"equal", "Double", "1", "1", name<UntypedEqualMathValue>()},
        {"unequal", "Vec2f", "1 1", "1 2", name<UntypedUnequalMathValue>()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.type);
        EXPECT_EQ(c.node, classOf(xmlBinary(c.operation, xmlValue("lhs", c.type, c.left),
                                            xmlValue("rhs", c.type, c.right))));
    }
    Tree concatenation(parse(xmlBinary("add", xmlValue("lhs", "String", "ab"), xmlVariable("rhs", "String", 0))));
    variables.set(0, String("cd"));
    EXPECT_EQ("abcd", evaluateString(concatenation.get()));
    Tree condition(parse(xmlBinary(
        "or", xmlBinary("smaller", xmlVariable("lhs", "Float", 1), xmlValue("rhs", "Float", "2.5"), "Boolean", "lhs"),
        "<rhs datatype='Boolean' expressiontype='unaryoperator' operatortype='not'>" +
            xmlVariable("value", "Boolean", 2) + "</rhs>")));
    ASSERT_NE(nullptr, condition) << recorded();
    variables.set<float>(1, 3.0f);
    variables.set<bool>(2, true);
    EXPECT_FALSE(evaluate<bool>(condition.get()));
    variables.set<bool>(2, false);
    EXPECT_TRUE(evaluate<bool>(condition.get()));
}

TEST_F(ExpressionParseTest, RefusalsRecordTheirTextAndLeaveNoNode) {
    std::string const deep = [] {
        std::string xml = xmlValue("value", "Boolean", "1");
        for (unsigned int level = 1; level < Expression::MAX_EXPRESSION_DEPTH + 1; ++level) {
            xml = "<value datatype='Boolean' expressiontype='unaryoperator' operatortype='not'>" + xml + "</value>";
        }
        return xml;
    }();
    struct Case {
        char const* name;
        std::string xml;
        char const* text;
    };
    Case const cases[] = {
        {"unknown datatype", xmlValue("c", "Int", "1"), "expression is of unknown datatype: Int"},
        {"unknown datatype of a variable", xmlVariable("c", "Bool", 0), "expression is of unknown datatype: Bool"},
        {"mixed datatypes", xmlBinary("add", xmlValue("lhs", "Boolean", "1"), xmlValue("rhs", "Float", "2")),
         "binary operator cannot be applied on different datatypes: \"add\". Datatype left: \"Boolean\". Datatype "
         "right: \"Float\"."},
        {"mixed datatypes of an unknown operator",
         xmlBinary("pow", xmlValue("lhs", "Integer64", "1"), xmlValue("rhs", "Integer32", "2")),
         "binary operator cannot be applied on different datatypes: \"pow\". Datatype left: \"Integer64\". Datatype "
         "right: \"Integer32\"."},
        {"and over integers", xmlBinary("and", xmlValue("lhs", "Integer32", "1"), xmlValue("rhs", "Integer32", "2")),
         "datatype: \"Integer32\" does not support And"},
        {"or over floats", xmlBinary("or", xmlValue("lhs", "Float", "1"), xmlValue("rhs", "Float", "2")),
         "datatype: \"Float\" does not support Or"},
        {"void operands", xmlBinary("add", xmlCall("Nothing", "", "void", "lhs"), xmlCall("Nothing", "", "void", "rhs")),
         "datatype: \"void\" does not support addition"},
        {"void and", xmlBinary("and", xmlCall("Nothing", "", "void", "lhs"), xmlCall("Nothing", "", "void", "rhs")),
         "datatype: \"void\" does not support And"},
        {"not over an integer",
         "<c datatype='Boolean' expressiontype='unaryoperator' operatortype='not'>" + xmlValue("value", "Integer32", "1") +
             "</c>",
         "cannot apply not operator on other types than bool"},
        {"failing operand", xmlBinary("add", xmlValue("lhs", "Float", "1"), xmlValue("rhs", "Real", "2")),
         "expression is of unknown datatype: Real"},
        {"resolver refuses", xmlBinary("equal", xmlValue("lhs", "Float", "1"),
                                       "<rhs datatype='Float' expressiontype='variable' refuse='no such variable'/>"),
         "no such variable"},
        {"too deep", deep, "expression is nested deeper than 256 levels"},
        {"resolver's node of another class",
         xmlBinary("greater", "<lhs datatype='Float' expressiontype='variable' id='1' wrongclass='1'><name>speed</name></lhs>",
                   xmlValue("rhs", "Float", "2")),
         "the resolver's node for variable \"speed\" is no typed node of its datatype \"Float\""},
    };
    declare("Nothing", {"void"});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nullptr, parse(c.xml));
        EXPECT_EQ(c.text, recorded());
        for (std::string const& assertion : VeskTest::takeAssertions()) {
            EXPECT_NE(std::string::npos, assertion.find("cannot use functions inside a function")) << assertion;
        }
    }
    EXPECT_EQ(0, resolver.customCalls);

    // One level less is accepted.
    Tree deepest(parse(deep.substr(deep.find('>') + 1, deep.rfind('<') - deep.find('>') - 1)));
    ASSERT_NE(nullptr, deepest) << recorded();
    EXPECT_FALSE(evaluate<bool>(deepest.get()));
}

TEST_F(ExpressionParseTest, UnsupportedOperationsNameTheirOperation) {
    struct Case {
        char const* operation;
        char const* type;
        char const* text;
    };
    Case const cases[] = {
        {"add", "Container[Float]", "datatype: \"Container[Float]\" does not support addition"},
        {"sub", "String", "datatype: \"String\" does not support substraction"},
        {"mul", "Vec3f", "datatype: \"Vec3f\" does not support multiplication"},
        {"div", "String", "datatype: \"String\" does not support division"},
        {"smaller", "String", "datatype: \"String\" does not support smaller"},
        {"smallerequal", "Vec2f", "datatype: \"Vec2f\" does not support SmallerEqual"},
        {"greaterequal", "Container[Integer32]", "datatype: \"Container[Integer32]\" does not support GreaterEqual"},
        {"greater", "Vec3d", "datatype: \"Vec3d\" does not support Greater"},
        // Every datatype object has equal and unequal; "void" has no object.
        {"equal", "void", "datatype: \"void\" does not support Equal"},
        {"unequal", "void", "datatype: \"void\" does not support Unequal"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.type);
        EXPECT_EQ(nullptr, parse(xmlBinary(c.operation, xmlVariable("lhs", c.type, 0), xmlVariable("rhs", c.type, 1))));
        EXPECT_EQ(c.text, recorded());
    }
}

TEST_F(ExpressionParseTest, OperandsAreReadInDocumentOrder) {
    std::string const one = xmlValue("lhs", "Integer32", "1");
    std::string const two = xmlValue("rhs", "Integer32", "2");
    std::string const swapped = "<c datatype='Integer32' expressiontype='binaryoperator' operatortype='add'>" + two +
                                one + "</c>";
    EXPECT_EQ(nullptr, parse(swapped));
    EXPECT_EQ("binary operator does not contain a left hand side operand: add", recorded());
    EXPECT_EQ("\nError Message: In 'formula'->'c' the tag 'lhs' is required !", VeskTest::takeSingleAssertion());

    // The right operand is located before the left one is parsed: the left one, a custom
    // element, never reaches the resolver.
    EXPECT_EQ(nullptr, parse("<c datatype='Integer32' expressiontype='binaryoperator' operatortype='sub'>"
                             "<lhs datatype='Integer32' expressiontype='probe' custom='true'/><other/></c>"));
    EXPECT_EQ("binary operator does not contain a right hand side operand: sub", recorded());
    EXPECT_EQ(0, resolver.customCalls);
    EXPECT_EQ("\nError Message: In 'formula'->'c' the tag 'rhs' is required !", VeskTest::takeSingleAssertion());

    EXPECT_EQ(nullptr, parse("<c datatype='Boolean' expressiontype='unaryoperator' operatortype='not'><x/></c>"));
    EXPECT_EQ("not operator does not contain a value", recorded());
    EXPECT_EQ("\nError Message: In 'formula'->'c' the tag 'value' is required !", VeskTest::takeSingleAssertion());
}

TEST_F(ExpressionParseTest, MissingAttributesAreRequiredTagsWithoutRecord) {
    expectRequiredTags({
        {"<c expressiontype='value'><value>1</value></c>", "datatype"},
        {"<c datatype='Integer32'><value>1</value></c>", "expressiontype"},
        {"<c datatype='Integer32' expressiontype='value'><text>1</text></c>", "value"},
        {"<c datatype='Boolean' expressiontype='unaryoperator'><value/></c>", "operatortype"},
        {"<c datatype='Boolean' expressiontype='binaryoperator'><lhs/><rhs/></c>", "operatortype"},
        // The object element is parsed before the name is looked for.
        {"<c datatype='void' expressiontype='memberfunction'>" + xmlVariable("value", "Vec2f", 0) +
             "<argumentlist/></c>",
         "functionname"},
        {"<c datatype='void' expressiontype='memberfunction'>" + xmlVariable("value", "Vec2f", 0) +
             "<functionname>GetLength</functionname></c>",
         "argumentlist"},
        {"<c datatype='void' expressiontype='memberfunction'><functionname>GetLength</functionname></c>", "value"},
    });
}

TEST_F(ExpressionParseTest, UnhandledOperatorsAndExpressionTypesGoToTheResolver) {
    struct Case {
        char const* name;
        std::string xml;
        std::string assertions;
        bool built;
    };
    std::string const operands = xmlValue("lhs", "Integer32", "1") + xmlValue("rhs", "Integer32", "2");
    Case const cases[] = {
        {"binary operator, custom node",
         "<c datatype='Boolean' expressiontype='binaryoperator' operatortype='pow' custom='true'>" + operands + "</c>",
         "\nError Message: unknown or not implemented binary operator: pow|", true},
        {"binary operator, no node",
         "<c datatype='Boolean' expressiontype='binaryoperator' operatortype='pow'>" + operands + "</c>",
         "\nError Message: unknown or not implemented binary operator: pow|customMathValue != NULL || "
         "errorMsg.existsError()\nError Message: unknown or not implemented expressiontype: binaryoperator|",
         false},
        {"unary operator", "<c datatype='Integer32' expressiontype='unaryoperator' operatortype='neg' custom='true'/>",
         "\nError Message: unknown or not implemented unary operator: neg|", true},
        {"expression type", "<c datatype='Boolean' expressiontype='Sensor' custom='true'/>", "", true},
        {"expression type, no node", "<c datatype='void' expressiontype='sensor'/>",
         "customMathValue != NULL || errorMsg.existsError()\nError Message: unknown or not implemented expressiontype: "
         "sensor|",
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        resolver.customCalls = 0;
        Tree node(parse(c.xml));
        EXPECT_EQ(c.built, node != nullptr);
        EXPECT_EQ(1, resolver.customCalls);
        std::string assertions;
        for (std::string const& text : VeskTest::takeAssertions()) {
            assertions += text + "|";
        }
        EXPECT_EQ(c.assertions, assertions);
    }
}

// The resolver's forms keep whatever registered datatype the element names; an operator is
// declared with the datatype it gives, so that no node claims a datatype it does not have.
TEST_F(ExpressionParseTest, TheDatatypeOfOtherFormsOnlyHasToBeRegistered) {
    for (char const* type : {"void", "VOID", "Vec3d", "Container[String]"}) {
        SCOPED_TRACE(type);
        Tree constant(parse(std::string("<c datatype='") + type + "' expressiontype='constant'/>"));
        ASSERT_NE(nullptr, constant);
        EXPECT_EQ(layer.id("Integer32"), constant->getDatatypeID());
    }
    Tree sum(parse(xmlBinary("add", xmlValue("lhs", "Float", "1"), xmlValue("rhs", "Float", "2"), "Float")));
    ASSERT_NE(nullptr, sum) << recorded();
    EXPECT_EQ(layer.id("Float"), sum->getDatatypeID());
}

// A sum or an order of truth values has no node that computes it, and an operator declared
// with another datatype than it gives (a comparison declared a number) is refused: either
// would give a node that claims a datatype it does not have.
TEST_F(ExpressionParseTest, OperatorsDeclaredOtherwiseThanTheyGiveAndSumsOfTruthValuesAreRefused) {
    std::string const yes = xmlValue("lhs", "Boolean", "1");
    std::string const no = xmlValue("rhs", "Boolean", "0");
    std::string const one = xmlValue("lhs", "Float", "1");
    std::string const two = xmlValue("rhs", "Float", "2");
    struct Case {
        char const* what;
        std::string xml;
        char const* text;
    } const cases[] = {
        {"a sum of truth values", xmlBinary("add", yes, no, "Boolean"),
         "datatype: \"Boolean\" does not support addition"},
        {"a sum of truth values inside an and",
         xmlBinary("and", xmlBinary("add", yes, no, "Boolean", "lhs"), xmlValue("rhs", "Boolean", "1")),
         "datatype: \"Boolean\" does not support addition"},
        {"a product of truth values", xmlBinary("mul", yes, no, "Boolean"),
         "datatype: \"Boolean\" does not support multiplication"},
        {"an order of truth values", xmlBinary("smaller", yes, no), "datatype: \"Boolean\" does not support smaller"},
        {"a comparison declared a number", xmlBinary("smaller", one, two, "Float"),
         "binary operator \"smaller\" gives \"Boolean\" but is declared \"Float\""},
        {"a sum declared a truth value", xmlBinary("add", one, two, "Boolean"),
         "binary operator \"add\" gives \"Float\" but is declared \"Boolean\""},
        {"an and declared a number", xmlBinary("and", yes, no, "Integer32"),
         "binary operator \"and\" gives \"Boolean\" but is declared \"Integer32\""},
        {"a not declared a number",
         "<c datatype='Integer32' expressiontype='unaryoperator' operatortype='not'>" +
             xmlValue("value", "Boolean", "1") + "</c>",
         "unary operator \"not\" gives \"Boolean\" but is declared \"Integer32\""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nullptr, parse(c.xml));
        EXPECT_EQ(c.text, recorded());
    }
    // Truth values still compare for equality.
    std::string const equal = name<EqualMathValue<bool, bool>>();
    EXPECT_EQ(equal, classOf(xmlBinary("equal", yes, no)));
}

TEST_F(ExpressionParseTest, TheWrapperReportsAFailureWithTheRecordedText) {
    MathValue* node = Expression::parse(element(xmlValue("c", "Real", "1")), &resolver, &environment, allocator);
    EXPECT_EQ(nullptr, node);
    EXPECT_EQ("mathValue != NULL\nError Message: expression is of unknown datatype: Real",
              VeskTest::takeSingleAssertion());

    Tree parsed(Expression::parse(element(xmlValue("c", "Integer32", "3")), &resolver, &environment, allocator));
    ASSERT_NE(nullptr, parsed);
    EXPECT_EQ(3, evaluate<int>(parsed.get()));
}

TEST_F(ExpressionParseTest, CallsNeedAnEnvironment) {
    declare("Count", {"Integer32"});
    EXPECT_EQ(nullptr, parse(xmlCall("Count", ""), nullptr));
    EXPECT_EQ("expression type \"function\" needs a function environment", recorded());
    EXPECT_EQ(nullptr, parse("<c datatype='Float' expressiontype='memberfunction'>" + xmlVariable("value", "Vec2f", 0) +
                                 "<functionname>GetLength</functionname><argumentlist/></c>",
                             nullptr));
    EXPECT_EQ("expression type \"memberfunction\" needs a function environment", recorded());
}

struct MemberFunctionCase {
    char const* name;
    std::string object;
    char const* function;
    std::string arguments;
    char const* text = nullptr;  ///< what a refused call records
};

std::string memberCall(MemberFunctionCase const& c) {
    return "<c datatype='void' expressiontype='memberfunction'>" + c.object + "<functionname>" + c.function +
           "</functionname>" + (c.arguments.empty() ? "<argumentlist/>" : "<argumentlist>" + c.arguments + "</argumentlist>") +
           "</c>";
}

TEST_F(ExpressionParseTest, MemberFunctionsAreTypedByTheirReturnDatatype) {
    variables.set(0, Math::Vec2<float>(3.0f, 4.0f));
    Tree length(parse(memberCall({"", xmlVariable("value", "Vec2f", 0), "GetLength", ""})));
    ASSERT_NE(nullptr, length) << recorded();
    EXPECT_NE(nullptr, dynamic_cast<DatatypeFunctionMathValue<float>*>(length.get()));
    EXPECT_EQ(5.0f, evaluate<float>(length.get()));

    // A signed index stands for the declared unsigned one; the argument list is laid out
    // for the declared type.
    Container::Vector<int> numbers(Library::getTempAlloc());
    numbers.push_back(10);
    numbers.push_back(20);
    variables.set(1, numbers);
    Tree second(parse(memberCall(
        {"", xmlVariable("value", "Container[Integer32]", 1), "GetElement", xmlValue("argument", "Integer32", "1")})));
    ASSERT_NE(nullptr, second) << recorded();
    EXPECT_EQ(20, evaluate<int>(second.get()));

    Tree clear(parse(memberCall({"", xmlVariable("value", "Container[Integer32]", 1), "Clear", ""})));
    ASSERT_NE(nullptr, clear) << recorded();
    EXPECT_NE(nullptr, dynamic_cast<UntypedDatatypeFunctionMathValue*>(clear.get()));
    EXPECT_EQ(Reflection::Datatype::VOID_DATATYPE_ID, clear->getDatatypeID());
    clear->getValue(nullptr, &variables);
    EXPECT_TRUE(variables.at<Container::Vector<int>>(1).empty());
}

TEST_F(ExpressionParseTest, MemberFunctionRefusalsLeaveNoNode) {
    declare("Nothing", {"void"});
    std::string eleven;
    for (int i = 0; i < 11; ++i) {
        eleven += xmlValue("argument", "Float", "1");
    }
    MemberFunctionCase const cases[] = {
        {"no such function", xmlVariable("value", "Vec2f", 0), "GetArea", "",
         "\"Vec2f\" does not provide an memberfunction: \"GetArea\" with this signature"},
        {"wrong signature", xmlVariable("value", "Vec2f", 0), "GetDistance", xmlValue("argument", "Vec3f", "1 1 1"),
         "\"Vec2f\" does not provide an memberfunction: \"GetDistance\" with this signature"},
        {"void object", xmlCall("Nothing", "", "void", "value"), "GetLength", "",
         "\"void\" does not provide an memberfunction: \"GetLength\" with this signature"},
        {"failing argument", xmlVariable("value", "Vec2f", 0), "GetComponent", xmlValue("argument", "Int", "1"),
         "expression is of unknown datatype: Int"},
        {"too many arguments", xmlVariable("value", "Vec2f", 0), "GetDistance", eleven,
         "function \"GetDistance\" is called with more than 10 arguments"},
    };
    for (MemberFunctionCase const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nullptr, parse(memberCall(c)));
        EXPECT_EQ(c.text, recorded());
        VeskTest::takeAssertions();  // the void function's report
    }
}

}  // namespace
