/*
 * Checks what is recorded when a host thread passes a breakpoint and what a client receives when
 * it asks for that record. A pass sets the game time, enters the breakpoint on a host thread and
 * waits for its end, which leaves an entry in the module's history list under the instance's ID.
 * Expected replies are built from the game times and values a test lists, completed with the
 * system times and breakpoint IDs of the recorded entries, and compared as bytes. Entries belong
 * to their instance rather than to a client, so a reused ID has to start empty.
 */
#include "common/debugger/support/breakpointtree.h"
#include "support/logcapture.h"
#include "support/testsupport.h"

#include <vesk/common/debugger/historyentry.h>
#include <vesk/common/debugger/historylist.h>
#include <vesk/common/debugger/objectgroup.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagebuilder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;
using VeskTest::Bytes;
using VeskTest::DebugWireClient;
using VeskTest::WireBody;
using VeskTest::hexOf;

namespace {

std::string const ASSERTED = "\nError Message: ";

// In the shared tree the breakpoint "hit" stores variables 0 and 1 and "look" stores none; the
// expected entries below depend on that.
struct DebuggerHistory : ::testing::Test, VeskTest::BreakpointTree {
    // Passes `breakpoint` with `instance` on a host thread (no hold is set up) at game time `time`.
    void pass(BreakpointInstance* breakpoint, ObjectInstance* instance, uint32_t time) {
        // Must come before the hit, since the entry takes the game time that is current when it is
        // made.
        server->setGameTime(time);
        VeskTest::HostHit host(breakpoint, instance);
        // Waits for the host thread, so the entry is complete before the next pass changes the
        // time or the values.
        EXPECT_TRUE(host.ends());
    }
    // The entries of `instance` in their wire form, each with its own recorded system time;
    // `timesAndVariables` gives per entry the game time and the variables (ID, value).
    WireBody entries(ObjectInstance* instance, std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>> const&
                                                   timesAndVariables) {
        WireBody body;
        HistoryList::EntryList const* list = ai->getHistoryList().getEntries(instance->getID());
        EXPECT_NE(nullptr, list);
        // The EXPECT above does not stop the helper, and gtest's ASSERT macros cannot be used in a
        // function that returns a value. Leaving here avoids a null list and an index past the
        // expected entries.
        if (list == nullptr || list->size() != timesAndVariables.size()) {
            ADD_FAILURE() << "entry count";
            return body;
        }
        size_t i = 0;
        for (HistoryEntry const* entry : *list) {
            // System time and breakpoint ID are copied from the entry itself, so comparing the
            // result checks the game times, the variables and the order, but not those two fields.
            // The list runs from the oldest entry to the newest.
            VeskTest::historyEntry(body, timesAndVariables[i].first, entry->getSystemTime(),
                                   entry->getBreakpointInstanceID(), timesAndVariables[i].second);
            ++i;
        }
        return body;
    }
    // Asks `client` for the history of `module` / `instance`; checks the reply: the request's
    // IDs, `error` and `text`, the game time `gameTime`, a current system time, then `rest`.
    static void expectReply(DebugWireClient& client, uint32_t module, uint32_t instance, uint8_t error,
                            std::string const& text, uint32_t gameTime, Bytes const& rest) {
        // Taken before the request, so the reply's system time must lie between this value and the
        // clock after the reply.
        uint32_t const before = Server::getSystemTime();
        ASSERT_TRUE(client.sendFrame(WireBody().u32(0x100000c).u32(module).u32(instance).bytes));
        Bytes reply;
        ASSERT_TRUE(client.receiveFrame(reply));
        Bytes const head = WireBody().u32(0x100000d).u32(module).u32(instance).u8(error).str(text).u32(gameTime).bytes;
        // Makes sure that the system time field is present before the slices below are cut.
        ASSERT_GE(reply.size(), head.size() + 5);
        EXPECT_EQ(hexOf(head), hexOf(Bytes(reply.begin(), reply.begin() + head.size())));
        // A u32 field takes five bytes on the wire. These ten bytes are the game time that ends
        // the head, field 0, and the system time behind it, field 1.
        Bytes const times(reply.begin() + head.size() - 5, reply.begin() + head.size() + 5);
        uint32_t const systemTime = VeskTest::u32Field(times, 1);
        EXPECT_LE(before, systemTime);
        EXPECT_LE(systemTime, Server::getSystemTime());
        EXPECT_EQ(hexOf(rest), hexOf(Bytes(reply.begin() + head.size() + 5, reply.end())));
    }
};

// Puts the entry count in front, the form in which a successful reply lists its entries.
WireBody counted(uint32_t count, WireBody const& entries) {
    WireBody body;
    body.u32(count).raw(entries.bytes);
    return body;
}

}  // namespace

