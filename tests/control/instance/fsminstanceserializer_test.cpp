/*
 * Checks that the state of a running FSM instance survives being written and read back, and that
 * damaged state is reported instead of being taken over. The bytes come either from a live
 * instance through savedInstance or from a StoredInstance whose fields a test can bend one by one;
 * both ways end in readBack, which yields a second instance registered with the same manager. The
 * checks then look at the copy's shape, variables, host calls and events. The host log and the
 * collected assertions are shared by all steps of a test, so the log is cleared before the copy
 * acts, and assertions are taken before the next case begins.
 */
#include "control/support/guardinstances.h"
#include "control/support/storedinstance.h"
#include "support/caughtexception.h"
#include "support/testsupport.h"
#include "support/teststreams.h"

#include <vesk/common/memory/memorystream.h>
#include <vesk/common/serialize/serializeexception.h>
#include <vesk/control/instance/fsminstanceserializer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VeskTest;
using VESK::Common::Platform::Endian;

namespace {

struct FSMInstanceSerializerTest : GuardInstances {
    // The instance read from `bytes`; the stream stays open.
    FSMInstance* readBack(Bytes const& bytes, int bufferSize = 0) {
        // The stream lives only for this call, so every later check on the returned instance runs
        // after its source is gone.
        VESK::Common::Memory::MemoryStream stream("state", 4096);
        setBytes(stream, bytes);
        FSMInstance* instance = FSMInstanceSerializer::readFSMInstance(&stream, bufferSize);
        EXPECT_FALSE(stream.isClosed());
        return instance;
    }
    // Writes the hand-made record with its own write method and reads it with buffer size 0. This
    // way a test can store combinations that a running instance would not produce.
    FSMInstance* readStored(StoredInstance const& stored) {
        return readBack(storedBytes([&](VESK::Common::Serialize::SerializeStorage& out) { stored.write(out); }));
    }
    // The ID is looked up by name in the instance passed in, so a copy is asked for its own
    // variable and not for the original's. The caller chooses T; nothing here checks it against
    // the variable's datatype.
    template <class T>
    T value(FSMInstance* instance, char const* name) {
        return instance->getMemory().getValue<T>(instance->getVariableID(name));
    }
};

TEST_F(FSMInstanceSerializerTest, AnInstanceSuspendedInsideAHostCallResumesThereWithItsQueuedEvents) {
    struct Case {
        int bufferSize;
        Endian::Endiness order;
    };
    // Writer and reader get the same buffer size in each round. The byte order goes to the writer
    // only: readBack has no parameter for it, so the reader must find it in the bytes.
    Case const cases[] = {{0, Endian::ENDIAN_LITTLE},
                          {4096, Endian::ENDIAN_LITTLE},
                          {0, Endian::ENDIAN_BIG},
                          {4096, Endian::ENDIAN_BIG},
                          {-1, Endian::ENDIAN_BIG}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.bufferSize) + (c.order == Endian::ENDIAN_BIG ? " big" : " little"));
        FSMInstance* original = startedGuard();
        original->handleEvent(eventID("player_seen"));
        host.onPlayAnim = [&] {
            host.onPlayAnim = nullptr;
            original->suspend();
            original->handleEvent(eventID("shot_done"));  // the transition is executing: queued
        };
        // Fires Aim -> Shoot. Its PlayAnim command runs the hook above, so the instance is
        // suspended with the command begun and the state change still to come.
        manager->update(500);
        original->handleEvent(eventID("enemy_lost"));  // suspended: waits for resume
        host.log.clear();

        FSMInstance* copy = readBack(savedInstance(original, c.order, c.bufferSize), c.bufferSize);
        ASSERT_NE(nullptr, copy);
        // The original is still registered here, so the copy has to get an ID of its own.
        EXPECT_NE(original->getInstanceID(), copy->getInstanceID());
        EXPECT_EQ(copy, manager->getFSMInstance(copy->getInstanceID()));
        EXPECT_STREQ("Guard (0)", copy->getName().getCString());
        // Both sides are saved with the same default order and buffer size, so the bytes are
        // comparable in the big-endian rounds too. This has to come before the original is
        // removed.
        EXPECT_EQ(savedInstance(original), savedInstance(copy));  // every stored member
        manager->removeFSMInstance(original->getInstanceID());

