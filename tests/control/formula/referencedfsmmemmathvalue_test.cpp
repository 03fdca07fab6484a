/*
 * Checks the expression nodes that stand for FSM variables. The fixture fills a memory with named
 * variables, and parse turns a snippet of XML into a node through an FSMVariableResolver bound to
 * that memory. Reading happens later through an FSMVariableAccessor, which decides whose memory is
 * used, so one node can serve the FSM's memory or an instance's copy. Refused snippets give a null
 * node with an error text or an assertion report, and a read with the wrong datatype gives a
 * default and a report.
 */
#include "control/support/startedcontrol.h"
#include "control/support/testmemory.h"
#include "formula/fsmvariableaccessor.h"
#include "formula/fsmvariableresolver.h"
#include "formula/referencedfsmmemmathvalue.h"
#include "support/testsupport.h"

#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/reflection/reflectioninterface.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace VESK::Control;
using VESK::Common::BasicString;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Common::Parser::Formula::Expression;
using VESK::Common::Parser::Formula::MathValue;
using VESK::Common::Parser::Formula::ReferencedFSMMemMathValue;
using VESK::Common::Parser::Formula::TypedMathValue;
using VESK::Common::Parser::XML::XMLNodeElements;
using VESK::Common::Reflection::Datatype::DatatypeID;

namespace {

struct DeleteNode {
    void operator()(MathValue* node) const { delete node; }
};
// The caller owns what parse and clone return, so tests put nodes into this pointer.
typedef std::unique_ptr<MathValue, DeleteNode> Node;

// FSM 5's memory with one variable of each typed datatype and a container, parsed through an
// FSMVariableResolver; an instance's copy of it is read through an accessor.
struct FSMVariableNodes : VeskTest::StartedControl {
    // The base set-up comes first and, in TearDown, the base comes last, so the memory and the
    // parser exist entirely within its lifetime.
    void SetUp() override {
        StartedControl::SetUp();
        memory.reset(new VeskTest::TestMemory(FSMID(5)));
        memory->add<bool>("flag", true);
        memory->add<int>("hp", -7);
        // Does not fit into 32 bits, so a read that cut the value short would show.
        memory->add<int64_t>("big", int64_t(1) << 40);
        memory->add<unsigned int>("count", 9u);
        memory->add<float>("speed", 2.5f);
        memory->add<Vec2<float>>("pos2", Vec2<float>(1.0f, 2.0f));
        Vec3<float> pos(1.0f, 2.0f, 3.0f);
        pos.mW = 4.0f;  // carried along by whole-value copies
        memory->add<Vec3<float>>("pos3", pos);
        memory->add<BasicString<char>>("name", "Sam");
        listType = datatypeID("Container[Integer32]");
        ASSERT_NE(DatatypeID(), listType);
        // Builds a list value from its text form; the fixture owns it and has to delete it with
        // the same allocator.
        void* list = datatype(listType)->parseValue("{1;2;3}", allocator);
        ASSERT_NE(nullptr, list);
        memory->addValue("list", list, listType);
        // The memory must hold its own copy by now, as the tests still read 1, 2, 3 from it after
        // this deletion.
        datatype(listType)->deleteValue(list, allocator);
    }
    void TearDown() override {
        mParser.reset();
        memory.reset();
        StartedControl::TearDown();
    }

    static DatatypeID datatypeID(char const* name) {
        return VESK::Common::Reflection::ReflectionInterface::getDatatypeManager()->getDatatypeID(name);
    }
    static VESK::Common::Reflection::Datatype::DatatypeBase* datatype(DatatypeID id) {
        return VESK::Common::Reflection::ReflectionInterface::getDatatypeManager()->getDatatype(id);
    }

    // The node the resolver makes of `xml`, through the expression parser.
    MathValue* parse(std::string const& xml) {
        // The text is a member because the parser works directly on this buffer, and the parsed
        // elements are still in use after parseBuffer returns.
        mText = "<formula>" + xml + "</formula>";
        // Replaces the parser of the previous call. Nodes made earlier stay in use, so they must
        // not point into the XML they came from.
        mParser.reset(new (VESK::Common::Library::getTempAlloc()) VESK::Common::Parser::XML::XMLParser());
        XMLNodeElements* root = mParser->parseBuffer(&mText[0], static_cast<unsigned int>(mText.size()), false);
        // Lives for this call alone, while the nodes are read after it has returned; they find
        // their values through the accessor passed to the read.
        FSMVariableResolver resolver(memory.get(), allocator);
        // Cleared so that a message from an earlier parse cannot be taken for one of this call.
        error = Expression::ErrorMsg();
        return Expression::parse(static_cast<XMLNodeElements*>(root->getNextNode()), &resolver, nullptr, allocator,
                                 error, true);
    }
    // The type must match the variable's own datatype by name; the default suits hp, other
    // variables pass theirs.
    MathValue* variable(char const* name, char const* type = "Integer32") {
        return parse(std::string("<v datatype=\"") + type + "\" expressiontype=\"variable\"><name>" + name +
                     "</name></v>");
    }
    template <class T>
    T read(MathValue* node, FSMVariableAccessor& with) {
        // Starts out empty or zero. T has to be the C++ type behind the node's datatype, because
        // getValue writes through an untyped pointer.
        T value{};
        node->getValue(&value, &with);
        return value;
    }

    VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> allocator = VESK::Common::Interface::getGlobalAllocator();
    std::unique_ptr<VeskTest::TestMemory> memory;
    DatatypeID listType;
    // Filled by the latest parse; it explains a null node.
    Expression::ErrorMsg error;
    std::string mText;
    std::unique_ptr<VESK::Common::Parser::XML::XMLParser> mParser;
};

TEST_F(FSMVariableNodes, EachDatatypeGetsItsNodeAndReadsTheAccessorsMemory) {
    Node flag(variable("flag", "Boolean")), hp(variable("hp")), big(variable("big", "Integer64")),
        count(variable("count", "UnsignedInteger32")), speed(variable("speed", "Float")),
        pos2(variable("pos2", "Vec2f")), pos3(variable("pos3", "Vec3f")), name(variable("name", "String")),
        list(variable("list", "Container[Integer32]"));
    for (MathValue* node : {flag.get(), hp.get(), big.get(), count.get(), speed.get(), pos2.get(), pos3.get(),
                            name.get(), list.get()}) {
        // Stops the test at a missing node before the lines below use it, and shows the parser's
        // message.
        ASSERT_NE(nullptr, node) << error.mMessage.getCString();
        EXPECT_FALSE(node->isConstant());
        EXPECT_TRUE(node->isReferenceValue());
    }
    // The datatypes with a C++ type of their own get a typed node; the container gets the untyped
    // one, which carries its datatype as an ID.
    EXPECT_NE(nullptr, dynamic_cast<ReferencedFSMMemMathValue<int64_t>*>(big.get()));
    EXPECT_NE(nullptr, dynamic_cast<ReferencedFSMMemMathValue<Vec3<float>>*>(pos3.get()));
    EXPECT_NE(nullptr, dynamic_cast<VESK::Common::Parser::Formula::UntypedReferencedFSMMemMathValue*>(list.get()));
    EXPECT_EQ(listType, list->getDatatypeID());

    // An instance's copy, changed after the nodes were made: the nodes read it, not the FSM's.
    VeskTest::TestMemory instance(*memory, FSMID(5));
    FSMVariableAccessor accessor(&instance, nullptr);
    int const hurt = -20;
    // The handle comes from the FSM's memory but is used on the instance's copy, so handles must
    // mean the same variable in both. The FSM keeps -7, which makes a read from the wrong memory
    // visible.
    instance.setValueByPtr(&hurt, memory->getID("hp"));

    EXPECT_TRUE(read<bool>(flag.get(), accessor));
    EXPECT_EQ(-20, read<int>(hp.get(), accessor));
    EXPECT_EQ(int64_t(1) << 40, read<int64_t>(big.get(), accessor));
    EXPECT_EQ(9u, read<unsigned int>(count.get(), accessor));
    EXPECT_EQ(2.5f, read<float>(speed.get(), accessor));
    EXPECT_EQ(2.0f, read<Vec2<float>>(pos2.get(), accessor).mY);
    // Copying just the three named coordinates would lose this fourth component.
    EXPECT_EQ(4.0f, read<Vec3<float>>(pos3.get(), accessor).mW);
    EXPECT_STREQ("Sam", read<BasicString<char>>(name.get(), accessor).getCString());
    int typed = 0;
    // The typed path writes into an int directly and has to agree with the untyped read above.
    static_cast<TypedMathValue<int>*>(hp.get())->getTypedValue(typed, &accessor);
    EXPECT_EQ(-20, typed);
    // The reference is the address of the entry in the accessor's memory, not of a copy.
    EXPECT_EQ(instance.getValuePtr(memory->getID("hp")), hp->getValueReference(&accessor));

    // getValue assigns to an existing value, so the untyped node needs a constructed list as its
    // target.
    void* copy = datatype(listType)->createDefaultValue(allocator);
    list->getValue(copy, &accessor);
    typedef VESK::Common::Container::Vector<int> IntList;
    // Relies on the container datatype being stored as a Vector of int.
    IntList const& copied = *static_cast<IntList*>(copy);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), std::vector<int>(copied.begin(), copied.end()));
    datatype(listType)->deleteValue(copy, allocator);
    EXPECT_EQ(instance.getValuePtr(memory->getID("list")), list->getValueReference(&accessor));
}