TEST_F(DebuggerHistory, EachInstanceKeepsItsNewestEntriesWithTheStoredValuesOfTheirTime) {
    // Five passes at times 101 to 105 store a = 1 to 5. Three entries are kept, so 103, 104 and
    // 105 remain with a = 3, 4 and 5.
    for (uint32_t i = 1; i <= 5; ++i) {
        t1Values[0] = i;
        pass(hit, t1, 100 + i);
    }
    pass(look, t2, 200);
    // Changed between T2's two passes. The pass through "look" stores nothing, so the 99 shows up
    // in the second entry alone.
    t2Values[1] = 99;
    pass(hit, t2, 201);
    // Differs from the entry times, because the reply also carries the game time at which it is
    // answered.
    server->setGameTime(300);

    auto me = client("pc", "me");
    connect(*me, true);
    WireBody const t1Entries = entries(t1, {{103, {{0, 3}, {1, 2}}}, {104, {{0, 4}, {1, 2}}}, {105, {{0, 5}, {1, 2}}}});
    expectReply(*me, 0, 0, 0, "", 300, counted(3, t1Entries).bytes);
    expectReply(*me, 0, 1, 0, "", 300, counted(2, entries(t2, {{200, {}}, {201, {{0, 21}, {1, 99}}}})).bytes);
    // Read again: the same entries; the values were copies.
    t1Values[0] = 77;
    // The entry bytes built before the change are expected again; just the reply's own times move
    // on.
    server->setGameTime(301);
    expectReply(*me, 0, 0, 0, "", 301, counted(3, t1Entries).bytes);
}

TEST_F(DebuggerHistory, RefusalsCarryTheirCodeTextAndBothTimesButNoEntries) {
    server->setGameTime(42);
    auto me = client("pc", "me");
    connect(*me, true);
    VeskTest::LogCapture log;
    struct Case {
        uint32_t module;
        uint32_t instance;
        uint8_t error;
        std::string text;
    };
    // The client is connected to AI, module 0. Module 7 does not exist, module 1 exists but is not
    // connected, and instance 9 is unknown within AI.
    std::vector<Case> const cases = {
        {7, 0, 1, "Tried to get history for unknown module (moduleID: 7)"},
        {1, 0, 2, "Tried to get history for module (moduleName: Nav, moduleID: 1) that isn't connected to this Client"},
        {0, 9, 3,
         "Tried to get history for ObjectInstance (id: 9) within module (moduleName: AI, moduleID: 0) that isn't "
         "connected to this Client"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        // A refusal ends after the system time, without even a count. That separates it from an
        // instance without entries, which gets error 0 and a count of 0.
        expectReply(*me, c.module, c.instance, c.error, c.text, 42, Bytes());
    }
    // An instance that never passed a breakpoint has no entries.
    expectReply(*me, 0, 1, 0, "", 42, WireBody().u32(0).bytes);
}

TEST_F(DebuggerHistory, EntriesOutliveTheClientButNotTheirInstance) {
    pass(hit, t1, 1);
    pass(hit, t2, 2);
    {
        // This client connects and leaves without asking for anything; the entries were made
        // before it came and must still be there for the next one.
        auto first = client("pc", "me");
        connect(*first, true);
        EXPECT_TRUE(first->shutdownAndWaitForClose());
    }
    server->setGameTime(3);
    auto second = client("pc2", "u2");
    connect(*second, true);
    expectReply(*second, 0, 0, 0, "", 3, counted(1, entries(t1, {{1, {{0, 1}, {1, 2}}}})).bytes);

    // T2's ID goes to the next instance, which has no entries of its own yet.
    ASSERT_TRUE(tank->destroyObjectInstance(t2->getID()));
    // The notices about T2 and T3 have to be read here, as expectReply takes the next frame for
    // its reply.
    EXPECT_NE("", second->receiveHex());  // the instance's removal
    uint32_t t3Values[3] = {31, 32, 33};
    int t3Hp = 0;
    ObjectInstance* t3 = makeTank("T3", t3Values, t3Hp);
    EXPECT_NE("", second->receiveHex());  // its announcement
    // Without the reused ID the empty history below would prove nothing.
    ASSERT_EQ(1u, t3->getID());
    expectReply(*second, 0, 1, 0, "", 3, WireBody().u32(0).bytes);
}

TEST_F(DebuggerHistory, ATypeTakesItsInstancesEntriesAlongAndTheirReusedIDsStartEmpty) {
    pass(hit, t1, 1);
    pass(hit, t2, 2);
    // Fetched first, because the type is gone after the next call.
    ObjectGroup* group = tank->getGroup();
    ASSERT_TRUE(group->destroyObjectType(tank->getID()));
    tank = nullptr;
    // The breakpoints and instances went with their type, so the fixture's pointers to them are
    // cleared.
    hit = look = nullptr;
    t1 = t2 = nullptr;
    ObjectType* truck = group->createObjectType("Truck");
    truck->attach();
    std::vector<uint32_t> ids;
    for (char const* name : {"X1", "X2"}) {
        ObjectInstance* made = truck->createObjectInstance(name);
        made->attach();
        ids.push_back(made->getID());
    }
    // Either order of the two IDs is accepted, but together they must be the ones T1 and T2 had.
    ASSERT_EQ((std::vector<uint32_t>{0, 1}), (std::vector<uint32_t>{std::min(ids[0], ids[1]), std::max(ids[0], ids[1])}));
    auto me = client("pc", "me");
    connect(*me, true);
    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(nullptr, ai->getHistoryList().getEntries(id));
        // The game time is still 2, set by the last pass.
        expectReply(*me, 0, id, 0, "", 2, WireBody().u32(0).bytes);
    }
}

