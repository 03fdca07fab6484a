#include "control/support/guardinstances.h"
#include "control/support/threadjobs.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace VeskTest;

namespace {

int gFiringLabel = -1;
// A condition that notes its label and holds for gFiringLabel.
bool probe(int label) {
    gHost->note("Probe(" + std::to_string(label) + ")");
    return label == gFiringLabel;
}

TEST_F(GuardInstances, InstancesTakeTheMostRecentlyFreedIDAndAreNamedAfterTheLiveCount) {
    EXPECT_EQ(0u, GetIDWrapperValue(manager->instantiateFSM(guard)));
    EXPECT_EQ(1u, GetIDWrapperValue(manager->instantiateFSM(guard)));
    EXPECT_EQ(2u, GetIDWrapperValue(manager->instantiateFSM(combat, "mine")));
    EXPECT_EQ(FSMManager::InvalidFSMInstanceID, manager->instantiateFSM(FSMID(99)));
    EXPECT_STREQ("Guard (1)", manager->getFSMInstance(FSMInstanceID(1))->getName().getCString());
    EXPECT_STREQ("mine", manager->getFSMInstance(FSMInstanceID(2))->getName().getCString());
    manager->removeFSMInstance(FSMInstanceID(0));
    manager->removeFSMInstance(FSMInstanceID(2));
    manager->removeFSMInstance(FSMInstanceID(2));   // free: nothing
    manager->removeFSMInstance(FSMInstanceID(77));  // beyond the table: nothing
    EXPECT_EQ(nullptr, manager->getFSMInstance(FSMInstanceID(0)));
    FSMInstanceID const next = manager->instantiateFSM(guard);
    EXPECT_EQ(2u, GetIDWrapperValue(next));
    EXPECT_EQ(0u, GetIDWrapperValue(manager->instantiateFSM(guard)));
    EXPECT_STREQ("Guard (1)", manager->getFSMInstance(next)->getName().getCString());
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
    EXPECT_TRUE(host.log.empty());
}

TEST_F(GuardInstances, AFreshInstanceStandsInTheStartStateAndIgnoresEventsAndUpdatesUntilStarted) {
    FSMInstanceID const id = manager->instantiateFSM(guard);
    FSMInstance* instance = manager->getFSMInstance(id);
    EXPECT_EQ(id, instance->getInstanceID());
    EXPECT_FALSE(instance->isStarted());
    EXPECT_EQ(guard, instance->getRootFSM());
    EXPECT_EQ(guard, instance->getCurrentFSM());
    EXPECT_STREQ("Idle", instance->getCurrentStateName().getCString());
    EXPECT_EQ(set, instance->getFSMSetID());
    EXPECT_EQ(eventID("noise"), instance->getEventID("noise"));
    EXPECT_EQ(FSMManager::InvalidFSMVarID, instance->getVariableID("nonsense"));
    instance->handleEvent(eventID("player_seen"));
    manager->update(100000);
    EXPECT_TRUE(host.log.empty());
    EXPECT_STREQ("Idle", instance->getCurrentStateName().getCString());

    FSMInstance empty;
    EXPECT_STREQ("invalid", empty.getName().getCString());
    EXPECT_EQ(FSMManager::InvalidFSMInstanceID, empty.getInstanceID());
    EXPECT_EQ(FSMID(), empty.getRootFSM());
}

TEST_F(GuardInstances, StartingEntersTheStartStateFromItselfAndReportsMissingHostFunctionsOnce) {
    manager->setGametime(0);
    // Registered on the set after this instance was made: it keeps the empty registrar... so
    // use a fresh set whose functions nobody registered.
    FSMSetID const bare = manager->loadFSMSet("guard_ai.xml");
    FSMInstance* instance = manager->getFSMInstance(manager->instantiateFSM(manager->getFSMID(bare, "Guard")));
    instance->startFSM();
    std::vector<std::string> const reports = VeskTest::takeAssertions();
    ASSERT_EQ(1u, reports.size());
    for (char const* name : {"Log", "PlayAnim", "DistToPlayer", "SetAlarm"}) {
        EXPECT_NE(std::string::npos, reports[0].find(name)) << name;
    }
    EXPECT_TRUE(instance->isStarted());
    EXPECT_EQ(Log({"state Guard.Idle>Guard.Idle"}), takeLog());
}

TEST_F(GuardInstances, TimeBasedTransitionsFallDueAtTheEntryTimePlusTheirTime) {
    FSMInstance* instance = startedGuard(5000);
    manager->update(7999);
    EXPECT_TRUE(host.log.empty());
    manager->update(8000);
    EXPECT_EQ(Log({"PlayAnim(walk,1)", "state Guard.Idle>Guard.Patrol"}), takeLog());
    // Patrol has no timer: later updates try nothing (no draw, no notification).
    host.randoms = {98};
    manager->update(100000);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(1u, host.randoms.size());
    EXPECT_STREQ("Patrol", instance->getCurrentStateName().getCString());
}

TEST_F(GuardInstances, TheNoiseCollectionChoosesByTheDrawAndTheHoldingConditions) {
    struct Case {
        float distance;
        uint32_t random;
        char const* state;  // after the event
        bool rejected;
    };
    // P = 0.9 of weights 0.6 (Investigate, near) and 0.3 (Idle).
    Case const cases[] = {
        {10.0f, 59, "Investigate", false}, {10.0f, 60, "Idle", false}, {10.0f, 89, "Idle", false},
        {10.0f, 90, "Patrol", true},       {20.0f, 74, "Idle", false}, {20.0f, 75, "Patrol", false},
        {20.0f, 0, "Idle", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.random);
        FSMInstance* instance = patrollingGuard();
        host.distance = c.distance;
        host.randoms = {c.random, c.random};  // Guard's FSM-wide direct collection draws first
        instance->handleEvent(eventID("noise"));
        Log expected = {"started noise"};
        if (c.rejected) {
            expected.push_back("rejected");
        } else if (std::string(c.state) != "Patrol") {
            expected.push_back(std::string("state Guard.Patrol>Guard.") + c.state);
        }
        expected.push_back("finished noise");
        EXPECT_EQ(expected, takeLog());
        EXPECT_STREQ(c.state, instance->getCurrentStateName().getCString());
        manager->removeFSMInstance(instance->getInstanceID());
    }
}

TEST_F(GuardInstances, OnlyACollectionWhoseChoiceDependsOnTheDrawAsksTheHostForANumber) {
    // The FSM-wide direct collection and player_seen's are one certain transition each: they
    // take no number, so the numbers reach the noise collection in order.
    FSMInstance* instance = patrollingGuard();
    host.randoms = {59, 90, 7};
    instance->handleEvent(eventID("noise"));
    EXPECT_STREQ("Investigate", instance->getCurrentStateName().getCString());
    EXPECT_EQ(std::deque<uint32_t>({90, 7}), host.randoms);
    instance->handleEvent(eventID("player_seen"));
    EXPECT_EQ(combat, instance->getCurrentFSM());
    EXPECT_EQ(std::deque<uint32_t>({90, 7}), host.randoms);
}

TEST_F(GuardInstances, PlayerSeenEntersCombatWithItsCallsAndPushesTheStack) {
    FSMInstance* instance = startedGuard();
    instance->handleEvent(eventID("player_seen"));
    EXPECT_EQ(Log({"started player_seen", "SetAlarm(1)", "Log(health=100)", "state Guard.Idle>Combat.Aim push",
                   "finished player_seen"}),
              takeLog());
    EXPECT_EQ(combat, instance->getCurrentFSM());
    ASSERT_EQ(1u, instance->getFSMStack().size());
    EXPECT_EQ(guard, instance->getFSMStack()[0].mFSMID);
    EXPECT_EQ(0u, instance->getFSMStack()[0].mSubFSMIndex);
    EXPECT_TRUE(instance->getMemory().getValue<bool>(instance->getVariableID("alerted")));
    // State names are the current FSM's: state 0 is Combat's Aim now, not Guard's Idle.
    EXPECT_STREQ("Aim", instance->getStateName(FSMStateID(0)).getCString());
}

TEST_F(GuardInstances, SubFSMExitsLeaveByDirectAndTimeBasedTransitions) {
    // Won: the exit is direct and fires within the event that entered Won.
    FSMInstance* winner = startedGuard();
    winner->handleEvent(eventID("player_seen"));
    host.log.clear();
    winner->handleEvent(eventID("enemy_lost"));
    EXPECT_EQ(Log({"started enemy_lost", "state Combat.Aim>Combat.Won", "state Combat.Won>Guard.Patrol",
                   "finished enemy_lost"}),
              takeLog());
    EXPECT_TRUE(winner->getFSMStack().empty());

    // Fled: "health" is shared with Combat; set through the memory it lets hurt fire, and
    // the exit waits 1000 ms.
    FSMInstance* runner = startedGuard(1000);
    runner->handleEvent(eventID("player_seen"));
    runner->handleEvent(eventID("hurt"));
    EXPECT_STREQ("Aim", runner->getCurrentStateName().getCString());
    int const health = 10;
    runner->getMemory().setValueByPtr(&health, runner->getVariableID("health"));
    host.log.clear();
    runner->handleEvent(eventID("hurt"));
    EXPECT_EQ(Log({"started hurt", "state Combat.Aim>Combat.Fled", "finished hurt"}), takeLog());
    manager->removeFSMInstance(winner->getInstanceID());
    manager->update(1999);
    EXPECT_TRUE(host.log.empty());
    manager->update(2000);
    EXPECT_EQ(Log({"state Combat.Fled>Guard.Flee"}), takeLog());
    EXPECT_TRUE(runner->getFSMStack().empty());
    EXPECT_EQ(guard, runner->getCurrentFSM());
}

TEST_F(GuardInstances, ASuspensionInsideAHostCallIsFinishedByResumeWithTheQueuedEvents) {
    FSMInstance* instance = startedGuard();
    instance->handleEvent(eventID("player_seen"));
    host.log.clear();
    host.onPlayAnim = [&] {
        host.onPlayAnim = nullptr;
        instance->suspend();
        instance->handleEvent(eventID("shot_done"));  // the transition is executing: queued
    };
    manager->update(500);  // Aim -> Shoot, suspended inside PlayAnim
    EXPECT_EQ(Log({"PlayAnim(shoot,1.5)", "queued shot_done"}), takeLog());
    EXPECT_TRUE(instance->isSuspended());
    EXPECT_STREQ("Aim", instance->getCurrentStateName().getCString());
    instance->handleEvent(eventID("enemy_lost"));  // suspended: waits for resume
    manager->update(600);
    EXPECT_EQ(Log({"queued enemy_lost"}), takeLog());

    instance->resume();
    EXPECT_EQ(Log({"PlayAnim(shoot,1.5)", "state Combat.Aim>Combat.Shoot", "started shot_done",
                   "state Combat.Shoot>Combat.Aim", "finished shot_done", "started enemy_lost",
                   "state Combat.Aim>Combat.Won", "state Combat.Won>Guard.Patrol", "finished enemy_lost"}),
              takeLog());
    EXPECT_EQ(2, instance->getMemory().getValue<int>(instance->getVariableID("ammo")));
    EXPECT_FALSE(instance->isSuspended());
    instance->resume();  // not suspended: nothing
    EXPECT_TRUE(host.log.empty());
}

TEST_F(GuardInstances, ARestartFromAHostFunctionEndsTheEventAndStartsAgain) {
    FSMInstance* instance = startedGuard();
    host.onSetAlarm = [&] { instance->restartInstance(); };
    instance->handleEvent(eventID("player_seen"));
    // The transition's commands run; then no state entry, no "finished", a new start.
    EXPECT_EQ(Log({"started player_seen", "SetAlarm(1)", "Log(health=100)", "state Guard.Idle>Guard.Idle"}),
              takeLog());
    EXPECT_TRUE(instance->getFSMStack().empty());
    EXPECT_EQ(guard, instance->getCurrentFSM());
    EXPECT_FALSE(instance->getMemory().getValue<bool>(instance->getVariableID("alerted")));
    EXPECT_TRUE(instance->isStarted());
}

TEST_F(GuardInstances, AnInstanceRemovedInsideItsOwnHostCallIsDestroyedWhenTheCallEnds) {
    FSMInstance* instance = startedGuard();
    FSMInstanceID const id = instance->getInstanceID();
    host.onPlayAnim = [&] {
        manager->removeFSMInstance(id);
        EXPECT_EQ(nullptr, manager->getFSMInstance(id));
    };
    manager->update(3000);
    // The transition finished on the removed instance (the sanitizers watch the memory).
    EXPECT_EQ(Log({"PlayAnim(walk,1)", "state Guard.Idle>Guard.Patrol"}), takeLog());
    EXPECT_EQ(nullptr, manager->getFSMInstance(id));
}

TEST_F(GuardInstances, InstancesLeftAtShutDownAreReportedAndDestroyed) {
    manager->instantiateFSM(guard);
    manager->instantiateFSM(guard);
    manager->instantiateFSM(combat);
    Interface::closeLibrary();
    EXPECT_EQ("\nError Message: FSMType: Combat has still: 1 instances.\nFSMType: Guard has still: 2 instances.\n",
              VeskTest::takeSingleAssertion());
    Interface::initLibrary(SharedPtr<VESK::Common::Callback::FileIOCallback>(),
                           SharedPtr<VESK::Common::Callback::MathCallback>(),
                           SharedPtr<Callback::DebugCallback>(),
                           SharedPtr<VESK::Common::Reflection::Datatype::DatatypeManager>());
}

// A parent whose event "go" enters sub-FSM state S (an end state); S has time-based entries
// labelled 1 at 1500 ms and 3, the exit list label 2 at `exitTime`; T has label 4 at 1000 ms.
std::string timerSet(uint32_t exitTime) {
    auto timed = [](char const* source, uint32_t time, int label, char const* destination) {
        return std::string("<transition><type>timebased</type><time>") + std::to_string(time) +
               "</time><condition datatype=\"Boolean\" expressiontype=\"function\"><functionname>Probe"
               "</functionname><argumentlist><argument datatype=\"Integer32\" expressiontype=\"value\"><value>" +
               std::to_string(label) + "</value></argument></argumentlist></condition><probability>1</probability>" +
               source + "<destinationstate>" + destination + "</destinationstate></transition>";
    };
    return "<fsmset name=\"timers\" version=\"1\"><functions><function><name>Probe</name><returntype>Boolean"
           "</returntype><signature><type>Integer32</type></signature></function></functions>"
           "<fsm name=\"Sub\"><states><state name=\"S\" end=\"1\"/><state name=\"T\"/></states><startstate>S"
           "</startstate><events/><transitions>" +
           timed("<sourcestate>S</sourcestate>", 1500, 1, "T") + timed("<sourcestate>S</sourcestate>", 3500, 3, "T") +
           timed("<sourcestate>T</sourcestate>", 1000, 4, "S") +
           "</transitions></fsm><fsm name=\"Parent\"><subfsms><fsm id=\"0\">Sub</fsm></subfsms><states><state "
           "name=\"A\"/></states><startstate>A</startstate><events><event name=\"go\"/></events><transitions>"
           "<transition><type>event</type><event>go</event><probability>1</probability><sourcestate>A</sourcestate>"
           "<destinationstate subfsm=\"0\">S</destinationstate></transition>" +
           timed("<sourcestate subfsm=\"0\">S</sourcestate>", exitTime, 2, "A") + "</transitions></fsm></fsmset>";
}

TEST_F(GuardInstances, TimersTryTheDueEntriesOfBothListsInTimeOrderAndFireAtMostOnce) {
    struct Step {
        uint32_t time;
        Log tried;  // what the update logs
    };
    struct Case {
        char const* what;
        uint32_t exitTime;
        int firing;
        std::vector<Step> steps;
    };
    Case const cases[] = {
        {"one at a time", 2500, -1,
         {{1499, {}}, {1500, {"Probe(1)"}}, {2499, {}}, {2500, {"Probe(2)"}}, {3500, {"Probe(3)"}}, {99999, {}}}},
        {"late update tries each in order", 2500, -1, {{9000, {"Probe(1)", "Probe(2)", "Probe(3)"}}}},
        {"a tie goes to the exit list", 1500, -1, {{1500, {"Probe(2)", "Probe(1)"}}}},
        {"the first firing ends the pass; the new state counts from it", 2500, 1,
         {{9000, {"Probe(1)", "state Sub.S>Sub.T"}}, {9999, {}}, {10000, {"Probe(4)"}}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        files->files["timers.xml"] = timerSet(c.exitTime);
        FSMSetID const timers = manager->loadFSMSet("timers.xml");
        manager->registerFunctionForSet(timers, "Probe", &probe);
        FSMID const parent = manager->getFSMID(timers, "Parent");
        manager->setGametime(0);
        FSMInstance* instance = manager->getFSMInstance(manager->instantiateFSM(parent));
        instance->startFSM();
        instance->handleEvent(manager->getEventID(timers, "go"));
        host.log.clear();
        gFiringLabel = c.firing;
        for (Step const& step : c.steps) {
            SCOPED_TRACE(step.time);
            manager->update(step.time);
            EXPECT_EQ(step.tried, takeLog());
        }
        gFiringLabel = -1;
        manager->removeFSMInstance(instance->getInstanceID());
    }
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

TEST_F(GuardInstances, ACollectionLargerThanTheInlineSumsEvaluatesEveryConditionAndChoosesTheHoldingOne) {
    // "go" leads from A to T0 ... T19, each guarded by Probe(k) and weighted 0.05.
    std::string states = "<state name=\"A\"/>";
    std::string transitions;
    for (int k = 0; k < 20; ++k) {
        std::string const target = "T" + std::to_string(k);
        states += "<state name=\"" + target + "\"/>";
        transitions += "<transition><type>event</type><event>go</event><condition datatype=\"Boolean\" "
                       "expressiontype=\"function\"><functionname>Probe</functionname><argumentlist><argument "
                       "datatype=\"Integer32\" expressiontype=\"value\"><value>" +
                       std::to_string(k) +
                       "</value></argument></argumentlist></condition><probability>0.05</probability><sourcestate>A"
                       "</sourcestate><destinationstate>" +
                       target + "</destinationstate></transition>";
    }
    files->files["wide.xml"] =
        "<fsmset name=\"wide\" version=\"1\"><functions><function><name>Probe</name><returntype>Boolean"
        "</returntype><signature><type>Integer32</type></signature></function></functions><fsm name=\"Wide\">"
        "<states>" + states + "</states><startstate>A</startstate><events><event name=\"go\"/></events>"
        "<transitions>" + transitions + "</transitions></fsm></fsmset>";
    FSMSetID const wide = manager->loadFSMSet("wide.xml");
    manager->registerFunctionForSet(wide, "Probe", &probe);
    FSMID const fsm = manager->getFSMID(wide, "Wide");
    guard = fsm;  // the recorder names events by this FSM's set
    Log probes;
    for (int k = 0; k < 20; ++k) {
        probes.push_back("Probe(" + std::to_string(k) + ")");
    }
    struct Case {
        int holding;
        uint32_t random;
        char const* state;
    };
    // The only holding transition takes the whole choice, whatever the draw.
    Case const cases[] = {{18, 0, "T18"}, {18, 97, "T18"}, {3, 50, "T3"}, {-1, 0, "A"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.holding);
        FSMInstance* instance = manager->getFSMInstance(manager->instantiateFSM(fsm));
        instance->startFSM();
        host.log.clear();
        gFiringLabel = c.holding;
        host.randoms = {c.random};
        instance->handleEvent(manager->getEventID(wide, "go"));
        gFiringLabel = -1;
        Log expected = {"started go"};
        expected.insert(expected.end(), probes.begin(), probes.end());
        if (c.holding >= 0) {
            expected.push_back(std::string("state Wide.A>Wide.") + c.state);
        }
        expected.push_back("finished go");
        EXPECT_EQ(expected, takeLog());
        EXPECT_STREQ(c.state, instance->getCurrentStateName().getCString());
        manager->removeFSMInstance(instance->getInstanceID());
    }
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

TEST_F(GuardInstances, AnEndlessChainOfDirectTransitionsStopsWithAReport) {
    files->files["loop.xml"] =
        "<fsmset name=\"s\" version=\"1\"><functions/><fsm name=\"Loop\"><states><state name=\"A\"/></states>"
        "<startstate>A</startstate><events/><transitions><transition><type>direct</type><probability>1"
        "</probability><sourcestate>A</sourcestate><destinationstate>A</destinationstate></transition>"
        "</transitions></fsm></fsmset>";
    FSMSetID const loop = manager->loadFSMSet("loop.xml");
    FSMInstance* instance = manager->getFSMInstance(manager->instantiateFSM(manager->getFSMID(loop, "Loop")));
    host.log.clear();

    instance->startFSM();
    EXPECT_EQ("chainLength < 10000\nError Message: endless chain of direct transitions in fsm: Loop",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(instance->isStarted());
    EXPECT_EQ(10001u, host.log.size());  // the start and 10000 firings
}

// Formula elements of the conversion set: a constant, a variable, a function call.
std::string constant(char const* type, char const* text) {
    return std::string("<argument datatype=\"") + type + "\" expressiontype=\"value\"><value>" + text +
           "</value></argument>";
}
std::string variable(char const* type, char const* name) {
    return std::string("<argument datatype=\"") + type + "\" expressiontype=\"variable\"><name>" + name +
           "</name></argument>";
}
std::string function(char const* type, char const* name, std::string const& arguments) {
    return std::string("<argument datatype=\"") + type + "\" expressiontype=\"function\"><functionname>" + name +
           "</functionname><argumentlist>" + arguments + "</argumentlist></argument>";
}

// A set whose event "go" logs ToString of each argument and then sets "count" from a text.
std::string conversionSet(std::vector<std::string> const& logged) {
    std::string commands;
    for (std::string const& argument : logged) {
        commands += "<command type=\"callFunc\" name=\"Log\"><arg datatype=\"String\" expressiontype=\"function\">"
                    "<functionname>ToString</functionname><argumentlist>" +
                    argument + "</argumentlist></arg></command>";
    }
    commands += "<command type=\"setVar\" name=\"count\" datatype=\"Integer32\" expressiontype=\"function\">"
                "<functionname>ToInt</functionname><argumentlist>" +
                constant("String", "42abc") + "</argumentlist></command>";
    return "<fsmset name=\"conversions\" version=\"1\"><functions><function><name>Log</name><returntype>void"
           "</returntype><signature><type>String</type></signature></function></functions><fsm name=\"Conv\">"
           "<variables><variable name=\"count\" type=\"Integer32\">7</variable><variable name=\"ratio\" "
           "type=\"Float\">-2.9</variable><variable name=\"big\" type=\"Integer64\">-5000000000</variable>"
           "<variable name=\"flag\" type=\"Boolean\">true</variable></variables><states><state name=\"A\"/>"
           "</states><startstate>A</startstate><events><event name=\"go\"/></events><transitions><transition>"
           "<type>event</type><event>go</event><probability>1</probability><sourcestate>A</sourcestate>"
           "<destinationstate>A</destinationstate><commands>" +
           commands + "</commands></transition></transitions></fsm></fsmset>";
}

TEST_F(GuardInstances, CommandsReachTheDefaultConversionsByTheirArgumentTypes) {
    struct Case {
        std::string argument;
        char const* logged;
    };
    Case const cases[] = {
        {variable("Integer32", "count"), "7"},
        {variable("Float", "ratio"), "-2.900000"},
        {function("Integer32", "ToInt", variable("Float", "ratio")), "-2"},
        {variable("Integer64", "big"), "-5000000000"},
        {function("Integer32", "ToInt", variable("Integer64", "big")), "-705032704"},
        {function("Integer64", "ToInt64", variable("Integer32", "count")), "7"},
        {function("Float", "ToFloat", constant("String", "0.25e1")), "2.500000"},
        {variable("Boolean", "flag"), "1"},
        {function("Boolean", "ToBool", constant("String", "TRUE")), "1"},
        {function("Boolean", "ToBool", constant("String", "yes")), "0"},
        {function("Vec2f", "Vec2f", constant("Float", "1") + constant("Float", "2")), "(1.000000,2.000000)"},
        {function("Vec3f", "Vec3f",
                  function("Float", "ToFloat", variable("Integer32", "count")) + constant("Float", "2") +
                      function("Float", "ToFloat", constant("String", "0.5"))),
         "(7.000000,2.000000,0.500000)"},
    };
    std::vector<std::string> arguments;
    Log expected = {"started go"};
    for (Case const& c : cases) {
        arguments.push_back(c.argument);
        expected.push_back(std::string("Log(") + c.logged + ")");
    }
    expected.insert(expected.end(), {"state Conv.A>Conv.A", "finished go"});
    files->files["conversions.xml"] = conversionSet(arguments);
    FSMSetID const conversions = manager->loadFSMSet("conversions.xml");
    ASSERT_TRUE(VeskTest::takeAssertions().empty());
    manager->registerFunctionForSet(conversions, "Log", &hostLog);
    guard = manager->getFSMID(conversions, "Conv");  // the recording callback names events through its set
    FSMInstance* instance = manager->getFSMInstance(manager->instantiateFSM(guard));
    instance->startFSM();
    host.log.clear();

    instance->handleEvent(manager->getEventID(conversions, "go"));
    EXPECT_EQ(expected, takeLog());
    EXPECT_EQ(42, instance->getMemory().getValue<int>(instance->getVariableID("count")));
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

TEST_F(GuardInstances, SetVarWritesEveryDatatypeWhetherScalarOrNot) {
    // Scalar formulas are evaluated into a local value, the others into the command's buffer:
    // both must write the variable, also when a formula reads the variable it writes.
    auto setVar = [](char const* name, char const* type, char const* expression, std::string const& body) {
        return std::string("<command type=\"setVar\" name=\"") + name + "\" datatype=\"" + type +
               "\" expressiontype=\"" + expression + "\">" + body + "</command>";
    };
    std::string const commands =
        setVar("flag", "Boolean", "value", "<value>false</value>") +
        setVar("u", "UnsignedInteger32", "value", "<value>4000000000</value>") +
        setVar("count", "Integer32", "function",
               "<functionname>ToInt</functionname><argumentlist>" + variable("Float", "ratio") + "</argumentlist>") +
        setVar("big", "Integer64", "value", "<value>-6000000000</value>") +
        setVar("ratio", "Float", "value", "<value>0.25</value>") +
        setVar("name", "String", "value", "<value>abc</value>") +
        setVar("p", "Vec2f", "function",
               "<functionname>Vec2f</functionname><argumentlist>" + variable("Float", "ratio") +
                   constant("Float", "2") + "</argumentlist>");
    files->files["setvars.xml"] =
        "<fsmset name=\"setvars\" version=\"1\"><functions/><fsm name=\"Vars\"><variables>"
        "<variable name=\"flag\" type=\"Boolean\">true</variable>"
        "<variable name=\"u\" type=\"UnsignedInteger32\">1</variable>"
        "<variable name=\"count\" type=\"Integer32\">7</variable>"
        "<variable name=\"big\" type=\"Integer64\">1</variable>"
        "<variable name=\"ratio\" type=\"Float\">-2.9</variable>"
        "<variable name=\"name\" type=\"String\">x</variable>"
        "<variable name=\"p\" type=\"Vec2f\"/></variables><states><state name=\"A\"/></states>"
        "<startstate>A</startstate><events><event name=\"go\"/></events><transitions><transition><type>event"
        "</type><event>go</event><probability>1</probability><sourcestate>A</sourcestate><destinationstate>A"
        "</destinationstate><commands>" +
        commands + "</commands></transition></transitions></fsm></fsmset>";
    FSMSetID const set = manager->loadFSMSet("setvars.xml");
    ASSERT_TRUE(VeskTest::takeAssertions().empty());
    FSMInstance* instance = manager->getFSMInstance(manager->instantiateFSM(manager->getFSMID(set, "Vars")));
    instance->startFSM();
    instance->handleEvent(manager->getEventID(set, "go"));
    EXPECT_TRUE(VeskTest::takeAssertions().empty());

    FSMMemory& memory = instance->getMemory();
    auto id = [&](char const* name) { return instance->getVariableID(name); };
    EXPECT_FALSE(memory.getValue<bool>(id("flag")));
    EXPECT_EQ(4000000000u, memory.getValue<unsigned int>(id("u")));
    EXPECT_EQ(-2, memory.getValue<int>(id("count")));  // from ratio before ratio is written
    EXPECT_EQ(-6000000000, memory.getValue<int64_t>(id("big")));
    EXPECT_EQ(0.25f, memory.getValue<float>(id("ratio")));
    EXPECT_STREQ("abc", memory.getValue<VESK::Common::BasicString<char>>(id("name")).getCString());
    VESK::Common::Math::Vec2<float> const p = memory.getValue<VESK::Common::Math::Vec2<float>>(id("p"));
    EXPECT_EQ(0.25f, p.mX);
    EXPECT_EQ(2.0f, p.mY);
}

}  // namespace

namespace {

typedef GuardInstances GuardInstanceThreads;

TEST_F(GuardInstanceThreads, AnotherThreadOnlyQueuesAndStoresTheTimeWhileAHostCallRuns) {
    FSMInstance* instance = startedGuard();
    host.onPlayAnim = [&] {
        host.onPlayAnim = nullptr;
        std::thread other([&] {
            instance->handleEvent(eventID("player_seen"));
            instance->update(3500);
        });
        other.join();
        EXPECT_EQ(3500u, manager->getGametime());
    };
    manager->update(3000);  // Idle -> Patrol through PlayAnim
    EXPECT_EQ(Log({"PlayAnim(walk,1)", "queued player_seen", "state Guard.Idle>Guard.Patrol"}), takeLog());
    // A time-based firing leaves the queue to the next update.
    manager->update(3001);
    EXPECT_EQ(Log({"started player_seen", "SetAlarm(1)", "Log(health=100)", "state Guard.Patrol>Combat.Aim push",
                   "finished player_seen"}),
              takeLog());
}

TEST_F(GuardInstanceThreads, SeveralThreadsDriveInstancesOfOneFSM) {
    std::vector<FSMInstance*> instances;
    for (int i = 0; i < 4; ++i) {
        instances.push_back(startedGuard());
    }
    char const* const script[] = {"player_seen", "shot_done", "hurt", "enemy_lost", "noise", "player_seen"};
    std::vector<std::thread> threads;
    for (FSMInstance* instance : instances) {
        threads.emplace_back([&, instance] {
            for (int round = 0; round < 50; ++round) {
                for (char const* name : script) {
                    instance->handleEvent(eventID(name));
                }
                instance->update(static_cast<uint32_t>(round) * 700u);
                instance->restartInstance();
                instance->handleEvent(eventID("noise"));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (FSMInstance* instance : instances) {
        EXPECT_EQ(guard, instance->getCurrentFSM());  // each round ended in a restart
        EXPECT_TRUE(instance->getFSMStack().empty());
    }
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

TEST_F(GuardInstanceThreads, AHostThreadWritesAVariableWhileTheInstanceReadsItOnAnother) {
    FSMInstance* instance = patrollingGuard();
    FSMVarID const health = instance->getVariableID("health");
    // Every event evaluates the FSM-wide death condition, which reads health; the host thread
    // keeps writing it meanwhile (never down to 0, so the guard stays alive).
    auto events = [&] {
        for (int round = 0; round < 300; ++round) {
            instance->handleEvent(eventID("player_seen"));
            instance->handleEvent(eventID("enemy_lost"));
        }
    };
    auto writes = [&] {
        for (int round = 0; round < 300; ++round) {
            int const value = round % 2 == 0 ? 90 : 100;
            instance->getMemory().setValueByPtr(&value, health);
        }
    };
    allEndOrExit("a host thread writing a variable and the instance reading it wait for ever", {events, writes});
    EXPECT_STREQ("Patrol", instance->getCurrentStateName().getCString());
    EXPECT_EQ(100, instance->getMemory().getValue<int>(health));
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

}  // namespace
