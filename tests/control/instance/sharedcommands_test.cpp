// Instances of one FSM share its conditions and commands: host functions called from their
// formulas may reach another instance of the same FSM, on this thread or on another.

#include "control/support/guardinstances.h"
#include "control/support/threadjobs.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VeskTest;

namespace {

// "go" fires A -> A; its condition and its command's argument call Hook(who, n), the
// command then calls Sink with Hook's answer. `hookInCondition` moves Hook into the
// condition (the command then passes n).
std::string hookedSet(bool hookInCondition) {
    std::string const hook =
        "<functionname>Hook</functionname><argumentlist><argument datatype=\"String\" expressiontype=\"variable\">"
        "<name>who</name></argument><argument datatype=\"Integer32\" expressiontype=\"variable\"><name>n</name>"
        "</argument></argumentlist>";
    std::string const condition =
        hookInCondition ? "<condition datatype=\"Boolean\" expressiontype=\"binaryoperator\" operatortype=\"greater\">"
                          "<lhs datatype=\"Integer32\" expressiontype=\"function\">" +
                              hook +
                              "</lhs><rhs datatype=\"Integer32\" expressiontype=\"value\"><value>0</value></rhs>"
                              "</condition>"
                        : "";
    std::string const argument = hookInCondition
                                     ? "<arg datatype=\"Integer32\" expressiontype=\"variable\"><name>n</name></arg>"
                                     : "<arg datatype=\"Integer32\" expressiontype=\"function\">" + hook + "</arg>";
    return "<fsmset name=\"hooked\" version=\"1\"><functions><function><name>Hook</name><returntype>Integer32"
           "</returntype><signature><type>String</type><type>Integer32</type></signature></function><function>"
           "<name>Sink</name><returntype>void</returntype><signature><type>Integer32</type></signature></function>"
           "</functions><fsm name=\"Hooked\"><variables><variable name=\"who\" type=\"String\">nobody</variable>"
           "<variable name=\"n\" type=\"Integer32\">0</variable></variables><states><state name=\"A\"/></states>"
           "<startstate>A</startstate><events><event name=\"go\"/></events><transitions><transition><type>event"
           "</type><event>go</event>" +
           condition +
           "<probability>1</probability><sourcestate>A</sourcestate><destinationstate>A</destinationstate>"
           "<commands><command type=\"callFunc\" name=\"Sink\">" +
           argument + "</command></commands></transition></transitions></fsm></fsmset>";
}

// What Hook does besides noting its call; set by each test.
std::function<void(std::string const& who)> gOnHook;
std::mutex gCallsLock;
std::vector<std::string> gCalls;

void noteCall(std::string const& text) {
    std::lock_guard<std::mutex> guard(gCallsLock);
    gCalls.push_back(text);
}

int hook(BasicString<char> const& who, int n) {
    char const* const text = who.getCString();  // as a host keeps it for the call
    noteCall("Hook(" + std::string(text) + "," + std::to_string(n) + ")");
    if (gOnHook) {
        gOnHook(text);
    }
    noteCall("after(" + std::string(text) + "," + std::string(who.getCString()) + "," + std::to_string(n) + ")");
    return n;
}

void sink(int n) {
    noteCall("Sink(" + std::to_string(n) + ")");
}

struct SharedCommands : GuardInstances {
    void SetUp() override {
        GuardInstances::SetUp();
        gCalls.clear();
        gOnHook = nullptr;
    }
    void TearDown() override {
        gOnHook = nullptr;
        GuardInstances::TearDown();
    }
    // Loads the hooked set and starts two instances: who "one", n 1 and who "two", n 2.
    void startPair(bool hookInCondition) {
        files->files["hooked.xml"] = hookedSet(hookInCondition);
        FSMSetID const hooked = manager->loadFSMSet("hooked.xml");
        manager->registerFunctionForSet(hooked, "Hook", &hook);
        manager->registerFunctionForSet(hooked, "Sink", &sink);
        guard = manager->getFSMID(hooked, "Hooked");  // the recorder names events through this set
        go = manager->getEventID(hooked, "go");
        char const* const names[] = {"one", "two"};
        for (int i = 0; i < 2; ++i) {
            FSMInstance* instance = manager->getFSMInstance(manager->instantiateFSM(guard));
            BasicString<char> const who(names[i]);
            int const n = i + 1;
            instance->getMemory().setValueByPtr(&who, instance->getVariableID("who"));
            instance->getMemory().setValueByPtr(&n, instance->getVariableID("n"));
            instance->startFSM();
            pair[i] = instance;
        }
        ASSERT_TRUE(VeskTest::takeAssertions().empty());
        gCalls.clear();
    }

    FSMInstance* pair[2] = {nullptr, nullptr};
    FSMEventID go;
};

TEST_F(SharedCommands, AHostFunctionReachingAnotherInstanceKeepsItsOwnArguments) {
    for (bool const hookInCondition : {false, true}) {
        SCOPED_TRACE(hookInCondition ? "hook in the condition" : "hook in the argument");
        startPair(hookInCondition);
        // The first instance's Hook runs the second instance through the same formula.
        gOnHook = [&](std::string const& who) {
            if (who == "one") {
                pair[1]->handleEvent(go);
            }
        };
        pair[0]->handleEvent(go);
        EXPECT_EQ(Log({"Hook(one,1)", "Hook(two,2)", "after(two,two,2)", "Sink(2)", "after(one,one,1)", "Sink(1)"}),
                  gCalls);
        EXPECT_TRUE(VeskTest::takeAssertions().empty());
        manager->removeFSMInstance(pair[0]->getInstanceID());
        manager->removeFSMInstance(pair[1]->getInstanceID());
    }
}

typedef SharedCommands SharedCommandThreads;

TEST_F(SharedCommandThreads, InstancesOnTwoThreadsRunOneFormulaWhileItsHostFunctionReachesTheOther) {
    for (bool const hookInCondition : {false, true}) {
        SCOPED_TRACE(hookInCondition ? "hook in the condition" : "hook in the argument");
        startPair(hookInCondition);
        // The first instance's Hook, while it runs, sends "go" to the second instance, which
        // the other thread has just set to handle "go" through the same formula.
        std::atomic<bool> firstInHook(false);
        std::atomic<bool> otherStarted(false);
        gOnHook = [&](std::string const& who) {
            if (who != "one") {
                return;
            }
            firstInHook.store(true);
            while (!otherStarted.load()) {
                std::this_thread::yield();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into the shared formula
            pair[1]->handleEvent(go);
        };
        bool const ended = allEndWithin(std::chrono::seconds(20), {[&] { pair[0]->handleEvent(go); },
                                                                   [&] {
                                                                       while (!firstInHook.load()) {
                                                                           std::this_thread::yield();
                                                                       }
                                                                       otherStarted.store(true);
                                                                       pair[1]->handleEvent(go);
                                                                   }});
        if (!ended) {
            std::fprintf(stderr, "instances of one FSM on two threads wait for each other for ever\n");
            std::_Exit(1);
        }
        // The first instance handled "go" once; the second one from its thread and once more
        // from the first one's Hook.
        {
            std::lock_guard<std::mutex> guard(gCallsLock);
            EXPECT_EQ(1, std::count(gCalls.begin(), gCalls.end(), std::string("Sink(1)")));
            EXPECT_EQ(2, std::count(gCalls.begin(), gCalls.end(), std::string("Sink(2)")));
        }
        EXPECT_TRUE(VeskTest::takeAssertions().empty());
        manager->removeFSMInstance(pair[0]->getInstanceID());
        manager->removeFSMInstance(pair[1]->getInstanceID());
    }
}

}  // namespace
