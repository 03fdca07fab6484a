/*
 * Exchanges connect and disconnect requests with a running debugger server over real sockets and
 * compares whole reply frames as hex text. A connect names the module by name and version, and a
 * successful reply supplies the ID that a later disconnect uses. A module belongs to one client at
 * a time: another client is refused unless it forces the takeover, and the module becomes free
 * through a disconnect or when its client goes away. Requests of one client are handled in order,
 * which lets a test send one and treat the next frame as its answer.
 */
#include "common/debugger/support/debugwireclient.h"
#include "support/logcapture.h"
#include "support/testsupport.h"

#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/interface.h>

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

namespace {

std::string const ASSERTED = "\nError Message: ";

// The server expects the fields in this order; the last test cuts the body off before the name,
// the version and the flag in turn.
Bytes connectBody(std::string const& name, uint32_t version, bool force) {
    return WireBody().u32(0x1000003).str(name).u32(version).flag(force).bytes;
}

// Carries just the ID, so the server has to compare the sender with the client the module is
// connected to and answers code 2 if they differ.
Bytes disconnectBody(uint32_t moduleID) { return WireBody().u32(0x1000005).u32(moduleID).bytes; }

// connectModuleReply of a refusal.
std::string refused(std::string const& name, uint32_t version, uint8_t code, std::string const& text) {
    // Ends after the text, whereas a success goes on with the module's ID and its breakpoint
    // types, as in aiConnected. Code 1 stands for an unknown or unattached module, 2 for one held
    // by another client and 3 for one the sender already holds.
    return hexOf(WireBody().u32(0x1000004).str(name).u32(version).u8(code).str(text).bytes);
}

std::string disconnectReply(uint32_t moduleID, uint8_t code, std::string const& text) {
    // Code 0 with an empty text is success, 1 an unknown ID and 2 a module not connected to the
    // sender. The ID is echoed even if it is unknown.
    return hexOf(WireBody().u32(0x1000006).u32(moduleID).u8(code).str(text).bytes);
}

// Modules: "AI" 1 (ID 0, breakpoint types Attack 0 and Think 1), "Bare" 1 (ID 1, no types),
// "Draft" 1 (ID 2, not attached).
struct DebuggerModuleConnect : ::testing::Test {
    // Prepares the modules before the run starts, so no client can meet a half prepared one.
    // Breakpoint types have to come before attach, which closes registration. IDs follow the order
    // of creation, and the expected replies depend on them.
    DebuggerModuleConnect() {
        Server::createInstance(Interface::getGlobalAllocator(), 10);
        Server* server = Server::getInstance();
        Module* ai = server->createModule("AI", 1, 10);
        ai->registerBreakpointType("Attack");
        ai->registerBreakpointType("Think");
        ai->attach();
        server->createModule("Bare", 1, 10)->attach();
        server->createModule("Draft", 1, 10);
        Server::runAsync(HostAddress(0));
    }
    // The clients are locals of the test body and so are gone before the server is destroyed here.
    ~DebuggerModuleConnect() override { Server::destroyInstance(); }

    // A client that has identified itself as `computer` / `user`.
    std::unique_ptr<DebugWireClient> client(std::string const& computer, std::string const& user) {
        std::unique_ptr<DebugWireClient> made(new DebugWireClient(Server::getInstance()->getListenAddress().getPort()));
        // A failed EXPECT marks the test but doesn't end the function, so the client is returned
        // even if it couldn't identify itself.
        EXPECT_TRUE(VeskTest::identify(*made, computer, user));
        return made;
    }
    // Returns the next frame from the server, whatever it is. A notice still waiting for the
    // client would be taken for the answer, so a test has to read it with receiveHex first.
    std::string request(DebugWireClient& client, Bytes const& body) {
        EXPECT_TRUE(client.sendFrame(body));
        return client.receiveHex();
    }

    // Code 0 and an empty text, then module ID 0, a count of 2 and that many pairs of type name
    // and type ID. It fits whichever client connects, because the reply doesn't name the client.
    std::string const aiConnected = hexOf(WireBody()
                                              .u32(0x1000004)
                                              .str("AI")
                                              .u32(1)
                                              .u8(0)
                                              .str("")
                                              .u32(0)
                                              .u32(2)
                                              .str("Attack")
                                              .u32(0)
                                              .str("Think")
                                              .u32(1)
                                              .bytes);
};

}  // namespace

TEST_F(DebuggerModuleConnect, AnswersEachConnectWithItsCodeAndText) {
    auto first = client("pc1", "u1");
    // Code 2 uses the same wording with the names of the refused client, so the code is what tells
    // the two refusals apart.
    std::string const secondTime = "Client (pc1, u1) tried to connect to module: AI, version: 1) for second time (is already connected)";
    struct Case {
        char const* name;
        Bytes request;
        std::string reply;
    } const cases[] = {
        {"unknown name", connectBody("Nope", 1, false),
         refused("Nope", 1, 1, "Client (pc1, u1) tried to connect to unknown module: Nope, version: 1")},
        {"unknown version", connectBody("AI", 2, true),
         refused("AI", 2, 1, "Client (pc1, u1) tried to connect to unknown module: AI, version: 2")},
        {"not attached", connectBody("Draft", 1, false),
         refused("Draft", 1, 1, "Client (pc1, u1) tried to connect to known module ( Draft, version: 1 ) that isn't attached")},
        {"connected", connectBody("AI", 1, false), aiConnected},
        {"again from the same client", connectBody("AI", 1, true), refused("AI", 1, 3, secondTime)},
        {"no breakpoint types", connectBody("Bare", 1, false),
         hexOf(WireBody().u32(0x1000004).str("Bare").u32(1).u8(0).str("").u32(1).u32(0).bytes)},
    };
    // The cases share one client and build on each other: the repeated connect gets code 3 because
    // the case before it connected AI. Force changes neither that code nor the one for the unknown
    // version. Bare is connected while AI still is, so one client may hold several modules; its
    // reply ends with ID 1 and a count of 0.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reply, request(*first, c.request));
    }
}

