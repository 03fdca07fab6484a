/*
 * Sends get, set and watch requests for variables to a running debugger server and compares the
 * replies, byte for byte as hex text, and the assertions the server raises. The fixture binds its
 * own members as the variables of two instances, connects one client to the module and keeps a
 * second one without a module. Most checks go through `ask`, which sends one frame and reads one,
 * so a frame left unread would be taken for the answer to the next request. Values set by one
 * request stay for the following ones within a test, which makes the order of some cases matter.
 */
#include "common/debugger/support/debugwireclient.h"
#include "support/testsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectgroup.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/interface.h>
#include <vesk/common/memory/memorystream.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;
using Network::Sockets::HostAddress;
using VeskTest::Bytes;
using VeskTest::DebugWireClient;
using VeskTest::WireBody;
using VeskTest::hexOf;
using VeskTest::hexText;

namespace {

// Separates the text of a failed condition from the message in a recorded assertion. Where no
// condition is given, the expected text starts with this line break.
std::string const ASSERTED = "\nError Message: ";
// A reply has the ID of its request plus one, so a get (0x1000010) is answered by 0x1000011.
// `reply` and `watchReply` rely on this.
uint32_t const GET = 0x1000010;
uint32_t const SET = 0x1000012;
uint32_t const WATCH = 0x1000020;
// Variable IDs of Tank.
uint32_t const HP = 0;
uint32_t const AMMO = 1;
uint32_t const TAG = 2;
uint32_t const PATH = 3;

// Replies repeat these four fields as they were sent, so the helpers for expected replies start
// from this one too, with the ID raised by one.
WireBody request(uint32_t messageID, uint32_t module, uint32_t instance, uint32_t variable) {
    return WireBody().u32(messageID).u32(module).u32(instance).u32(variable);
}
// The reply to a get or set request, up to its text.
WireBody reply(uint32_t messageID, uint32_t module, uint32_t instance, uint32_t variable, uint8_t code,
               std::string const& text) {
    return request(messageID + 1, module, instance, variable).u8(code).str(text);
}
// The module is fixed to 0 here, and the requested flag is repeated before the code. A reply about
// another module has to be built from `request`.
WireBody watchReply(uint32_t instance, uint32_t variable, bool flag, uint8_t code, std::string const& text) {
    return request(WATCH + 1, 0, instance, variable).flag(flag).u8(code).str(text);
}
// Turns spaced hex into raw bytes, two digits at a time, so "85 00000005 07 00000063" becomes 1 +
// 4 + 1 + 4 = 10 bytes. The pairs line up only because the digits come without the spaces. The
// bound i + 1 < size also holds for an empty text, where size - 1 would wrap around.
Bytes block(std::string const& spacedHex) {
    std::string const digits = hexText(spacedHex);
    Bytes bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Module "AI" 1 (ID 0), group Units, type Tank: hp (var 0, read-only int), ammo (var 1, uint32),
// tag (var 2, string), path (var 3, float array). T1 (instance 0) binds all four; T2 (instance 1)
// is attached and has given ammo up again. Module "Other" 1 (ID 1) never has a client. The
// client "pc1"/"u1" holds AI; "pc2"/"u2" holds nothing.
struct DebuggerVariableMessages : ::testing::Test {
    DebuggerVariableMessages() {
        Server::createInstance(Interface::getGlobalAllocator(), 10);
        Module* module = Server::getInstance()->createModule("AI", 1, 10);
        ObjectType* tank = module->createObjectGroup("Units")->createObjectType("Tank");
        tank->registerVariableType(Network::Message::STREAM_TYPE_INT32, "hp", true);
        tank->registerVariableType(Network::Message::STREAM_TYPE_UINT32, "ammo", false);
        tank->registerVariableType(Network::Message::STREAM_TYPE_BSTRING, "tag", false);
        tank->registerVariableType(Network::Message::STREAM_TYPE_ARRAY_FLOAT32, "path", false);
        // The type is attached before its instances are made, since binding and attaching
        // instances of an unattached type raises assertions.
        tank->attach();
        // Five elements, so that a later set with three has to shrink the array.
        for (float step : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) {
            path.push_back(step);
        }
        // Both instances are bound to the same members of the fixture, so a set through T1 changes
        // the memory that T2's variables refer to as well.
        for (char const* name : {"T1", "T2"}) {
            ObjectInstance* instance = tank->createObjectInstance(name);
            instance->registerVariable("hp", &hp);
            instance->registerVariable("ammo", &ammo);
            instance->registerVariable("tag", &tag);
            instance->registerVariable("path", &path);
            instance->attach();
            t2 = instance;
        }
        // After the loop `t2` points to the last instance made, T2. Its ammo stays declared on
        // Tank but is no longer bound, which is the state the tests for unbound variables need.
        t2->unregisterVariable(AMMO);
        module->attach();
        // Created second, so it has ID 1. It is attached but nobody connects to it, which gives
        // the refusal cases a known module without a client.
        Server::getInstance()->createModule("Other", 1, 10)->attach();
        Server::runAsync(HostAddress(0));
        first = client("pc1", "u1");
        second = client("pc2", "u2");
        // Both clients are identified, but only this one takes AI. `second` stays without a module
        // until a test connects it.
        connect(*first);
    }
    // The server is destroyed in this body, before the bound variables and the two clients, which
    // are members and go afterwards.
    ~DebuggerVariableMessages() override { Server::destroyInstance(); }

    std::unique_ptr<DebugWireClient> client(std::string const& computer, std::string const& user) {
        std::unique_ptr<DebugWireClient> made(new DebugWireClient(Server::getInstance()->getListenAddress().getPort()));
        EXPECT_TRUE(VeskTest::identify(*made, computer, user));
        return made;
    }
    // Connects "AI" (`force`: from whoever has it) and reads the reply and the tree (group, type,
    // two instances).
    static void connect(DebugWireClient& to, bool force = false) {
        ASSERT_TRUE(to.sendFrame(WireBody().u32(0x1000003).str("AI").u32(1).flag(force).bytes));
        // Five frames: the reply, Units, Tank, T1 and T2. They have to be read here, or the next
        // `ask` would return one of them as its answer. A module with more or fewer attached nodes
        // needs another count.
        for (int i = 0; i < 5; ++i) {
            ASSERT_NE("", to.receiveHex());
        }
    }
    // Sends `body` from `from` and answers the reply as hex ("" when none came).
    static std::string ask(DebugWireClient& from, WireBody const& body) {
        EXPECT_TRUE(from.sendFrame(body.bytes));
        return from.receiveHex();
    }
    // The reply of a get of T1's `variable` by the first client.
    std::string value(uint32_t variable) { return ask(*first, request(GET, 0, 0, variable)); }
    // A successful get carries code 0 and an empty text, and the data block follows directly,
    // without a count in front of it besides the block's own length.
    std::string valueReply(uint32_t variable, std::string const& spacedBlock) {
        return hexOf(reply(GET, 0, 0, variable, 0, "").raw(block(spacedBlock)).bytes);
    }
    // Sends `body`, which gets no reply, then a get of ammo: the next frame must be that get's reply.
    void expectNoReply(WireBody const& body) {
        ASSERT_TRUE(first->sendFrame(body.bytes));
        EXPECT_EQ(valueReply(AMMO, "85 00000005 07 00000005"), value(AMMO));
    }

    int hp = 5;
    unsigned int ammo = 5;
    BasicString<char> tag;
    Container::Vector<float> path{Interface::getGlobalAllocator()};
    ObjectInstance* t2 = nullptr;
    std::unique_ptr<DebugWireClient> first;
    std::unique_ptr<DebugWireClient> second;
};

// Shared start of the refusal texts for get and set, which both use the same wording. The watch
// texts are spelled out in their own test, since they differ and write "name:" where AI_MODULE has
// "id:".
std::string const BY_PC1 = "Client (pc1, u1) tried to getVariableData from ";
std::string const AI_MODULE = "module (id: AI, version: 1)";

}  // namespace

// The codes follow the path to the variable: 1 for the module, 2 for the client's connection to
// it, 3 for the instance, 4 for the variable and 5 for missing write access. In each case the
// parts before the failing one are valid, so the code shows which check refused the request.
TEST_F(DebuggerVariableMessages, GetAndSetAnswerEachRefusalWithItsCodeAndText) {
    struct Case {
        char const* name;
        uint32_t messageID;
        uint32_t module;
        uint32_t instance;
        uint32_t variable;
        DebugWireClient* from;
        uint8_t code;
        std::string text;
    } const cases[] = {
        {"get, unknown module", GET, 9, 0, AMMO, first.get(), 1, BY_PC1 + "unknown module: 9"},
        {"get, module without client", GET, 1, 0, AMMO, first.get(), 2,
         BY_PC1 + "module (id: Other, version: 1) that he isn't connected to"},
        {"get, another client's module", GET, 0, 0, AMMO, second.get(), 2,
         "Client (pc2, u2) tried to getVariableData from " + AI_MODULE + " that he isn't connected to"},
        {"get, unknown instance", GET, 0, 7, AMMO, first.get(), 3,
         BY_PC1 + AI_MODULE + " that doesn't know the bjectInstance: 7"},
        {"get, undeclared variable", GET, 0, 0, 9, first.get(), 4,
         BY_PC1 + AI_MODULE + " within ObjectInstance: 0 that doesn't know the Variable: 9"},
        {"set, unknown module", SET, 9, 0, AMMO, first.get(), 1, BY_PC1 + "unknown module: 9"},
        {"set, module without client", SET, 1, 0, AMMO, first.get(), 2,
         BY_PC1 + "module (id: Other, version: 1) that he isn't connected to"},
        {"set, another client's module", SET, 0, 0, AMMO, second.get(), 2,
         "Client (pc2, u2) tried to getVariableData from " + AI_MODULE + " that he isn't connected to"},
        {"set, unknown instance", SET, 0, 7, AMMO, first.get(), 3,
         BY_PC1 + AI_MODULE + " that doesn't know the ObjectInstance: 7"},
        {"set, undeclared variable", SET, 0, 0, 9, first.get(), 4,
         BY_PC1 + AI_MODULE + " within ObjectType: Tank that doesn't know the Variable: 9"},
        {"set, unbound variable", SET, 0, 1, AMMO, first.get(), 4,
         BY_PC1 + AI_MODULE + " within ObjectType: Tank that doesn't know the Variable: 1"},
        {"set, read-only", SET, 0, 0, HP, first.get(), 5,
         BY_PC1 + AI_MODULE + " within ObjectType: Tank that doesn't match the variable"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        WireBody body = request(c.messageID, c.module, c.instance, c.variable);
        // A set needs a data block behind the IDs. The value 0x63 (99) differs from the stored 5,
        // so a write that got through in spite of the refusal would show in the gets after the
        // loop.
        if (c.messageID == SET) {
            body.raw(block("85 00000005 07 00000063"));
        }
        EXPECT_EQ(hexOf(reply(c.messageID, c.module, c.instance, c.variable, c.code, c.text).bytes), ask(*c.from, body));
        // Among these refusals, the one for the read-only variable is expected to raise an
        // assertion in addition to its reply, and it has to be taken here.
        if (c.code == 5) {
            EXPECT_EQ(ASSERTED + "Tried to write variable (name: hp) that has no write access",
                      VeskTest::takeSingleAssertion());
        }
    }
    // hp is a signed int, so its value has the inner tag 03 where ammo has 07. The length 5 covers
    // that tag and four bytes of data.
    EXPECT_EQ(valueReply(HP, "85 00000005 03 00000005"), value(HP));  // the refused write left it
    EXPECT_EQ(valueReply(AMMO, "85 00000005 07 00000005"), value(AMMO));
}

// The cases build on each other: the last one expects ammo to be still 0x63, the value stored by
// the first. The length in a block counts what follows it: 1 + 4 + 3 = 8 for the string and 1 + 4
// + 3 * 4 = 17 (0x11) for the array.
TEST_F(DebuggerVariableMessages, SetStoresTheBlockAndAWrongInnerTagKeepsTheValue) {
    struct Case {
        char const* name;
        uint32_t variable;
        char const* sent;
        char const* after;
        std::vector<std::string> assertions;
    } const cases[] = {
        {"uint32", AMMO, "85 00000005 07 00000063", "85 00000005 07 00000063", {}},
        {"string", TAG, "85 00000008 0B 00000003 616263", "85 00000008 0B 00000003 616263", {}},
        {"array shrinking from five to three", PATH, "85 00000011 89 00000003 3F800000 40000000 40400000",
         "85 00000011 89 00000003 3F800000 40000000 40400000", {}},
        {"an int block for a uint32", AMMO, "85 00000005 03 00000009", "85 00000005 07 00000063",
         {"msgReaderVariable.readForceUseType(mVariablePtr, getVarType(), true)" + ASSERTED +
          "The replied message doesn't contain the reply variable"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply has code 0 in all four cases, also for the int block sent to a uint32. That
        // mismatch shows in the unchanged value and in the assertion, not in the reply.
        EXPECT_EQ(hexOf(reply(SET, 0, 0, c.variable, 0, "").bytes),
                  ask(*first, request(SET, 0, 0, c.variable).raw(block(c.sent))));
        // Reads the value back through a get, so the array case also proves the new count: three
        // elements are left of the five the fixture put in.
        EXPECT_EQ(valueReply(c.variable, c.after), value(c.variable));
        EXPECT_EQ(c.assertions, VeskTest::takeAssertions());
    }
}

TEST_F(DebuggerVariableMessages, WatchesSwitchOnceAndAreForgottenWithTheClient) {
    std::string const by = "Client (pc1, u1) tried to setWatch from module (name: AI, version: 1) from ObjectInstance ";
    // Both requests name T1's ammo in module 0. They are kept because they are sent several times,
    // `on` also by the second client.
    WireBody const on = request(WATCH, 0, 0, AMMO).flag(true);
    WireBody const off = request(WATCH, 0, 0, AMMO).flag(false);
    // Switching to the other state gives code 0, repeating the current state gives code 5 with
    // that state, 1 or 0, at the end of the text. The first `on` succeeds because a watch starts
    // switched off.
    EXPECT_EQ(hexOf(watchReply(0, AMMO, true, 0, "").bytes), ask(*first, on));
    EXPECT_EQ(hexOf(watchReply(0, AMMO, true, 5, by + "(name: T1) with same value (1)").bytes), ask(*first, on));
    EXPECT_EQ(hexOf(watchReply(0, AMMO, false, 0, "").bytes), ask(*first, off));
    EXPECT_EQ(hexOf(watchReply(0, AMMO, false, 5, by + "(name: T1) with same value (0)").bytes), ask(*first, off));
    // T2 knows ammo by its type but has no binding for it, so a watch on it is refused with code
    // 4.
    EXPECT_EQ(hexOf(watchReply(1, AMMO, true, 4, by + "( 1 ) that doesn't know the variable (1)").bytes),
              ask(*first, request(WATCH, 0, 1, AMMO).flag(true)));

    std::string const module = "module (name: AI, version: 1)";
    // Built from `request` because the reply repeats the unknown module 9, while `watchReply`
    // writes module 0.
    EXPECT_EQ(hexOf(request(WATCH + 1, 9, 0, AMMO).flag(true).u8(1)
                        .str("Client (pc1, u1) tried to setWatch from unknown module: 9").bytes),
              ask(*first, request(WATCH, 9, 0, AMMO).flag(true)));
    EXPECT_EQ(hexOf(watchReply(0, AMMO, true, 2, "Client (pc2, u2) tried to setWatch from " + module +
                                                     " that he isn't connected to").bytes),
              ask(*second, on));
    EXPECT_EQ(hexOf(watchReply(7, AMMO, true, 3, "Client (pc1, u1) tried to setWatch from " + module +
                                                     " that doesn't know the ObjectInstance: 7").bytes),
              ask(*first, request(WATCH, 0, 7, AMMO).flag(true)));

    // A watch left on is gone once its client has left: the next client finds it off.
    ASSERT_EQ(hexOf(watchReply(0, AMMO, true, 0, "").bytes), ask(*first, on));
    // The connect after this is not forced, so AI has to be free by then. Waiting for the close
    // comes before it for that reason.
    EXPECT_TRUE(first->shutdownAndWaitForClose());
    connect(*second);
    // The second client never switched this watch, yet `off` is refused as the same value (0). Had
    // the earlier watch survived, the reply would have had code 0.
    EXPECT_EQ(hexOf(watchReply(0, AMMO, false, 5,
                               "Client (pc2, u2) tried to setWatch from " + module +
                                   " from ObjectInstance (name: T1) with same value (0)").bytes),
              ask(*second, off));
}

// Requests are cut off at different fields, and the assertion names the first field that couldn't
// be read. The last case is complete, but its variable has no binding: a get then raises two
// assertions and sends no reply, whereas a set on the same variable is answered with code 4.
TEST_F(DebuggerVariableMessages, UnreadableRequestsAndAnUnboundValueGetNoReply) {
    struct Case {
        char const* name;
        WireBody body;
        std::vector<std::string> assertions;
    } const cases[] = {
        {"get without instance", WireBody().u32(GET).u32(0),
         {ASSERTED + "Couldn't read the objInstanceID out of the getVariableMessage: { uint32:moduleID; "
                     "uint32:objInstanceID; uint32:variableID;}"}},
        {"set without anything", WireBody().u32(SET),
         {ASSERTED + "Couldn't read the mModuleID out of the setVariableMessage: { uint32:moduleID; "
                     "uint32:objInstanceID; uint32:variableID; uint08[]:Data}"}},
        {"set without variable", WireBody().u32(SET).u32(0).u32(0),
         {ASSERTED + "Couldn't read the variableName out of the setVariableMessage: { uint32:moduleID; "
                     "uint32:objInstanceID; uint32:variableID; uint08[]:Data}"}},
        {"set without data", request(SET, 0, 0, AMMO),
         {ASSERTED + "No data to set to variable out of the setVariableMessage: { uint32:moduleID; "
                     "uint32:objInstanceID; uint32:variableID; uint08[]:Data}"}},
        {"watch without flag", request(WATCH, 0, 0, AMMO),
         {ASSERTED + "Couldn't read the newFlag out of the setWatchMessage: { uint32:moduleID; "
                     "uint32:objInstanceID; uint32:variableID, bool:newFlag }"}},
        {"watch with a mistyped flag", request(WATCH, 0, 0, AMMO).u8(1),
         {ASSERTED + "Couldn't read the newFlag out of the setWatchMessage: { uint32:moduleID; "
                     "uint32:objInstanceID; uint32:variableID, bool:newFlag }"}},
        {"get of a declared, unbound variable", request(GET, 0, 1, AMMO),
         {ASSERTED + "Tried to get data for unknown variable (1) within objectInstance (T2)",
          ASSERTED + "Couldn't get variable data from variable (1) within ObjectInstance (T2)"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A client's second assertion of one kind is only counted: each case has a first client.
        first = client("pc1", "u1");
        connect(*first, true);
        expectNoReply(c.body);
        // Checked after expectNoReply: its closing get has been answered by then, so the request
        // before it has been dealt with and its assertions are recorded.
        EXPECT_EQ(c.assertions, VeskTest::takeAssertions());
    }
}

TEST_F(DebuggerVariableMessages, AConnectionWithoutClientIsAnInternalError) {
    // The connection layer makes a client for every connection it accepts, so only a direct
    // dispatch reaches this.
    std::string const missing = ASSERTED + "Internal error: missing ClientInfo for connectionID (77), known Clients (2)";
    std::string const condition = "mServer->getClientInfo(myClientInfo, connectionID)";
    struct Case {
        char const* name;
        WireBody body;
        std::string own;
    } const cases[] = {
        {"get", request(GET, 0, 0, AMMO), condition},
        {"set", request(SET, 0, 0, AMMO).raw(block("85 00000005 07 00000001")),
         condition + ASSERTED + "Internal Error: ClientInfo missing"},
        {"watch", request(WATCH, 0, 0, AMMO).flag(true), condition + ASSERTED + "Internal Error: ClientInfo missing"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Memory::MemoryStream message("stream", 0xffff);
        message.write(c.body.bytes.data(), c.body.bytes.size());
        // Writing leaves the position behind the last byte, so the stream has to go back to its
        // start before the server can read the request.
        message.seek(0, IO::Stream::SORIGIN_BEGIN);
        Server::getInstance()->dispatchMessage(&message, 77);
        // Two assertions in a fixed order: first the failed lookup of connection 77, then the one
        // of the handler that asked for the client.
        EXPECT_EQ((std::vector<std::string>{missing, c.own}), VeskTest::takeAssertions());
    }
    // The set above carried the value 1, so a 5 here means it was dropped. The get also shows that
    // the real connection still works after the three failed dispatches.
    EXPECT_EQ(valueReply(AMMO, "85 00000005 07 00000005"), value(AMMO));  // nothing was stored
}
