/*
 * Drives the debugger server's module table and the breakpoint types of a module, partly without a
 * running server and partly with a client on a real socket. The server hands out modules as raw
 * pointers but keeps them: they go away through destroyModule, at the end of a run or with the
 * instance. The fixture creates the server singleton for a test and captures its log, so results
 * are checked by return value and by exact text. Server refusals that have a text appear as log
 * errors, while misuse of a module or breakpoint type appears as an assertion that the test takes
 * and compares.
 */
#include "common/debugger/support/debugwireclient.h"
#include "support/logcapture.h"
#include "support/testsupport.h"

#include <vesk/common/debugger/breakpointtype.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/interface.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagehandler.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;
using Network::Sockets::HostAddress;
using VeskTest::DebugWireClient;
using VeskTest::WireBody;

namespace {

// Stands between the failed condition and the message in a captured assertion. Where an expected
// text starts with it, the condition part is empty; otherwise the condition is put in front, as
// with isClientConnected().
std::string const ASSERTED = "\nError Message: ";

struct DebuggerModule : ::testing::Test {
    DebuggerModule() {
        // The members, log among them, are built before this body runs, so the server's creation
        // message is captured as entry 0. Tests that index or compare the entries rely on that.
        Server::createInstance(Interface::getGlobalAllocator(), 10);
        server = Server::getInstance();
    }
    // This body runs before the members are destroyed, so the log still captures while the server
    // shuts down.
    ~DebuggerModule() override { Server::destroyInstance(); }

    // Keeps the order of logging, so a test can compare the whole sequence of refusals and notice
    // an extra or missing one.
    std::vector<std::string> errors() const {
        std::vector<std::string> texts;
        for (auto const& entry : log.entries) {
            if (entry.type == Debug::LT_ERROR) {
                texts.push_back(entry.message);
            }
        }
        return texts;
    }

    VeskTest::LogCapture log;
    Server* server = nullptr;
};

}  // namespace

TEST_F(DebuggerModule, CreatesModulesWithIDsFromZeroAndReusesAFreedOne) {
    Module* ai = server->createModule("AI", 1, 10);
    Module* ai2 = server->createModule("AI", 2, 10);  // another version is another module
    ASSERT_NE(nullptr, ai);
    ASSERT_NE(nullptr, ai2);
    EXPECT_EQ(0u, ai->getModuleID());
    EXPECT_EQ(1u, ai2->getModuleID());
    EXPECT_EQ("AI", std::string(ai2->getName().getCString()));
    EXPECT_EQ(2u, ai2->getVersion());
    EXPECT_EQ(10u, ai->getMaxHistoryLength());

    Module* found = nullptr;
    EXPECT_TRUE(server->getModule(found, 1u));
    EXPECT_EQ(ai2, found);
    EXPECT_TRUE(server->getModule(found, "AI", 1u));
    EXPECT_EQ(ai, found);

    // destroyModule takes the pointer by reference and nulls it on success. That frees ID 0 while
    // ai2 keeps 1, so the next module gets 0 and not 2.
    EXPECT_TRUE(server->destroyModule(ai));
    EXPECT_EQ(nullptr, ai);
    Module* sound = server->createModule("Sound", 1, 5);
    EXPECT_EQ(0u, sound->getModuleID());

    std::vector<std::string> messages;
    for (auto const& entry : log.entries) {
        messages.push_back(entry.message);
    }
    // Compares the entries of all types, so the lookups and the destruction above must not have
    // logged anything.
    std::vector<std::string> const expected = {"Debugger server was created",
                                               "Registered new module (name: AI, version: 1, id: 0 )",
                                               "Registered new module (name: AI, version: 2, id: 1 )",
                                               "Registered new module (name: Sound, version: 1, id: 0 )"};
    EXPECT_EQ(expected, messages);
}

