/*
 * Runs a guard state machine against a fake host and turns what the host sees into short texts a
 * test can compare. The library's callbacks and the registered host functions reach the running
 * test's Host through gHost, which is set before the library starts and cleared after it closes.
 * Calls and notifications share one log, so their relative order can be checked. A test makes an
 * instance with startedGuard or patrollingGuard, drives it, then reads the log with takeLog.
 */
#ifndef VESK_TESTS_CONTROL_SUPPORT_GUARDINSTANCES_H
#define VESK_TESTS_CONTROL_SUPPORT_GUARDINSTANCES_H

#include "control/support/loadedsets.h"
#include "support/memoryfileio.h"
#include "support/testsupport.h"

#include <vesk/common/callback/mathcallback.h>
#include <vesk/control/callback/debugcallback.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>
#include <vesk/control/interface.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace VeskTest {

using namespace VESK::Control;
using VESK::Common::BasicString;
using VESK::Common::SharedPtr;

// What the host sees, in order: its functions' calls and the debug notifications.
struct Host {
    void note(std::string const& text) {
        std::lock_guard<std::mutex> guard(lock);
        log.push_back(text);
    }
    std::mutex lock;  // threads note at once
    std::vector<std::string> log;
    std::deque<uint32_t> randoms;  // the next random numbers; 0 once used up
    float distance = 10.0f;
    // Run by playAnim after its note, so a test can act from inside a call the library is making.
    // An empty function means nothing extra happens.
    std::function<void()> onPlayAnim;
    std::function<void()> onSetAlarm;
};
// A global because the registered host functions are plain functions with no argument that could
// carry the test's Host.
inline Host* gHost = nullptr;

class ScriptedMath : public VESK::Common::Callback::MathCallback {
public:
    // Takes numbers from the front under the same lock as the log. With randoms {5, 7} the calls
    // return 5, 7, 0, 0.
    uint32_t getRandomNumber() override {
        std::lock_guard<std::mutex> guard(gHost->lock);
        if (gHost->randoms.empty()) {
            return 0;
        }
        uint32_t const next = gHost->randoms.front();
        gHost->randoms.pop_front();
        return next;
    }
};

// Gives the FSM and state names joined by a dot, such as "Guard.Idle".
inline std::string stateText(FSMID fsm, FSMStateID id) {
    FSMManager* manager = Interface::getFSMManager();
    return std::string(manager->getFSMName(fsm).getCString()) + "." + manager->getStateName(fsm, id).getCString();
}

// Event names are looked up through the FSM's set, so any FSM of that set serves to name an event.
// The invalid ID becomes "-".
inline std::string eventText(FSMID fsm, FSMEventID id) {
    FSMManager* manager = Interface::getFSMManager();
    return id == FSMManager::InvalidFSMEventID
               ? "-"
               : manager->getEventName(manager->getFSMSetID(fsm), id).getCString();
}

// Notifications of instance 0 of the guard set as "started noise", "state Guard.Idle>Guard.Patrol", ...
class RecordingDebug : public Callback::DebugCallback {
public:
    // Keeps the address, not the ID: the callback is made before the set is loaded, and the ID is
    // read only when an event is reported.
    explicit RecordingDebug(FSMID* anyFSM) : mAnyFSM(anyFSM) {}
    void onEventStarted(FSMInstanceID, FSMEventID id) override { note("started " + eventText(*mAnyFSM, id)); }
    void onEventQueued(FSMInstanceID, FSMEventID id) override { note("queued " + eventText(*mAnyFSM, id)); }
    void onEventFinished(FSMInstanceID, FSMEventID id) override { note("finished " + eventText(*mAnyFSM, id)); }
    void onStateChanged(FSMInstanceID, FSMStateID from, FSMStateID to, FSMID fromFSM, FSMID toFSM,
                        int subFSM) override {
        // The two states are named through their own FSMs, since a change may cross from one FSM
        // to another. A subFSM of 0 or more adds " push".
        note("state " + stateText(fromFSM, from) + ">" + stateText(toFSM, to) + (subFSM >= 0 ? " push" : ""));
    }
    void onProbabilityRejected(FSMInstanceID) override { note("rejected"); }

private:
    static void note(std::string const& text) { gHost->note(text); }
    FSMID* mAnyFSM;
};

