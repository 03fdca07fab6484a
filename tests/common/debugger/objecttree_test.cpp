/*
 * Tests the tree of groups, types, instances and variables that a host program builds to describe
 * itself to the debugger. The fixture declares a small module top down and attaches it, since
 * declarations belong before a type's attach and bindings before an instance's. The server is
 * created but not run, so no client exists and the tests call the nodes directly. Misuse is
 * reported as assertion text while the program goes on, and the tests therefore compare both the
 * result of a call and the reports it leaves behind. IDs are handed out by the module, separately
 * for each kind of node, which is why the tests can name nodes by fixed numbers.
 */
#include "support/testsupport.h"

#include "common/debugger/support/debugwireclient.h"

#include <vesk/common/debugger/breakpointinstance.h>
#include <vesk/common/debugger/debuggervariableaccessor.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectgroup.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/debugger/variableinstance.h>
#include <vesk/common/debugger/variabletype.h>
#include <vesk/common/interface.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagebuilder.h>
#include <vesk/common/network/message/messagereader.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;
using Network::Message::StreamIDs;

namespace {

// Separates the text of a failed condition, if there is one, from the message of the report.
std::string const ASSERTED = "\nError Message: ";
StreamIDs const UINT32 = Network::Message::STREAM_TYPE_UINT32;

// Module "AI" (breakpoint types Attack 0, Think 1):
//   Units (group 0)
//     Scout (type 0, attached): speed (var 0)
//     Tanks (group 1)
//       Tank (type 1, attached): hp (var 1, read-only), ammo (var 2); breakpoints "hit" 0
//                                (Attack, stores hp) and "aim" 1 (Think)
//         T1 (instance 0, attached), T2 (instance 1, attached)
struct DebuggerObjectTree : ::testing::Test {
    // The order matters: breakpoint types before the breakpoints that name them, variables and
    // breakpoints before their type's attach, and a type's attach before its instances are
    // created. Other orders leave reports that would surface in the first test that compares them.
    DebuggerObjectTree() {
        Server::createInstance(Interface::getGlobalAllocator(), 10);
        module = Server::getInstance()->createModule("AI", 1, 10);
        module->registerBreakpointType("Attack");
        module->registerBreakpointType("Think");
        units = module->createObjectGroup("Units");
        scout = units->createObjectType("Scout");
        // The last argument marks a variable as read-only: speed and ammo may be written by the
        // debugger, hp may not.
        scout->registerVariableType(UINT32, "speed", false);
        scout->attach();
        tanks = units->registerSubObjectGroup("Tanks");
        tank = tanks->createObjectType("Tank");
        tank->registerVariableType(UINT32, "hp", true);
        tank->registerVariableType(UINT32, "ammo", false);
        ObjectType::NameList stored(Interface::getGlobalAllocator());
        stored.push_back("hp");
        // The stored names must already be variables of the type, so hp is registered before this
        // call.
        hit = tank->registerBreakpointInstance("Attack", "hit", &stored);
        tank->registerBreakpointInstance("Think", "aim", nullptr);
        tank->attach();
        // T1 and T2 get the instance IDs 0 and 1 from this order, and the tests rely on it.
        t1 = makeTank("T1");
        t2 = makeTank("T2");
        module->attach();
    }
    // Takes the whole tree down, so the raw node pointers below are not to be deleted by a test.
    // The fixture's hp and ammo are still alive at this point, because members are destroyed after
    // the destructor's body.
    ~DebuggerObjectTree() override { Server::destroyInstance(); }

    // Binds both variables before attaching, as attach refuses an instance that lacks a variable
    // of its type. The tanks share the fixture's hp and ammo, so a value set through T1 is also
    // seen through T2.
    ObjectInstance* makeTank(char const* name) {
        ObjectInstance* made = tank->createObjectInstance(name);
        made->registerVariable("hp", &hp);
        made->registerVariable("ammo", &ammo);
        made->attach();
        return made;
    }

