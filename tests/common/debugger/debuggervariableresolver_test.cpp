/*
 * Checks that a condition written in XML can name a debugger variable, and that the resulting node
 * reads the value of whichever instance it is evaluated for. The fixture builds one type with two
 * instances and a resolver that knows the type alone. A test passes an element through the
 * expression parser with that resolver, owns the returned node and evaluates it with an instance's
 * variable accessor. Failures show up in two places, the error of the latest parse and the
 * assertions collected by the test support, and the tests compare both.
 */
#include "support/testsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/debugger/debuggervariableaccessor.h>
#include <vesk/common/debugger/debuggervariableresolver.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectgroup.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/debugger/referenceddebuggermathvalue.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/reflection/reflectioninterface.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;
using Parser::Formula::Expression;
using Parser::Formula::MathValue;

namespace {

// Stands between the failed expression and the message in a recorded assertion. An assertion
// without an expression text starts with it directly, so the expected strings below begin either
// with ASSERTED or with something like "accessor != NULL".
std::string const ASSERTED = "\nError Message: ";

struct DeleteNode {
    void operator()(MathValue* node) const { delete node; }
};
typedef std::unique_ptr<MathValue, DeleteNode> Node;

// Module "AI", type Tank (attached) with hp (Integer32), alive (Boolean), pos (Vec3f), tag
// (String), path (Container[Vec3f]) and flags (Container[Boolean]); instances T1 and T2, each
// bound to its own storage.
struct DebuggerConditionVariables : ::testing::Test {
    // Plays the host's side: the debugger gets the addresses of these members, not their values,
    // so a test changes a field here and the next evaluation sees it.
    struct Storage {
        int hp = 0;
        bool alive = true;
        Math::Vec3<float> pos;
        BasicString<char> tag;
        Container::Vector<Math::Vec3<float>> path{Interface::getGlobalAllocator()};
        Container::Vector<bool> flags{Interface::getGlobalAllocator()};
    };

    // The order matters: the server must exist before the module, the variable types are
    // registered before the type is attached, and the instances are bound to the finished type.
    // The resolver comes last because it needs the type.
    DebuggerConditionVariables() {
        Server::createInstance(Interface::getGlobalAllocator(), 10);
        Module* module = Server::getInstance()->createModule("AI", 1, 10);
        tank = module->createObjectGroup("Units")->createObjectType("Tank");
        tank->registerVariableType(Network::Message::STREAM_TYPE_INT32, "hp", false);
        tank->registerVariableType(Network::Message::STREAM_TYPE_BOOL, "alive", false);
        tank->registerVariableType(Network::Message::STREAM_TYPE_VEC_3_FLOAT32, "pos", false);
        tank->registerVariableType(Network::Message::STREAM_TYPE_BSTRING, "tag", false);
        tank->registerVariableType(Network::Message::STREAM_TYPE_ARRAY_VEC_3_FLOAT32, "path", false);
        tank->registerVariableType(Network::Message::STREAM_TYPE_ARRAY_BOOL, "flags", false);
        tank->attach();
        t1 = bind("T1", first);
        t2 = bind("T2", second);
        resolver.reset(new DebuggerVariableResolver(allocator, tank));
    }
    // Runs before the members are destroyed, so the storage that the instances point into is still
    // alive while the server goes down.
    ~DebuggerConditionVariables() override { Server::destroyInstance(); }

    // Binds the six variables of the type before attaching, because an instance that lacks one of
    // its type's variables is refused by attach.
    ObjectInstance* bind(char const* name, Storage& storage) {
        ObjectInstance* made = tank->createObjectInstance(name);
        made->registerVariable("hp", &storage.hp);
        made->registerVariable("alive", &storage.alive);
        made->registerVariable("pos", &storage.pos);
        made->registerVariable("tag", &storage.tag);
        made->registerVariable("path", &storage.path);
        made->registerVariable("flags", &storage.flags);
        made->attach();
        return made;
    }

