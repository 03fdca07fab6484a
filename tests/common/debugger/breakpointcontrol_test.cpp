/*
 * Sends breakpoint requests as a debugger client and checks the exact reply bytes, the reported
 * assertions and whether a later hit holds or passes. Small helpers build each request and its
 * expected reply, and the fixture supplies the modules, breakpoints and object instances that the
 * requests address by number. Requests change state that later ones depend on, so the order inside
 * a test is part of what it checks. Every request that is answered has its reply read before the
 * next is sent, which keeps the two in step.
 */
#include "common/debugger/support/breakpointtree.h"
#include "support/testsupport.h"

#include <vesk/common/debugger/breakpointinstance.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/server.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;
using VeskTest::Bytes;
using VeskTest::DebugWireClient;
using VeskTest::expectHold;
using VeskTest::expectPass;
using VeskTest::WireBody;
using VeskTest::hexOf;

namespace {

// Assertion texts are compared whole, so expected ones need this prefix too.
std::string const ASSERTED = "\nError Message: ";
// True while hp is greater than 10: 10 itself gives false, 11 gives true.
std::string const CONDITION =
    "<c datatype=\"Boolean\" expressiontype=\"binaryoperator\" operatortype=\"greater\"><lhs datatype=\"Integer32\" "
    "expressiontype=\"variable\"><name>hp</name></lhs><rhs datatype=\"Integer32\" "
    "expressiontype=\"value\"><value>10</value></rhs></c>";
// Well formed, but its result is an Integer32, so it is refused for its type. The cut text "<c"
// gets the same reply code without an assertion.
std::string const INTEGER_FORMULA = "<c datatype=\"Integer32\" expressiontype=\"value\"><value>3</value></c>";

// One layout serves both flag requests: with 0x100001a the target is a breakpoint, with 0x1000016
// an object instance.
Bytes flagRequest(uint32_t id, uint32_t moduleID, uint32_t targetID, bool value) {
    return WireBody().u32(id).u32(moduleID).u32(targetID).flag(value).bytes;
}
// The condition travels as a byte array: the byte 0x85, the length in bytes, then the text without
// a terminator. An empty text is a valid request with length 0 and clears nothing but the
// condition.
Bytes conditionRequest(uint32_t moduleID, uint32_t breakpointID, std::string const& condition) {
    return WireBody().u32(0x100001c).u32(moduleID).u32(breakpointID).raw({0x85})
        .word(static_cast<uint32_t>(condition.size())).raw(Bytes(condition.begin(), condition.end())).bytes;
}
// The reply repeats the request's IDs and value even when it is refused. Code 0 means done, 1 an
// unknown module, 2 a module the client isn't connected to, 3 an unknown target and 4 a value that
// is already set.
std::string flagReply(uint32_t id, uint32_t moduleID, uint32_t targetID, bool value, uint8_t code,
                      std::string const& text) {
    return hexOf(WireBody().u32(id).u32(moduleID).u32(targetID).flag(value).u8(code).str(text).bytes);
}
// Unlike the flag reply, this one does not send the value back, only the IDs. Code 4 here means
// that the condition isn't a boolean one.
std::string conditionReply(uint32_t moduleID, uint32_t breakpointID, uint8_t code, std::string const& text) {
    return hexOf(WireBody().u32(0x100001d).u32(moduleID).u32(breakpointID).u8(code).str(text).bytes);
}

struct DebuggerBreakpointControl : ::testing::Test, VeskTest::BreakpointTree {};

}  // namespace

