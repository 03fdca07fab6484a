/*
 * Runs the commands of one entity: one is current, the others wait in a queue, and an idle
 * actuator moves the entity while none runs. Queueing or finishing a command goes through
 * startCurrentCommand(), which gets an actuator from the command manager, and computeMotion() then
 * asks that actuator. The host hears of changes between idle and active through report(). The host
 * may call back in while an actuator starts or a report is sent, so members are brought up to date
 * before such calls. Actuators and commands let go are passed to the entity manager, which may
 * delay their deletion.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/veskmove2/actuator/actuator.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/commandmanager.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/moveactivereport.h>
#include <vesk/veskmove2/movecommand.h>
#include <vesk/veskmove2/movecommandidle.h>
#include <vesk/veskmove2/moveinactivereport.h>
#include <vesk/veskmove2/movement.h>

#include <algorithm>
#include <cmath>

#include "libraryresources.h"

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;

namespace {

// The smoothing weighs the wanted heading and then the mean heading of each 100 ms of age.
constexpr uint32_t BUCKET_MS = 100;
// The wanted heading takes the first bucket and the history the other four, so samples of 400 ms
// and older drop out.
constexpr int NUM_BUCKETS = 5;
// Each weight is half the one before. They need not add up to 1, because the blend is divided by
// its length at the end.
constexpr float BUCKET_WEIGHTS[NUM_BUCKETS] = {0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};
static_assert(EntityInfo::SMOOTHING_SPAN_MS == (NUM_BUCKETS - 1) * BUCKET_MS, "one bucket per 100 ms of age");

// Null while there is no movement core; init() and startCurrentCommand() check for that.
CommandManager* coreCommandManager() {
    Movement* core = Movement::getInstance();
    return core == nullptr ? nullptr : core->getCommandManager();
}

}  // namespace

EntityInfo::EntityInfo(bool isLeader)
    : mFormationID(-1),
      mTypeInfo(nullptr),
      mPathID(-1),
      mIdleActuator(nullptr),
      mCurrentActuator(nullptr),
      mCurrentCommand(nullptr),
      mTypeID(-1),
      mEntityID(-1),
      mCommandQueue(getAllocatorOrTemp()),
      mCommandManager(coreCommandManager()),
      mIdleCommand(nullptr),
      mNodeID(Map::GlobalNodeID::INVALID_NODEID),
      mEndReason(END_REASON_NONE),
      mLastEndReason(END_REASON_NONE),
      mBlockedByEntityID(-1),
      mGivenWaySeconds(0.0f),
      mSmoothingStarted(false),
      mIsLeader(isLeader),
      mUnderControl(true),
      mMotionSlice(nullptr),
      mGameInterface(GameInterface::getInstance()),
      mRotationHistory(),
      mHistoryIndex(0) {
    mMotionSlice = Common::Memory::checkedNew(
        new (getAllocatorOrTemp()) InverseMotionSlice(Common::Math::Vec2<float>(1.0f, 0.0f)));
}

EntityInfo::~EntityInfo() {
    // The record goes only when nothing runs on it any more: its actuator goes at once.
    delete mCurrentActuator;
    // With the pointer cleared, clearCommands() finds no actuator and cannot delete it a second
    // time.
    mCurrentActuator = nullptr;
    clearCommands(false);
    delete mIdleActuator;
    delete mIdleCommand;
    delete mMotionSlice;
}

// Needs mEntityID and mTypeInfo to be set. It may be called again: the former idle command and
// actuator are replaced.
void EntityInfo::init() {
    VESK_ASSERT_COND(mCommandManager != nullptr, "mCommandManager != NULL", "no movement core to find the idle actuator");
    if (mCommandManager == nullptr) {
        return;
    }
    delete mIdleActuator;
    mIdleActuator = nullptr;
    delete mIdleCommand;
    mIdleCommand = static_cast<MoveCommandIdle*>(MoveCommandIdle(mEntityID).clone());
    if (mIdleCommand != nullptr) {
        // The manager looks the entity up by the ID in the command, so the record has to be in the
        // registry before init() runs.
        mIdleActuator = mCommandManager->getActuator(*mIdleCommand);
    }
    Movement* core = Movement::getInstance();
    if (core != nullptr) {
        Map::Path::CompiledSearchConfigPtr config = core->getTypeSearchConfig(mTypeInfo);
        if (config.get() != mSearchConfig.get()) {
            mSearchConfig = config;
        }
    }
}

// Interrupts the running command, which goes back to the head of the queue and later starts afresh
// with a new actuator. With A running and B queued, adding C gives C running and A, B waiting.
void EntityInfo::queueCommandFront(MoveCommand* command) {
    VESK_ASSERT(command != nullptr, "no command to queue");
    if (command == nullptr) {
        return;
    }
    bool const wasIdle = mCurrentActuator == nullptr;
    if (!wasIdle) {
        retire(mCurrentActuator);
    }
    if (mCurrentCommand != nullptr) {
        mCommandQueue.push_front(mCurrentCommand);
    }
    mCurrentCommand = command;
    mSmoothingStarted = false;
    // A start the host took over from inside the actuator's init has reported already.
    if (startCurrentCommand() && wasIdle) {
        report(true);
    }
}

// Starts the command at once only if nothing is current or queued; otherwise it waits for
// finishCommand().
void EntityInfo::queueCommandBack(MoveCommand* command) {
    VESK_ASSERT(command != nullptr, "no command to queue");
    if (command == nullptr) {
        return;
    }
    if (!mCommandQueue.empty() || mCurrentCommand != nullptr) {
        mCommandQueue.push_back(command);
        return;
    }
    if (mCurrentActuator != nullptr) {
        VESK_ASSERT_COND(mCurrentCommand != nullptr, "mCurrentCommand",
                         "internal error. CurrentActuator isn't NULL, but CurrentCommand is NULL");
        mCommandQueue.push_back(command);
        return;
    }
    mCurrentCommand = command;
    mSmoothingStarted = false;
    if (startCurrentCommand()) {
        report(true);
    }
}

// Ends the running command and starts the next. A repeating command goes to the back: with A
// repeating and B queued, B runs and A waits. A repeating command on its own starts again without
// an inactive report.
void EntityInfo::finishCommand() {
    if (mCurrentActuator == nullptr) {
        return;
    }
    retire(mCurrentActuator);
    if (mCurrentCommand != nullptr && mCurrentCommand->mRepeat) {
        mCommandQueue.push_back(mCurrentCommand);
    } else {
        retireCommand(mCurrentCommand);
    }
    // Cleared before the report, so that a command the host queues from inside it finds the entity
    // idle and starts at once.
    mCurrentCommand = nullptr;
    if (mCommandQueue.empty()) {
        report(false);
        return;
    }
    mCurrentCommand = mCommandQueue.front();
    mCommandQueue.pop_front();
    startCurrentCommand();
}

// Drops the current and all queued commands, repeating ones included. An inactive report is sent
// only if an actuator was running and the caller wants it.
void EntityInfo::clearCommands(bool sendReport) {
    for (MoveCommand* command : mCommandQueue) {
        retireCommand(command);
    }
    mCommandQueue.clear();
    retireCommand(mCurrentCommand);
    mCurrentCommand = nullptr;
    bool const actuatorRan = mCurrentActuator != nullptr;
    retire(mCurrentActuator);
    if (actuatorRan && sendReport) {
        report(false);
    }
}

// Blends the wanted heading with recent ones to damp sudden turns. Headings are added as unit
// vectors and not as angles, so 170 and -170 degrees meet at 180 and not at 0. The first call
// after a command is queued onto an idle entity or put in front returns its angle as it is.
float EntityInfo::smoothRotation(float angle) {
    if (!mSmoothingStarted) {
        mSmoothingStarted = true;
        return angle;
    }
    Movement* core = Movement::getInstance();
    uint32_t const now = core == nullptr ? 0u : core->getCurrentTime();
    Vec2<float> const wanted(std::cos(angle), std::sin(angle));
    Vec2<float> buckets[NUM_BUCKETS];
    buckets[0] = wanted;
    for (RotationSample const& sample : mRotationHistory) {
        // Unsigned subtraction gives the right age even after the clock has wrapped. A sample 250
        // ms old has age 2 and lands in bucket 3, with weight 0.0625.
        uint32_t const age = (now - sample.mTime) / BUCKET_MS;
        if (age < NUM_BUCKETS - 1) {
            buckets[age + 1] += Vec2<float>(sample.mCos, sample.mSin);
        }
    }
    Vec2<float> blend(0.0f, 0.0f);
    for (int i = 0; i < NUM_BUCKETS; ++i) {
        // Each bucket counts by its direction alone, so a high frame rate with many samples per
        // bucket gains no extra weight.
        buckets[i].normalize();
        blend += buckets[i] * BUCKET_WEIGHTS[i];
    }
    // Stored after the blend, or the wanted heading would count twice in this call. The index
    // wraps round and overwrites the oldest sample.
    mRotationHistory[mHistoryIndex] = RotationSample{wanted.mX, wanted.mY, now};
    mHistoryIndex = (mHistoryIndex + 1) % ROTATION_HISTORY_SIZE;

    float const length = blend.length();
    // Opposite headings can cancel out, which leaves no direction to return and nothing to divide
    // by.
    if (length == 0.0f) {
        return angle;
    }
    // The clamp keeps rounding from pushing the value out of the range of acos. As acos yields
    // only 0 to pi, the sign comes from Y: a blend of (0, -1) gives -pi/2.
    float const smoothed = std::acos(std::min(1.0f, std::max(-1.0f, blend.mX / length)));
    return blend.mY / length < 0.0f ? -smoothed : smoothed;
}

// Falls back to the idle command, which is null until init() has made it.
MoveCommand const* EntityInfo::getCurrentCommand() const {
    return mCurrentCommand != nullptr ? mCurrentCommand : mIdleCommand;
}

MoveStatus EntityInfo::computeMotion(Common::Math::Vec2<float>& velocity, float& rotation) {
    VESK_ASSERT_COND(mIdleActuator != nullptr, "mIdleActuator != NULL",
                     "no idle actuator defined.\nProbably you forgot to call init() after registering the entity");
    if (mIdleActuator == nullptr) {
        velocity = Common::Math::Vec2<float>(0.0f, 0.0f);
        return MOVE_STATUS_INVALID;
    }
    Actuator* actuator = mCurrentActuator != nullptr ? mCurrentActuator : mIdleActuator;
    return actuator->computeMotion(velocity, rotation);
}

// Makes the actuator for mCurrentCommand; callers clear mCurrentActuator first. Returns false if
// the commands changed during the actuator's init, and callers then send no active report of their
// own.
bool EntityInfo::startCurrentCommand() {
    MoveCommand* const starting = mCurrentCommand;
    // A reason left by a command that was let go without ending is not this one's.
    mEndReason = END_REASON_NONE;
    // Nor is another entity that stood in a former command's way.
    mBlockedByEntityID = -1;
    mGivenWaySeconds = 0.0f;
    Actuator* made = nullptr;
    try {
        made = mCommandManager == nullptr ? nullptr : mCommandManager->getActuator(*starting);
    } catch (...) {
        // The host may have let go of the command from inside the actuator's init already.
        if (mCurrentCommand == starting) {
            retireCommand(mCurrentCommand);
            mCurrentCommand = nullptr;
        }
        throw;
    }
    // The host changed the commands from inside the actuator's init: what it started there
    // runs, and this actuator belongs to a command that no longer does.
    if (mCurrentCommand != starting || mCurrentActuator != nullptr) {
        retire(made);
        return false;
    }
    mCurrentActuator = made;
    return true;
}

// Takes the member by reference and clears it before the actuator goes, so code run by the
// deletion no longer finds it here.
void EntityInfo::retire(Actuator*& actuator) {
    Actuator* const going = actuator;
    actuator = nullptr;
    EntityManager* entities = mCommandManager == nullptr ? nullptr : mCommandManager->mEntityManager;
    if (entities != nullptr) {
        entities->retireActuator(going);
    } else {
        delete going;
    }
}

// Takes the pointer by value: callers clear or reassign their own copy afterwards.
void EntityInfo::retireCommand(MoveCommand* command) {
    EntityManager* entities = mCommandManager == nullptr ? nullptr : mCommandManager->mEntityManager;
    if (entities != nullptr) {
        entities->retireCommand(command);
    } else {
        delete command;
    }
}

void EntityInfo::report(bool active) {
    // A frame that the host has asked to stop reports nothing more.
    Movement const* core = Movement::getInstance();
    if (mGameInterface == nullptr || (core != nullptr && core->isStopping())) {
        return;
    }
    if (active) {
        // The report lives on the stack, so its address is good only during sendReport().
        MoveActiveReport report(mEntityID, MoveReport::REPORT_ACTIVE);
        mGameInterface->getCallback()->sendReport(&report);
    } else {
        MoveInactiveReport report(mEntityID, MoveReport::REPORT_INACTIVE);
        mGameInterface->getCallback()->sendReport(&report);
    }
}

}  // namespace VeskMove2
}  // namespace VESK