TEST_F(FSMVariableNodes, NodesCompareByClassHandleAndDatatype) {
    Node hp(variable("hp")), hpAgain(variable("hp")), count(variable("count", "UnsignedInteger32")),
        list(variable("list", "Container[Integer32]")), constant(parse(
            "<c datatype=\"Integer32\" expressiontype=\"value\"><value>1</value></c>"));
    // Checked before the clones are made, since clone is called on these nodes.
    ASSERT_TRUE(hp && hpAgain && count && list && constant);
    Node clone(hp->clone()), listClone(list->clone());
    // Two nodes parsed separately are equal, so the comparison goes by content and not by address.
    EXPECT_TRUE(hp->isEqual(hpAgain.get()));
    EXPECT_TRUE(hp->isEqual(clone.get()));
    EXPECT_TRUE(list->isEqual(listClone.get()));
    EXPECT_FALSE(hp->isEqual(count.get()));
    EXPECT_FALSE(hp->isEqual(constant.get()));
    // A typed and an untyped node differ in class, and their type IDs differ too.
    EXPECT_FALSE(list->isEqual(hp.get()));
    EXPECT_EQ(hp->getTypeID(), clone->getTypeID());
    EXPECT_NE(hp->getTypeID(), list->getTypeID());
}

TEST_F(FSMVariableNodes, AConditionListsEachVariableIndexOnce) {
    // The condition is flag and (hp greater than hp). It names hp twice, yet the list holds the
    // index of flag and then that of hp, once, in order of first use.
    Node sum(parse("<c datatype=\"Boolean\" expressiontype=\"binaryoperator\" operatortype=\"and\">"
                   "<lhs datatype=\"Boolean\" expressiontype=\"variable\"><name>flag</name></lhs>"
                   "<rhs datatype=\"Boolean\" expressiontype=\"binaryoperator\" operatortype=\"greater\">"
                   "<lhs datatype=\"Integer32\" expressiontype=\"variable\"><name>hp</name></lhs>"
                   "<rhs datatype=\"Integer32\" expressiontype=\"variable\"><name>hp</name></rhs></rhs></c>"));
    ASSERT_NE(nullptr, sum);
    VESK::Common::Container::Vector<unsigned int> ids(allocator);
    sum->getContainingVariables(ids);
    EXPECT_EQ((std::vector<unsigned int>{memory->getID("flag").getVarID(), memory->getID("hp").getVarID()}),
              std::vector<unsigned int>(ids.begin(), ids.end()));
}

TEST_F(FSMVariableNodes, ResolverRefusalsAreReported) {
    // An unknown name is reported through the error message of the parse.
    EXPECT_EQ(nullptr, variable("nobody"));
    EXPECT_STREQ("unknown variable: nobody", error.mMessage.getCString());

    EXPECT_EQ(nullptr, parse("<v datatype=\"Integer32\" expressiontype=\"variable\"/>"));
    std::vector<std::string> reports = VeskTest::takeAssertions();
    // Further reports may follow the first, so the test looks at the front one alone.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ("\nError Message: In 'formula'->'v' the tag 'name' is required !", reports.front());

    // Named constants are an expression type this resolver does not support, so it returns null
    // and reports it.
    EXPECT_EQ(nullptr, parse("<c datatype=\"Integer32\" expressiontype=\"constant\"><name>x</name></c>"));
    reports = VeskTest::takeAssertions();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ("\nError Message: not implement and should not be calld in fsm", reports.front());
}

TEST_F(FSMVariableNodes, AnEntryOfAnotherDatatypeIsReportedAndReadsAsDefault) {
    // A sub-FSM's node meets an entry that a shared name gave another datatype; the
    // Integer32/UnsignedInteger32 pair is read as it is.
    FSMVariableAccessor accessor(memory.get(), nullptr);
    // Made directly from a handle, since the test needs a node whose type differs from its entry.
    // The unsigned 9 reads as the signed 9 without a report.
    ReferencedFSMMemMathValue<int> signedCount(memory->getID("count"));
    EXPECT_EQ(9, read<int>(&signedCount, accessor));
    int typed = 0;
    signedCount.getTypedValue(typed, &accessor);
    EXPECT_EQ(9, typed);

    ReferencedFSMMemMathValue<BasicString<char>> hpAsText(memory->getID("hp"));
    // The entry holds the integer -7. The node leaves it unread and gives an empty string.
    EXPECT_STREQ("", read<BasicString<char>>(&hpAsText, accessor).getCString());
    std::string const wrong = "GET_DATATYPE_ID(T_VARIABLE_TYPE) == getDatatypeID(id)\nError Message: access "
                              "variable: \"hp\" of type: \"Integer32\" with wrong type: \"String\".";
    EXPECT_EQ(wrong, VeskTest::takeSingleAssertion());
    // Returns null instead of the address, so a caller cannot use the integer as a string. The
    // same report comes again because the first was already taken.
    EXPECT_EQ(nullptr, hpAsText.getValueReference(&accessor));
    EXPECT_EQ(wrong, VeskTest::takeSingleAssertion());

    // Returns all ones as a placeholder and reports that the call is not implemented.
    EXPECT_EQ(0xFFFFFFFFu, signedCount.getVariableAccessID());
    EXPECT_EQ("false\nError Message: not implemented - not needed", VeskTest::takeSingleAssertion());
}

}  // namespace
