/*
 * Drives one entity's command queue by hand and checks which command runs, what waits behind it
 * and which state reports reach the callback. The queue tests share entity 1: helpers build heap
 * clones, the entity takes them over, and the running and waiting commands are rendered as one
 * string for comparison. Reading the reports also empties them, so a test reads them either to
 * check a step or to discard what came before it. Time moves only when a test sets the step clock,
 * which makes wait end times and the rotation window exact.
 */
#include "support/kitexception.h"
#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/searchconfig.h>
#include <vesk/veskmove2/actuator/actuator.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourturn.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourwait.h>
#include <vesk/veskmove2/movecommandidle.h>
#include <vesk/veskmove2/movecommandposition.h>
#include <vesk/veskmove2/movecommandturn.h>
#include <vesk/veskmove2/movecommandwait.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/pathmanager/pathmanager.h>
#include <vesk/veskmove2/resourceinterface.h>
#include <vesk/veskmove2/typeinfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using namespace VESK::VeskMove2;
using VeskTest::thrownMessage;

namespace {

struct EntityRecord : VeskTest::StartedMovementLibrary {};

// Entity 1 of a type that runs WAIT and TURN commands; GOTO_POSITION has no actuator.
struct CommandQueue : VeskTest::MovementOnSmallMesh {
    static constexpr int TYPE = 5;

    // The base set-up comes first because mapping and registration work on the library it brings
    // up. The commands are mapped before the entity of that type is registered.
    void SetUp() override {
        MovementOnSmallMesh::SetUp();
        VeskTest::mapCommand<MoveBehaviourWait>(TYPE, MoveCommand::WAIT);
        VeskTest::mapCommand<MoveBehaviourTurn>(TYPE, MoveCommand::TURN);
        entity = VeskTest::registerEntity(1, TYPE);
        // Whatever registration reported is dropped, so a test sees only the calls its own
        // commands cause.
        callback->calls.clear();
    }

    // The local command dies on return, so a heap clone is handed out and the entity that queues
    // it becomes its owner. The repeat flag is set before cloning so that the copy carries it.
    static MoveCommand* wait(unsigned int time, bool repeat = false) {
        MoveCommandWait command(time, 1);
        command.mRepeat = repeat;
        return command.clone();
    }
    static MoveCommand* turn() {
        MoveCommandTurn command;
        command.mEntityID = 1;
        return command.clone();
    }
    // Starting this command raises the "No command 1 registered" exception, which makes it the
    // tool for testing failed starts.
    static MoveCommand* goTo() { return MoveCommandPosition(Vec3<float>(1, 1, 0), 1, 2.0f).clone(); }

    std::vector<std::string> reports() { return callback->takeReports(1); }

    // "<running command> | <queued commands>", each "wait <time>", "turn", "goto" or "idle"
    // ("-" when nothing runs); "*" marks a running command without an actuator.
    std::string commands() const {
        std::string text = entity->mCurrentCommand == nullptr ? "-" : name(*entity->mCurrentCommand);
        // Actuator and command must be set or null together. Comparing their nullness also catches
        // the reverse case: "-*" would mean an actuator left behind without a command.
        if ((entity->mCurrentActuator == nullptr) != (entity->mCurrentCommand == nullptr)) {
            text += "*";
        }
        text += " |";
        for (MoveCommand const* queued : entity->mCommandQueue) {
            text += " " + name(*queued);
        }
        return text;
    }

    static std::string name(MoveCommand const& command) {
        // The type tag decides the downcast, so a command's tag must match its class. An
        // unexpected type prints its number and shows up in the failed comparison.
        switch (command.mType) {
            case MoveCommand::WAIT:
                return "wait " + std::to_string(static_cast<MoveCommandWait const&>(command).mTime);
            case MoveCommand::TURN:
                return "turn";
            case MoveCommand::GOTO_POSITION:
                return "goto";
            case MoveCommand::IDLE:
                return "idle";
            default:
                return "type " + std::to_string(command.mType);
        }
    }