    // The bytes written to `stream` so far, as hex.
    static std::string hexOfStream(Memory::MemoryStream& stream) {
        // Rewinds and reads the full length, which leaves the position at the end of the stream.
        VeskTest::Bytes bytes(static_cast<size_t>(stream.getLength()));
        stream.seek(0, IO::Stream::SORIGIN_BEGIN);
        stream.read(bytes.data(), bytes.size());
        return VeskTest::hexOf(bytes);
    }
    // setVariableData of `instance`'s variable `id` from a message holding `block`.
    static uint8_t setFrom(ObjectInstance* instance, uint32_t id, std::string const& block) {
        Memory::MemoryStream message("stream", 0xffff);
        // Takes two hex digits per byte, so "FF" gives 255. The string must hold no blanks, and a
        // single digit left at the end is ignored.
        for (size_t i = 0; i + 1 < block.size(); i += 2) {
            uint8_t const byte = static_cast<uint8_t>(std::stoul(block.substr(i, 2), nullptr, 16));
            message.write(&byte, 1);
        }
        // Writing has left the position at the end; without the rewind the reader would find
        // nothing to read.
        message.seek(0, IO::Stream::SORIGIN_BEGIN);
        Network::Message::MessageReader reader(&message, true);
        return instance->setVariableData(&reader, id);
    }
    std::vector<uint32_t> watches(ObjectInstance* instance) const {
        // Copies the list in its own order, which lets a test compare the order as well as the
        // content.
        return std::vector<uint32_t>(instance->getWatchedVariables().begin(), instance->getWatchedVariables().end());
    }

    // The host's own storage. The instances are given its address, so a value set by the debugger
    // lands here directly.
    uint32_t hp = 100;
    uint32_t ammo = 5;
    Module* module = nullptr;
    ObjectGroup* units = nullptr;
    ObjectGroup* tanks = nullptr;
    ObjectType* scout = nullptr;
    ObjectType* tank = nullptr;
    BreakpointInstance* hit = nullptr;
    ObjectInstance* t1 = nullptr;
    ObjectInstance* t2 = nullptr;
};

}  // namespace

TEST_F(DebuggerObjectTree, NumbersEachKindFromZeroAcrossTheModuleAndReusesTheLastFreedFirst) {
    // Each kind has its own count: group, type, instance and breakpoint all start at 0. Groups
    // count across levels, so the nested Tanks follows Units with 1.
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), (std::vector<uint32_t>{units->getID(), tanks->getID()}));
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), (std::vector<uint32_t>{scout->getID(), tank->getID()}));
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), (std::vector<uint32_t>{t1->getID(), t2->getID()}));
    BreakpointInstance* aim = nullptr;
    ASSERT_TRUE(tank->getBreakpoint(aim, "aim"));
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), (std::vector<uint32_t>{hit->getID(), aim->getID()}));
    // A variable name may stand in several types, each with its own module-wide ID.
    ObjectType* ranger = units->createObjectType("Ranger");
    ASSERT_TRUE(ranger->registerVariableType(UINT32, "hp", false));
    uint32_t ids[3] = {};
    ASSERT_TRUE(scout->getVarID(ids[0], "speed") && tank->getVarID(ids[1], "hp") && ranger->getVarID(ids[2], "hp"));
    // Variable IDs run through all types of the module: speed 0, the tank's hp 1, ammo 2, and then
    // 3 for the ranger's hp in spite of the equal name.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 3}), std::vector<uint32_t>(ids, ids + 3));

    // Instance 0 is freed before instance 1, so 1 is the next to be handed out.
    EXPECT_TRUE(tank->destroyObjectInstance(0));
    EXPECT_TRUE(tank->destroyObjectInstance(1));
    ObjectType* other = tanks->createObjectType("Other");
    other->attach();
    EXPECT_EQ(1u, other->createObjectInstance("A")->getID());  // freed last, handed out first
    // The two freed numbers go first, 1 to a type other than the one that freed it and then 0;
    // with none left the count continues at 2.
    EXPECT_EQ(0u, tank->createObjectInstance("B")->getID());
    EXPECT_EQ(2u, tank->createObjectInstance("C")->getID());
    ObjectInstance* found = nullptr;
    // The module finds an instance by its ID alone, without being told the type, because these IDs
    // are unique within the module.
    EXPECT_TRUE(module->getObjectInstance(found, 1));
    EXPECT_EQ("A", std::string(found->getName().getCString()));

    // A destroyed type frees its own ID and those of its breakpoints, instances and variables.
    ASSERT_TRUE(tanks->destroyObjectType(tank->getID()));
    ObjectType* again = tanks->createObjectType("Tank");
    // Scout holds 0, Ranger 2 and Other 3, so the destroyed tank's 1 is the only free type ID.
    EXPECT_EQ(1u, again->getID());
    ASSERT_TRUE(again->registerVariableType(UINT32, "v", false));
    uint32_t v = 0;
    ASSERT_TRUE(again->getVarID(v, "v"));
    EXPECT_EQ(2u, v);  // the type's items go in ascending ID: ammo (2) was freed last
    EXPECT_NE(nullptr, again->registerBreakpointInstance("Attack", "x", nullptr));
    BreakpointInstance* x = nullptr;
    ASSERT_TRUE(again->getBreakpoint(x, "x"));
    // The tank's breakpoints 0 and 1 were freed in ascending order like its variables, so 1 comes
    // out first.
    EXPECT_EQ(1u, x->getID());
}

