// Instances of one FSM share its conditions and commands: host functions called from their
// formulas may reach another instance of the same FSM, on this thread or on another.

#include "control/support/guardinstances.h"
#include "control/support/threadjobs.h"
#include "support/testsupport.h"

#include <vesk/common/callback/assertcallback.h>
#include <vesk/common/interface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace VeskTest;

namespace {

// "go" fires A -> A; its condition and its command's argument call Hook(who, n), the
// command then calls Sink with Hook's answer. `hookInCondition` moves Hook into the
// condition (the command then passes n); without `withSink` the transition has no command.
std::string hookedSet(bool hookInCondition, bool withSink = true) {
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
           "<probability>1</probability><sourcestate>A</sourcestate><destinationstate>A</destinationstate>" +
           (withSink ? "<commands><command type=\"callFunc\" name=\"Sink\">" + argument + "</command></commands>"
                     : std::string()) +
           "</transition></transitions></fsm></fsmset>";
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
    void startPair(bool hookInCondition, bool withSink = true) {
        files->files["hooked.xml"] = hookedSet(hookInCondition, withSink);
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
        auto first = [&] { pair[0]->handleEvent(go); };
        auto second = [&] {
            while (!firstInHook.load()) {
                std::this_thread::yield();
            }
            otherStarted.store(true);
            pair[1]->handleEvent(go);
        };
        allEndOrExit("instances of one FSM on two threads wait for each other for ever", {first, second});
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

TEST_F(SharedCommandThreads, InstancesOnTwoThreadsWriteEachOthersVariablesFromTheirConditionsHostFunctions) {
    startPair(true);
    // Once both instances are inside their condition's Hook, each writes the other's n, and
    // returns only when both writes are done: each Sink then passes what the other wrote.
    std::atomic<int> inHook(0);
    std::atomic<int> written(0);
    auto meet = [](std::atomic<int>& count) {
        count.fetch_add(1);
        while (count.load() < 2) {
            std::this_thread::yield();
        }
    };
    gOnHook = [&](std::string const& who) {
        FSMInstance* other = who == "one" ? pair[1] : pair[0];
        int const value = who == "one" ? 20 : 10;
        meet(inHook);
        other->getMemory().setValueByPtr(&value, other->getVariableID("n"));
        meet(written);
    };
    allEndOrExit("instances writing each other's variables from host functions wait for ever",
                 {[&] { pair[0]->handleEvent(go); }, [&] { pair[1]->handleEvent(go); }});
    std::sort(gCalls.begin(), gCalls.end());
    EXPECT_EQ(Log({"Hook(one,1)", "Hook(two,2)", "Sink(10)", "Sink(20)", "after(one,one,1)", "after(two,two,2)"}),
              gCalls);
    EXPECT_EQ(10, pair[0]->getMemory().getValue<int>(pair[0]->getVariableID("n")));
    EXPECT_EQ(20, pair[1]->getMemory().getValue<int>(pair[1]->getVariableID("n")));
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

TEST_F(SharedCommandThreads, ACallOfAnotherThreadWaitsWhileAConditionsHostFunctionRuns) {
    // No command: its host call would let the instance go, and a call arriving then queues.
    startPair(true, false);
    // While the first thread's call is inside its condition's Hook, the second thread sends
    // "go" to the same instance: that call waits for the first one to end, then handles the
    // event itself (it is not queued for the first thread, nor run beside it).
    static thread_local char const* tThread = "";
    std::atomic<bool> inHook(false);
    std::atomic<bool> secondCalling(false);
    std::vector<std::string> threads;  // the thread of each Hook, under gCallsLock
    gOnHook = [&](std::string const&) {
        {
            std::lock_guard<std::mutex> guard(gCallsLock);
            threads.push_back(tThread);
        }
        if (inHook.exchange(true)) {
            return;
        }
        while (!secondCalling.load()) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into the second call
    };
    auto firstCall = [&] {
        tThread = "first";
        pair[0]->handleEvent(go);
    };
    auto secondCall = [&] {
        tThread = "second";
        while (!inHook.load()) {
            std::this_thread::yield();
        }
        secondCalling.store(true);
        pair[0]->handleEvent(go);
    };
    allEndOrExit("two threads' calls of one instance wait for each other for ever", {firstCall, secondCall});
    EXPECT_EQ(Log({"Hook(one,1)", "after(one,one,1)", "Hook(one,1)", "after(one,one,1)"}), gCalls);
    EXPECT_EQ(Log({"first", "second"}), threads);
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}
TEST_F(SharedCommandThreads, AConditionsHostFunctionThatThrowsLeavesNoLockHeld) {
    startPair(true, false);
    gOnHook = [](std::string const&) { throw std::runtime_error("host failure"); };
    EXPECT_THROW(pair[0]->handleEvent(go), std::runtime_error);
    gOnHook = nullptr;
    // Another thread's call (which reports to the debug callback) and a host thread's write.
    int const n = 5;
    auto call = [&] { pair[0]->handleEvent(go); };
    auto write = [&] { pair[0]->getMemory().setValueByPtr(&n, pair[0]->getVariableID("n")); };
    allEndOrExit("a host function that threw left a lock of its instance held", {call, write});
    EXPECT_EQ(5, pair[0]->getMemory().getValue<int>(pair[0]->getVariableID("n")));
}

// The host's assertion callback that a formula's read of a variable of another datatype
// raises, which writes that variable from another thread and waits for the write.
class WritingAssertCallback : public VESK::Common::Callback::AssertCallback {
public:
    WritingAssertCallback(FSMInstance* instance, SharedPtr<VESK::Common::Callback::AssertCallback> const& recording)
        : mInstance(instance), mRecording(recording) {}
    void showAssert(char const* message, char const* file, unsigned int line) override {
        mRecording->showAssert(message, file, line);
        int const n = 7;
        auto write = [this, n] { mInstance->getMemory().setValueByPtr(&n, mInstance->getVariableID("n")); };
        allEndOrExit("a write of another thread waits for the running call's assertion report", {write});
    }

private:
    FSMInstance* mInstance;
    SharedPtr<VESK::Common::Callback::AssertCallback> mRecording;
};

TEST_F(SharedCommandThreads, TheAssertionOfAFormulasReadOfAnotherDatatypeRunsWithoutTheMemorysLock) {
    // The parent declares "n" first, as an Integer32, so the instance's "n" is one; the
    // sub-FSM's condition reads its own "n", a String.
    files->files["typed.xml"] =
        "<fsmset name=\"typed\" version=\"1\"><functions/><fsm name=\"Sub\"><variables><variable name=\"n\" "
        "type=\"String\">x</variable></variables><states><state name=\"S\"/></states><startstate>S</startstate>"
        "<events><event name=\"go\"/></events><transitions><transition><type>event</type><event>go</event>"
        "<condition datatype=\"Boolean\" expressiontype=\"binaryoperator\" operatortype=\"equal\">"
        "<lhs datatype=\"String\" expressiontype=\"variable\"><name>n</name></lhs>"
        "<rhs datatype=\"String\" expressiontype=\"value\"><value>x</value></rhs></condition>"
        "<probability>1</probability><sourcestate>S</sourcestate><destinationstate>S</destinationstate>"
        "</transition></transitions></fsm><fsm name=\"Parent\"><variables><variable name=\"n\" "
        "type=\"Integer32\">1</variable></variables><subfsms><fsm id=\"0\">Sub</fsm></subfsms><states><state "
        "name=\"A\"/></states><startstate>A</startstate><events><event name=\"go\"/></events><transitions>"
        "<transition><type>event</type><event>go</event><probability>1</probability><sourcestate>A</sourcestate>"
        "<destinationstate subfsm=\"0\">S</destinationstate></transition></transitions></fsm></fsmset>";
    FSMSetID const typed = manager->loadFSMSet("typed.xml");
    ASSERT_EQ(std::vector<std::string>(), VeskTest::takeAssertions());
    FSMEventID const go = manager->getEventID(typed, "go");
    FSMInstance* instance = manager->getFSMInstance(manager->instantiateFSM(manager->getFSMID(typed, "Parent")));
    instance->startFSM();
    instance->handleEvent(go);  // into Sub.S
    ASSERT_TRUE(VeskTest::takeAssertions().empty());

    SharedPtr<VESK::Common::Callback::AssertCallback> const recording = VESK::Common::Interface::getAssertCallback();
    auto* writing = new WritingAssertCallback(instance, recording);
    VESK::Common::Interface::setAssertCallback(SharedPtr<VESK::Common::Callback::AssertCallback>(writing));
    instance->handleEvent(go);
    VESK::Common::Interface::setAssertCallback(recording);

    EXPECT_EQ(7, instance->getMemory().getValue<int>(instance->getVariableID("n")));
    std::vector<std::string> const reports = VeskTest::takeAssertions();
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(std::string::npos, reports.front().find("of type: \"Integer32\" with wrong type: \"String\"."))
        << reports.front();
}

}  // namespace