    // The end time of the running wait's behaviour.
    int32_t waitEnd() const {
        // Valid only while a wait runs: nothing checks the actuator for null, and the cast takes
        // the first behaviour to be the wait's.
        return static_cast<MoveBehaviourWait*>(entity->mCurrentActuator->mBehaviours[0])->mEndTime;
    }

    EntityInfo* entity = nullptr;
};

// Expected report texts: the first when an idle entity starts a command, the second when the last
// command ends or a running one is cleared with a report.
std::string const ACTIVE = "2 2";
std::string const INACTIVE = "3 3";

}  // namespace

TEST_F(EntityRecord, StartsWithoutEntityCommandsOrNodeUnderMovementControl) {
    // A record built by hand, without registration, has no type, entity, path or formation yet,
    // and -1 marks each of those IDs as unset.
    EntityInfo* record = new (ResourceInterface::getInstance()->getResourceAllocator()) EntityInfo(true);
    EXPECT_EQ(-1, record->mFormationID);
    EXPECT_EQ(nullptr, record->mTypeInfo);
    EXPECT_EQ(Vec2<float>(0.0f, 0.0f), record->mVelocity);
    EXPECT_EQ(-1, record->mPathID);
    EXPECT_EQ(nullptr, record->mIdleActuator);
    EXPECT_EQ(nullptr, record->mCurrentActuator);
    EXPECT_EQ(nullptr, record->mCurrentCommand);
    EXPECT_EQ(-1, record->mTypeID);
    EXPECT_EQ(-1, record->mEntityID);
    EXPECT_TRUE(record->mCommandQueue.empty());
    EXPECT_EQ(nullptr, record->mIdleCommand);
    // The cast lets the check hold for a signed -1 as well as for an unsigned value with all bits
    // set.
    EXPECT_EQ(0xFFFFFFFFu, static_cast<uint32_t>(record->mNodeID));
    EXPECT_FALSE(record->mSmoothingStarted);
    EXPECT_TRUE(record->mIsLeader);
    EXPECT_TRUE(record->mUnderControl);
    ASSERT_NE(nullptr, record->mMotionSlice);
    EXPECT_EQ(Vec2<float>(1.0f, 0.0f), record->mMotionSlice->mReference);
    EXPECT_EQ(record->getAllocator(), record->mMotionSlice->getAllocator());
    EXPECT_EQ(GameInterface::getInstance(), record->mGameInterface);
    EXPECT_TRUE(record->mSearchConfig.isNull());
    for (EntityInfo::RotationSample const& sample : record->mRotationHistory) {
        EXPECT_EQ(0.0f, sample.mCos);
        EXPECT_EQ(0.0f, sample.mSin);
        EXPECT_EQ(0u, sample.mTime);
    }
    EXPECT_EQ(0u, record->mHistoryIndex);

    // The record owns its commands: deleting it deletes them (the sanitizer run sees leaks).
    record->mIdleCommand = static_cast<MoveCommandIdle*>(MoveCommandIdle(4).clone());
    record->mCurrentCommand = MoveCommandWait(100, 4).clone();
    record->mCommandQueue.push_back(MoveCommandWait(200, 4).clone());
    // Idle, running and queued command are all filled by now, so a leak in any of the three places
    // would show.
    delete record;
}