// In order, on one client connected to "AI" (module 0) while another holds "Nav" (module 1).
TEST_F(DebuggerBreakpointControl, EachAnsweredRequestGivesItsCodeAndText) {
    auto me = client("pc", "me");
    connect(*me, true);
    auto other = client("pc2", "u2");
    connect(*other, false);

    // Refusals name the client by the two strings given to client(), so these prefixes must match
    // them.
    std::string const bp = "Client (pc, me) tried to setBreakpoint from ";
    std::string const oi = "Client (pc, me) tried to setBreakpointObjectInstance from ";
    std::string const bc = "Client (pc, me) tried to setBreakpointCondition from ";
    struct Case {
        Bytes request;
        std::string reply;
        std::vector<std::string> assertions;
    };
    // The cases share one server state, so their order matters. The first switches breakpoint 0
    // on, which is why the same request right after it gets code 4. The instance flag goes on, is
    // refused as a repeat, and goes off again, so the run ends with the breakpoint on and the flag
    // off.
    Case const cases[] = {
        {flagRequest(0x100001a, 0, 0, true), flagReply(0x100001b, 0, 0, true, 0, ""), {}},
        {flagRequest(0x100001a, 0, 0, true),
         flagReply(0x100001b, 0, 0, true, 4, bp + "module (id: AI, version: 1) in BreakpointInstance (0) with the same value: 1"),
         {}},
        {flagRequest(0x100001a, 0, 7, false),
         flagReply(0x100001b, 0, 7, false, 3, bp + "module (id: AI, version: 1) that doesn't know the BreakpointInstance: 7"),
         {}},
        {flagRequest(0x100001a, 1, 0, true),
         flagReply(0x100001b, 1, 0, true, 2, bp + "module (id: Nav, version: 1) that he isn't connected to"), {}},
        {flagRequest(0x100001a, 9, 0, true), flagReply(0x100001b, 9, 0, true, 1, bp + "unknown module: 9"), {}},
        {flagRequest(0x1000016, 0, 0, true), flagReply(0x1000017, 0, 0, true, 0, ""), {}},
        {flagRequest(0x1000016, 0, 0, true),
         flagReply(0x1000017, 0, 0, true, 4,
                   oi + "module (name: AI, version: 1) from ObjectInstance (name: T1) with same value (1)"),
         {}},
        {flagRequest(0x1000016, 0, 9, true),
         flagReply(0x1000017, 0, 9, true, 3, oi + "module (name: AI, version: 1) that doesn't know the ObjectInstance: 9"),
         {}},
        {flagRequest(0x1000016, 1, 0, true),
         flagReply(0x1000017, 1, 0, true, 2, oi + "module (name: Nav, version: 1) that he isn't connected to"), {}},
        {flagRequest(0x1000016, 9, 0, false), flagReply(0x1000017, 9, 0, false, 1, oi + "unknown module: 9"), {}},
        {flagRequest(0x1000016, 0, 0, false), flagReply(0x1000017, 0, 0, false, 0, ""), {}},
        {conditionRequest(0, 0, CONDITION), conditionReply(0, 0, 0, ""), {}},
        {conditionRequest(0, 0, INTEGER_FORMULA),
         conditionReply(0, 0, 4, bc + "module (id: AI, version: 1 that isnt of type bool"),
         {ASSERTED + "Tried to set new Condition to Breakpoint (hit) that isn't of type bool"}},
        {conditionRequest(0, 0, "<c"), conditionReply(0, 0, 4, bc + "module (id: AI, version: 1 that isnt of type bool"),
         {}},
        {conditionRequest(0, 0, ""), conditionReply(0, 0, 0, ""), {}},
        {conditionRequest(0, 7, CONDITION),
         conditionReply(0, 7, 3, bc + "module (id: AI, version: 1) that doesn't know the BreakpointInstance: 7"), {}},
        {conditionRequest(1, 0, CONDITION),
         conditionReply(1, 0, 2, bc + "module (id: Nav, version: 1) that he isn't connected to"), {}},
        {conditionRequest(9, 0, CONDITION), conditionReply(9, 0, 1, bc + "unknown module: 9"), {}},
    };
    // The reply is awaited before the assertions are taken, because the server raises them while
    // it handles the request. Taking them in each pass ties them to their own case.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.reply);
        ASSERT_TRUE(me->sendFrame(c.request));
        EXPECT_EQ(c.reply, me->receiveHex());
        EXPECT_EQ(c.assertions, VeskTest::takeAssertions());
    }
    // The end state, asked over the wire: the server thread writes these flags under its own
    // locks, so a direct read here would race with its clean-up when the clients leave.
    ASSERT_TRUE(me->sendFrame(flagRequest(0x100001a, 0, 0, true)));
    // Code 4 makes this a probe: it proves that the flag was already on. Had it been off, the
    // answer would be code 0.
    EXPECT_EQ(flagReply(0x100001b, 0, 0, true, 4,
                        bp + "module (id: AI, version: 1) in BreakpointInstance (0) with the same value: 1"),
              me->receiveHex());
    ASSERT_TRUE(me->sendFrame(flagRequest(0x1000016, 0, 0, false)));
    // The same probe with false: the flag must still be off from the last accepted change.
    EXPECT_EQ(flagReply(0x1000017, 0, 0, false, 4,
                        oi + "module (name: AI, version: 1) from ObjectInstance (name: T1) with same value (0)"),
              me->receiveHex());
}