inline void hostLog(BasicString<char> const& text) {
    gHost->note(std::string("Log(") + text.getCString() + ")");
}
inline void playAnim(BasicString<char> const& name, float speed) {
    std::ostringstream text;
    // Stream formatting drops trailing zeros, so a speed of 1.0f is logged as "1" and 1.5f as
    // "1.5".
    text << "PlayAnim(" << name.getCString() << "," << speed << ")";
    gHost->note(text.str());
    if (gHost->onPlayAnim) {
        // Calls a copy, so the action may replace or clear onPlayAnim without destroying the
        // function that is running. The log's lock is already released here, so the action may
        // also note.
        std::function<void()> const action = gHost->onPlayAnim;
        action();
    }
}
// Unlike the other host functions this leaves no log entry, so condition checks do not show up in
// the expected logs.
inline float distToPlayer() {
    return gHost->distance;
}
inline void setAlarm(bool on) {
    gHost->note(on ? "SetAlarm(1)" : "SetAlarm(0)");
    if (gHost->onSetAlarm) {
        gHost->onSetAlarm();
    }
}

// The library started over the guard fixture with scripted random numbers and a recording
// debug callback; `guard` is the Guard FSM with the host functions registered.
struct GuardInstances : ::testing::Test {
    void SetUp() override {
        // Must come before initLibrary, because the callbacks handed over there use gHost without
        // a null check.
        gHost = &host;
        files = new VeskTest::MemoryFileIO();
        files->files["guard_ai.xml"] = VeskTest::dataText("control/guard_ai.xml");
        Interface::initLibrary(SharedPtr<VESK::Common::Callback::FileIOCallback>(files),
                               SharedPtr<VESK::Common::Callback::MathCallback>(new ScriptedMath()),
                               SharedPtr<Callback::DebugCallback>(new RecordingDebug(&guard)),
                               SharedPtr<VESK::Common::Reflection::Datatype::DatatypeManager>());
        manager = Interface::getFSMManager();
        set = manager->loadFSMSet("guard_ai.xml");
        guard = manager->getFSMID(set, "Guard");
        combat = manager->getFSMID(set, "Combat");
        manager->registerFunctionForSet(set, "Log", &hostLog);
        manager->registerFunctionForSet(set, "PlayAnim", &playAnim);
        manager->registerFunctionForSet(set, "DistToPlayer", &distToPlayer);
        manager->registerFunctionForSet(set, "SetAlarm", &setAlarm);
        ASSERT_TRUE(VeskTest::takeAssertions().empty());
    }
    void TearDown() override {
        manager = Interface::getFSMManager();  // a test may have restarted the library
        // Instances go before the library closes. The loop tries IDs 0 to 15 whether or not the
        // test made them.
        for (uint32_t id = 0; id < 16; ++id) {
            manager->removeFSMInstance(FSMInstanceID(id));
        }
        Interface::closeLibrary();
        // Cleared last, so that a notification sent while instances are removed or the library
        // closes still finds its host.
        gHost = nullptr;
    }

    // A started Guard instance at game time `now`; the log starts empty.
    FSMInstance* startedGuard(uint32_t now = 0) {
        manager->setGametime(now);
        FSMInstance* instance = manager->getFSMInstance(manager->instantiateFSM(guard));
        instance->startFSM();
        // Drops what starting the instance logged, so a test's expected log begins with its own
        // first step.
        host.log.clear();
        return instance;
    }
    // A started Guard instance moved to Patrol by its 3000 ms timer.
    FSMInstance* patrollingGuard() {
        FSMInstance* instance = startedGuard();
        manager->update(3000);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method must
        // return the instance.
        EXPECT_EQ("Patrol", std::string(instance->getCurrentStateName().getCString()));
        host.log.clear();
        return instance;
    }
    FSMEventID eventID(char const* name) { return manager->getEventID(set, name); }
    // Returns the entries since the last clear and empties the log, so successive calls split a
    // run into steps. It does not take the host's lock: call it when no other thread can note.
    std::vector<std::string> takeLog() {
        std::vector<std::string> const log = host.log;
        host.log.clear();
        return log;
    }

    Host host;
    VeskTest::MemoryFileIO* files = nullptr;
    FSMManager* manager = nullptr;
    FSMSetID set;
    FSMID guard;
    FSMID combat;
};

typedef std::vector<std::string> Log;

}  // namespace VeskTest

#endif