TEST_F(DebuggerModule, RefusesWithItsErrorTexts) {
    Module* ai = server->createModule("AI", 1, 10);
    EXPECT_EQ(nullptr, server->createModule("AI", 1, 10));
    EXPECT_EQ(nullptr, server->createModule("Other", 1, 0));
    Module* found = nullptr;
    EXPECT_FALSE(server->getModule(found, 7u));
    EXPECT_FALSE(server->getModule(found, "AI", 2u));  // silent
    Module* copy = ai;
    EXPECT_TRUE(server->destroyModule(ai));
    // The first call has nulled ai, so this one is refused as a NULL pointer and not as an unknown
    // module.
    EXPECT_FALSE(server->destroyModule(ai));
    EXPECT_EQ(nullptr, found);

    Module* first = server->createModule("First", 1, 10);
    // Both modules bypass createModule and so are not in the table. The impostor carries ID 0,
    // which First took over from the destroyed AI, so the refusal names First as the occupant; the
    // stray's ID 9 has no entry at all.
    Module* impostor = new (Interface::getGlobalAllocator()) Module("Impostor", 3, 0, server, 1);
    Module* stray = new (Interface::getGlobalAllocator()) Module("Stray", 4, 9, server, 1);
    EXPECT_FALSE(server->destroyModule(impostor));
    EXPECT_FALSE(server->destroyModule(stray));
    // A refused destroyModule leaves the module alive, so the test still has to delete these two.
    delete impostor;
    delete stray;
    (void)copy;
    (void)first;

    std::vector<std::string> const expected = {
        "Tried to register already registered module (name: AI, version: 1)",
        "Tried to create Module with historyLength=0 -> debugger needs history to report holding breakpoints",
        "Tried to get unknown module via moduleID: 7",
        "Tried to destroyModule that is a NULL pointer",
        "Tried to unregister module (name: Impostor, version: 3, id: 0 ) but its moduleID is occupied by another "
        "module (name: First, version: 1, id: 0 )",
        "Tried to unregister unknown module (name: Stray, version: 4, id: 9 )"};
    EXPECT_EQ(expected, errors());
    // Entry 0 is the creation of the server, so entry 1 is the registration of AI.
    EXPECT_EQ("VESK::Common::Debugger::Server::createModule", log.entries[1].function);
}