TEST_F(DebuggerModuleConnect, ASecondClientIsRefusedUnlessItForcesTheModuleAway) {
    auto first = client("pc1", "u1");
    auto second = client("pc2", "u2");
    ASSERT_EQ(aiConnected, request(*first, connectBody("AI", 1, false)));
    EXPECT_EQ(refused("AI", 1, 2,
                      "Client (pc2, u2) tried to connect to module: AI, version: 1) for second time (is already connected)"),
              request(*second, connectBody("AI", 1, false)));
    EXPECT_EQ(aiConnected, request(*second, connectBody("AI", 1, true)));
    // The displaced client is told unasked, with module ID 0 and the names of the client that took
    // over. This has to be read before its next request, or it would pass for the reply to that.
    EXPECT_EQ(hexOf(WireBody().u32(0x1000002).u32(0).str("pc2").str("u2").bytes), first->receiveHex());
    // The module is the second client's now.
    EXPECT_EQ(disconnectReply(0, 2, "Client (pc1, u1) tried to disconnect from module: 0 that isn't connected to this Client"),
              request(*first, disconnectBody(0)));
}

TEST_F(DebuggerModuleConnect, AnswersEachDisconnectAndFreesTheModule) {
    VeskTest::LogCapture log;
    auto first = client("pc1", "u1");
    auto second = client("pc2", "u2");
    ASSERT_EQ(aiConnected, request(*first, connectBody("AI", 1, false)));
    // The third number differs from the first two and is still not logged, so the limit applies to
    // the client and not to a single ID.
    for (uint32_t unknown : {9u, 9u, 70000u}) {  // each answered, only the first logged
        EXPECT_EQ(disconnectReply(unknown, 1,
                                  "Client (pc2, u2) tried to disconnect from module: " + std::to_string(unknown) +
                                      " that isn't known"),
                  request(*second, disconnectBody(unknown)));
    }
    // The refusal leaves the module with the first client, whose own disconnect succeeds next.
    EXPECT_EQ(disconnectReply(0, 2, "Client (pc2, u2) tried to disconnect from module: 0 that isn't connected to this Client"),
              request(*second, disconnectBody(0)));
    EXPECT_EQ(disconnectReply(0, 0, ""), request(*first, disconnectBody(0)));
    // Needs no force, since the disconnect has freed the module.
    EXPECT_EQ(aiConnected, request(*second, connectBody("AI", 1, false)));
    // A client that goes away leaves its modules free for the next one, without force.
    EXPECT_TRUE(second->shutdownAndWaitForClose());
    EXPECT_EQ(aiConnected, request(*first, connectBody("AI", 1, false)));
    // Ends the run before the entries are read, since the server may log from its own thread while
    // it runs.
    Server::exitAsync();
    std::vector<std::string> errors;
    for (auto const& entry : log.entries) {
        if (entry.type == Debug::LT_ERROR) {
            errors.push_back(entry.message);
        }
    }
    // One entry for three unknown IDs; the refusal with code 2 isn't logged as an error either.
    EXPECT_EQ((std::vector<std::string>{"Client (pc2, u2) named unknown module ID 9; further unknown module IDs of "
                                        "this client are only counted"}),
              errors);
}

TEST_F(DebuggerModuleConnect, AnUnreadableRequestGetsNoAnswer) {
    // Made directly and not through client(), so it doesn't identify itself; hence the empty names
    // in the expected text.
    auto anonymous = std::unique_ptr<DebugWireClient>(new DebugWireClient(Server::getInstance()->getListenAddress().getPort()));
    struct Case {
        char const* name;
        Bytes request;
        std::string assertion;
    } const cases[] = {
        {"no name", WireBody().u32(0x1000003).bytes,
         "Couldn't read the moduleName out of the connectModuleMessage: { string:moduleName; uint32:moduleVersion; bool:forceConnect }"},
        {"no version", WireBody().u32(0x1000003).str("AI").bytes,
         "Couldn't read the moduleVersion out of the connectModuleMessage: { string:moduleName; uint32:moduleVersion; bool:forceConnect }"},
        {"no flag", WireBody().u32(0x1000003).str("AI").u32(1).bytes,
         "Couldn't read the forceConnect flag out of the connectModuleMessage: { string:moduleName; uint32:moduleVersion; bool:forceConnect }"},
        {"module ID as a string", WireBody().u32(0x1000005).str("0").bytes,
         "Couldn't read the moduleID out of the disconnectModuleMessage: { uint32:moduleID }"},
    };
    // Without an identity the client is served, and texts show empty names.
    std::string const unknown = refused("Nope", 1, 1, "Client (, ) tried to connect to unknown module: Nope, version: 1");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages of one client are handled in order: the first answer after the bad request
        // is the one to the request behind it.
        ASSERT_TRUE(anonymous->sendFrame(c.request));
        // This answer also shows that the bad request has been dealt with, so its assertion can be
        // taken now. The connection survives the bad requests, as one client goes through all the
        // cases.
        EXPECT_EQ(unknown, request(*anonymous, connectBody("Nope", 1, false)));
        // Takes the whole list and compares just the last one, so earlier assertions from the same
        // failed read don't matter.
        std::vector<std::string> const assertions = VeskTest::takeAssertions();
        // Has to stop the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(assertions.empty());
        EXPECT_EQ(ASSERTED + c.assertion, assertions.back());
    }
}
