/*
 * Checks, over a socket connection, which object tree messages a debugger server sends to the
 * client of a module, and in what order. The fixture builds one module with attached and
 * unattached nodes and starts the server; a test then connects and compares the frames it reads,
 * as hex text, with messages put together by the helpers. IDs are handed out in creation order and
 * appear in those messages, so the order of the fixture's calls is part of what is expected. The
 * frames of a connect have to be read to the end before later announcements can be compared.
 */
#include "common/debugger/support/debugwireclient.h"
#include "support/testsupport.h"

#include <vesk/common/debugger/breakpointinstance.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectgroup.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/interface.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;
using Network::Sockets::HostAddress;
using VeskTest::DebugWireClient;
using VeskTest::WireBody;
using VeskTest::hexOf;

namespace {

Network::Message::StreamIDs const UINT32 = Network::Message::STREAM_TYPE_UINT32;
Network::Message::StreamIDs const FLOAT = Network::Message::STREAM_TYPE_FLOAT32;

// After the message ID come the module ID 0, the name, the group's own ID and last its parent's
// ID, so Sub (2) below A (1) is groupMsg("Sub", 2, 1).
std::string groupMsg(std::string const& name, uint32_t id, uint32_t parent) {
    return hexOf(WireBody().u32(0x1000007).u32(0).str(name).u32(id).u32(parent).bytes);
}
// Unlike in a group's message, the owner comes before the name here: T1 (0) of Tank (1) is
// instanceMsg(1, "T1", 0).
std::string instanceMsg(uint32_t type, std::string const& name, uint32_t id) {
    return hexOf(WireBody().u32(0x100000a).u32(0).u32(type).str(name).u32(id).bytes);
}
// The removal of a type (0x1000009) and of an instance (0x100000b) have the same layout. Types and
// instances are numbered separately, so only the message ID tells what the last number refers to.
std::string goneMsg(uint32_t messageID, uint32_t id) { return hexOf(WireBody().u32(messageID).u32(0).u32(id).bytes); }

// Stands in the parent field of a group that was created directly on the module.
uint32_t const ROOT = 0xFFFFFFFFu;

// Module "AI" 1 (ID 0; breakpoint types Attack 0, Think 1). Root groups made as B (0), then A (1):
//   A (1)
//     Tank (type 1, unique ID 1 2 3 4): hp (var 1, read-only uint32), aim (var 2, float);
//                                       breakpoints hit 0 (Attack), look 1 (Think)
//       T1 (instance 0, attached), T2 (instance 1, ammo-less: unattached)
//     Draft (type 2, unattached)
//     Sub (2)
//       Scout (type 0): only hp (var 0, read-only uint32), no breakpoints
//   B (0)
struct DebuggerTreeAnnouncement : ::testing::Test {
    DebuggerTreeAnnouncement() {
        Server::createInstance(Interface::getGlobalAllocator(), 10);
        module = Server::getInstance()->createModule("AI", 1, 10);
        module->registerBreakpointType("Attack");
        module->registerBreakpointType("Think");
        // B gets the lower ID, yet the tree is expected with A before B. Creating them in this
        // order keeps the order of IDs and the order of announcement apart.
        b = module->createObjectGroup("B");
        a = module->createObjectGroup("A");
        sub = a->registerSubObjectGroup("Sub");
        // Variable IDs run on across the types of the module: Scout's hp takes 0, Tank's variables
        // get 1 and 2, and a type added by a test starts at 3. Moving these calls changes the
        // expected messages.
        scout = sub->createObjectType("Scout");
        scout->registerVariableType(UINT32, "hp", true);
        scout->attach();
        tank = a->createObjectType("Tank");
        tank->registerVariableType(UINT32, "hp", true);
        tank->registerVariableType(FLOAT, "aim", false);
        hit = tank->registerBreakpointInstance("Attack", "hit", nullptr);
        look = tank->registerBreakpointInstance("Think", "look", nullptr);
        tank->setUniqueID(1, 2, 3, 4);
        tank->attach();
        t1 = tank->createObjectInstance("T1");
        t1->registerVariable("hp", &hp);
        t1->registerVariable("aim", &aim);
        // T1 is attached once both variables of Tank are bound. T2 below gets hp alone and stays
        // unattached until a test adds aim.
        t1->attach();
        t2 = tank->createObjectInstance("T2");
        t2->registerVariable("hp", &hp);
        a->createObjectType("Draft");
        module->attach();
        // Started last, when the tree is complete. Clients ask the server for the port it listens
        // on, so the tests assume no fixed port.
        Server::runAsync(HostAddress(0));
    }
    // This body runs before the members are destroyed, so the server goes first, while hp and aim,
    // whose addresses were registered with it, still exist.
    ~DebuggerTreeAnnouncement() override { Server::destroyInstance(); }

