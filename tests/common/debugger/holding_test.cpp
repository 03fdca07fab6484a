/*
 * Checks when a breakpoint hit holds its host thread, what the client is told, and what lets the
 * thread go. A hit runs on a separate host thread while the test acts as the client: it reads the
 * breakpoint state and then sends a continue, a step or a disconnect. Stop-in-next flags, active
 * breakpoints, client flags, steps and conditions decide whether a hit holds, and several tests
 * rely on the state left by the previous hit. The last part covers entering under the server lock
 * and conditions that are refused, constant or dependent on the instance.
 */
#include "common/debugger/support/breakpointtree.h"
#include "support/logcapture.h"
#include "support/testsupport.h"

#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/historylist.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagebuilder.h>
#include <vesk/common/network/message/messagehandler.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;
using VeskTest::Bytes;
using VeskTest::DebugWireClient;
using VeskTest::HostHit;
using VeskTest::WireBody;
using VeskTest::continueBody;
using VeskTest::expectHold;
using VeskTest::expectPass;
using VeskTest::hexOf;
using VeskTest::makeStepBody;

namespace {

std::string const ASSERTED = "\nError Message: ";
// As the type ID of a step it means that breakpoints of any type may end the step.
uint32_t const ANY = 0xFFFFFFFFu;

struct DebuggerHolding : ::testing::Test, VeskTest::BreakpointTree {
    // Everything `client` sent before is dispatched once its identity is answered again.
    static void sync(DebugWireClient& client, std::string const& computer, std::string const& user) {
        // Needed after messages that have no reply, such as a continue: without this round trip
        // the next hit could run before the server has handled them.
        EXPECT_TRUE(VeskTest::identify(client, computer, user));
    }
};

}  // namespace

TEST_F(DebuggerHolding, AHeldThreadIsReportedWithItsEntryAndGoesOnAtTheClientsContinue) {
    auto me = client("pc", "me");
    connect(*me, true);
    server->setGameTime(777);
    // An active breakpoint without a condition holds at every hit while a client is connected.
    hit->setActive(true);
    uint32_t const before = Server::getSystemTime();
    HostHit host(hit, t1);
    Bytes state;
    ASSERT_TRUE(me->receiveFrame(state));
    // Field 4 is the system time: the message ID, two further numbers and the game time precede
    // it. It is taken over into the expected body, so its range is checked separately.
    uint32_t const systemTime = VeskTest::u32Field(state, 4);
    EXPECT_LE(before, systemTime);
    EXPECT_LE(systemTime, Server::getSystemTime());
    WireBody expected;
    // The frame carries a complete history entry: game time 777, then a = 1 and b = 2 as "hit"
    // stores them.
    VeskTest::historyEntry(expected.u32(0x1000000).u32(0).u32(0), 777, systemTime, 0, {{0, 1}, {1, 2}});
    EXPECT_EQ(hexOf(expected.bytes), hexOf(state));

    EXPECT_TRUE(host.staysHeld());
    EXPECT_TRUE(server->isBreakpointHolding());
    EXPECT_TRUE(ai->isBreakpointHolding());
    // The hold belongs to AI alone, yet isBreakpointActivated is true for Nav as well; the two
    // queries must not be used for each other.
    EXPECT_FALSE(nav->isBreakpointHolding());
    EXPECT_TRUE(nav->isBreakpointActivated());
    ASSERT_TRUE(me->sendFrame(continueBody()));
    // Waits for the thread to leave before the holding flags are read again.
    EXPECT_TRUE(host.ends());
    EXPECT_FALSE(server->isBreakpointHolding());
    EXPECT_FALSE(ai->isBreakpointHolding());
}

