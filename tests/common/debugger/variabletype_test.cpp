/*
 * Binds the debugger's variable types to storage owned by the test and sends typed value blocks
 * through them in both directions. A type is made from a stream code, a VariableInstance ties it
 * to the address of a local variable, and the fixture helpers turn message bytes into a write, or
 * a read into bytes. Errors in a message show up as recorded assertions, which a test takes and
 * compares by text. The debugger server must be running throughout, so the fixture holds it for
 * the length of each test.
 */
#include "common/debugger/support/debugwireclient.h"
#include "common/reflection/support/builtintypes.h"
#include "support/testsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/debugger/typedvariabletype.h>
#include <vesk/common/debugger/variableinstance.h>
#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagebuilder.h>
#include <vesk/common/network/message/messagereader.h>
#include <vesk/common/reflection/reflectioninterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;
using Network::Message::StreamIDs;
using VeskTest::Bytes;
using VeskTest::WireBody;
using VeskTest::hexOf;

namespace {

// Stands between the condition text and the message of a recorded assertion. An expectation that
// begins with it therefore says that the assertion carries no condition text.
std::string const ASSERTED = "\nError Message: ";

// The reflection layer is started by the server, as for a host.
struct VariableTypes : ::testing::Test {
    VariableTypes() { Server::createInstance(Interface::getGlobalAllocator(), 10); }
    // Runs after the locals of the test body are gone, so types and instances made there end
    // before the server does.
    ~VariableTypes() override { Server::destroyInstance(); }

    // The caller owns what create returns, hence the deleting pointer. An unsupported code gives
    // null, for which unique_ptr does not call the deleter.
    std::unique_ptr<VariableType, void (*)(VariableType*)> make(unsigned int code, char const* name, bool readOnly) {
        return {VariableType::create(static_cast<StreamIDs>(code), name, readOnly, Interface::getGlobalAllocator()),
                [](VariableType* type) { delete type; }};
    }

    // Sets `instance` from `block`, the bytes of a message holding the value block.
    bool set(VariableInstance& instance, Bytes const& block) {
        Memory::MemoryStream stream("stream", 16);
        stream.write(block.data(), block.size());
        Network::Message::MessageReader reader(&stream, true);
        return instance.setVariableData(&reader);
    }
    std::string valueBlock(VariableInstance const& instance) {
        Memory::MemoryStream stream("stream", 16);
        Network::Message::MessageBuilder builder(&stream, true);
        instance.writeValueBlock(builder);
        Bytes bytes(static_cast<size_t>(stream.getLength()));
        // Writing left the position at the end, so the read has to start over from the front.
        stream.seek(0, IO::Stream::SORIGIN_BEGIN);
        stream.read(bytes.data(), bytes.size());
        return hexOf(bytes);
    }
};

// A value block holding `value`: code 133, the count, then the typed value.
Bytes block(Bytes const& value) { return WireBody().raw({0x85}).word(static_cast<uint32_t>(value.size())).raw(value).bytes; }

}  // namespace

TEST_F(VariableTypes, MakesTheClassOfEachCodeWithItsDatatype) {
    auto const manager = Reflection::ReflectionInterface::getDatatypeManager();
    unsigned int count = 0;
    VeskTest::forEachBuiltInType([&](auto type, unsigned int, char const* name) {
        typedef typename decltype(type)::Type T;
        unsigned int const code = Network::Message::StreamType<T>::ID;
        SCOPED_TRACE(name);
        auto made = make(code, "v", false);
        // Leaves only the lambda, not the test; the type then goes uncounted and the total below
        // fails too.
        ASSERT_NE(nullptr, made.get());
        EXPECT_EQ(code, made->getStreamID());
        EXPECT_EQ(manager->getDatatypeID(name), made->getDatatypeID());
        ++count;
    });
    // Without the total, a walk that visited no types would pass.
    EXPECT_EQ(42u, count);
    // Each refused code gives null and one assertion, taken within the same turn so that the next
    // code starts with none pending.
    for (unsigned int code : {13u, 24u, 141u, 152u}) {
        EXPECT_EQ(nullptr, make(code, "v", false).get());
        EXPECT_EQ(ASSERTED + "variable type not supported yet: (" + std::to_string(code) + ")",
                  VeskTest::takeSingleAssertion());
    }
}

TEST_F(VariableTypes, AnIDIsSetOnce) {
    auto type = make(Network::Message::STREAM_TYPE_INT32, "hp", true);
    EXPECT_EQ(VariableType::INVALID_VARIABLE_TYPE_ID, type->getVariableTypeID());
    type->setVariableTypeID(VariableType::INVALID_VARIABLE_TYPE_ID);
    EXPECT_EQ(ASSERTED + "Tried to set VariableTypeID with INVALID_VARIABLE_TYPE_ID", VeskTest::takeSingleAssertion());
    // The refused INVALID value has not used up the one setting, and 0 is an ordinary ID: it is
    // kept, and the 1 that follows is refused.
    type->setVariableTypeID(0);
    type->setVariableTypeID(1);
    EXPECT_EQ(ASSERTED + "Tried to set VariableTypeID for second time", VeskTest::takeSingleAssertion());
    EXPECT_EQ(0u, type->getVariableTypeID());
    EXPECT_EQ("hp", std::string(type->getName().getCString()));
    EXPECT_TRUE(type->isReadOnly());
}