    std::unique_ptr<DebugWireClient> client(std::string const& computer, std::string const& user) {
        std::unique_ptr<DebugWireClient> made(new DebugWireClient(Server::getInstance()->getListenAddress().getPort()));
        EXPECT_TRUE(VeskTest::identify(*made, computer, user));
        return made;
    }
    // Sends a connect of "AI" and collects the reply and `count` messages after it.
    std::vector<std::string> connect(DebugWireClient& to, bool force, size_t count) {
        EXPECT_TRUE(to.sendFrame(WireBody().u32(0x1000003).str("AI").u32(1).flag(force).bytes));
        // One frame more than `count`, for the reply: a call with 6 yields the 7 entries of
        // wholeTree().
        return receive(to, count + 1);
    }
    // A frame that doesn't come leaves an empty string in its place, so the result has `count`
    // entries either way and a failed comparison shows where the gap is.
    std::vector<std::string> receive(DebugWireClient& from, size_t count) {
        std::vector<std::string> got;
        for (size_t i = 0; i < count; ++i) {
            got.push_back(from.receiveHex());
        }
        return got;
    }

    // Parent group 1, name and type ID 1 are followed by the four parts of the unique ID. Then
    // come two lists, each led by its count: breakpoints as type ID, name and own ID, and
    // variables as stream type, name, ID and read-only flag.
    std::string tankMsg() const {
        return hexOf(WireBody()
                         .u32(0x1000008).u32(0).u32(1).str("Tank").u32(1)
                         .u32(1).u32(2).u32(3).u32(4)
                         .u32(2).u32(0).str("hit").u32(0).u32(1).str("look").u32(1)
                         .u32(2).u8(UINT32).str("hp").u32(1).flag(true).u8(FLOAT).str("aim").u32(2).flag(false)
                         .bytes);
    }
    // Written out byte by byte: a type with one read-only uint32 and no breakpoints.
    std::string const scoutMsg = VeskTest::hexText(
        "07 01000008 07 00000000 07 00000002 0B 00000005 53636F7574 07 00000000"
        " 07 00000000 07 00000000 07 00000000 07 00000000"
        " 07 00000000 07 00000001 05 07 0B 00000002 6870 07 00000000 00 01");
    std::string const reply = hexOf(WireBody()
                                        .u32(0x1000004).str("AI").u32(1).u8(0).str("").u32(0)
                                        .u32(2).str("Attack").u32(0).str("Think").u32(1)
                                        .bytes);
    // Everything a client hears at connect, in order.
    std::vector<std::string> wholeTree() const {
        // The order is depth first: a group, its types with their attached instances, then its
        // subgroups. That puts Sub and Scout between T1 and B.
        return {reply, groupMsg("A", 1, ROOT), tankMsg(), instanceMsg(1, "T1", 0), groupMsg("Sub", 2, 1),
                scoutMsg, groupMsg("B", 0, ROOT)};
    }

    uint32_t hp = 10;
    float aim = 0.5f;
    Module* module = nullptr;
    ObjectGroup* a = nullptr;
    ObjectGroup* b = nullptr;
    ObjectGroup* sub = nullptr;
    ObjectType* scout = nullptr;
    ObjectType* tank = nullptr;
    BreakpointInstance* hit = nullptr;
    BreakpointInstance* look = nullptr;
    ObjectInstance* t1 = nullptr;
    ObjectInstance* t2 = nullptr;
};

}  // namespace

TEST_F(DebuggerTreeAnnouncement, AConnectedClientHearsTheWholeTreeAfterTheReply) {
    auto first = client("pc1", "u1");
    EXPECT_EQ(wholeTree(), connect(*first, false, 6));
    EXPECT_EQ("", first->receiveHex(100));  // unattached nodes are left out
}

