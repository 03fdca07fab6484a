/*
 * Keeps the registry of entities and their shared type records, builds and dissolves formations,
 * and answers questions about free space on the navigation mesh. Entity lookups go through a cache
 * of one entry, which has to be cleared whenever that record leaves the map. While deferral is on,
 * removed records, actuators and commands are collected and deleted when the outermost deferral
 * ends, so code still running on them stays valid. The mesh queries share two kept ray traces that
 * are rebuilt when the mesh changes.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/navmeshraytrace.h>
#include <vesk/veskmove2/actuator/actuator.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/geom/geomdatawhiskersbase.h>
#include <vesk/veskmove2/geom/geomwhiskersbase.h>
#include <vesk/veskmove2/leaderinfo.h>
#include <vesk/veskmove2/movecommand.h>
#include <vesk/veskmove2/movecommandfollow.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/typeinfo.h>
#include <vesk/veskmove2/upaxis.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace VESK {
namespace VeskMove2 {

using Common::BasicString;
using Common::Math::Vec2;
using Common::Math::Vec3;
using Map::NavMeshContainer;

namespace {

// Requires the movement core to exist, as the instance is used without a check.
NavMeshContainer const* navMesh() { return Movement::getInstance()->getNavMesh(); }

// Whether `config` can limit a walk on the mesh; the assertion when it is empty.
bool canLimitWalk(Map::Path::CompiledSearchConfigPtr const& config) {
    VESK_ASSERT(!config.isNull(), "A line trace needs a search configuration");
    return !config.isNull();
}

// The clearance of the lowest height class of `config` on `mesh`.
float clearanceOf(NavMeshContainer const* mesh, Map::Path::CompiledSearchConfigPtr const& config) {
    // Dereferences the configuration, so callers go through canLimitWalk() first.
    return mesh->getHeightClassHeight(config->getLowestHeightClass());
}

}  // namespace

// The cache starts as ID -1 with a null record. While it is empty, a lookup of -1 answers null
// without asking the map, which lets -1 stand for no entity.
EntityManager::EntityManager(GameInterface* gameInterface)
    : mCachedID(-1),
      mCachedEntity(nullptr),
      mUncontrolledCount(0),
      mEntities(EntityMap::allocator_type(getAllocatorOrTemp())),
      mTypes(TypeMap::allocator_type(getAllocatorOrTemp())),
      mGameInterface(gameInterface),
      mDeferralDepth(0),
      mRetired(getAllocatorOrTemp()),
      mRetiredActuators(getAllocatorOrTemp()),
      mRetiredCommands(getAllocatorOrTemp()),
      mTraceMesh(nullptr) {}

EntityManager::~EntityManager() {
    // Nothing runs on the registry any more: what the records let go goes at once.
    mDeferralDepth = 0;
    // With the depth at 0, whatever these deletions let go in turn is deleted directly and not
    // collected again.
    deleteRetired();
    // A record going may look others up (a leader releases its members): the ones deleted
    // already must not be found.
    while (!mEntities.empty()) {
        EntityMap::iterator first = mEntities.begin();
        EntityInfo* record = first->second;
        mEntities.erase(first);
        // Cleared in each round, because the destructor of the record before may have looked this
        // one up and cached it.
        mCachedID = -1;
        mCachedEntity = nullptr;
        delete record;
    }
    // Types go after the entities, whose records point to them.
    for (auto const& entry : mTypes) {
        delete entry.second;
    }
}

// Registers an entity, replacing a record with the same ID. The type is fetched first: if the
// host's answers or the allocation throw there, the former record is still untouched.
EntityInfo* EntityManager::registerEntity(int entityID, int typeID) {
    TypeInfo* type = getTypeInfo(entityID, typeID);
    EntityMap::iterator slot = mEntities.find(entityID);
    if (slot == mEntities.end()) {
        slot = mEntities.emplace(entityID, nullptr).first;
    } else {
        if (mCachedID == entityID) {
            mCachedID = -1;
            mCachedEntity = nullptr;
        }
        delete slot->second;
        slot->second = nullptr;
    }
    EntityInfo* record;
    try {
        record = Common::Memory::checkedNew(new (getAllocatorOrTemp()) EntityInfo(false));
    } catch (...) {
        // Without this, a failed allocation would leave the ID in the map with a null record.
        mEntities.erase(slot);
        throw;
    }
    // These fields and the slot have to be filled before init(): the idle command is made from
    // mEntityID, and the command manager finds the record through the map.
    record->mEntityID = entityID;
    record->mTypeID = typeID;
    record->mTypeInfo = type;
    slot->second = record;
    record->clearCommands(true);
    record->init();
    return record;
}

// Throws for an unknown ID. During deferral the record only moves to the retired list, but its ID
// is free again at once.
void EntityManager::removeEntity(int entityID) {
    EntityMap::iterator found = mEntities.find(entityID);
    if (found == mEntities.end()) {
        throw new Common::Exceptions::ArgumentException("entityID",
                                                        "Entity " + BasicString<char>(entityID) + " not registered");
    }
    if (mDeferralDepth > 0) {
        // Kept alive for the code still running on it; it is looked up no more.
        mRetired.push_back(found->second);
    } else {
        // The record's actuators may look entities up while they go: the cache is cleared
        // after.
        delete found->second;
    }
    if (mCachedID == entityID) {
        mCachedID = -1;
        mCachedEntity = nullptr;
    }
    mEntities.erase(found);
}

// Closes one level of deferral. Levels nest: going from 2 to 1 deletes nothing, going from 1 to 0
// deletes everything collected. A call at depth 0 does nothing.
void EntityManager::endDeferredDeletion() {
    if (mDeferralDepth > 0 && --mDeferralDepth == 0) {
        deleteRetired();
    }
}

void EntityManager::deleteRetired() {
    // Actuators first: their behaviours may still refer to their retired records. A record
    // going may let go of more (a leader releasing its members): take one at a time.
    while (!mRetiredActuators.empty() || !mRetiredCommands.empty() || !mRetired.empty()) {
        // Each round starts again with the actuators, so one that turns up while a command or
        // record goes is still deleted before the next record. Entries are popped before the
        // delete, which keeps dead pointers out of the lists if the deletion comes back here.
        if (!mRetiredActuators.empty()) {
            Actuator* actuator = mRetiredActuators.back();
            mRetiredActuators.pop_back();
            delete actuator;
            continue;
        }
        if (!mRetiredCommands.empty()) {
            MoveCommand* command = mRetiredCommands.back();
            mRetiredCommands.pop_back();
            delete command;
            continue;
        }
        EntityInfo* record = mRetired.back();
        mRetired.pop_back();
        delete record;
    }
}

// Accepts null, so callers can pass their member without a check. Takes ownership: the actuator is
// deleted now or when deferral ends.
void EntityManager::retireActuator(Actuator* actuator) {
    if (actuator == nullptr) {
        return;
    }
    if (mDeferralDepth > 0) {
        mRetiredActuators.push_back(actuator);
    } else {
        delete actuator;
    }
}

// Works as retireActuator() does, with a list of its own so that commands outlive the retired
// actuators that may refer to them.
void EntityManager::retireCommand(MoveCommand* command) {
    if (command == nullptr) {
        return;
    }
    if (mDeferralDepth > 0) {
        mRetiredCommands.push_back(command);
    } else {
        delete command;
    }
}

// Makes a leader record and sets each member following it. Returns false without a formation, or
// if the leader refuses a member, in which case the group is dissolved again. A member that is not
// registered throws.
bool EntityManager::registerFormation(int leaderID, int typeID, Formation* formation,
                                      Common::Container::Vector<int> const& members) {
    if (formation == nullptr) {
        return false;
    }
    TypeInfo* type = getTypeInfo(leaderID, typeID);
    // An old leader has to go through removeFormation(), which frees its members; removeEntity()
    // alone would leave out ending their follow commands.
    if (EntityInfo* old = getEntity(leaderID)) {
        if (old->mIsLeader) {
            removeFormation(leaderID);
        } else {
            removeEntity(leaderID);
        }
    }
    EntityMap::iterator slot = mEntities.emplace(leaderID, nullptr).first;
    LeaderInfo* leader;
    try {
        leader = Common::Memory::checkedNew(new (getAllocatorOrTemp()) LeaderInfo(formation, leaderID, typeID));
    } catch (...) {
        mEntities.erase(slot);
        throw;
    }
    leader->mTypeInfo = type;
    slot->second = leader;
    // As in registerEntity(), the record must be in the map by now, because init() looks it up by
    // ID.
    leader->init();

    for (int memberID : members) {
        // A member listed again is in the group already: starting its follow once more would
        // let go of the follow that holds its place.
        if (leader->mMembers.count(memberID) != 0) {
            continue;
        }
        EntityInfo* member = requireEntity(memberID);
        // Cleared without a report: the member gets its follow command a few lines on, and
        // queueCommandFront() then reports it active.
        member->clearCommands(false);
        member->mFormationID = leaderID;
        if (!leader->addMember(memberID)) {
            // The group is removed: the member must not name it.
            member->mFormationID = -1;
            removeFormation(leaderID);
            return false;
        }
        // The command here is a temporary; its clone is what the member keeps and later retires.
        member->queueCommandFront(MoveCommandFollow(memberID, leaderID, -1.0f).clone());
    }
    return true;
}

// Dissolves a group in separate passes: check all members, detach all, end their current commands,
// then remove the leader. Throws if the ID is no registered leader.
void EntityManager::removeFormation(int leaderID) {
    EntityInfo* record = getEntity(leaderID);
    if (record == nullptr || !record->mIsLeader) {
        throw new Common::Exceptions::ArgumentException(
            "entityID",
            "Can't get leader " + BasicString<char>(leaderID) + ". Either it is no leader or it is not registered");
    }
    LeaderInfo::MemberMap const& listed = static_cast<LeaderInfo*>(record)->mMembers;
    // The IDs are copied because ending a follow command can change the leader's member map while
    // it is being walked.
    Common::Container::Vector<int> memberIDs(getAllocatorOrTemp());
    memberIDs.reserve(listed.size());
    for (auto const& member : listed) {
        memberIDs.push_back(member.first);
    }
    // Checked up front, so that a missing member throws before anything in the group has changed.
    for (int memberID : memberIDs) {
        if (getEntity(memberID) == nullptr) {
            throw new Common::Exceptions::ArgumentException(
                "entityID", "Can't find group member " + BasicString<char>(memberID) + " in group " +
                                BasicString<char>(leaderID) + " (leaderID)");
        }
    }
    // All members are detached before the first command ends. finishCommand() may report to the
    // host, which then finds no member still naming this leader.
    for (int memberID : memberIDs) {
        getEntity(memberID)->mFormationID = -1;
    }
    for (int memberID : memberIDs) {
        EntityInfo* member = getEntity(memberID);
        // Looked up again, since ending an earlier member's command may have led the host to
        // remove this one.
        if (member == nullptr) {
            throw new Common::Exceptions::ArgumentException("entityID",
                                                            "Can't find group member " + BasicString<char>(memberID));
        }
        member->finishCommand();
    }
    removeEntity(leaderID);
}

// Builds a type record once, from the host's answers for the first entity of that type. If entity
// 7 brings in type 3 with a maximum speed of 4, entity 8 of type 3 gets 4 too and the host is not
// asked again.
TypeInfo* EntityManager::getTypeInfo(int entityID, int typeID) {
    TypeMap::iterator found = mTypes.find(typeID);
    if (found != mTypes.end()) {
        return found->second;
    }
    Callback& host = *mGameInterface->getCallback();
    std::unique_ptr<TypeInfo> type(Common::Memory::checkedNew(new (getAllocatorOrTemp()) TypeInfo()));
    type->mTypeID = typeID;
    type->mHardSize = sizeOf(host.getEntityHardSize(entityID), "hardSize != NULL", entityID);
    type->mSoftSize = sizeOf(host.getEntitySoftSize(entityID), "softSize != NULL", entityID);
    type->mPriority = host.getEntityPriority(entityID);
    type->mMaxSpeed = host.getEntityMaxSpeed(entityID);
    type->mMaxRotationSpeed = host.getEntityMaxRotationSpeed(entityID);
    type->mMaxAcceleration = host.getEntityMaxAcceleration(entityID);
    type->mMaxBreak = host.getEntityMaxBreak(entityID);
    type->mMoveType = TypeInfo::MOVE_TYPE_GROUND;
    // The unique_ptr keeps the record until the map holds it, so a throw in any host call or in
    // emplace frees it.
    mTypes.emplace(typeID, type.get());
    return type.release();
}

// Turns movement control of an entity on or off. The early return for an unchanged state keeps
// mUncontrolledCount right: two entities switched off give 2, and switching one of them on again
// gives 1, however often a call is repeated.
void EntityManager::switchMovementControl(int entityID, bool on) {
    EntityInfo* entity = requireEntity(entityID);
    if (entity->mUnderControl == on) {
        return;
    }
    entity->mUnderControl = on;
    mUncontrolledCount += on ? -1 : 1;
    // On regaining control the running actuator starts afresh from its command and does not go on
    // with what it held before. An idle entity has nothing to restart.
    if (on && entity->mCurrentActuator != nullptr && entity->mCurrentCommand != nullptr) {
        entity->mCurrentActuator->init(*entity->mCurrentCommand);
    }
}

// Shortens the whiskers of an entity to where the mesh stops them. Data of another shape, or an
// entity without a search configuration, is left as it is; an unregistered entity throws once the
// shape has been accepted.
void EntityManager::traceWhiskers(int entityID, GeomData<float>* whiskers) {
    Geom* shape = whiskers == nullptr ? nullptr : whiskers->getGeom();
    if (shape == nullptr ||
        (shape->getType() != Geom::WHISKERS && shape->getType() != Geom::WHISKERS_INVERSE_DIRECTION)) {
        return;
    }
    GeomDataWhiskersBase<float>* data = dynamic_cast<GeomDataWhiskersBase<float>*>(whiskers);
    if (data == nullptr) {
        return;
    }
    EntityInfo* entity = requireEntity(entityID);
    if (!canLimitWalk(entity->mSearchConfig)) {
        return;
    }
    NavMeshContainer const* mesh = navMesh();
    Map::Path::CompiledSearchConfig const& config = *entity->mSearchConfig;
    float const clearance = clearanceOf(mesh, entity->mSearchConfig);
    GeomWhiskersBase const& fan = static_cast<GeomWhiskersBase const&>(*shape);
    Vec3<float> center;
    fan.getCenter(center);
    float const length = fan.getLength();
    // Whiskers without length (an unset "wall_dist" is -1) reach their end at once; the ray
    // trace would read a negative length as the direction's own.
    if (!(length > 0.0f)) {
        return;
    }
    // One trace start for the whole fan: its rays share the start and its node.
    Map::Path::NavMeshRayTrace& trace = keptTrace(mWhiskerTrace, mesh);
    // Whisker indices are passed as unsigned char, and the cap keeps NO_WHISKER from being used as
    // a real index.
    std::size_t const count = std::min<std::size_t>(fan.getWhiskers().size(), GeomWhiskersBase::NO_WHISKER);
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char const whisker = static_cast<unsigned char>(i);
        float const reached = trace.traceRay(center, entity->mNodeID, fan.getWhiskerDirection(whisker), length,
                                             clearance, config.getSmallestJumpHeight(), config.getSmallestFallHeight());
        // Only a differing reach is written. With length 5, a ray that gets to 3.2 stores 3.2,
        // while one that reaches 5 leaves the whisker's former value in place.
        if (reached != length) {
            data->setWhiskerData(whisker, reached);
        }
    }
}

// Measures the free distance round a point with 16 rays and returns the shortest, at most the
// radius. With radius 2 and one ray stopped at 0.7, it returns 0.7 and puts that ray's direction
// in nearest. A zero nearest means that no ray was stopped short. A radius not above 0 gives 0,
// and an empty configuration gives the radius.
float EntityManager::roomAround(int entityID, Vec3<float> const& point, float radius, Vec3<float>& nearest) {
    EntityInfo* entity = requireEntity(entityID);
    nearest = Vec3<float>(0.0f, 0.0f, 0.0f);
    if (!(radius > 0.0f) || !canLimitWalk(entity->mSearchConfig)) {
        return radius > 0.0f ? radius : 0.0f;
    }
    NavMeshContainer const* mesh = navMesh();
    Map::Path::CompiledSearchConfig const& config = *entity->mSearchConfig;
    float const clearance = clearanceOf(mesh, entity->mSearchConfig);
    Map::Path::NavMeshRayTrace& trace = keptTrace(mWhiskerTrace, mesh);
    constexpr int RAYS = 16;
    float room = radius;
    for (int i = 0; i < RAYS; ++i) {
        // The rays are 22.5 degrees apart: ray 0 runs along the mesh's X axis and ray 4 along its
        // Y axis.
        float const angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(RAYS);
        Vec3<float> const direction = mesh->getXAxis() * std::cos(angle) + mesh->getYAxis() * std::sin(angle);
        // No start node is given, because the point need not be where the entity stands and its
        // node could be the wrong one.
        float const reached = trace.traceRay(point, Map::GlobalNodeID::INVALID_NODEID, direction, radius, clearance,
                                             config.getSmallestJumpHeight(), config.getSmallestFallHeight());
        if (reached < 0.0f) {
            nearest = Vec3<float>(0.0f, 0.0f, 0.0f);
            return radius;  // no node under the point: nothing to say about its room
        }
        // The strict comparison keeps the first of several equally short rays.
        if (reached < room) {
            room = reached;
            nearest = direction;
        }
    }
    return room;
}

// Returns the given kept trace, made on first use and cleared of its last run, so that results do
// not carry over between calls.
Map::Path::NavMeshRayTrace& EntityManager::keptTrace(std::optional<Map::Path::NavMeshRayTrace>& kept,
                                                     NavMeshContainer const* mesh) {
    // Both traces are dropped together because they share mTraceMesh: if only one were reset, the
    // other would pass for current while still holding the old mesh.
    if (mesh != mTraceMesh) {
        mLineTrace.reset();
        mWhiskerTrace.reset();
        mTraceMesh = mesh;
    }
    if (!kept) {
        kept.emplace(mesh);
    }
    kept->forgetLastTrace();
    return *kept;
}

// Returns a shape that the type record owns: a clone of the host's answer, which stays with the
// host, or a circle of radius 0 if there was none. The condition text is only for the assertion.
Geom* EntityManager::sizeOf(Geom* answer, char const* condition, int entityID) {
    VESK_ASSERT_COND(answer != nullptr, condition, "host returned no shape for entity " << entityID);
    if (answer == nullptr) {
        return Common::Memory::checkedNew(new (getAllocatorOrTemp()) GeomCircle(Vec3<float>(), 0.0f));
    }
    return answer->clone();
}

// Returns null for an unknown ID. Misses are not cached, so an entity registered later is found; a
// hit replaces the one cached entry.
EntityInfo* EntityManager::getEntity(int entityID) {
    if (entityID == mCachedID) {
        return mCachedEntity;
    }
    EntityMap::iterator found = mEntities.find(entityID);
    if (found == mEntities.end()) {
        return nullptr;
    }
    mCachedID = entityID;
    mCachedEntity = found->second;
    return mCachedEntity;
}

// For callers that cannot go on without the record: it throws where getEntity() answers null.
EntityInfo* EntityManager::requireEntity(int entityID) {
    EntityInfo* entity = getEntity(entityID);
    if (entity == nullptr) {
        throw new Common::Exceptions::ArgumentException("entityID", "Can't find entity " + BasicString<char>(entityID));
    }
    return entity;
}

Map::GlobalNodeID EntityManager::getEntityNodeID(int entityID) { return requireEntity(entityID)->mNodeID; }

void EntityManager::setEntityNodeID(int entityID, Map::GlobalNodeID nodeID) {
    requireEntity(entityID)->mNodeID = nodeID;
}

// Takes the position from the host on each call and lets the mesh set its height to the ground.
// The entity need not be registered here.
Vec3<float> EntityManager::getEntityGroundPosition(int entityID) {
    Vec3<float> position = mGameInterface->getCallback()->getEntityPosition(entityID);
    navMesh()->setToGroundHeight(position);
    return position;
}

// The direction is the unit vector of the host's rotation in radians, so 0 gives (1, 0). The
// result is true in every case.
bool EntityManager::getEntityPositionAndDirection(int entityID, Vec3<float>& position, Vec2<float>& direction) {
    position = getEntityGroundPosition(entityID);
    float rotation = mGameInterface->getCallback()->getEntityRotation(entityID);
    direction = Vec2<float>(std::cos(rotation), std::sin(rotation));
    return true;
}

// Tells whether a straight walk between two points is possible and what it costs. The trace starts
// from the entity's stored node, so that node should fit the start point. The cost is set on each
// normal return, also when the line is not walkable.
bool EntityManager::traceLine(float& cost, int entityID, Vec3<float> const& from, Vec3<float> const& to,
                              Map::Path::CompiledSearchConfigPtr const& config) {
    EntityInfo* entity = requireEntity(entityID);
    NavMeshContainer const* mesh = navMesh();
    Vec3<float> const offset = to - from;
    // Only the distance in the mesh plane counts. With X and Y as mesh axes, going from (1, 2, 0)
    // to (1, 2, 5) is reached at cost 0, even with an empty configuration, as that is checked
    // later.
    if (Vec2<float>(offset.dot(mesh->getXAxis()), offset.dot(mesh->getYAxis())).length() == 0.0f) {
        cost = 0.0f;
        return true;
    }
    if (!canLimitWalk(config)) {
        cost = 0.0f;
        return false;
    }
    Map::Path::NavMeshRayTrace& trace = keptTrace(mLineTrace, mesh);
    // The cost function is set on the line trace only; whiskers use the other kept trace and are
    // not affected by it.
    trace.setCostFunc(config);
    bool const reached = trace.traceRay(from, entity->mNodeID, to, clearanceOf(mesh, config),
                                        config->getSmallestJumpHeight(), config->getSmallestFallHeight());
    cost = trace.getCost();
    return reached;
}

// The qualified name picks the free function; without it the member would call itself for ever.
Vec2<float> EntityManager::dropUpAxis(Vec3<float> const& point, unsigned char axis) {
    return VeskMove2::dropUpAxis(point, axis);
}

}  // namespace VeskMove2
}  // namespace VESK