TEST_F(CommandQueue, InitMakesTheIdleCommandItsActuatorAndTakesTheSearchConfiguration) {
    ASSERT_NE(nullptr, entity->mIdleCommand);
    EXPECT_EQ(MoveCommand::IDLE, entity->mIdleCommand->mType);
    EXPECT_EQ(1, entity->mIdleCommand->mEntityID);
    ASSERT_NE(nullptr, entity->mIdleActuator);
    EXPECT_EQ(entity, entity->mIdleActuator->mEntity);
    // Nothing runs yet, so the idle command stands in as the current one.
    EXPECT_EQ(entity->mIdleCommand, entity->getCurrentCommand());
    // The type has no configuration of its own: the path manager's default.
    EXPECT_EQ(movement->getPathManager()->getDefaultSearchConfig().get(), entity->mSearchConfig.get());

    // The entity picks its configuration during init, so one given to the type later needs a
    // second init to reach it. The type's own then wins over the default.
    VESK::Map::Path::SearchConfig own;
    entity->mTypeInfo->mSearchConfig = own.compile(mesh.container);
    entity->init();
    EXPECT_EQ(entity->mTypeInfo->mSearchConfig.get(), entity->mSearchConfig.get());

    // A type that maps nothing to IDLE leaves the record registered without an idle actuator.
    EXPECT_EQ("entityID: No command 2 registered for entity 2",
              thrownMessage<ArgumentException>([&] { entities->registerEntity(2, 6); }));
    ASSERT_NE(nullptr, entities->getEntity(2));
    EXPECT_EQ(nullptr, entities->getEntity(2)->mIdleActuator);
}

TEST_F(CommandQueue, QueueBackStartsAnIdleEntityAndQueuesBehindARunningCommand) {
    // The entity is idle, so the command skips the queue, starts at once and is reported. The
    // later two only wait, which changes no state and reports nothing.
    entity->queueCommandBack(wait(500));
    EXPECT_EQ(std::vector<std::string>{ACTIVE}, reports());
    EXPECT_EQ("wait 500 |", commands());
    EXPECT_EQ(entity, entity->mCurrentActuator->mEntity);
    EXPECT_EQ(entity->mCurrentCommand, entity->getCurrentCommand());

    entity->queueCommandBack(wait(100));
    entity->queueCommandBack(turn());
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ("wait 500 | wait 100 turn", commands());
}

TEST_F(CommandQueue, QueueFrontRunsAtOnceAndTheInterruptedCommandRestartsFromScratch) {
    movement->setStepClock(1000, 0.1f);
    entity->queueCommandBack(wait(500));
    entity->queueCommandBack(wait(100));
    // Started at 1000 with a duration of 500.
    EXPECT_EQ(1500, waitEnd());
    reports();

    movement->setStepClock(1200, 0.1f);
    // Set by hand to show who clears it: starting a command from the front does, moving on through
    // finishCommand below does not.
    entity->mSmoothingStarted = true;
    entity->queueCommandFront(turn());
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ("turn | wait 500 wait 100", commands());
    EXPECT_FALSE(entity->mSmoothingStarted);

    movement->setStepClock(1300, 0.1f);
    entity->mSmoothingStarted = true;
    entity->finishCommand();
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ("wait 500 | wait 100", commands());
    // The restart at 1300 counts the full 500 again. Had the wait kept the 300 left when it was
    // interrupted at 1200, it would end at 1600.
    EXPECT_EQ(1800, waitEnd());
    EXPECT_TRUE(entity->mSmoothingStarted);  // a command that follows keeps the smoothing
}

TEST_F(CommandQueue, FinishingTheLastCommandReportsInactiveAndFallsBackToIdle) {
    entity->queueCommandBack(wait(500));
    entity->queueCommandBack(wait(100));
    reports();
    entity->finishCommand();
    EXPECT_EQ("wait 100 |", commands());
    entity->finishCommand();
    // The reports were not read after the first finish, so this single entry also proves that
    // moving on to the second wait reported nothing.
    EXPECT_EQ(std::vector<std::string>{INACTIVE}, reports());
    EXPECT_EQ("- |", commands());
    // The running command is null here; only the getter falls back to the idle command.
    EXPECT_EQ(entity->mIdleCommand, entity->getCurrentCommand());

    // Cancelling on an idle entity does nothing.
    entity->finishCommand();
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ("- |", commands());
}

TEST_F(CommandQueue, ARepeatingCommandGoesToTheBackAndAnOnlyOneRunsAgainAtOnce) {
    entity->queueCommandBack(wait(500, true));
    reports();
    // The finished command goes to the back of an empty queue and is taken straight from its front
    // again, so the entity never counts as inactive.
    entity->finishCommand();
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ("wait 500 |", commands());

    entity->queueCommandBack(turn());
    entity->finishCommand();
    EXPECT_EQ("turn | wait 500", commands());
    // The turn does not repeat, so it is gone for good and the wait comes round again.
    entity->finishCommand();
    EXPECT_EQ("wait 500 |", commands());
    EXPECT_TRUE(reports().empty());
}