TEST_F(DebuggerTreeAnnouncement, LaterAttachesAndRemovalsAreAnnouncedAtOnce) {
    auto first = client("pc1", "u1");
    // Stops the test on a mismatch, because one frame too many or too few here would shift the
    // nine frames compared below.
    ASSERT_EQ(wholeTree(), connect(*first, false, 6));

    ObjectGroup* c = module->createObjectGroup("C");
    c->registerSubObjectGroup("Deep");
    ObjectType* late = c->createObjectType("Late");
    late->registerVariableType(UINT32, "hp", false);
    ObjectInstance* l1 = late->createObjectInstance("L1");
    ObjectInstance* l0 = late->createObjectInstance("L0");
    for (ObjectInstance* instance : {l1, l0}) {
        instance->registerVariable("hp", &hp);
        instance->attach();
    }
    // The two passes of the loop leave four assertions in all, but the attach of L1 and L0 still
    // counts: both are announced as soon as Late is attached.
    EXPECT_EQ(4u, VeskTest::takeAssertions().size());  // instances of an unattached type
    late->attach();  // with its attached instances, by ID
    t2->registerVariable("aim", &aim);
    t2->attach();
    tank->destroyObjectInstance(t2->getID());
    ObjectInstance* quiet = late->createObjectInstance("Q");
    late->destroyObjectInstance(quiet->getID());  // unattached: no message
    sub->destroyObjectType(scout->getID());        // one message, nothing for its instances
    a->destroyObjectType(2);                       // Draft, unattached: no message
    module->createObjectGroup("D");
    // The nine frames are compared without gaps, so a message for Q or Draft would shift the rest
    // and fail. Numbering goes on from the fixture: Late is type 3 with variable 3, and L1 and L0
    // are instances 2 and 3 because T1 and T2 took 0 and 1.
    EXPECT_EQ((std::vector<std::string>{
                  groupMsg("C", 3, ROOT), groupMsg("Deep", 4, 3),
                  hexOf(WireBody().u32(0x1000008).u32(0).u32(3).str("Late").u32(3).u32(0).u32(0).u32(0).u32(0)
                            .u32(0).u32(1).u8(UINT32).str("hp").u32(3).flag(false).bytes),
                  instanceMsg(3, "L1", 2), instanceMsg(3, "L0", 3), instanceMsg(1, "T2", 1), goneMsg(0x100000b, 1),
                  goneMsg(0x1000009, 0), groupMsg("D", 5, ROOT)}),
              receive(*first, 9));
}

TEST_F(DebuggerTreeAnnouncement, ALeavingClientTakesItsBreakpointSettingsAndANewOneHearsTheTreeAgain) {
    auto first = client("pc1", "u1");
    auto second = client("pc2", "u2");
    ASSERT_EQ(wholeTree(), connect(*first, false, 6));
    // Gives the leaving client a setting that can be lost. The next frame `first` reads is the
    // notice of the takeover, so this call itself sends nothing.
    hit->setActive(true);
    // A forced connect: the old client hears of it first, then the new one gets reply and tree.
    std::vector<std::string> heard = connect(*second, true, 6);
    // The notice carries the names of the client that takes over, not of the one that loses the
    // module.
    EXPECT_EQ(hexOf(WireBody().u32(0x1000002).u32(0).str("pc2").str("u2").bytes), first->receiveHex());
    EXPECT_EQ(wholeTree(), heard);
    EXPECT_FALSE(hit->isActive());
    EXPECT_FALSE(look->isActive());

    // Gives up module 0 but keeps the connection open, so silence can still be checked on it
    // below.
    ASSERT_TRUE(second->sendFrame(WireBody().u32(0x1000005).u32(0).bytes));
    EXPECT_EQ(hexOf(WireBody().u32(0x1000006).u32(0).u8(0).str("").bytes), second->receiveHex());
    // Without a client nothing is announced or removed on the wire.
    tank->destroyObjectInstance(t1->getID());
    module->createObjectGroup("C");
    EXPECT_EQ("", second->receiveHex(100));
    EXPECT_EQ("", first->receiveHex(1));
}

TEST_F(DebuggerTreeAnnouncement, DestroyingAConnectedModuleSendsOnlyTheShutdown) {
    auto first = client("pc1", "u1");
    ASSERT_EQ(wholeTree(), connect(*first, false, 6));
    // The fixture's pointers into the module must not be used after this call. The destructor
    // touches just the Server, so it still works.
    ASSERT_TRUE(Server::getInstance()->destroyModule(module));
    EXPECT_EQ(hexOf(WireBody().u32(0x1000022).u32(0).bytes), first->receiveHex());
    EXPECT_EQ("", first->receiveHex(100));  // the types' removals are not sent after it
}