TEST_F(DebuggerObjectTree, ReportsEachMisuseWithItsTextAndResult) {
    // Left unattached so that the cases can still declare on it and can create an instance too
    // early.
    ObjectType* draft = units->createObjectType("Draft");  // unattached
    ASSERT_TRUE(draft->registerVariableType(UINT32, "a", false));
    ObjectInstance* half = draft->createObjectInstance("H");
    // Discards the report that creating an instance of an unattached type has just raised;
    // otherwise it would be counted against the first case.
    VeskTest::takeAssertions();
    uint32_t value = 0;
    ObjectType::NameList unknownStored(Interface::getGlobalAllocator());
    // Draft knows neither name; the report is expected to quote hp, the first in the list.
    unknownStored.push_back("hp");
    unknownStored.push_back("fuel");
    // The cases share draft, half and the fixture's nodes and must run in this order. For example,
    // half cannot attach while its variable is missing, is then bound twice without complaint, and
    // attaches in the case after that.
    struct Case {
        char const* name;
        std::function<bool()> act;
        // What the call itself answers, not whether it was used correctly. Several misuses are
        // reported and still carried out, such as declaring a variable after attach, and these
        // give true. For an ID set a second time, true means that the old ID was kept.
        bool result;
        // In the order raised. When an inner lookup fails, its report comes first and the caller's
        // own follows.
        std::vector<std::string> assertions;
    } const cases[] = {
        {"sub-group name taken", [&] { return units->registerSubObjectGroup("Tanks") != nullptr; }, false,
         {ASSERTED + "Tried to register new subGroup that has the same name (Tanks) as an already known subGroup within "
                     "ObjectGroup (Units)"}},
        {"root group name taken", [&] { return module->createObjectGroup("Units") != nullptr; }, false,
         {ASSERTED + "Tried to register ObjectGroup (Units) that has the same name as another ObjectGroup within module (AI)"}},
        {"type name taken", [&] { return tanks->createObjectType("Tank") != nullptr; }, false,
         {ASSERTED + "Tried to add a new ObjectType (Tank) that has the same name as an already known ObjectType within "
                     "ObjectGroup (Tanks)"}},
        {"sub-group ID unknown", [&] { return units->getSubGroup(7u) != nullptr; }, false,
         {ASSERTED + "Tried to get unknown subGroup (7) from ObjectGroup (Units)"}},
        {"sub-group name unknown", [&] { return units->getSubGroup("Nope") != nullptr; }, false,
         {ASSERTED + "Tried to get unknown subGroup (Nope) from ObjectGroup (Units)"}},
        {"root group name unknown", [&] { ObjectGroup* g = nullptr; return module->getObjectGroup(g, "Nope"); }, false,
         {ASSERTED + "Module (name AI, version: 1) tried to get unknown objectGroup (Nope)"}},
        {"type of another group", [&] { return units->destroyObjectType(tank->getID()); }, false, {}},
        {"variable name taken", [&] { return draft->registerVariableType(UINT32, "a", true); }, false,
         {ASSERTED + "Tired to registered already known VariableType (a) within objectType (Draft)"}},
        {"code without a class", [&] { return draft->registerVariableType(static_cast<StreamIDs>(13), "b", true); },
         false, {ASSERTED + "variable type not supported yet: (13)"}},
        {"variable after attach", [&] { return scout->registerVariableType(UINT32, "late", false); }, true,
         {"!isAttached()" + ASSERTED + "Tried to register new VariableType to already attached ObjectType"}},
        {"breakpoint type and name swapped", [&] { return draft->registerBreakpointInstance("hit", "Attack", nullptr) != nullptr; },
         false,
         {ASSERTED + "Tried to get unknown BreakpointType (hit) within module (name AI, version: 1)",
          ASSERTED + "Tired to register Breakpoint (Attack) that has an unknown BreakpointType (hit) within object (Draft)"}},
        {"stored variable unknown", [&] { return draft->registerBreakpointInstance("Attack", "b", &unknownStored) != nullptr; },
         false,
         {ASSERTED + "Tried to create new BreakpointInstance (b) with a storeVariable (hp) that isn't known within this "
                     "ObjectType (Draft)"}},
        {"breakpoint after attach", [&] { return tank->registerBreakpointInstance("Think", "late", nullptr) != nullptr; },
         true, {"!isAttached()" + ASSERTED + "Tried to register new BreakpointInstance to already attached ObjectType"}},
        {"unique ID after attach", [&] { tank->setUniqueID(1, 2, 3, 4); return true; }, true,
         {"!isAttached()" + ASSERTED + "Tried to set uniqueID to attached ObjectType"}},
        {"type attached twice", [&] { tank->attach(); return tank->isAttached(); }, true,
         {"!mIsAttached" + ASSERTED + "Tried to attach an ObjectType (Tank) second time"}},
        {"instance of an unattached type", [&] { return draft->createObjectInstance("I") != nullptr; }, true,
         {"isAttached()" + ASSERTED + "Tried to register new ObjectInstance to unattached ObjectType"}},
        {"unknown instance", [&] { return tank->destroyObjectInstance(9); }, false,
         {ASSERTED + "Tried to remove an unknown ObjectInstance (id: 9) from ObjectType (Tank)"}},
        {"null address", [&] { return half->registerVariable("a", nullptr); }, false,
         {ASSERTED + "Tried to register NULL pointer as variable"}},
        {"unknown variable name", [&] { return half->registerVariable("zz", &value); }, false,
         {ASSERTED + "Tried to get unknown VariableType (zz) within objectType (Draft)",
          ASSERTED + "Tried to registered variable (zz) that isn't known within ObjectType (Draft) of objectInstance (H)"}},
        {"variable missing at attach", [&] { half->attach(); return half->isAttached(); }, false,
         {ASSERTED + "Missing (1) Variables within ObjectInstance (H) that are known within ObjectType (Draft)"}},
        {"bound twice", [&] { return half->registerVariable("a", &value) && half->registerVariable("a", &hp); }, true, {}},
        {"attach once bound (type unattached)", [&] { half->attach(); return half->isAttached(); }, true,
         {"isAttached()" + ASSERTED + "Tried to attach ObjectInstance to unattached ObjectType"}},
        {"binding on an attached instance", [&] { return t1->registerVariable("hp", &value); }, true,
         {"!mIsAttached" + ASSERTED}},
        {"unbinding an unknown ID", [&] { return t1->unregisterVariable(0); }, false,
         {ASSERTED + "Tried to unregister unknown variable (id: 0) within ObjectInstance (name: T1, id: 0)"}},
        {"instance attached twice", [&] { t1->attach(); return t1->isAttached(); }, true,
         {"!mIsAttached" + ASSERTED + "Tried to attach an ObjectInstance (T1) second time"}},
        {"group ID set twice", [&] { units->setID(5); return units->getID() == 0; }, true,
         {ASSERTED + "Tried to set ObjectGroupID for second time"}},
        {"type ID set twice", [&] { tank->setID(5); return tank->getID() == 1; }, true,
         {ASSERTED + "Tried to set ObjectTypeID for second time"}},
        {"instance ID set twice", [&] { t1->setID(5); return t1->getID() == 0; }, true,
         {ASSERTED + "Tried to set ObjectInstanceID for second time"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.act());
        // Compared after the result, and it empties the list, so one case cannot spill over into
        // the next.
        EXPECT_EQ(c.assertions, VeskTest::takeAssertions());
    }
    // The refused code took no variable ID: the next declaration gets the next one.
    ASSERT_TRUE(draft->registerVariableType(UINT32, "c", false));
    uint32_t late = 0;
    uint32_t c = 0;
    ASSERT_TRUE(scout->getVarID(late, "late") && draft->getVarID(c, "c"));
    // Draft's first variable has 3, so late takes 4 and c takes 5, although they belong to
    // different types.
    EXPECT_EQ(late + 1, c);
}

TEST_F(DebuggerObjectTree, FreshNodesRefuseTheInvalidID) {
    // The nodes here are built on the stack and do not pass through the create calls, so they have
    // no ID yet. Each refers to the one before it, and C++ destroys them in the opposite order,
    // instance first.
    ObjectGroup group("G", nullptr, module);
    group.setID(ObjectGroup::INVALID_OBJECT_GROUP_ID);
    ObjectType type("T", &group);
    type.setID(ObjectType::INVALID_OBJECT_TYPE_ID);
    ObjectInstance instance("I", &type);
    instance.setID(ObjectInstance::INVALID_OBJECT_INSTANCE_ID);
    EXPECT_EQ((std::vector<std::string>{ASSERTED + "Tried to set ObjectGroupID with INVALID_OBJECT_GROUP_ID",
                                        ASSERTED + "Tried to set ObjectTypeID with INVALID_OBJECT_TYPE_ID",
                                        ASSERTED + "Tried to set ObjectInstanceID with INVALID_OBJECT_INSTANCE_ID"}),
              VeskTest::takeAssertions());
    // A refused invalid ID does not count as having been set, so the first valid one is still
    // accepted.
    instance.setID(4);
    EXPECT_EQ(4u, instance.getID());
}

TEST_F(DebuggerObjectTree, LooksNodesUpByNameAndID) {
    // Shares the name "hit" with the fixture's breakpoint but has another type, which makes the
    // lookup below ambiguous.
    BreakpointInstance* second = tank->registerBreakpointInstance("Think", "hit", nullptr);
    VeskTest::takeAssertions();  // declared after attach
    BreakpointInstance* found = nullptr;
    ASSERT_TRUE(tank->getBreakpoint(found, "hit"));
    EXPECT_EQ(hit, found);  // the lower ID of two of one name
    // A beginning of a name is not a match; names are compared in full.
    EXPECT_FALSE(tank->getBreakpoint(found, "hi"));
    ObjectType::NameList names(Interface::getGlobalAllocator());
    hit->getStoredVariables(names);
    // The list passed to registerBreakpointInstance held hp alone, and that is what comes back.
    EXPECT_EQ(1u, names.size());
    EXPECT_NE(nullptr, second);

    ObjectType* type = nullptr;
    EXPECT_TRUE(tanks->getObjectType(type, "Tank"));
    EXPECT_EQ(tank, type);
    EXPECT_FALSE(units->getObjectType(type, "Tank"));  // not a direct type of Units
    EXPECT_EQ(tanks, units->getSubGroup("Tanks"));
    EXPECT_EQ(units, tanks->getParent());
    ObjectGroup* group = nullptr;
    EXPECT_TRUE(module->getObjectGroup(group, "Units"));
    EXPECT_EQ(units, group);
    // Units and Tanks hold the group IDs 0 and 1, so 2 is the first one unknown.
    EXPECT_FALSE(module->getObjectGroup(group, 2));
    uint32_t id = 0;
    // An instance resolves names through its type, so the result is the module-wide ID 2, not a
    // position within the tank.
    EXPECT_TRUE(t1->getVarID(id, "ammo"));
    EXPECT_EQ(2u, id);
    EXPECT_TRUE(tank->existsVariable(2));
    EXPECT_FALSE(tank->existsVariable(0));  // Scout's
    VariableType* variable = nullptr;
    EXPECT_TRUE(module->getVariableType(variable, 1));
    EXPECT_EQ("hp", std::string(variable->getName().getCString()));
    // Filled with 9 so that the zeros below must have been written by getUniqueID; Scout was never
    // given a unique ID.
    unsigned int words[4] = {9, 9, 9, 9};
    scout->getUniqueID(words[0], words[1], words[2], words[3]);
    EXPECT_EQ((std::vector<unsigned int>{0, 0, 0, 0}), std::vector<unsigned int>(words, words + 4));
}

TEST_F(DebuggerObjectTree, AHoldClimbsToTheModuleWhichEndsItWithoutAClient) {
    // An inactive breakpoint lets the host pass: the call succeeds at once and leaves no report.
    EXPECT_TRUE(tank->holdBreakpoint(t1, hit));
    // An active breakpoint holds only for a client: without one the module refuses it.
    hit->setActive(true);
    // The request climbs from Tank over Tanks and Units to the module. The module refuses first,
    // and the failure is then reported on the way back, which gives the order of the three texts
    // below.
    EXPECT_FALSE(tank->holdBreakpoint(t1, hit));
    // Undone before the final checks, so that the type no longer counts an activated breakpoint.
    hit->setActive(false);
    EXPECT_EQ((std::vector<std::string>{ASSERTED + "Breakpoint becomes holding but no client is connected (internal error)",
                                        ASSERTED + "Can't hold on Breakpoint because module found error",
                                        ASSERTED + "Can't hold on Breakpoint because parent ObjectGroup found error"}),
              VeskTest::takeAssertions());
    // Every marker on the path is cleared again.
    EXPECT_FALSE(tank->isBreakpointHolding() || tanks->isBreakpointHolding() || units->isBreakpointHolding());
    EXPECT_FALSE(tank->isBreakpointActivated());
}

// Three flags order the threads: inside tells that both enters are done, leave lets the host go
// on, and timeSet records that setGameTime has returned.
TEST_F(DebuggerObjectTree, SetGameTimeWaitsWhileAnotherThreadIsInABreakArea) {
    std::atomic<bool> inside(false);
    std::atomic<bool> timeSet(false);
    std::atomic<bool> leave(false);
    std::thread host([&] {
        t1->enterBreakArea();
        t1->enterBreakArea();  // nests on its own thread
        // Set after both enters, so the clock thread cannot start before the area is occupied.
        inside = true;
        while (!leave) {
            std::this_thread::yield();
        }
        t1->leaveBreakArea();
        // One leave has undone just one of the two enters, so the area is still occupied and
        // setGameTime must still be waiting. The check has to stand before the second leave, after
        // which the clock may run at any moment.
        EXPECT_FALSE(timeSet.load());
        t1->leaveBreakArea();
    });
    while (!inside) {
        std::this_thread::yield();
    }
    std::thread clock([&] {
        Server::getInstance()->setGameTime(Platform::MilliSeconds(5));
        timeSet = true;
    });
    // Gives the clock thread time to reach setGameTime. On a slow machine it may not get there, in
    // which case the check below passes without having tested the wait; the delay cannot make a
    // correct server fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(timeSet.load());
    leave = true;
    // The host is joined first, since the clock can finish only after the host has left the area.
    host.join();
    clock.join();
    EXPECT_TRUE(timeSet.load());
}

TEST_F(DebuggerObjectTree, FindsBoundVariablesByNameAndIDAndTheirHostAddress) {
    VariableInstance* found = nullptr;
    ASSERT_TRUE(t1->getVariableInstance(found, "ammo"));
    // The binding refers to the host's variable itself and not to a copy.
    EXPECT_EQ(&ammo, found->getStorage());
    ASSERT_TRUE(t1->getVariableInstance(found, 1u));
    EXPECT_EQ("hp", std::string(found->getVariableType()->getName().getCString()));
    // The lookup of an instance's variable fails silently, while asking for the value pointer
    // below raises a report.
    EXPECT_FALSE(t1->getVariableInstance(found, "fuel"));
    EXPECT_FALSE(t1->getVariableInstance(found, 7u));
    EXPECT_EQ(&ammo, t1->getVariableValuePointer("ammo"));
    EXPECT_EQ(nullptr, t1->getVariableValuePointer("fuel"));
    EXPECT_EQ(ASSERTED + "Tried to set value for unknown variable (name: fuel)", VeskTest::takeSingleAssertion());
    ASSERT_TRUE(t1->unregisterVariable(2));
    EXPECT_FALSE(t1->getVariableInstance(found, "ammo"));
    EXPECT_EQ(nullptr, t1->getVariableValuePointer("ammo"));
    // The report now quotes the ID instead of the name: ammo is still known to the type and
    // resolves to 2, but this instance has no binding for it any more. The name fuel above could
    // not be resolved at all.
    EXPECT_EQ(ASSERTED + "Tried to set value for unknown variable (id: 2)", VeskTest::takeSingleAssertion());
    EXPECT_EQ(&ammo, t2->getVariableValuePointer("ammo"));  // each instance has its own bindings
}

TEST_F(DebuggerObjectTree, WritesAndSetsAValueBlock) {
    Memory::MemoryStream reply("stream", 0xffff);
    Network::Message::MessageBuilder builder(&reply, true);
    ASSERT_TRUE(t1->getVariableData(&builder, 2));
    // After the byte 85 comes the block's length, 5: one byte for the kind, 07, and four for the
    // value. The value is 5 as well, but that is ammo's content and has nothing to do with the
    // length.
    EXPECT_EQ(VeskTest::hexText("85 00000005 07 00000005"), hexOfStream(reply));
    EXPECT_FALSE(t1->getVariableData(&builder, 7));
    EXPECT_EQ(ASSERTED + "Tried to get data for unknown variable (7) within objectInstance (T1)",
              VeskTest::takeSingleAssertion());

    // The same block as above with the value 000000FF, so ammo becomes 255.
    EXPECT_EQ(ObjectInstance::SET_VARIABLE_STORED, setFrom(t1, 2, "850000000507000000FF"));
    EXPECT_EQ(255u, ammo);
    // Tells the caller by its result alone that the variable is unknown; unlike the refused write
    // to hp below it raises no report.
    EXPECT_EQ(ObjectInstance::SET_VARIABLE_UNKNOWN, setFrom(t1, 7, "850000000507000000FF"));
    EXPECT_EQ(ObjectInstance::SET_VARIABLE_REFUSED, setFrom(t1, 1, "850000000507000000FF"));
    // The refused write has left the host's value alone.
    EXPECT_EQ(100u, hp);
    EXPECT_EQ(ASSERTED + "Tried to write variable (name: hp) that has no write access", VeskTest::takeSingleAssertion());
}

TEST_F(DebuggerObjectTree, KeepsWatchesInTheOrderTheyWereSet) {
    ASSERT_TRUE(t1->registerWatchedVariable(2));
    ASSERT_TRUE(t1->registerWatchedVariable(1));
    // The list follows the order of the calls, not the IDs.
    EXPECT_EQ((std::vector<uint32_t>{2, 1}), watches(t1));
    ASSERT_TRUE(t1->unregisterWatchedVariable(2));
    ASSERT_TRUE(t1->registerWatchedVariable(2));
    // Setting a watch again after removing it puts it at the end; it does not get its old place
    // back.
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), watches(t1));
    EXPECT_TRUE(t1->isWatchedVariable(2));
    // A watch belongs to the instance, not to the type the two tanks share.
    EXPECT_FALSE(t2->isWatchedVariable(2));

    // These four calls cover a watch set twice, one removed that was not set, an ID that does not
    // exist and one that belongs to another type. All are refused and reported in this order.
    EXPECT_FALSE(t1->registerWatchedVariable(2));
    EXPECT_FALSE(t2->unregisterWatchedVariable(1));
    EXPECT_FALSE(t1->registerWatchedVariable(7));
    EXPECT_FALSE(t1->unregisterWatchedVariable(0));  // the scout's variable
    EXPECT_EQ((std::vector<std::string>{
                  ASSERTED + "Tried to set watch on already watched variable (name: ammo) within object (T1)",
                  ASSERTED + "Tried to unset watch on not watched variable (name: hp) within object (T2)",
                  ASSERTED + "Tried to register watched variable for unknown variable (id: 7) within object (T1)",
                  ASSERTED + "Tried to unregister watched variable for unknown variable (id: 0) within object (T1)"}),
              VeskTest::takeAssertions());
    // None of the refused calls has changed the order or the content.
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), watches(t1));
}