TEST_F(VariableTypes, ReadsAndWritesTheHostsStorageAsValueBlocks) {
    auto intType = make(Network::Message::STREAM_TYPE_INT32, "hp", false);
    int hp = 5;
    VariableInstance hpVariable(intType.get(), &hp);
    EXPECT_EQ(VariableInstance::ACCESS_READ_WRITE, hpVariable.getAccess());
    // The first 00000005 is the size of the typed value, one code byte and four value bytes; the
    // last is hp itself. The two are unrelated.
    EXPECT_EQ(VeskTest::hexText("85 00000005 03 00000005"), valueBlock(hpVariable));
    EXPECT_TRUE(set(hpVariable, block({0x03, 0, 0, 0, 9})));
    EXPECT_EQ(9, hp);

    auto stringType = make(Network::Message::STREAM_TYPE_BSTRING, "name", false);
    BasicString<char> name("old");
    VariableInstance nameVariable(stringType.get(), &name);
    EXPECT_TRUE(set(nameVariable, block(WireBody().str("abc").bytes)));
    EXPECT_EQ("abc", std::string(name.getCString()));

    auto floatsType = make(Network::Message::STREAM_TYPE_ARRAY_FLOAT32, "weights", false);
    Container::Vector<float> weights(Library::getTempAlloc());
    // Five elements before a message of three: the write has to shrink the vector, not just
    // overwrite its front.
    weights.assign(5, 1.0f);
    VariableInstance weightsVariable(floatsType.get(), &weights);
    // Here the count is in elements, while the count that block() puts in front is in bytes: 1 + 4
    // + 3 * 4 = 17.
    Bytes const three = {0x89, 0, 0, 0, 3, 0x3f, 0x80, 0, 0, 0x40, 0, 0, 0, 0x40, 0x40, 0, 0};  // 1, 2, 3
    EXPECT_TRUE(set(weightsVariable, block(three)));
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f, 3.0f}), std::vector<float>(weights.begin(), weights.end()));
}

TEST_F(VariableTypes, ABadValueBlockLeavesTheStorageAsItWas) {
    std::string const missing = ASSERTED + "The replied message doesn't contain the reply variable";
    auto intType = make(Network::Message::STREAM_TYPE_INT32, "hp", false);
    int hp = 5;
    VariableInstance hpVariable(intType.get(), &hp);
    auto floatsType = make(Network::Message::STREAM_TYPE_ARRAY_FLOAT32, "weights", false);
    Container::Vector<float> weights(Library::getTempAlloc());
    weights.assign(5, 1.0f);
    VariableInstance weightsVariable(floatsType.get(), &weights);
    // The first three blocks have a matching outer count and fail inside: a uint32 code where an
    // int32 is due, two value bytes where four are due, one float where three are announced. The
    // last announces 9 bytes with 5 left, so it fails before the typed value is looked at, and its
    // condition text differs.
    struct Case {
        char const* name;
        VariableInstance* variable;
        Bytes bytes;
        char const* condition;
    } const cases[] = {
        {"inner code of a uint32", &hpVariable, block({0x07, 0, 0, 0, 9}),
         "msgReaderVariable.readForceUseType(mVariablePtr, getVarType(), true)"},
        {"int cut short", &hpVariable, block({0x03, 0, 0}), "msgReaderVariable.readForceUseType(mVariablePtr, getVarType(), true)"},
        {"array ends inside", &weightsVariable, block({0x89, 0, 0, 0, 3, 0x3f, 0x80, 0, 0}),
         "msgReaderVariable.readForceUseType(mVariablePtr, getVarType(), true)"},
        {"block count beyond the message", &hpVariable, {0x85, 0, 0, 0, 9, 0x03, 0, 0, 0, 9},
         "msgReader->readStream(varStream)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A bad value still answers true; the false answer is seen below, for a variable without
        // write access.
        EXPECT_TRUE(set(*c.variable, c.bytes));
        std::vector<std::string> const assertions = VeskTest::takeAssertions();
        // Searched for, not compared as the only one, so a case may raise further assertions as
        // well.
        EXPECT_NE(assertions.end(), std::find(assertions.begin(), assertions.end(), c.condition + missing));
    }
    EXPECT_EQ(5, hp);
    EXPECT_EQ(5u, weights.size());

    auto readOnlyType = make(Network::Message::STREAM_TYPE_INT32, "armor", true);
    int armor = 7;
    VariableInstance armorVariable(readOnlyType.get(), &armor);
    EXPECT_EQ(VariableInstance::ACCESS_READ_ONLY, armorVariable.getAccess());
    // The block itself is well formed, so the refusal comes from the access alone.
    EXPECT_FALSE(set(armorVariable, block({0x03, 0, 0, 0, 9})));
    EXPECT_EQ(ASSERTED + "Tried to write variable (name: armor) that has no write access", VeskTest::takeSingleAssertion());
    EXPECT_EQ(7, armor);
}