TEST_F(DebuggerHistory, UnreadableRequestsAreReportedAndGetNoReply) {
    auto me = client("pc", "me");
    std::string const layout = "getHistoryMessage: { uint32:moduleID, uint32:objectInstanceID }";
    // The first frame ends after the message ID, the second after the module ID, so each lacks the
    // next field.
    VeskTest::expectDropped(
        *me, {
                 {WireBody().u32(0x100000c).bytes, "Couldn't read the moduleID out of the " + layout},
                 {WireBody().u32(0x100000c).u32(0).bytes, "Couldn't read the objectInstanceID out of the " + layout},
             });
    // The same assertion again would only be counted for this client: another one shows it.
    auto other = client("pc", "me");
    // One byte stands where a whole u32 is needed: a field that is cut short is reported like one
    // that is absent.
    VeskTest::expectDropped(
        *other, {{WireBody().u32(0x100000c).u32(0).u8(0).bytes, "Couldn't read the objectInstanceID out of the " + layout}});
}

TEST_F(DebuggerHistory, AStoredVariableTheInstanceHasNotBoundIsLeftOut) {
    ObjectInstance* draft = tank->createObjectInstance("Draft");
    uint32_t a = 5;
    draft->registerVariable("a", &a);
    draft->attach();  // refused: b and c are missing
    // Removes the assertions of the refused attach, so the list taken after the pass belongs to
    // the pass.
    VeskTest::takeAssertions();
    pass(hit, draft, 9);
    std::vector<std::string> const raised = VeskTest::takeAssertions();
    std::string const unknownB =
        "objectInstance->getVariableInstance(var, *iter)" + ASSERTED +
        "Breakpoint (hit) tries to store unknown Variable (b) for ObjectInstance (Draft)";
    // The missing attachment is reported first. The text about b is searched for instead, as its
    // position among the others does not matter.
    EXPECT_EQ("triggerObjInst->isAttached()" + ASSERTED + "Tried to enter Breakpoint with unattached ObjectInstance",
              raised.front());
    EXPECT_NE(raised.end(), std::find(raised.begin(), raised.end(), unknownB));
    HistoryList::EntryList const* list = ai->getHistoryList().getEntries(draft->getID());
    ASSERT_NE(nullptr, list);
    WireBody written;
    Memory::MemoryStream stream("stream", 0xffff);
    Network::Message::MessageBuilder builder(&stream, true);
    EXPECT_TRUE(list->front()->write(&builder));
    // The watched variables of an entry can be set once, and recording the pass has already done
    // so.
    list->front()->setWatches(draft);
    EXPECT_EQ(ASSERTED + "Tried to set watches within HistoryEntry for second time", VeskTest::takeSingleAssertion());
    Bytes bytes(static_cast<size_t>(stream.getLength()));
    // Writing left the position at the end; reading has to start at the beginning.
    stream.seek(0, IO::Stream::SORIGIN_BEGIN);
    stream.read(bytes.data(), bytes.size());
    // Variable 0 with its value 5 is the whole list: the unbound b is skipped and the entry is
    // kept.
    VeskTest::historyEntry(written, 9, list->front()->getSystemTime(), 0, {{0, 5}});
    EXPECT_EQ(hexOf(written.bytes), hexOf(bytes));
}

TEST_F(DebuggerHistory, AnEntryHoldsTheStoredVariablesThenTheWatchedOnesInWatchOrder) {
    auto me = client("pc", "me");
    connect(*me, true);
    // Watches are registered by variable ID, and their order of registration is their order in the
    // entry.
    ASSERT_TRUE(t1->registerWatchedVariable(2));  // c
    pass(hit, t1, 1);
    ASSERT_TRUE(t1->registerWatchedVariable(1));  // b, also stored
    t1Values[1] = 7;
    pass(hit, t1, 2);
    ASSERT_TRUE(t1->unregisterWatchedVariable(2));
    pass(look, t1, 3);  // stores nothing
    // The first entry has a and b, then the watched c. In the second, b = 7 appears twice, once as
    // stored and once as watched behind c. In the third, "look" stores nothing and b is the one
    // watch left.
    expectReply(*me, 0, 0, 0, "", 3,
                counted(3, entries(t1, {{1, {{0, 1}, {1, 2}, {2, 3}}},
                                        {2, {{0, 1}, {1, 7}, {2, 3}, {1, 7}}},
                                        {3, {{1, 7}}}}))
                    .bytes);
}