// Each case sets up one rule (or none) on T1's breakpoint "hit"; the hit holds or is recorded.
TEST_F(DebuggerHolding, TheRulesDecideInTheirOrderWhichHitHolds) {
    auto me = client("pc", "me");
    connect(*me, true);
    struct Case {
        char const* name;
        std::function<void()> set;
        bool holds;
    };
    // The cases build on each other and must keep their order: "inactive again" undoes the case
    // before it, and "break flag cleared by the continue" sets nothing and depends on the previous
    // hold. The stop-in-next cases need no undo because the hit uses the flag up.
    std::vector<Case> const cases = {
        {"nothing set", [] {}, false},
        {"instance stop-in-next", [&] { t1->stopInNextBreakpoint(); }, true},
        {"module stop-in-next", [&] { ai->stopInNextBreakpoint(); }, true},
        {"active without condition", [&] { hit->setActive(true); }, true},
        {"inactive again", [&] { hit->setActive(false); }, false},
        {"instance client flag", [&] { t1->setClientBreakpoint(true); }, true},
        {"instance client flag cleared", [&] { t1->setClientBreakpoint(false); }, false},
        {"client break flag", [&] { server->setBreakflagClient(ai->getClient()); }, true},
        {"break flag cleared by the continue", [] {}, false},
        {"another instance's stop-in-next", [&] { t2->stopInNextBreakpoint(); }, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        if (c.holds) {
            // A hold is finished with a continue from this client, so the next case starts with no
            // thread held.
            expectHold(*me, hit, t1);
        } else {
            expectPass(hit, t1);
        }
    }
    expectHold(*me, look, t2);  // T2's flag waited for T2

    // Both stop-in-next flags: the instance's goes first, so the module's still holds T2.
    t1->stopInNextBreakpoint();
    // T1's hit uses up its own flag and leaves the module's, which then holds T2. The last hit of
    // T1 passes, as both flags are gone.
    ai->stopInNextBreakpoint();
    expectHold(*me, hit, t1);
    expectHold(*me, hit, t2);
    expectPass(hit, t1);
}

TEST_F(DebuggerHolding, WithoutAClientAStopInNextOnlyClearsItsFlagAndAnActiveBreakpointIsRefused) {
    // The list is null until the instance has a first entry, so null counts as zero.
    auto entries = [&] {
        HistoryList::EntryList const* list = ai->getHistoryList().getEntries(t1->getID());
        return list == nullptr ? size_t(0) : list->size();
    };
    t1->stopInNextBreakpoint();
    expectPass(hit, t1);
    // The hit that clears the flag leaves no entry. The next one finds no flag and is recorded in
    // the normal way.
    EXPECT_EQ(0u, entries());
    expectPass(hit, t1);
    EXPECT_EQ(1u, entries());

    hit->setActive(true);
    expectPass(hit, t1);
    std::vector<std::string> const expected = {
        ASSERTED + "Breakpoint becomes holding but no client is connected (internal error)",
        ASSERTED + "Can't hold on Breakpoint because module found error",
        ASSERTED + "Couldn't enter breackpoint ( Attack_hit_0 ) (Breakpoint NOT holding)"};
    EXPECT_EQ(expected, VeskTest::takeAssertions());
    // The refused hold records nothing either, so the count stays at one; the host thread goes on
    // in spite of the three assertions.
    EXPECT_EQ(1u, entries());
}

TEST_F(DebuggerHolding, AStepHoldsAtTheNextHitThatPassesItsFiltersAndInAnyOtherModule) {
    auto me = client("pc", "me");
    connect(*me, true);
    // Both modules are connected, because the last step below must be able to hold in Nav.
    connect(*me, false);

    // Held at T1's "hit"; a step limited to T1, any type.
    t1->stopInNextBreakpoint();
    {
        HostHit host(hit, t1);
        // The state has to arrive before the step is sent: a step is refused while nothing holds.
        EXPECT_NE("", me->receiveHex());
        ASSERT_TRUE(me->sendFrame(makeStepBody(true, ANY)));
        EXPECT_TRUE(host.ends());
    }
    // A hit that the filter rejects passes and leaves the step pending, which is why the next line
    // can still hold.
    expectPass(hit, t2);        // another instance
    expectHold(*me, look, t1);  // the same instance, another type; the continue ends the step
    // The same hit that has just held now passes, so the step ended with that hold.
    expectPass(look, t1);

    // Held again; a step limited to type Think (1), any instance.
    t2->stopInNextBreakpoint();
    {
        HostHit host(hit, t2);
        EXPECT_NE("", me->receiveHex());
        ASSERT_TRUE(me->sendFrame(makeStepBody(false, 1)));
        EXPECT_TRUE(host.ends());
    }
    // "hit" has type Attack (0), so it passes for both instances. "look" has type Think (1) and
    // holds for T1, although the step began at T2.
    expectPass(hit, t1);
    expectPass(hit, t2);
    expectHold(*me, look, t1);

    // A step limited to T1 and type Attack still holds at the first hit in the other module.
    t1->stopInNextBreakpoint();
    {
        HostHit host(hit, t1);
        EXPECT_NE("", me->receiveHex());
        // The strictest filter, one instance and one type, applies within the module where the
        // step began.
        ASSERT_TRUE(me->sendFrame(makeStepBody(true, 0)));
        EXPECT_TRUE(host.ends());
    }
    expectHold(*me, step, w1);
    // This hit matches the filter exactly and would hold if the step were still pending.
    expectPass(hit, t1);  // that hold ended the step
}

TEST_F(DebuggerHolding, AContinueClearsTheBreakFlagAndThePendingStepAlsoWhenNothingHolds) {
    auto me = client("pc", "me");
    connect(*me, true);
    // The continue arrives while no thread is held, and it still has to take back the break flag.
    server->setBreakflagClient(ai->getClient());
    ASSERT_TRUE(me->sendFrame(continueBody()));
    sync(*me, "pc", "me");
    expectPass(hit, t1);

    // A step that nothing has ended yet, then a continue while nothing holds.
    t1->stopInNextBreakpoint();
    {
        HostHit host(hit, t1);
        EXPECT_NE("", me->receiveHex());
        // With no filter at all the next hit would hold, so the pass after the continue shows that
        // the step was dropped.
        ASSERT_TRUE(me->sendFrame(makeStepBody(false, ANY)));
        EXPECT_TRUE(host.ends());
    }
    ASSERT_TRUE(me->sendFrame(continueBody()));
    sync(*me, "pc", "me");
    expectPass(hit, t1);

    // A null client is refused with an assertion.
    server->setBreakflagClient(nullptr);
    EXPECT_EQ(ASSERTED + "Tried to set Breakflag for unknown Client", VeskTest::takeSingleAssertion());
}

TEST_F(DebuggerHolding, OnlyTheHoldingModulesClientMayContinueOrStep) {
    auto me = client("pc", "me");
    connect(*me, true);
    auto other = client("pc2", "u2");
    connect(*other, false);

    // With no thread held, a step is refused whoever sends it.
    ASSERT_TRUE(other->sendFrame(makeStepBody(false, ANY)));
    sync(*other, "pc2", "u2");
    EXPECT_EQ(ASSERTED + "Tried to make step but no Breakpoint is holding", VeskTest::takeSingleAssertion());

    t1->stopInNextBreakpoint();
    HostHit host(hit, t1);
    EXPECT_NE("", me->receiveHex());
    // The foreign continue is ignored without an assertion; the single one expected below comes
    // from the step.
    ASSERT_TRUE(other->sendFrame(continueBody()));
    ASSERT_TRUE(other->sendFrame(makeStepBody(true, ANY)));
    sync(*other, "pc2", "u2");
    EXPECT_EQ(ASSERTED +
                  "Client (pc2, u2) tried to makeStep but Module (AI) that is connected to Client (pc, me) has a holding "
                  "breakpoint",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(host.staysHeld());

    // The other client's refused step left no filter: after the right continue nothing holds.
    ASSERT_TRUE(me->sendFrame(continueBody()));
    EXPECT_TRUE(host.ends());
    // If the refused step had been stored, it would have no type filter and T1's hit would hold
    // here.
    expectPass(hit, t1);
    // A second continue in a row finds nothing to release and changes nothing.
    ASSERT_TRUE(me->sendFrame(continueBody()));
    sync(*me, "pc", "me");
}

TEST_F(DebuggerHolding, UnreadableStepsAreReportedAndDropped) {
    auto me = client("pc", "me");
    std::string const layout = "makeStepMsgHandler: { bool:objectInstanceFilter, uint32:breakpointTypeFilterID }";
    VeskTest::expectDropped(
        *me, {
                 {WireBody().u32(0x100001e).bytes, "Couldn't read the objectInstanceFilter out of the " + layout},
                 {WireBody().u32(0x100001e).flag(true).bytes,
                  "Couldn't read the breakpointTypeFilterID out of the " + layout},
             });
    // The same assertion again would only be counted for this client: another one shows it.
    auto other = client("pc", "me");
    // The bool is complete but the ID has one byte instead of a whole u32, so the error names the
    // second field.
    VeskTest::expectDropped(*other, {{WireBody().u32(0x100001e).flag(true).u8(1).bytes,
                                      "Couldn't read the breakpointTypeFilterID out of the " + layout}});
}

TEST_F(DebuggerHolding, TheClientsDisconnectAndItsModuleDisconnectReleaseTheHeldThread) {
    auto me = client("pc", "me");
    connect(*me, true);
    t1->stopInNextBreakpoint();
    {
        HostHit host(hit, t1);
        EXPECT_NE("", me->receiveHex());
        // Disconnects module 0 while the connection itself stays open, so the same client can
        // connect to the module again below.
        ASSERT_TRUE(me->sendFrame(WireBody().u32(0x1000005).u32(0).bytes));
        EXPECT_TRUE(host.ends());
        // Read here so that it is not taken for a later frame.
        EXPECT_NE("", me->receiveHex());  // the disconnect's reply
    }
    connect(*me, true);
    t1->stopInNextBreakpoint();
    HostHit host(hit, t1);
    EXPECT_NE("", me->receiveHex());
    // Closing the connection has to release the thread as well, as nobody is left to send the
    // continue.
    me->close();
    EXPECT_TRUE(host.ends());
}

TEST_F(DebuggerHolding, AHoldingModuleIsNotDestroyed) {
    auto me = client("pc", "me");
    connect(*me, true);
    t1->stopInNextBreakpoint();
    HostHit host(hit, t1);
    EXPECT_NE("", me->receiveHex());
    VeskTest::LogCapture log;
    // A local copy goes into destroyModule, so the check below can show that a refusal leaves the
    // caller's pointer unchanged.
    Module* module = ai;
    EXPECT_FALSE(server->destroyModule(module));
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("Tried to destroy module (name: AI, version: 1, id: 0 ) while one of its breakpoints holds",
              log.entries[0].message);
    EXPECT_EQ(ai, module);
    // The module is still usable after the refusal: the continue reaches it and the thread ends
    // normally.
    ASSERT_TRUE(me->sendFrame(continueBody()));
    EXPECT_TRUE(host.ends());
}

TEST_F(DebuggerHolding, TheEndOfTheRunLetsAHeldThreadGoBeforeTheModulesAreDeleted) {
    auto me = client("pc", "me");
    connect(*me, true);
    // No continue follows in this test, so the shutdown itself has to release the thread.
    t1->stopInNextBreakpoint();
    HostHit host(hit, t1);
    EXPECT_NE("", me->receiveHex());
    // exitAsync returns once the held thread has left the breakpoint, before the modules go
    // (a thread still inside would touch them after their deletion, which the sanitizer run
    // reports); the thread's own end comes right after.
    EXPECT_TRUE(Server::exitAsync());
    EXPECT_TRUE(host.ends());
}

namespace {

// A host handler that passes a breakpoint on the server thread, then answers.
class EnteringHandler : public Network::Message::MessageHandler {
public:
    EnteringHandler(BreakpointInstance* breakpoint, ObjectInstance* instance)
        : MessageHandler(0x2000001), mBreakpoint(breakpoint), mInstance(instance) {}
    // Runs on the server thread while the server lock is held. The answer goes out after
    // enterBreakpoint has returned, so receiving it proves that the call did not block.
    bool handleMessage(Network::Message::MessageReader*, uint32_t connectionID) override {
        mBreakpoint->enterBreakpoint(mInstance);
        auto* reply = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 0xffff);
        Network::Message::MessageBuilder(reply, true).write(static_cast<unsigned int>(0x2000002));
        return Server::getInstance()->sendMessage(connectionID, reply);
    }

private:
    // Both belong to the fixture's tree; the handler just refers to them.
    BreakpointInstance* mBreakpoint;
    ObjectInstance* mInstance;
};

}  // namespace

TEST_F(DebuggerHolding, ABreakpointEnteredUnderTheServerLockIsRefusedAlsoWhileAnotherThreadIsHeld) {
    auto me = client("pc", "me");
    connect(*me, true);
    ASSERT_TRUE(server->registerMessageHandler(new (Interface::getGlobalAllocator()) EnteringHandler(hit, t1)));
    VeskTest::LogCapture log;
    std::string const answered = hexOf(WireBody().u32(0x2000002).bytes);
    // First round, with no thread held: the refusal depends on the lock alone, not on another
    // hold.
    ASSERT_TRUE(me->sendFrame(WireBody().u32(0x2000001).bytes));
    EXPECT_EQ(answered, me->receiveHex());
    // T2 held at "look" keeps the breakpoint lock until the server thread serves its continue.
    t2->stopInNextBreakpoint();
    HostHit host(look, t2);
    EXPECT_NE("", me->receiveHex());  // T2's breakpoint state
    ASSERT_TRUE(me->sendFrame(WireBody().u32(0x2000001).bytes));
    // If enterBreakpoint waited for the breakpoint lock here, the server thread would wait for a
    // continue that only it can handle. The test would hang, so this receive is limited and aborts
    // with the given text.
    EXPECT_EQ(answered, VeskTest::receiveHexOrAbort(*me, "enterBreakpoint under the server lock"));
    ASSERT_TRUE(me->sendFrame(continueBody()));
    EXPECT_TRUE(host.ends());

    std::vector<std::string> errors;
    // Works on a snapshot and picks the errors out of it, as other kinds of messages may be logged
    // in between.
    for (VeskTest::LogCapture::Entry const& entry : log.snapshot()) {
        if (entry.type == Debug::LT_ERROR) {
            errors.push_back(entry.message);
        }
    }
    std::string const refused = "Tried to enter Breakpoint ( Attack_hit_0 ) while holding the debugger server lock (a "
                                "message handler or a function called under it): refused, nothing recorded";
    EXPECT_EQ((std::vector<std::string>{refused, refused}), errors);
    // Null, not an empty list: neither of T1's two refused hits was recorded.
    EXPECT_EQ(nullptr, ai->getHistoryList().getEntries(t1->getID()));
    EXPECT_EQ(std::vector<std::string>(), VeskTest::takeAssertions());
}

namespace {

// Depends on the instance through hp, so evaluation needs a variable accessor.
std::string const HP_ABOVE_10 =
    "<c datatype=\"Boolean\" expressiontype=\"binaryoperator\" operatortype=\"greater\">"
    "<lhs datatype=\"Integer32\" expressiontype=\"variable\"><name>hp</name></lhs>"
    "<rhs datatype=\"Integer32\" expressiontype=\"value\"><value>10</value></rhs></c>";
// Reads no variable and is false for every instance, as 1 is not greater than 2.
std::string const ONE_ABOVE_2 =
    "<c datatype=\"Boolean\" expressiontype=\"binaryoperator\" operatortype=\"greater\">"
    "<lhs datatype=\"Integer32\" expressiontype=\"value\"><value>1</value></lhs>"
    "<rhs datatype=\"Integer32\" expressiontype=\"value\"><value>2</value></rhs></c>";

// The set-condition request's part: the condition's bytes in a stream at its start.
uint8_t setCondition(BreakpointInstance* breakpoint, std::string const& xml) {
    Memory::MemoryStream stream("stream", 0xffff);
    stream.write(xml.data(), xml.size());
    // The condition is read from the current position, so the stream goes back to its start. An
    // empty text leaves an empty stream, which removes the condition.
    stream.seek(0, IO::Stream::SORIGIN_BEGIN);
    return breakpoint->setCondition(&stream);
}

}  // namespace

TEST_F(DebuggerHolding, AConditionDecidesForAnActiveBreakpointPerInstance) {
    auto me = client("pc", "me");
    connect(*me, true);
    ASSERT_EQ(0, setCondition(hit, HP_ABOVE_10));
    expectPass(hit, t1);  // inactive: the condition is not asked
    hit->setActive(true);
    t1Hp = 5;
    expectPass(hit, t1);
    // 11 > 10 holds for T1 after 5 did not. T2 passes with 10, since the comparison is strict.
    t1Hp = 11;
    expectHold(*me, hit, t1);
    t2Hp = 10;
    expectPass(hit, t2);
    hit->setActive(false);
    // T1's hp is still 11 and the condition would be true, but an inactive breakpoint does not ask
    // it.
    expectPass(hit, t1);
    t1->stopInNextBreakpoint();
    expectHold(*me, hit, t1);  // the other rules still hold
}

TEST_F(DebuggerHolding, ARefusedOrEmptyConditionLeavesTheBreakpointWithoutOne) {
    auto me = client("pc", "me");
    connect(*me, true);
    hit->setActive(true);
    // Makes the valid condition false, so a hit passes as long as that condition is in force.
    t1Hp = 5;
    struct Case {
        char const* name;
        std::string xml;
        uint8_t result;
        std::vector<std::string> assertions;
    };
    std::vector<Case> const cases = {
        {"another datatype", "<c datatype=\"Integer32\" expressiontype=\"value\"><value>3</value></c>", 1,
         {ASSERTED + "Tried to set new Condition to Breakpoint (hit) that isn't of type bool"}},
        {"not XML", "<c", 1, {}},
        {"an unknown variable", "<c datatype=\"Boolean\" expressiontype=\"variable\"><name>fuel</name></c>", 1,
         {ASSERTED + "Tried to get unknown VariableType (fuel) within objectType (Tank)"}},
        {"empty", "", 0, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with a working condition, and the pass proves that it is set. The hold
        // at the end then shows that the refused text did not leave the old condition in place.
        ASSERT_EQ(0, setCondition(hit, HP_ABOVE_10));
        expectPass(hit, t1);
        EXPECT_EQ(c.result, setCondition(hit, c.xml));
        EXPECT_EQ(c.assertions, VeskTest::takeAssertions());
        expectHold(*me, hit, t1);  // no condition: every hit of the active breakpoint holds
    }
}

TEST_F(DebuggerHolding, AConstantConditionIsEvaluatedWithoutTheInstancesVariables) {
    uint32_t values[3] = {0, 0, 0};
    int hp = 0;
    ObjectInstance* loose = tank->createObjectInstance("Loose");
    for (char const* name : {"a", "b", "c"}) {
        // The letters index the array: 'a' gives 0, 'b' gives 1 and 'c' gives 2.
        loose->registerVariable(name, &values[name[0] - 'a']);
    }
    loose->registerVariable("hp", &hp);  // bound, never attached: it has no variable accessor
    hit->setActive(true);
    std::string const noAccessor =
        "mIsAttached" + ASSERTED + "Tried to getVariableAccessor of an unattached ObjectInstance";
    for (bool constant : {true, false}) {
        SCOPED_TRACE(constant ? "constant" : "reading hp");
        ASSERT_EQ(0, setCondition(hit, constant ? ONE_ABOVE_2 : HP_ABOVE_10));
        // Both conditions let the thread pass, the constant one because it is false and the other
        // because hp cannot be read.
        expectPass(hit, loose);
        std::vector<std::string> const raised = VeskTest::takeAssertions();
        // Counts this one text, because entering with an unattached instance raises other
        // assertions too. The accessor is requested once for the condition on hp and not at all
        // for the constant one.
        EXPECT_EQ(constant ? 0 : 1, std::count(raised.begin(), raised.end(), noAccessor));
    }
}