TEST_F(CommandQueue, ClearingReportsOnlyWhenAnActuatorRan) {
    // The argument asks for a report, but with nothing running there is no change to tell.
    entity->clearCommands(true);
    EXPECT_TRUE(reports().empty());

    entity->queueCommandBack(wait(500));
    entity->queueCommandBack(turn());
    reports();
    entity->clearCommands(true);
    EXPECT_EQ(std::vector<std::string>{INACTIVE}, reports());
    EXPECT_EQ("- |", commands());

    // Setting a command on a running entity: dropped without a report, started as on an
    // idle entity.
    entity->queueCommandBack(wait(500));
    reports();
    entity->clearCommands(false);
    entity->queueCommandFront(turn());
    // The callback has now seen two active reports with no inactive one between them, so a
    // listener must not expect them to alternate after a silent clear.
    EXPECT_EQ(std::vector<std::string>{ACTIVE}, reports());
    EXPECT_EQ("turn |", commands());
}

TEST_F(CommandQueue, ACommandWithoutActuatorIsDroppedAndLeavesNothingRunning) {
    std::string const noCommand = "entityID: No command 1 registered for entity 1";
    EXPECT_EQ(noCommand, thrownMessage<ArgumentException>([&] { entity->queueCommandBack(goTo()); }));
    EXPECT_EQ("- |", commands());

    entity->queueCommandBack(wait(500));
    reports();
    EXPECT_EQ(noCommand, thrownMessage<ArgumentException>([&] { entity->queueCommandFront(goTo()); }));
    // The wait had already been put back at the head of the queue when the start failed. It stays
    // there unstarted, and no inactive report tells of the stop.
    EXPECT_EQ("- | wait 500", commands());
    EXPECT_TRUE(reports().empty());

    entity->clearCommands(false);
    entity->queueCommandBack(wait(500));
    // Queueing behind a running command raises nothing, because the actuator is looked up only
    // when the command's turn comes.
    entity->queueCommandBack(goTo());
    entity->queueCommandBack(turn());
    reports();
    EXPECT_EQ(noCommand, thrownMessage<ArgumentException>([&] { entity->finishCommand(); }));
    // The finished wait and the failed command are both gone, and the turn is not started in their
    // place.
    EXPECT_EQ("- | turn", commands());
    EXPECT_TRUE(reports().empty());
}

TEST_F(CommandQueue, SmoothRotationBlendsTheHeadingsOfTheLast400Milliseconds) {
    float const pi = 3.1415927f;
    // The first call after a start answers the angle and records nothing.
    EXPECT_EQ(2.0f, entity->smoothRotation(2.0f));
    EXPECT_TRUE(entity->mSmoothingStarted);
    EXPECT_EQ(0u, entity->mHistoryIndex);

    movement->setStepClock(1000, 0.05f);
    EXPECT_FLOAT_EQ(0.0f, entity->smoothRotation(0.0f));
    movement->setStepClock(1050, 0.05f);
    // The headings are summed as vectors: 0 gives (1, 0) with weight 0.25, π/2 gives (0, 1) with
    // weight 0.5. The newer sample counts double, so the result is about 1.11, nearer to π/2 than
    // the plain middle of 0.79.
    EXPECT_FLOAT_EQ(std::atan2(0.5f, 0.25f), entity->smoothRotation(pi / 2));
    EXPECT_EQ(2u, entity->mHistoryIndex);

    // 400 ms on, both samples are too old: the angle itself, within (-π, π].
    movement->setStepClock(1450, 0.05f);
    // The newer sample is exactly 400 ms old (1450 - 1050), so the window leaves its limit out.
    // The angle 3.5 lies above π and comes back as about -2.78.
    EXPECT_FLOAT_EQ(3.5f - 2 * pi, entity->smoothRotation(3.5f));
}