TEST_F(DebuggerModule, RegistersBreakpointTypesUntilItIsAttached) {
    Module* ai = server->createModule("AI", 1, 10);
    BreakpointType* attack = ai->registerBreakpointType("Attack");
    BreakpointType* think = ai->registerBreakpointType("Think");
    ASSERT_NE(nullptr, attack);
    EXPECT_EQ(0u, attack->getID());
    EXPECT_EQ(1u, think->getID());
    EXPECT_EQ(ai, attack->getModule());
    EXPECT_FALSE(attack->isBreakflagActivated());

    EXPECT_EQ(nullptr, ai->registerBreakpointType("Attack"));
    EXPECT_EQ(ASSERTED +
                  "Tried to register BreakpointType (Attack) that has the same name as another already registered "
                  "BreakpointType within module (name AI, version: 1)",
              VeskTest::takeSingleAssertion());

    BreakpointType* found = nullptr;
    EXPECT_TRUE(ai->getBreakpointType(found, "Think"));
    EXPECT_EQ(think, found);
    // ID 0 still leads to the first Attack, so the refused duplicate has replaced nothing.
    EXPECT_TRUE(ai->getBreakpointType(found, 0u));
    EXPECT_EQ(attack, found);
    // An unknown ID just gives false, whereas the unknown name after it also asserts; the single
    // assertion taken below belongs to the name.
    EXPECT_FALSE(ai->getBreakpointType(found, 2u));
    EXPECT_FALSE(ai->getBreakpointType(found, "Walk"));
    EXPECT_EQ(ASSERTED + "Tried to get unknown BreakpointType (Walk) within module (name AI, version: 1)",
              VeskTest::takeSingleAssertion());

    EXPECT_FALSE(ai->isAttached());
    ai->attach();
    EXPECT_TRUE(ai->isAttached());
    // Walk isn't registered yet, so this refusal comes from the attachment and not from the check
    // for duplicate names.
    EXPECT_EQ(nullptr, ai->registerBreakpointType("Walk"));
    EXPECT_EQ(ASSERTED + "Tried to register BreakpointType within module (AI) after it was attached",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(ai->getBreakpointType(found, "Attack"));  // still usable
    EXPECT_FALSE(ai->isBreakpointHolding());
    EXPECT_FALSE(ai->isBreakpointActivated());
}

TEST_F(DebuggerModule, ABreakpointTypeIDIsSetOnce) {
    // Built without a module, so it shows the state before registration: the ID is still the
    // invalid marker.
    BreakpointType type("Attack", nullptr);
    EXPECT_EQ(BreakpointType::INVALID_BREAKPOINT_TYPE_ID, type.getID());
    // Setting the marker itself is refused and doesn't use up the one permitted setting, since 3
    // is accepted afterwards.
    type.setBreakpointTypeID(BreakpointType::INVALID_BREAKPOINT_TYPE_ID);
    EXPECT_EQ(ASSERTED + "Tried to set BreakpointTypeID with INVALID_BREAKPOINT_TYPE_ID",
              VeskTest::takeSingleAssertion());
    type.setBreakpointTypeID(3);
    type.setBreakpointTypeID(4);
    EXPECT_EQ(ASSERTED + "Tried to set BreakpointTypeID for second time", VeskTest::takeSingleAssertion());
    EXPECT_EQ(3u, type.getID());
}

TEST_F(DebuggerModule, ModulesEndWithTheRunAndWithAServerThatNeverRan) {
    server->createModule("AI", 1, 10)->registerBreakpointType("Attack");
    ASSERT_TRUE(Server::runAsync(HostAddress(0)));
    // Ends the run but not the instance: the server pointer stays usable, while a module pointer
    // from before this call must not be used any more.
    ASSERT_TRUE(Server::exitAsync());
    Module* found = nullptr;
    EXPECT_FALSE(server->getModule(found, "AI", 1u));
    Module* again = server->createModule("AI", 1, 10);
    EXPECT_EQ(0u, again->getModuleID());  // the table starts empty
    again->registerBreakpointType("Attack");
    // destroyInstance (the fixture) deletes it; the sanitizer build sees any leak.
}

TEST_F(DebuggerModule, DestroyingAConnectedModuleTellsItsClientFirst) {
    // A host handler plays the connect: it runs on the server thread under the server lock.
    struct Connector : Network::Message::MessageHandler {
        // The client reaches this handler by sending the same number as the first value of its
        // frame.
        explicit Connector(Module* module) : MessageHandler(0x2000002), mModule(module) {}
        bool handleMessage(Network::Message::MessageReader*, uint32_t connectionID) override {
            ClientInfo* client = nullptr;
            Server::getInstance()->getClientInfo(client, connectionID);
            mModule->connectClient(client);
            // The repeated connect is intended: it provokes the assertion that the test thread
            // takes below.
            mModule->connectClient(client);
            auto* reply = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 0xffff);
            // Sent after both connects, so once the client has read it the test thread knows that
            // they are done. The letter x arrives as hex 78.
            reply->write("x", 1);
            return Server::getInstance()->sendMessage(connectionID, reply);
        }
        Module* mModule;
    };
    // Takes ID 0 and stays without a client for the refused send below. The module under test
    // thereby gets ID 1.
    server->createModule("AI", 1, 10);
    Module* ai = server->createModule("AI", 2, 10);
    ai->attach();
    ASSERT_TRUE(Server::runAsync(HostAddress(0)));
    ASSERT_TRUE(server->registerMessageHandler(new (Interface::getGlobalAllocator()) Connector(ai)));
    // The port isn't fixed by the test, so the client has to ask the server where it really
    // listens.
    DebugWireClient client(server->getListenAddress().getPort());
    ASSERT_TRUE(client.sendFrame(WireBody().u32(0x2000002).bytes));
    EXPECT_EQ("78", client.receiveHex());
    EXPECT_EQ(ASSERTED + "Module connected to new Client without disconnecting from old Client",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(ai->isClientConnected());

    // A host thread sends through the module to its client; a module without one refuses.
    auto* note = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 0xffff);
    note->write("y", 1);
    EXPECT_TRUE(ai->sendMessage(note));
    EXPECT_EQ("79", client.receiveHex());
    Module* lonely = nullptr;
    ASSERT_TRUE(server->getModule(lonely, 0u));
    EXPECT_FALSE(lonely->sendMessage(new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 0xffff)));
    EXPECT_EQ("isClientConnected()" + ASSERTED +
                  "Tried to send message but no Client is connected (use isClientConnected() to check before sending)",
              VeskTest::takeSingleAssertion());

    EXPECT_TRUE(server->destroyModule(ai));
    // Two values of four bytes, each behind a 07; the second is ID 1 of the destroyed module.
    EXPECT_EQ(VeskTest::hexText("07 01000022 07 00000001"), client.receiveHex());
    // ID 0 is still held by the first AI, so the new module gets the freed 1.
    Module* reused = server->createModule("Sound", 1, 10);
    EXPECT_EQ(1u, reused->getModuleID());
}