        // The interrupted PlayAnim is called again, then the pending change to Shoot is made. Only
        // after that do the queued events run, in the order they were sent: shot_done leads back
        // to Aim, enemy_lost to Won and from there out to Guard.Patrol.
        copy->resume();
        EXPECT_EQ(Log({"PlayAnim(shoot,1.5)", "state Combat.Aim>Combat.Shoot", "started shot_done",
                       "state Combat.Shoot>Combat.Aim", "finished shot_done", "started enemy_lost",
                       "state Combat.Aim>Combat.Won", "state Combat.Won>Guard.Patrol", "finished enemy_lost"}),
                  takeLog());
        // Ammo falls from 3 to 2 with shot_done, so 2 means the copy handled the queued event
        // exactly once.
        EXPECT_EQ(2, value<int>(copy, "ammo"));
        manager->removeFSMInstance(copy->getInstanceID());
    }
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(FSMInstanceSerializerTest, AnInstanceInsideASubFSMKeepsItsStackRunningTimerAndVariables) {
    FSMInstance* original = startedGuard(1000);
    // The value serves twice: it shows that a changed variable travels with the instance, and it
    // lets "hurt" lead to Fled at the end.
    int const health = 10;
    original->getMemory().setValueByPtr(&health, original->getVariableID("health"));
    original->handleEvent(eventID("player_seen"));  // Combat.Aim, "alerted" set by a command
    manager->update(1500);                          // Aim -> Shoot
    original->handleEvent(eventID("shot_done"));    // Shoot -> Aim, "ammo" 3 -> 2; Aim's timer: 2000
    // Aim was entered again at 1500 and its timer ends at 2000, so saving at 1700 catches it with
    // 300 left to run.
    manager->setGametime(1700);
    FSMInstance* copy = readBack(savedInstance(original));
    manager->removeFSMInstance(original->getInstanceID());
    host.log.clear();

    // The one stack entry is the parent left on entering Combat, which the next check confirms to
    // be Guard.
    EXPECT_EQ("Guard started Combat.Aim stack=1", instanceShape(copy));
    EXPECT_EQ(guard, copy->getFSMStack()[0].mFSMID);
    EXPECT_EQ(2, value<int>(copy, "ammo"));
    EXPECT_EQ(10, value<int>(copy, "health"));
    EXPECT_TRUE(value<bool>(copy, "alerted"));
    // One step before the end nothing may fire. A timer begun afresh when reading at 1700 would
    // end at 2200, and the check at 2000 would fail.
    manager->update(1999);
    EXPECT_TRUE(host.log.empty());
    manager->update(2000);
    EXPECT_EQ(Log({"PlayAnim(shoot,1.5)", "state Combat.Aim>Combat.Shoot"}), takeLog());
    copy->handleEvent(eventID("hurt"));  // health 10: the Combat-wide "hurt" flees
    EXPECT_EQ(Log({"started hurt", "state Combat.Shoot>Combat.Fled", "finished hurt"}), takeLog());
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(FSMInstanceSerializerTest, TheFileFormsRoundTripAndAMissingFileIsReportedOnStandardError) {
    files->writable = true;
    FSMInstance* original = patrollingGuard();
    // Written with a buffer of 4096 and read with 0: the two sides need not agree on the size.
    FSMInstanceSerializer::writeFSMInstance("guard.state", original, Endian::ENDIAN_BIG, 4096);
    FSMInstance* copy = FSMInstanceSerializer::readFSMInstance("guard.state", 0);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(savedInstance(original), savedInstance(copy));

    // The ID is noted before the removal because the copy must not be used afterwards. The last
    // check on the missing file looks under this ID, counting on a new instance taking the one
    // just freed.
    FSMInstanceID const freed = copy->getInstanceID();
    manager->removeFSMInstance(freed);
    // The file form deals with a failed open itself: the caller gets null and the text goes to
    // standard error, so no exception has to be caught here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, FSMInstanceSerializer::readFSMInstance("missing.state", 4096));
    EXPECT_EQ("Cannot handle file: 'missing.state'\nError msg: CallbackFileStream: File or path not found\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(nullptr, manager->getFSMInstance(freed));  // nothing registered

    // A null instance is refused before the first byte is written, so the length stays 0 without
    // even a header.
    VESK::Common::Memory::MemoryStream stream("none", 256);
    FSMInstanceSerializer::writeFSMInstance(&stream, nullptr, Endian::ENDIAN_LITTLE, 0);
    EXPECT_EQ("instance != NULL\nError Message: cannot write a null instance", takeSingleAssertion());
    EXPECT_EQ(0u, stream.getLength());
}

TEST_F(FSMInstanceSerializerTest, AnInstanceWhoseReadingThrowsIsNotLeftRegistered) {
    StoredInstance damaged;
    // A "started" item of another type makes the reader throw, whereas one of another name, in the
    // next test, is only reported and read on.
    damaged.startedAsNumber = true;
    Bytes const bytes = storedBytes([&](VESK::Common::Serialize::SerializeStorage& out) { damaged.write(out); });
    EXPECT_NE(nullptr, caughtException<VESK::Common::Serialize::TypeMismatchException>([&] { readBack(bytes); }));
    // ID 0 is the first one handed out. Finding it empty, and then given to the next instance,
    // shows that the failed reading kept nothing.
    EXPECT_EQ(nullptr, manager->getFSMInstance(FSMInstanceID(0)));
    EXPECT_EQ(0u, GetIDWrapperValue(manager->instantiateFSM(guard)));
}

TEST_F(FSMInstanceSerializerTest, DamagedOrUnresolvedItemsAreReportedAndTheInstanceIsResetOrLeftWithoutRoot) {
    std::string const hint = " - please load the appropriate config files before";
    std::string const misfit =
        "\nError Message: serialization error: stored state of instance: copy does not fit fsm: Guard - the "
        "instance is reset";
    // Damage ends in one of three ways: the instance keeps its stored state, it is stopped in
    // Guard's Idle with an empty stack, or, if version, set or root FSM cannot be used, it has no
    // root FSM at all.
    std::string const reset = "Guard stopped Guard.Idle stack=0";
    std::string const rootless = "- stopped -";
    // A consistent state inside the sub-FSM: Guard on the stack with sub-FSM index 0, and Combat
    // current. Cases built on it call it first and then change one part, since it overwrites the
    // stack.
    auto inCombat = [](StoredInstance& s) {
        s.stack = {{"Guard", 0}};
        s.currentFSM = "Combat";
        s.currentState = "Aim";
    };
    // `damage` changes a fresh, intact record. `reports` lists the expected assertions in order,
    // and an empty list means that none may be raised.
    struct Case {
        char const* what;
        std::function<void(StoredInstance&)> damage;
        std::vector<std::string> reports;
        std::string shape;
    };
    std::vector<Case> const cases = {
        {"intact", [](StoredInstance&) {}, {}, "Guard started Guard.Idle stack=0"},
        {"inside the sub-FSM", inCombat, {}, "Guard started Combat.Aim stack=1"},
        {"another class",
         [](StoredInstance& s) { s.type = "other"; },
         {"!strcmp(type,\"fsminstance\")\nError Message: stream does not contain lib serialization"},
         "Guard started Guard.Idle stack=0"},
        {"another version",
         [](StoredInstance& s) { s.version = 27; },
         {"\nError Message: Serialization error: unknown serialize version:27 in object: FSMInstance"},
         rootless},
        {"an item of another name",
         [](StoredInstance& s) { s.startedName = "begun"; },
         {"!strcmp(_name,\"started\")\nError Message: Serialization error: attribute with type: \"begun\"  found, "
          "but expected: started in object: FSMInstance"},
         "Guard started Guard.Idle stack=0"},
        {"a stack item of another name",
         [&](StoredInstance& s) {
             inCombat(s);
             // The wrong name is reported, but the item's value is still used: the instance ends
             // in Combat.Aim with its stack.
             s.stackItemName = "parent";
         },
         {"!strcmp(_name,\"fsm\")\nError Message: Serialization error: attribute with type: \"parent\"  found, but "
          "expected: fsm in object: FSMInstance::mFSMStack"},
         "Guard started Combat.Aim stack=1"},
        {"an unknown set",
         [](StoredInstance& s) { s.set = "nope"; },
         {"setID != FSMSetID()\nError Message: serialization error: unknown fsmset: nope" + hint},
         rootless},
        {"an unknown root FSM",
         [](StoredInstance& s) { s.root = "Nope"; },
         {"mRootFSMID != FSMID()\nError Message: serialization error: unknown fsm: Nope of set: guard_ai" + hint},
         rootless},
        {"an unknown stack FSM",
         [&](StoredInstance& s) {
             inCombat(s);
             s.stack = {{"Nope", 0}};
         },
         {"mFSMStack[i].mFSMID != FSMID()\nError Message: serialization error: unknown fsm: Nope of set: guard_ai" +
          hint},
         reset},
        {"unknown events",
         [](StoredInstance& s) {
             // "noise" is a known event, so just "bang" and "boom" are reported, command events
             // first. Unknown events do not reset the instance.
             s.commandEvents = {"noise", "bang"};
             s.events = {"boom"};
         },
         {"eventID != FSMEventID()\nError Message: serialization error: unknown event: bangin fsm: Guard with "
          "instance name: copy of set: guard_ai" + hint,
          "eventID != FSMEventID()\nError Message: serialization error: unknown event: boom in fsm: Guard with "
          "instance name: copy of set: guard_ai" + hint},
         "Guard started Guard.Idle stack=0"},
        {"the invalid event, stored without a name", [](StoredInstance& s) { s.events = {""}; }, {},
         "Guard started Guard.Idle stack=0"},
        {"an unknown current FSM",
         [](StoredInstance& s) { s.currentFSM = "Nope"; },
         {"mCurrentFSM != FSMID()\nError Message: serialization error: unknown fsm: Nope in fsm: Guard with instance "
          "name: copy of set: guard_ai" + hint},
         reset},
        {"an unknown state",
         [](StoredInstance& s) { s.currentState = "Lost"; },
         {"mCurrentState != FSMStateID()\nError Message: serialization error: unknown state: Lost in current fsm: "
          "Guard in fsm: Guard with instance name: copy of set: guard_ai" + hint},
         reset},
        {"a stack not from the root",
         [&](StoredInstance& s) {
             inCombat(s);
             // Every name resolves here, but the lowest stack entry has to be the root FSM, which
             // is Guard.
             s.stack = {{"Combat", 0}};
         },
         {misfit}, reset},
        {"a sub-FSM index beyond the FSM's",
         [&](StoredInstance& s) {
             inCombat(s);
             s.stack = {{"Guard", 1}};
         },
         {misfit}, reset},
        {"a current FSM other than the one entered", [](StoredInstance& s) { s.stack = {{"Guard", 0}}; }, {misfit},
         reset},
        {"a sub-FSM current without stack",
         [&](StoredInstance& s) {
             inCombat(s);
             // With an empty stack only the root itself can be current.
             s.stack.clear();
         },
         {misfit}, reset},
        {"a transition beyond the collections", [](StoredInstance& s) { s.transition = 999; }, {misfit}, reset},
        {"a transition index beyond the collection",
         [](StoredInstance& s) {
             // Collection 0 exists, so the index alone does not fit.
             s.transition = 0;
             s.index = 99;
         },
         {misfit}, reset},
        {"an up-count above the stack",
         [](StoredInstance& s) {
             s.transition = 0;
             s.index = 0;
             // Collection and index are valid; going up 1 level from a stack of 0 is not possible.
             s.upcount = 1;
         },
         {misfit}, reset},
        {"a next command beyond the transition's",
         [](StoredInstance& s) {
             s.transition = 0;
             s.index = 0;
             s.next = 50;
         },
         {misfit}, reset},
        {"a local timer index beyond the state's list", [](StoredInstance& s) { s.local = 1; }, {misfit}, reset},
        {"an exit timer index without exit list", [](StoredInstance& s) { s.exit = 0; }, {misfit}, reset},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        StoredInstance stored;
        c.damage(stored);
        FSMInstance* instance = readStored(stored);
        // Taking the reports also empties the collection, so one case cannot spill into the next.
        EXPECT_EQ(c.reports, takeAssertions());
        EXPECT_EQ(c.shape, instanceShape(instance));
        EXPECT_STREQ("copy", instance->getName().getCString());
        // An instance without root still exists under its name, but starting it only raises an
        // assertion and leaves it stopped.
        if (c.shape == rootless) {
            instance->startFSM();
            EXPECT_EQ("mRootFSMID != FSMID()\nError Message: startFSM is called on instance: copy without a root fsm",
                      takeSingleAssertion());
            EXPECT_FALSE(instance->isStarted());
        }
        manager->removeFSMInstance(instance->getInstanceID());
    }
}

}  // namespace