    // The element `xml` (single quotes become double ones) below a root "formula"; valid until
    // the next call.
    Parser::XML::XMLNodeElements* element(std::string const& xml) {
        // The text is kept in a member because the parser is handed a pointer into it. The
        // wrapping root also appears in assertion texts, as in 'formula'->'v'.
        mText = "<formula>" + xml + "</formula>";
        // Replaces single quotes everywhere, in text content as well as around attributes, so test
        // XML cannot contain an apostrophe.
        for (char& c : mText) {
            c = c == '\'' ? '"' : c;
        }
        mParser.reset(new (Library::getTempAlloc()) Parser::XML::XMLParser());
        Parser::XML::XMLNodeElements* root =
            mParser->parseBuffer(&mText[0], static_cast<unsigned int>(mText.size()), false);
        return static_cast<Parser::XML::XMLNodeElements*>(root->getNextNode());
    }
    Node parse(std::string const& xml) {
        // Starts from an empty error, so that a check after this call cannot see the message of an
        // earlier parse. A refused element gives a null node.
        error = Expression::ErrorMsg();
        return Node(Expression::parse(element(xml), resolver.get(), nullptr, allocator, error, true));
    }
    Node variable(char const* name) {
        // Declares Boolean whatever the variable is, which lets callers show that the declared
        // datatype has no influence on the node.
        return parse(std::string("<v datatype='Boolean' expressiontype='variable'><name>") + name + "</name></v>");
    }
    static std::string datatypeName(MathValue* node) {
        return Reflection::ReflectionInterface::getDatatypeManager()->getDatatypeName(node->getDatatypeID()).getCString();
    }
    static bool holds(MathValue* condition, ObjectInstance* instance) {
        // Starts at false, so a condition that writes no result counts as not fulfilled.
        bool result = false;
        condition->getValue(&result, instance->getVariableAccessor());
        return result;
    }

    struct Deleter {
        void operator()(Parser::XML::XMLParser* parser) const { delete parser; }
    };

    SharedPtr<Memory::Allocator> allocator = Interface::getGlobalAllocator();
    ObjectType* tank = nullptr;
    // Tied to the type, not to an instance: names are looked up while parsing, and the instance is
    // chosen later through the accessor passed to getValue.
    std::unique_ptr<DebuggerVariableResolver> resolver;
    Storage first;
    Storage second;
    ObjectInstance* t1 = nullptr;
    ObjectInstance* t2 = nullptr;
    // Belongs to the latest call of parse or variable; read it before parsing again.
    Expression::ErrorMsg error;
    std::string mText;
    std::unique_ptr<Parser::XML::XMLParser, Deleter> mParser;
};

}  // namespace

TEST_F(DebuggerConditionVariables, AConditionReadsTheVariableOfTheInstanceItIsEvaluatedFor) {
    // The left side declares Boolean although hp is an Integer32. The comparison with 10 still
    // works, as the node takes its datatype from the variable.
    Node condition = parse(
        "<c datatype=\"Boolean\" expressiontype=\"binaryoperator\" operatortype=\"greater\">"
        "<lhs datatype=\"Boolean\" expressiontype=\"variable\"><name>hp</name></lhs>"
        "<rhs datatype=\"Integer32\" expressiontype=\"value\"><value>10</value></rhs></c>");
    ASSERT_NE(nullptr, condition) << error.mMessage.getCString();
    first.hp = 20;
    second.hp = 5;
    // One node serves both instances: 20 > 10 holds for T1, while 5 > 10 fails for T2.
    EXPECT_TRUE(holds(condition.get(), t1));
    EXPECT_FALSE(holds(condition.get(), t2));
    second.hp = 11;  // read afresh on every evaluation
    EXPECT_TRUE(holds(condition.get(), t2));

    // The same variable twice: two nodes, one current value.
    Node twice = parse(
        "<c datatype='Boolean' expressiontype='binaryoperator' operatortype='equal'>"
        "<lhs datatype='Integer32' expressiontype='variable'><name>hp</name></lhs>"
        "<rhs datatype='Integer32' expressiontype='variable'><name>hp</name></rhs></c>");
    ASSERT_NE(nullptr, twice) << error.mMessage.getCString();
    // T1's hp is still 20, so both sides read 20.
    EXPECT_TRUE(holds(twice.get(), t1));
}

