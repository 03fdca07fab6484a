#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/library.h>
#include <vesk/common/math/angle.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/navmeshraytrace.h>
#include <vesk/veskmove2/actuator/actuator.h>
#include <vesk/veskmove2/commandmanager.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/formation/formation.h>
#include <vesk/veskmove2/formation/formationmanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/leaderinfo.h>
#include <vesk/veskmove2/movecommand.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/movesurfacechangedreport.h>
#include <vesk/veskmove2/pathmanager/pathmanager.h>
#include <vesk/veskmove2/typeinfo.h>
#include <vesk/veskmove2/upaxis.h>

#include "entitylogtext.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace VESK {
namespace Common {
template class Singleton<VeskMove2::Movement>;
}

namespace VeskMove2 {

Movement::Movement()
    : mEntityManager(nullptr),
      mCommandManager(nullptr),
      mGameInterface(nullptr),
      mPathManager(nullptr),
      mFormationManager(nullptr),
      mLastTime(0),
      mStepLength(0.0f),
      mNavMesh(nullptr),
      mMainUpAxis(DEFAULT_UP_AXIS),
      mClockStarted(false),
      mLoopAdvanced(false),
      mUpdating(false),
      mStopRequested(false),
      mConfig(nullptr) {
    mDefaultFormationSearchConfigFactory =
        SearchConfigFactoryPtr(Common::Memory::checkedNew(new (getAllocatorOrTemp()) SearchConfigFactory()));
}

Movement::~Movement() { tearDown(); }

namespace {

/// True when a loaded sector of `navMesh` has a node whose ground follows its corners'
/// heights, which only the coarse build makes.
bool holdsSlopedNodes(Map::NavMeshContainer const& navMesh) {
    for (uint32_t s = 0; s < navMesh.getNumSectors(); ++s) {
        if (navMesh.isSectorLoaded(s) && navMesh.getSector(s)->hasCornerHeights()) {
            return true;
        }
    }
    return false;
}

}  // namespace

void Movement::setUp(Map::NavMeshContainer const* navMesh) {
    VESK_ASSERT(navMesh != nullptr, "The movement core needs a navigation mesh");
    if (navMesh == nullptr) {
        return;
    }
    tearDown();
    mNavMesh = navMesh;
    mMotionTrace.emplace(navMesh);
    mMainUpAxis = VeskMove2::getMainUpAxis(navMesh->getUpDirection());
    publishAxis();
    mGameInterface = GameInterface::getInstance();
    mEntityManager = Common::Memory::checkedNew(new (getAllocatorOrTemp()) EntityManager(mGameInterface));
    mCommandManager = Common::Memory::checkedNew(new (getAllocatorOrTemp()) CommandManager(mEntityManager));
    mPathManager = Common::Memory::checkedNew(new (getAllocatorOrTemp()) PathManager(navMesh, mEntityManager));
    // Paths on the terraced mesh cross many small nodes and run near straight through their
    // edge midpoints; a coarse mesh's large nodes make them zigzag, so there they are pulled
    // tight, each keeping its entity's radius off the border's corners. A coarse mesh is
    // known by its nodes whose ground follows their corners; a host may still choose with
    // Interface::setStraightPaths after this.
    mPathManager->setStraightPaths(holdsSlopedNodes(*navMesh));
    mFormationManager = Common::Memory::checkedNew(new (getAllocatorOrTemp()) FormationManager());
    mLoopPosition = mEntityManager->end();
}

void Movement::tearDown() {
    delete mEntityManager;
    mEntityManager = nullptr;
    delete mPathManager;
    mPathManager = nullptr;
    delete mCommandManager;
    mCommandManager = nullptr;
    delete mFormationManager;
    mFormationManager = nullptr;
    mGameInterface = nullptr;
    mMotionTrace.reset();
    mNavMesh = nullptr;
    mMainUpAxis = DEFAULT_UP_AXIS;
    publishAxis();
}

void Movement::publishAxis() const {
    // A successor configured beside the instance must not change the axis that the running
    // movement's shapes read. (destroyInstance forgets the instance before deleting it.)
    Movement const* instance = getInstance();
    if (instance == this || instance == nullptr) {
        publishMovementUpAxis(mMainUpAxis);
    }
}

Movement* Movement::configureSuccessor(Common::SharedPtr<Common::Memory::Allocator> const& allocator,
                                       Common::BasicString<char> const& configFile,
                                       Map::NavMeshContainer const* navMesh) {
    std::unique_ptr<Movement> successor(Common::Memory::checkedNew(new (allocator) Movement()));
    // Behaviours and actuators find their core and registry, and shapes the up axis, through
    // the instance while they are made.
    struct StandIn {
        Movement* running;
        ~StandIn() {
            exchangeInstance(running);
            publishMovementUpAxis(running == nullptr ? DEFAULT_UP_AXIS : running->mMainUpAxis);
        }
    } standIn{exchangeInstance(successor.get())};
    successor->setUp(navMesh);
    if (successor->mEntityManager == nullptr || !successor->initFromXML(configFile)) {
        return nullptr;
    }
    return successor.release();
}

void Movement::installSuccessor(Movement* successor) {
    bool const free = getInstance() == nullptr;
    VESK_ASSERT_COND(free, "Movement::getInstance() == NULL", "the running core must be closed first");
    if (!free) {
        delete successor;
        return;
    }
    exchangeInstance(successor);
    if (successor != nullptr) {
        successor->publishAxis();
    }
}

void Movement::setStepClock(uint32_t stepEndMs, float stepSeconds) {
    mLastTime = stepEndMs;
    mStepLength = stepSeconds;
}

Map::Path::CompiledSearchConfigPtr Movement::getTypeSearchConfig(TypeInfo const* type) const {
    if (type != nullptr && !type->mSearchConfig.isNull()) {
        return type->mSearchConfig;
    }
    return mPathManager == nullptr ? Map::Path::CompiledSearchConfigPtr() : mPathManager->getDefaultSearchConfig();
}

namespace {

using Common::BasicString;
using Common::Math::Vec2;
using Common::Math::Vec3;

using Common::Math::TWO_PI;

// π as the rotation arithmetic uses it.
constexpr float PI = 3.1415927f;

// The surface type of mesh node `id`; -1 when it names no node of a loaded sector.
int surfaceOf(Map::NavMeshContainer const& mesh, Map::GlobalNodeID id) {
    Map::NavMeshNode const* node = mesh.findNode(id);
    return node == nullptr ? -1 : node->mSurfaceTypeID;
}

// Hands the host a copy of the entity's running (else idle) command with `deliver`, after
// finishing the command; the copy is deleted afterwards, also when the host throws.
template <class Deliver>
void endCommand(EntityInfo& entity, Deliver deliver) {
    MoveCommand const* running = entity.getCurrentCommand();
    std::unique_ptr<MoveCommand> copy(running == nullptr ? nullptr : running->clone());
    entity.finishCommand();
    if (copy) {
        deliver(copy.get());
    }
}

// Why a command ended with `status` when its behaviours did not say.
EndReason statusReason(MoveStatus status) {
    switch (status) {
        case MOVE_STATUS_NOT_LEADER:
            return END_NOT_LEADER;
        case MOVE_STATUS_ENTITY_MISSING:
            return END_ENTITY_MISSING;
        case MOVE_STATUS_NO_PATH:
            return END_NO_PATH;
        case MOVE_STATUS_CANNOT_MOVE:
            return END_CANNOT_MOVE;
        default:
            return END_WRONG_MOTION;
    }
}

// Records why the entity's running command ends with `status` (neither done nor going on),
// at ground position `position`: the reason its behaviour gave, else the status's, becomes
// the entity's last end reason, which the host may read from inside commandEnded, and goes
// into one Warning record. Apart and cold: commands seldom end so, and the record's text
// would otherwise sit amid the code every entity runs every frame.
__attribute__((noinline, cold)) void logEndedCommand(EntityInfo& entity, Vec3<float> const& position,
                                                     MoveStatus status) {
    EndReason const reason = entity.mEndReason != END_REASON_NONE ? entity.mEndReason : statusReason(status);
    entity.mEndReason = END_REASON_NONE;
    entity.mLastEndReason = reason;
    VESK_LOG(Common::Library::getLogReporter(), Common::Debug::LT_WARNING,
             entityLogText(entity.mEntityID, position) << ": its command ended with MoveStatus "
                                                       << static_cast<int>(status) << ": "
                                                       << describeEndReason(reason));
}

// Whether a command of `type` moves its entity over the mesh, so that it cannot get
// anywhere when the entity may not move.
bool movesEntity(MoveCommand::CommandType type) {
    switch (type) {
        case MoveCommand::GOTO_POSITION:
        case MoveCommand::FOLLOW:
        case MoveCommand::PURSUE:
        case MoveCommand::EVADE:
        case MoveCommand::INTERCEPT:
            return true;
        default:
            return false;
    }
}

// Whether the entity's running command is one that moves it while its type's maximum speed
// times the command's speed factor is not above 0 (NaN included): such a command would
// never finish nor end.
bool cannotMove(EntityInfo const& entity) {
    MoveCommand const* command = entity.mCurrentCommand;
    if (command == nullptr || !movesEntity(command->mType)) {
        return false;
    }
    float const maxSpeed = entity.mTypeInfo != nullptr ? entity.mTypeInfo->mMaxSpeed : 0.0f;
    return !(maxSpeed > 0.0f && command->mSpeed > 0.0f);
}

// Puts the group of `leader` into `formation` and assigns its slots anew; false without a
// formation.
bool giveFormation(LeaderInfo& leader, Formation* formation) {
    if (formation == nullptr) {
        return false;
    }
    EntityManager::DeferredDeletion deferred(leader.mEntityManager);
    leader.mFormation = formation;
    return leader.assignSlots();
}

}  // namespace

// Moves the loop position off a record that is being removed: when the removal succeeds,
// the loop continues with the entity after it without advancing again.
class Movement::LoopCorrection {
public:
    LoopCorrection(Movement& movement, int entityID)
        : mMovement(movement),
          mEntityID(entityID),
          mAtLoop(movement.mLoopPosition != movement.mEntityManager->end() &&
                  movement.mLoopPosition->first == entityID) {}
    ~LoopCorrection() {
        EntityManager::EntityMap& map = mMovement.mEntityManager->mEntities;
        if (mAtLoop && map.find(mEntityID) == map.end()) {
            mMovement.mLoopPosition = map.upper_bound(mEntityID);
            mMovement.mLoopAdvanced = true;
        }
    }
    LoopCorrection(LoopCorrection const&) = delete;
    LoopCorrection& operator=(LoopCorrection const&) = delete;

private:
    Movement& mMovement;
    int mEntityID;
    bool mAtLoop;
};

// Marks the frame as running for its own lifetime, also when the host throws through it.
class Movement::RunningFrame {
public:
    explicit RunningFrame(Movement& movement) : mMovement(movement) {
        mMovement.mUpdating = true;
        mMovement.mStopRequested = false;
    }
    ~RunningFrame() {
        mMovement.mUpdating = false;
        mMovement.mStopRequested = false;
    }
    RunningFrame(RunningFrame const&) = delete;
    RunningFrame& operator=(RunningFrame const&) = delete;

private:
    Movement& mMovement;
};

void Movement::update(unsigned int timeMs, unsigned int maxStepMs, unsigned int pathBudget) {
    if (mUpdating) {
        // The running frame's loop position and clock belong to it alone.
        VESK_LOG(Common::Library::getLogReporter(), Common::Debug::LT_ERROR, "update called from inside update");
        return;
    }
    // A zero step would never reach the host's time.
    VESK_ASSERT_COND(maxStepMs > 0, "maxStepMs > 0", "maximum step length must be positive");
    if (maxStepMs == 0 || !isAfterClock(timeMs)) {
        return;
    }
    if (!mClockStarted) {
        mLastTime = timeMs;
        mClockStarted = true;
        return;
    }
    RunningFrame running(*this);
    mPathManager->update(pathBudget > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(pathBudget));
    if (mStopRequested) {
        return;
    }

    EntityManager::DeferredDeletion deferred(mEntityManager);
    Callback* host = mGameInterface->getCallback().get();
    uint32_t stepEnd = timeMs - mLastTime <= maxStepMs ? timeMs : mLastTime + maxStepMs;
    unsigned int subSteps = 0;
    try {
        for (;;) {
            setStepClock(stepEnd, static_cast<float>((stepEnd - mLastTime) / 1000.0));
            host->beginStep();
            if (mStopRequested || mEntityManager->mEntities.empty()) {
                return;
            }
            visitEntities([this](EntityInfo* entity) { testSurface(entity); });
            if (mStopRequested) {
                return;
            }
            visitEntities([this](EntityInfo* entity) { stepEntity(entity); });
            // Compared as a difference: the next end may lie beyond the 32-bit clock.
            if (mStopRequested || timeMs - stepEnd < maxStepMs) {
                return;
            }
            if (++subSteps == MAX_SUB_STEPS_PER_UPDATE) {
                skipSubSteps(timeMs, maxStepMs);
                return;
            }
            stepEnd += maxStepMs;
        }
    } catch (...) {
        mLoopPosition = mEntityManager->end();
        throw;
    }
}

void Movement::skipSubSteps(uint32_t timeMs, unsigned int maxStepMs) {
    // After a long stall (a debugger break, a suspended process) catching up step by step
    // would stall the host for as long again: the whole sub-steps left are dropped, and the
    // rest below one sub-step is carried as after any frame.
    uint32_t const behind = timeMs - mLastTime;
    uint32_t const skipped = behind - behind % maxStepMs;
    mLastTime += skipped;
    VESK_LOG(Common::Library::getLogReporter(), Common::Debug::LT_ERROR,
             "update skipped " << skipped << " ms after " << MAX_SUB_STEPS_PER_UPDATE << " sub-steps");
}

void Movement::stopUpdate() {
    if (mUpdating) {
        mStopRequested = true;
    }
}

bool Movement::isAfterClock(uint32_t timeMs) const {
    if (!mClockStarted) {
        return timeMs > mLastTime;
    }
    // The host's clock wraps round 2^32 ms: a time counts as later when it lies less than
    // half the clock's range ahead, so the frames go on across the wrap.
    uint32_t const ahead = timeMs - mLastTime;
    return ahead != 0 && ahead <= MAX_FRAME_AHEAD_MS;
}

template <class Visit>
void Movement::visitEntities(Visit visit) {
    EntityManager::EntityMap& map = mEntityManager->mEntities;
    mLoopPosition = map.begin();
    while (mLoopPosition != map.end()) {
        mLoopAdvanced = false;
        EntityInfo* entity = mLoopPosition->second;
        if (entity->mUnderControl) {
            visit(entity);
        }
        // Nothing refers to the records removed during this entity's turn any more.
        mEntityManager->deleteRetired();
        if (mStopRequested || map.empty()) {
            break;
        }
        if (!mLoopAdvanced) {
            ++mLoopPosition;
        }
    }
    mLoopPosition = map.end();
}

void Movement::updateSurfaces() {
    EntityManager::DeferredDeletion deferred(mEntityManager);
    try {
        visitEntities([this](EntityInfo* entity) { testSurface(entity); });
    } catch (...) {
        mLoopPosition = mEntityManager->end();
        throw;
    }
}

void Movement::testSurface(EntityInfo* entity) {
    int const id = entity->mEntityID;
    Vec3<float> position = mGameInterface->getCallback()->getEntityPosition(id);
    if (mStopRequested || mEntityManager->getEntity(id) != entity) {
        return;
    }
    mNavMesh->setToGroundHeight(position);
    Map::GlobalNodeID const node = entity->mNodeID;
    if (surfaceOf(*mNavMesh, node) != -1 && mNavMesh->isPointInsideNode(position, node)) {
        return;
    }
    int const oldSurface = surfaceOf(*mNavMesh, node);
    Map::GlobalNodeID const found = mNavMesh->searchNode(position);
    if (!found.isValid() && node.isValid()) {
        // Pushed a hair off the mesh (along a border, over a sliver no node covers): without a
        // node it could never move again, so it keeps the one it stood on.
        return;
    }
    int const newSurface = surfaceOf(*mNavMesh, found);
    // Stored before the host hears of it: the report may remove the entity.
    entity->mNodeID = found;
    if (newSurface != -1 && newSurface != oldSurface) {
        std::unique_ptr<MoveSurfaceChangedReport> report(Common::Memory::checkedNew(
            new (getAllocatorOrTemp()) MoveSurfaceChangedReport(id, static_cast<unsigned int>(newSurface),
                                                                MoveReport::REPORT_SURFACE_CHANGED)));
        mGameInterface->getCallback()->sendReport(report.get());
    }
}

void Movement::stepEntity(EntityInfo* entity) {
    int const id = entity->mEntityID;
    Callback* host = mGameInterface->getCallback().get();
    // The host may remove the entity in any call: its record then stays alive until this
    // step is over, but is no longer the registry's. Once the host has asked the frame to
    // stop, it hears nothing more either.
    auto gone = [&] { return mStopRequested || mEntityManager->getEntity(id) != entity; };

    Vec2<float> velocity(0.0f, 0.0f);
    float rotation = host->getEntityRotation(id);
    if (gone()) {
        return;
    }
    Vec3<float> position = host->getEntityPosition(id);
    if (gone()) {
        return;
    }
    mNavMesh->setToGroundHeight(position);

    Actuator* actuator = entity->mCurrentActuator != nullptr ? entity->mCurrentActuator : entity->mIdleActuator;
    if (actuator == nullptr) {
        entity->computeMotion(velocity, rotation);  // raises its assertion: nothing to step
        return;
    }
    // The host may also change the commands inside the actuator's calls: the answers of an
    // actuator let go belong to no command any more.
    auto replaced = [&] {
        return gone() ||
               (entity->mCurrentActuator != nullptr ? entity->mCurrentActuator : entity->mIdleActuator) != actuator;
    };
    float const stepLength = mStepLength;
    MoveStatus status = MOVE_STATUS_CANNOT_MOVE;
    if (!cannotMove(*entity)) {
        status = actuator->step(stepLength);
        if (replaced()) {
            return;
        }
    }
    if (status == MOVE_STATUS_CONTINUE) {
        status = entity->computeMotion(velocity, rotation);
        if (replaced()) {
            return;
        }
    }
    if (status == MOVE_STATUS_DONE) {
        entity->mEndReason = END_REASON_NONE;
        entity->mLastEndReason = END_REASON_NONE;
        endCommand(*entity, [&](MoveCommand* copy) {
            if (!mStopRequested) {
                host->commandFinished(id, copy);
            }
        });
        return;
    }
    if (status != MOVE_STATUS_CONTINUE) {
        logEndedCommand(*entity, position, status);
        endCommand(*entity, [&](MoveCommand* copy) {
            if (!mStopRequested) {
                host->commandEnded(id, copy, status);
            }
        });
        return;
    }

    TypeInfo const& type = *entity->mTypeInfo;
    float const maxSpeed = type.mMaxSpeed;
    MoveCommand const* command = entity->getCurrentCommand();
    float const speedFactor = command == nullptr ? 1.0f : command->mSpeed;
    Map::GlobalNodeID const node = entity->mNodeID;
    Map::Path::CompiledSearchConfigPtr const config = entity->mSearchConfig;
    float costFactor = 0.0f;
    if (node.isValid() && !config.isNull()) {
        float const cost = config->computeEdgeCosts(node, node, 1.0f);
        // A price of 0 (or none) cannot be divided by: the entity then does not advance.
        costFactor = cost > 0.0f ? 1.0f / cost : 0.0f;
    }
    if (velocity.dot(velocity) > maxSpeed * maxSpeed) {
        velocity.normalize();
        velocity *= maxSpeed;
    }
    float const current = host->getEntityRotation(id);
    if (gone()) {
        return;
    }
    velocity *= turnEntity(*entity, rotation, current);
    if (gone() || velocity.dot(velocity) == 0.0f) {
        return;
    }

    Vec2<float> const move = velocity * (stepLength * costFactor * speedFactor);
    Vec3<float> direction;
    switch (mMainUpAxis) {
        case 0:
            direction = Vec3<float>(0.0f, move.mX, move.mY);
            break;
        case 1:
            direction = Vec3<float>(move.mX, 0.0f, move.mY);
            break;
        default:
            direction = Vec3<float>(move.mX, move.mY, 0.0f);
            break;
    }
    float const distance = direction.length();
    if (distance > 0.0f) {
        direction = direction * (1.0f / distance);
        Map::Path::NavMeshRayTrace& trace = *mMotionTrace;
        trace.forgetLastTrace();
        float const clearance = mNavMesh->getHeightClassHeight(config->getLowestHeightClass());
        float reached = trace.traceRay(position, node, direction, distance, clearance,
                                       config->getSmallestJumpHeight(), config->getSmallestFallHeight());
        if (reached == 0.0f) {
            reached = moveFromSharedCorner(*entity, position, direction, distance, clearance);
        }
        // A trace that cannot start moves nothing and leaves the height alone.
        if (reached > 0.0f) {
            position += direction * reached;
            float& height = mMainUpAxis == 0 ? position.mX : (mMainUpAxis == 1 ? position.mY : position.mZ);
            height = trace.getRayEndPosHeight();
        }
    }
    host->setEntityPosition(id, position);
    if (!gone()) {
        entity->mVelocity = velocity;
    }
}

float Movement::moveFromSharedCorner(EntityInfo const& entity, Vec3<float> const& position,
                                     Vec3<float> const& direction, float distance, float clearance) {
    // A move can leave a body on a corner that its node shares with nodes it has no edge to
    // (round a hole in the mesh, say): from its own node it goes nowhere, however open the
    // way is from the other's, and the path found from there starts in the other. So a move
    // that stops before it starts goes once more from the node the node search finds there,
    // on the same floor: its ground within half a cube of the body's node's.
    Map::GlobalNodeID const node = entity.mNodeID;
    Map::GlobalNodeID const other = mNavMesh->searchNode(position);
    float ownGround = 0.0f;
    float otherGround = 0.0f;
    if (!other.isValid() || other == node || !mNavMesh->getGroundHeight(position, node, ownGround) ||
        !mNavMesh->getGroundHeight(position, other, otherGround) ||
        !(std::fabs(otherGround - ownGround) <= 0.5f * mNavMesh->getCubeSize())) {
        return 0.0f;
    }
    Map::Path::NavMeshRayTrace& trace = *mMotionTrace;
    trace.forgetLastTrace();
    Map::Path::CompiledSearchConfigPtr const& config = entity.mSearchConfig;
    float const reached = trace.traceRay(position, other, direction, distance, clearance,
                                         config->getSmallestJumpHeight(), config->getSmallestFallHeight());
    return reached > 0.0f ? reached : 0.0f;
}

float Movement::rotateEntity(int entityID, float wantedRotation) {
    float const current = mGameInterface->getCallback()->getEntityRotation(entityID);
    return turnEntity(*mEntityManager->requireEntity(entityID), wantedRotation, current);
}

float Movement::turnEntity(EntityInfo& entity, float wanted, float current) {
    if (wanted < 0.0f) {
        wanted += TWO_PI;
    }
    float target = wanted;
    if (!entity.mIsLeader) {
        target = entity.smoothRotation(wanted);
        if (target < 0.0f) {
            target += TWO_PI;
        }
    }
    float const maxRotationSpeed = entity.mTypeInfo->mMaxRotationSpeed;
    // A type that cannot turn keeps its heading; 0.5 / 0 would spoil the velocity.
    bool const turns = maxRotationSpeed > 0.0f;
    float const turned = limitRotation(target, current, turns ? mStepLength * maxRotationSpeed : 0.0f);
    mGameInterface->getCallback()->setEntityRotation(entity.mEntityID, target);
    return turns ? 1.0f - (0.5f / maxRotationSpeed) * turned : 1.0f;
}

float Movement::limitRotation(float& target, float current, float maxTurn) {
    VESK_ASSERT_COND(current >= 0.0f && current <= TWO_PI, "rotation>= .0f && rotation<= (float32)V_TWOPI",
                     "Rotation angle out of bounds: " << current);
    VESK_ASSERT_COND(target >= 0.0f && target <= TWO_PI, "targetRotation>= .0f && targetRotation<= (float32)V_TWOPI",
                     "Target angle out of bounds: " << target);
    float const diff = std::fabs(target - current);
    float const turn = diff > PI ? -std::min(TWO_PI - diff, maxTurn) : std::min(diff, maxTurn);
    float rotated = target > current ? current + turn : current - turn;
    target = Common::Math::wrapAngle(rotated);
    float const turned = std::fabs(turn);
    VESK_ASSERT_COND(!(maxTurn < turned), "returnValue <= maxRotation", "rotation was too fast");
    return turned;
}

// --- entities, groups and commands -------------------------------------------------------

void Movement::registerEntity(int entityID, int entityTypeID) {
    EntityManager::DeferredDeletion deferred(mEntityManager);
    if (mEntityManager->getEntity(entityID) != nullptr) {
        removeEntity(entityID);
    }
    mEntityManager->registerEntity(entityID, entityTypeID);
}

void Movement::removeEntity(int entityID) {
    EntityInfo* entity = mEntityManager->requireEntity(entityID);
    if (entity->mIsLeader) {
        removeFormation(entityID);
        return;
    }
    EntityManager::DeferredDeletion deferred(mEntityManager);
    LoopCorrection correction(*this, entityID);
    mEntityManager->removeEntity(entityID);
}

void Movement::removeFormation(int groupID) {
    EntityManager::DeferredDeletion deferred(mEntityManager);
    LoopCorrection correction(*this, groupID);
    mEntityManager->removeFormation(groupID);
}

bool Movement::registerGroup(int groupID, int entityTypeID, Common::Container::Vector<int> const& members,
                             Formation* formation) {
    EntityManager::DeferredDeletion deferred(mEntityManager);
    if (formation != nullptr && mEntityManager->getEntity(groupID) != nullptr) {
        removeEntity(groupID);
    }
    return mEntityManager->registerFormation(groupID, entityTypeID, formation, members);
}

bool Movement::registerFormation(int groupID, int entityTypeID, Common::Container::Vector<int> const& members,
                                 unsigned int formationIndex) {
    return registerGroup(groupID, entityTypeID, members, mFormationManager->getFormation(formationIndex));
}

bool Movement::registerFormation(int groupID, int entityTypeID, Common::Container::Vector<int> const& members,
                                 BasicString<char> const& formationName) {
    Formation* formation = mFormationManager->getFormation(formationName);
    if (formation == nullptr) {
        throw new Common::Exceptions::ArgumentException("unknown name", "Unknown group name " + formationName);
    }
    return registerGroup(groupID, entityTypeID, members, formation);
}

LeaderInfo* Movement::leaderToSwitch(int groupID) {
    EntityInfo* entity = mEntityManager->getEntity(groupID);
    VESK_ASSERT_COND(entity != nullptr, "", "Can't find leader " << groupID);
    if (entity == nullptr) {
        return nullptr;
    }
    VESK_ASSERT_COND(entity->mIsLeader, "", "Entity " << groupID << " is no leader");
    return entity->mIsLeader ? static_cast<LeaderInfo*>(entity) : nullptr;
}

bool Movement::switchFormation(int groupID, unsigned int formationIndex) {
    LeaderInfo* leader = leaderToSwitch(groupID);
    return leader != nullptr && giveFormation(*leader, mFormationManager->getFormation(formationIndex));
}

bool Movement::switchFormation(int groupID, BasicString<char> const& formationName) {
    LeaderInfo* leader = leaderToSwitch(groupID);
    return leader != nullptr && giveFormation(*leader, mFormationManager->getFormation(formationName));
}

LeaderInfo* Movement::requireLeader(int groupID) {
    EntityInfo* entity = mEntityManager->getEntity(groupID);
    if (entity == nullptr) {
        throw new Common::Exceptions::ArgumentException("entityID", "Can't find leader " + BasicString<char>(groupID));
    }
    if (!entity->mIsLeader) {
        throw new Common::Exceptions::ArgumentException("entityID",
                                                        "Entity " + BasicString<char>(groupID) + " is no leader");
    }
    return static_cast<LeaderInfo*>(entity);
}

void Movement::rebuildFormation(int groupID) { requireLeader(groupID)->rebuild(); }

void Movement::rebuildFormation(int groupID, Common::Container::Vector<int> const& members) {
    requireLeader(groupID)->compactSlots(members);
}

int Movement::getFormationIDFromEntityID(int entityID) {
    EntityInfo* entity = mEntityManager->getEntity(entityID);
    if (entity == nullptr) {
        throw new Common::Exceptions::ArgumentException("entityID",
                                                        "Entity " + BasicString<char>(entityID) + " not found");
    }
    return entity->mFormationID;
}

int Movement::getFormationTypeID(int groupID) { return static_cast<int>(requireLeader(groupID)->mFormation->mID); }

void Movement::getFormationTypeName(BasicString<char>& out, int groupID) {
    out = requireLeader(groupID)->mFormation->getName();
}

void Movement::getFormationMembers(int groupID, Common::Container::Vector<int>& out) {
    for (auto const& member : requireLeader(groupID)->mMembers) {
        out.push_back(member.first);
    }
}

EntityInfo* Movement::commandEntity(MoveCommand const& command) {
    return mEntityManager->requireEntity(command.mEntityID);
}

bool Movement::setCommand(MoveCommand const& command) {
    EntityManager::DeferredDeletion deferred(mEntityManager);
    EntityInfo* entity = commandEntity(command);
    entity->clearCommands(false);
    entity->queueCommandFront(command.clone());
    return true;
}

void Movement::cancelCommand(int entityID) {
    EntityManager::DeferredDeletion deferred(mEntityManager);
    mEntityManager->requireEntity(entityID)->finishCommand();
}

bool Movement::queueCommandBack(MoveCommand const& command) {
    EntityManager::DeferredDeletion deferred(mEntityManager);
    commandEntity(command)->queueCommandBack(command.clone());
    return true;
}

bool Movement::queueCommandFront(MoveCommand const& command) {
    EntityManager::DeferredDeletion deferred(mEntityManager);
    commandEntity(command)->queueCommandFront(command.clone());
    return true;
}

MoveCommand const* Movement::getCurrentCommand(int entityID) {
    return mEntityManager->requireEntity(entityID)->getCurrentCommand();
}

EndReason Movement::getCommandEndReason(int entityID) {
    return mEntityManager->requireEntity(entityID)->mLastEndReason;
}

float Movement::getPathLength(int entityID) {
    float length = 0.0f;
    mPathManager->getPathLength(mEntityManager->requireEntity(entityID)->mPathID, length);
    return length;
}

float Movement::getPathCost(int entityID) {
    float cost = 0.0f;
    mPathManager->getSegmentCost(mEntityManager->requireEntity(entityID)->mPathID, 0, cost);
    return cost;
}

}  // namespace VeskMove2
}  // namespace VESK