// Three of the cut requests end after the module ID. The fourth has both IDs, but then a plain
// number where the byte array belongs.
TEST_F(DebuggerBreakpointControl, CutRequestsAreDroppedAndTheBreakFlagRequestIsNeverAnswered) {
    auto me = client("pc", "me");
    connect(*me, true);
    VeskTest::expectDropped(
        *me, {{WireBody().u32(0x100001a).u32(0).bytes,
               "Couldn't read the breakpointInstanceID out of the setBreakpointMessage: { uint32:moduleID; "
               "uint32:breakpointInstanceID; bool:newValue }"},
              {WireBody().u32(0x1000016).u32(0).bytes,
               "Couldn't read the objectInstanceID out of the setBreakpointObjectInstanceMessage: { uint32:ModuleID, "
               "uint32:ObjectInstanceID, bool:newValue }"},
              {WireBody().u32(0x100001c).u32(0).bytes,
               "Couldn't read the breakpointInstanceID out of the setBreakpointConditionMessage: { uint32:moduleID; "
               "uint32:breakpointInstanceID; uint08[]:conditionStream }"},
              {WireBody().u32(0x100001c).u32(0).u32(0).u32(3).bytes,
               "Couldn't read the conditionStream out of the setBreakpointConditionMessage: { uint32:moduleID; "
               "uint32:breakpointInstanceID; uint08[]:conditionStream }"}});

    // The break flag twice: no answer either time, and the next hit of any breakpoint holds.
    ASSERT_TRUE(me->sendFrame(WireBody().u32(0x1000014).bytes));
    ASSERT_TRUE(me->sendFrame(WireBody().u32(0x1000014).bytes));
    // An answered request after the two silent ones: a reply to either would arrive ahead of this
    // one. It also shows that the server has got past both before the hit below.
    EXPECT_TRUE(VeskTest::identify(*me, "pc", "me"));
    // No breakpoint is switched on in this test, so only the break flag can cause this hold.
    // Setting it twice still gives a single hold.
    expectHold(*me, look, t2);
    expectPass(look, t2);  // the continue cleared the flag
}

TEST_F(DebuggerBreakpointControl, AConditionDecidesTheHoldAndARefusedOneLeavesNone) {
    auto me = client("pc", "me");
    connect(*me, true);
    // Switched on first, so that the pass with hp 5 below is due to the condition and not to an
    // inactive breakpoint.
    ASSERT_TRUE(me->sendFrame(flagRequest(0x100001a, 0, 0, true)));
    EXPECT_EQ(flagReply(0x100001b, 0, 0, true, 0, ""), me->receiveHex());
    ASSERT_TRUE(me->sendFrame(conditionRequest(0, 0, CONDITION)));
    EXPECT_EQ(conditionReply(0, 0, 0, ""), me->receiveHex());
    // 5 > 10 is false, so the active breakpoint lets the hit pass; with 11 it holds.
    t1Hp = 5;
    expectPass(hit, t1);
    t1Hp = 11;
    expectHold(*me, hit, t1);

    // A refused condition does not leave the earlier one in place: the breakpoint ends up with
    // none.
    ASSERT_TRUE(me->sendFrame(conditionRequest(0, 0, INTEGER_FORMULA)));
    EXPECT_EQ(conditionReply(0, 0, 4, "Client (pc, me) tried to setBreakpointCondition from module (id: AI, version: 1 "
                                      "that isnt of type bool"),
              me->receiveHex());
    // Discards the assertion raised by the refused formula, whose text the first test checks.
    VeskTest::takeAssertions();
    // Back to the value that passed under the old condition. With 11 a hold would not show that
    // the condition is gone.
    t1Hp = 5;
    expectHold(*me, hit, t1);  // no condition left: the active breakpoint holds

    // The instance flag holds every hit of its instance, whatever the breakpoint's state.
    ASSERT_TRUE(me->sendFrame(flagRequest(0x100001a, 0, 0, false)));
    EXPECT_EQ(flagReply(0x100001b, 0, 0, false, 0, ""), me->receiveHex());
    // Target 1 is t2; T1 has ID 0.
    ASSERT_TRUE(me->sendFrame(flagRequest(0x1000016, 0, 1, true)));
    EXPECT_EQ(flagReply(0x1000017, 0, 1, true, 0, ""), me->receiveHex());
    // The same breakpoint, not switched on, passes for t1 and holds for t2, so the instance flag
    // alone makes the difference.
    expectPass(look, t1);
    expectHold(*me, look, t2);
}