TEST_F(DebuggerConditionVariables, TheNodeTakesTheVariablesDatatypeAndCopiesItsWholeValue) {
    first.pos.mX = 1.5f;
    first.pos.mW = 9.0f;  // the stored fourth component comes along
    first.tag = "abc";
    first.path.push_back(Math::Vec3<float>(1, 2, 3));
    first.path.push_back(Math::Vec3<float>(4, 5, 6));
    first.flags.push_back(true);
    struct Case {
        char const* name;
        char const* datatype;
    } const cases[] = {{"hp", "Integer32"},    {"alive", "Boolean"},           {"pos", "Vec3f"},
                       {"tag", "String"},      {"path", "Container[Vec3f]"},   {"flags", "Container[Boolean]"}};
    // Covers three plain types, a string and two containers, so that the choice of node class is
    // checked for each registered stream type.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Node node = variable(c.name);  // the element says "Boolean": the variable decides
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(c.datatype, datatypeName(node.get()));
        EXPECT_FALSE(node->isConstant());
        EXPECT_FALSE(node->isReferenceValue());  // member functions work on a copy
    }
    Math::Vec3<float> pos;
    // The temporary node lives until the end of the full expression, which is long enough for this
    // call.
    variable("pos")->getValue(&pos, t1->getVariableAccessor());
    EXPECT_EQ((std::vector<float>{1.5f, 0, 0, 9.0f}), (std::vector<float>{pos.mX, pos.mY, pos.mZ, pos.mW}));
    BasicString<char> tag;
    variable("tag")->getValue(&tag, t1->getVariableAccessor());
    EXPECT_EQ("abc", std::string(tag.getCString()));
    Container::Vector<Math::Vec3<float>> path(allocator);
    // An element put in beforehand shows that getValue replaces the content: appending would give
    // three elements, but two are expected.
    path.push_back(Math::Vec3<float>(7, 7, 7));
    variable("path")->getValue(&path, t1->getVariableAccessor());
    ASSERT_EQ(2u, path.size());
    // The second stored point is (4, 5, 6), so its mZ is 6.
    EXPECT_EQ(6.0f, path[1].mZ);
    path[0].mX = 100;  // a copy: the host's container is untouched
    EXPECT_EQ(1.0f, first.path[0].mX);
}

TEST_F(DebuggerConditionVariables, ClonesAreIndependentAndEachClassHasItsOwnNumber) {
    Node hp = variable("hp");
    Node clone(hp->clone());
    ASSERT_NE(nullptr, clone);
    // The type ID numbers the node's class, so a clone and a second node for the same variable
    // share it.
    EXPECT_EQ(hp->getTypeID(), clone->getTypeID());
    EXPECT_EQ(hp->getTypeID(), variable("hp")->getTypeID());
    // Deletes the original before the clone is read, so the clone cannot lean on its source. The
    // new value 42 also shows that cloning took no snapshot of the variable.
    hp.reset();
    first.hp = 42;
    int value = 0;
    clone->getValue(&value, t1->getVariableAccessor());
    EXPECT_EQ(42, value);
    // The cast is valid because hp is an Integer32 and its node is therefore the int version of
    // the class.
    EXPECT_EQ("hp", std::string(static_cast<ReferencedDebuggerMathValue<int>*>(clone.get())->getName().getCString()));

    UntypedReferencedDebuggerMathValue untyped("m", Reflection::Datatype::DatatypeID(0x7777));
    std::vector<unsigned int> const numbers = {variable("alive")->getTypeID(), variable("flags")->getTypeID(),
                                               untyped.getTypeID(), variable("path")->getTypeID()};
    // Compares each pair once: with four numbers, j starting behind i gives six comparisons.
    for (size_t i = 0; i < numbers.size(); ++i) {
        for (size_t j = i + 1; j < numbers.size(); ++j) {
            EXPECT_NE(numbers[i], numbers[j]) << i << " " << j;
        }
    }
}