TEST_F(DebuggerObjectTree, AnUnattachedInstanceReportsEveryVariableOperationAndGoesOn) {
    // Its type is attached and both variables are bound; the one thing missing is the instance's
    // own attach. So each report below is about that alone, and the operations still have what
    // they need to succeed.
    ObjectInstance* draft = tank->createObjectInstance("T3");
    draft->registerVariable("hp", &hp);
    draft->registerVariable("ammo", &ammo);
    std::string const attach = "mIsAttached" + ASSERTED;
    std::string const pointer = attach + "Tried to get variable value pointer of an unattached ObjectInstance";
    VariableInstance* found = nullptr;
    Memory::MemoryStream reply("stream", 0xffff);
    Network::Message::MessageBuilder builder(&reply, true);
    struct Case {
        char const* name;
        // True means that the operation did its work in spite of the report; for the accessor it
        // means that none exists yet. The cases build on each other: the watch set in one is found
        // by the next and removed by the one after.
        std::function<bool()> act;
        // Some operations report more than once because they pass several checks on the way:
        // setting or removing a watch also asks whether the variable is watched, and that question
        // complains as well.
        std::vector<std::string> assertions;
    } const cases[] = {
        {"by name", [&] { return draft->getVariableInstance(found, "ammo"); }, {pointer, pointer}},
        {"by ID", [&] { return draft->getVariableInstance(found, 2u); }, {pointer}},
        {"address", [&] { return draft->getVariableValuePointer("ammo") == &ammo; }, {pointer}},
        {"get", [&] { return draft->getVariableData(&builder, 2); },
         {attach + "Tried to get variable data of an unattached ObjectInstance"}},
        {"set", [&] { return setFrom(draft, 2, "850000000507000000FF") == ObjectInstance::SET_VARIABLE_STORED; },
         {attach + "Tried to set variable data of an unattached ObjectInstance"}},
        {"watch", [&] { return draft->registerWatchedVariable(2); },
         {attach + "Tried to register watched variable to an unattached ObjectInstance",
          attach + "Tried to ask about existence of a watched variable of an unattached ObjectInstance"}},
        {"is watched", [&] { return draft->isWatchedVariable(2); },
         {attach + "Tried to ask about existence of a watched variable of an unattached ObjectInstance"}},
        {"unwatch", [&] { return draft->unregisterWatchedVariable(2); },
         {attach + "Tried to unregister watched variable to an unattached ObjectInstance",
          attach + "Tried to ask about existence of a watched variable of an unattached ObjectInstance"}},
        {"accessor", [&] { return draft->getVariableAccessor() == nullptr; },
         {attach + "Tried to getVariableAccessor of an unattached ObjectInstance"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.act());
        EXPECT_EQ(c.assertions, VeskTest::takeAssertions());
    }
    // The value block of the "set" case reached the host's variable even though the instance was
    // not attached.
    EXPECT_EQ(255u, ammo);
    draft->attach();
    // The accessor exists from the attach on and leads back to its own instance; T1 has a
    // different one.
    ASSERT_NE(nullptr, draft->getVariableAccessor());
    EXPECT_EQ(draft, draft->getVariableAccessor()->getObjectInstance());
    EXPECT_NE(t1->getVariableAccessor(), draft->getVariableAccessor());
}