TEST_F(DebuggerConditionVariables, RefusesWhatAConditionCannotName) {
    // An unknown name is reported twice, through the parse error and through an assertion from the
    // type lookup.
    EXPECT_EQ(nullptr, variable("fuel"));
    EXPECT_EQ("unknown variable: fuel", std::string(error.mMessage.getCString()));
    EXPECT_EQ(ASSERTED + "Tried to get unknown VariableType (fuel) within objectType (Tank)",
              VeskTest::takeSingleAssertion());

    // "name" must come first.
    EXPECT_EQ(nullptr, parse("<v datatype='Integer32' expressiontype='variable'><x/><name>hp</name></v>"));
    // Unlike an unknown name, a missing leading "name" element raises an assertion and leaves the
    // parse error empty, so a caller has to check the node for null as well.
    EXPECT_FALSE(error.existsError());
    EXPECT_EQ(ASSERTED + "In 'formula'->'v' the tag 'name' is required !", VeskTest::takeSingleAssertion());

    // The resolver supplies variables and nothing else: a named constant and a custom value both
    // end in the same assertion and a null node.
    EXPECT_EQ(nullptr, parse("<v datatype='Integer32' expressiontype='constant'><name>hp</name></v>"));
    EXPECT_EQ(ASSERTED + "not implement and should not be calld in debugger", VeskTest::takeSingleAssertion());
    Expression::ErrorMsg unused;
    EXPECT_EQ(nullptr, resolver->createCustomMathValue(element("<v/>"), nullptr, unused));
    EXPECT_EQ(ASSERTED + "not implement and should not be calld in debugger", VeskTest::takeSingleAssertion());
}

TEST_F(DebuggerConditionVariables, UnusedOperationsAndMissingVariablesGiveNeutralResults) {
    Node hp = variable("hp");
    // The cast relies on hp being an Integer32; it gives access to getTypedValue as well as the
    // general interface.
    auto* typed = static_cast<ReferencedDebuggerMathValue<int>*>(hp.get());
    Container::Vector<unsigned int> ids(allocator);
    typed->getContainingVariables(ids);
    typed->replaceVariableAccessID(0, 1);
    EXPECT_EQ(nullptr, typed->getValueReference(t1->getVariableAccessor()));
    // Gives false even for two nodes that read the same variable, so isEqual cannot be used to
    // find duplicates here.
    EXPECT_FALSE(typed->isEqual(variable("hp").get()));
    EXPECT_EQ(0xFFFFFFFFu, typed->getVariableAccessID());
    EXPECT_EQ(nullptr, t1->getVariableAccessor()->getFunctionRegistrar());
    EXPECT_TRUE(ids.empty());
    // Six calls, six assertions in call order. The last two texts differ and belong to
    // getVariableAccessID and getFunctionRegistrar.
    EXPECT_EQ((std::vector<std::string>{ASSERTED + "not needed", ASSERTED + "not needed", ASSERTED + "not needed",
                                        ASSERTED + "not needed", ASSERTED + "not implemented - not needed",
                                        ASSERTED + "not needed - not implemented"}),
              VeskTest::takeAssertions());

    // No accessor, or a variable the instance no longer binds: the result stays as it was.
    int value = -1;
    typed->getValue(&value, nullptr);
    EXPECT_EQ("accessor != NULL" + ASSERTED + "condition variables are read through an attached instance",
              VeskTest::takeSingleAssertion());
    // The variable is removed by its ID, which the type looks up by name. The same ID appears in
    // the expected text, so it is not written out as a fixed number.
    uint32_t id = 0;
    ASSERT_TRUE(tank->getVarID(id, "hp"));
    ASSERT_TRUE(t1->unregisterVariable(id));
    // The node outlives the binding: it still exists and can be called, but it finds nothing under
    // its variable and leaves the result at -1.
    typed->getTypedValue(value, t1->getVariableAccessor());
    EXPECT_EQ(-1, value);
    EXPECT_EQ(ASSERTED + "Tried to set value for unknown variable (id: " + std::to_string(id) + ")",
              VeskTest::takeSingleAssertion());

    // A datatype outside the 42: kept, never evaluated.
    UntypedReferencedDebuggerMathValue untyped("m", Reflection::Datatype::DatatypeID(0x7777));
    EXPECT_EQ(Reflection::Datatype::DatatypeID(0x7777), untyped.getDatatypeID());
    EXPECT_FALSE(untyped.isReferenceValue());
    untyped.getValue(&value, t1->getVariableAccessor());
    EXPECT_EQ(-1, value);
    // Such a node has no copy, so whoever clones a condition must expect null.
    EXPECT_EQ(nullptr, untyped.clone());
    EXPECT_EQ(0xFFFFFFFFu, untyped.getVariableAccessID());
    EXPECT_EQ((std::vector<std::string>{ASSERTED + "ToDo: implement", ASSERTED + "not needed"}),
              VeskTest::takeAssertions());
}
