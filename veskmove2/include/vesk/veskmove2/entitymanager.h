#ifndef VESK_VESKMOVE2_ENTITYMANAGER_H
#define VESK_VESKMOVE2_ENTITYMANAGER_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/stlallocator.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/path/compiledsearchconfigptr.h>
#include <vesk/map/path/navmeshraytrace.h>
#include <vesk/veskmove2/api.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace VESK {
namespace VeskMove2 {

class Actuator;
class EntityInfo;
class Formation;
class GameInterface;
class Geom;
class MoveCommand;
class TypeInfo;
template <class T>
class GeomData;

/// The registry of the movement core: every registered entity's record by ID, in ascending
/// ID order, with a one-entry cache for the repeated lookups of one entity within a step,
/// the entity types (a type the configuration does not define is described by the host
/// when its first entity registers), and the mesh queries that the core and the behaviours
/// make on an entity's behalf.
///
///     EntityInfo* record = entities->registerEntity(7, 2);   // typed, idle, ready
///     EntityInfo* found = entities->getEntity(7);        // null for an unknown ID
///     EntityInfo* needed = entities->requireEntity(7);   // throws for an unknown ID
///     entities->registerFormation(100, 2, formation, members);   // a group led by 100
///
/// Made by Movement::setUp from the core's allocator and deleted by Movement::tearDown; it
/// queries the core's mesh, so it lives inside the movement core. Owns every record and
/// every entity type (TypeInfo) and deletes them with itself. Used on the host's thread
/// only.
///
/// Operations that need a record throw Exceptions::ArgumentException "Can't find entity "
/// followed by the ID in decimal, argument "entityID", for an ID that is not registered,
/// and leave the registry unchanged.
class VESKMOVE2_API EntityManager : public Common::Memory::MemoryManaged {
public:
    typedef std::map<int32_t, EntityInfo*, std::less<int32_t>,
                     Common::Memory::STLAllocator<std::pair<int32_t const, EntityInfo*>>>
        EntityMap;
    typedef std::map<int32_t, TypeInfo*, std::less<int32_t>,
                     Common::Memory::STLAllocator<std::pair<int32_t const, TypeInfo*>>>
        TypeMap;

    /// An empty registry that reaches the host through `gameInterface`.
    explicit EntityManager(GameInterface* gameInterface);
    /// Deletes every record (each leaves the registry before it goes, so that the records
    /// deleted later never find it) and every entity type.
    ~EntityManager() override;

    EntityManager(EntityManager const&) = delete;
    EntityManager& operator=(EntityManager const&) = delete;

    /// A new record (not a leader) for `entityID` of type `typeID` (getTypeInfo), entered
    /// under the ID, its commands cleared and the record initialised (EntityInfo::init); a
    /// record already registered under the ID is deleted first (and forgotten by the cache).
    /// Memory::OutOfMemoryException, or std::bad_alloc from the map, when memory runs out,
    /// and the host's exceptions while the type is described: the ID is then not
    /// registered. When init throws (the type maps no actuator to IDLE), the exception
    /// passes on and the record stays registered without an idle actuator.
    EntityInfo* registerEntity(int entityID, int typeID);
    /// Deletes the record of `entityID` (its commands without a report, its actuators) and
    /// forgets the ID. While deletions are deferred (beginDeferredDeletion) the record only
    /// leaves the registry, and deleteRetired deletes it later. An ID that is not registered
    /// throws ArgumentException "Entity " + ID + " not registered", argument "entityID", and
    /// changes nothing.
    void removeEntity(int entityID);

    /// From now until the matching endDeferredDeletion, removed records are kept alive, out
    /// of the registry, so that code still running on them (an actuator that called the
    /// host, the movement frame's step of that entity) may finish; so are the actuators
    /// and the commands that the records' command operations let go (retireActuator,
    /// retireCommand). Calls nest.
    void beginDeferredDeletion() { ++mDeferralDepth; }
    /// Ends one beginDeferredDeletion; the outermost end deletes the records kept.
    void endDeferredDeletion();
    /// Deletes the actuators, then the commands and then the records let go while deletions
    /// were deferred. Only for callers that know that none of them is in use any more.
    void deleteRetired();
    /// Deletes `actuator` (owned from now on; null does nothing) at once, or, while deletions
    /// are deferred, when they end: a command operation that the host calls from inside the
    /// running actuator's own step must not delete the actuator under it.
    void retireActuator(Actuator* actuator);
    /// Deletes `command` (owned from now on; null does nothing) at once, or, while deletions
    /// are deferred, when they end: the host may change an entity's commands from inside
    /// the init of the actuator that is still reading the command.
    void retireCommand(MoveCommand* command);

    /// Defers deletions (beginDeferredDeletion) for its own lifetime.
    class DeferredDeletion {
    public:
        explicit DeferredDeletion(EntityManager* entities) : mEntities(entities) {
            mEntities->beginDeferredDeletion();
        }
        ~DeferredDeletion() { mEntities->endDeferredDeletion(); }
        DeferredDeletion(DeferredDeletion const&) = delete;
        DeferredDeletion& operator=(DeferredDeletion const&) = delete;

    private:
        EntityManager* mEntities;
    };

    /// Registers a group: a new LeaderInfo for `leaderID` of type `typeID` in `formation`
    /// (owned by the FormationManager), typed (getTypeInfo), entered under the ID and
    /// initialised as registerEntity does; a record already registered under the ID is
    /// removed first (a leader with removeFormation, another record with removeEntity).
    /// Then, in list order, every ID of `members` has its commands cleared without a report,
    /// is made a member (`mFormationID` = `leaderID`, LeaderInfo::addMember) and runs a new
    /// MoveCommandFollow of the leader (follow distance -1) from the front of its queue. An
    /// ID listed again is skipped: the member joins once, at its first place in the list.
    /// True when every member found a slot; when one does not, that member's `mFormationID`
    /// goes back to -1, the whole group is removed (removeFormation) and the answer is
    /// false. A null `formation` registers nothing and answers false. A member that is not
    /// registered throws ArgumentException "Can't find entity " + ID when it is reached: the
    /// leader and the members before it stay registered and placed. The exceptions of
    /// registerEntity and of starting the FOLLOW command (CommandManager::getActuator) pass
    /// on likewise.
    bool registerFormation(int leaderID, int typeID, Formation* formation,
                           Common::Container::Vector<int> const& members);
    /// Removes the group led by `leaderID`: every member's `mFormationID` becomes -1, then
    /// every member's running command (its FOLLOW of the leader) is finished
    /// (EntityInfo::finishCommand), then the leader's record is removed (removeEntity),
    /// which releases members still listed. Throws ArgumentException, argument "entityID":
    /// "Can't get leader " + ID + ". Either it is no leader or it is not registered" for an
    /// ID that is not a registered leader; "Can't find group member " + member + " in group
    /// " + ID + " (leaderID)" for a member whose record is gone (nothing changed), and
    /// "Can't find group member " + member when one is gone by the second pass.
    void removeFormation(int leaderID);

    /// The entity type `typeID`. A type not yet known is made from the host's answers for
    /// `entityID` (the first entity of the type): clones of getEntityHardSize and
    /// getEntitySoftSize, getEntityPriority, getEntityMaxSpeed, getEntityMaxRotationSpeed,
    /// getEntityMaxAcceleration and getEntityMaxBreak, move type GROUND; it is kept, so the
    /// host is asked once per type. A size the host answers with null raises the assertion
    /// "hardSize != NULL" (or "softSize != NULL") / "host returned no shape for entity " +
    /// ID, and the type holds a GeomCircle of radius 0 instead. The host's exceptions and
    /// Memory::OutOfMemoryException pass on, and no type is kept.
    TypeInfo* getTypeInfo(int entityID, int typeID);

    /// Takes `entityID` out of movement control (`on` false: the core no longer moves it)
    /// or gives it back (`on` true: the running actuator, if any, is initialised again with
    /// the running command, so that it starts afresh from where the host left the entity).
    /// `mUncontrolledCount` counts the entities out of control; switching to the state the
    /// entity is in changes nothing. The record is required.
    void switchMovementControl(int entityID, bool on);

    /// Probes the mesh around `entityID` with the whisker fan of `whiskers` (a whisker record,
    /// GeomDataWhiskersBase<float>, whose shape is a GeomWhiskers or a
    /// GeomWhiskersInverseDirection; any other record or shape is left alone): from the
    /// fan's centre along each whisker for the whisker length, starting in the entity's last
    /// node, in the limits of the entity's search configuration (its lowest height class's
    /// clearance, its smallest jump and fall heights). A whisker whose ray stops short gets
    /// the distance reached as its data (setWhiskerData), -1 when the ray cannot start (no
    /// node under the centre). Whiskers whose length is not above 0 are never stopped short:
    /// nothing is probed. The record is required; a record without a search configuration
    /// raises the assertion "!config.isNull()" and probes nothing.
    void traceWhiskers(int entityID, GeomData<float>* whiskers);

    /// How far from `point` (in, world metres) `entityID` can walk in every direction, up to
    /// `radius` (in, metres): the shortest of 16 mesh rays from the point, evenly spread over
    /// the mesh plane, in the limits of the entity's search configuration (as traceWhiskers).
    /// `radius` when no ray stops short, or when nothing can be probed (no node under the
    /// point, no search configuration, a radius not above 0). `nearest`, out: the unit
    /// direction of the shortest ray, (0, 0, 0) when none stops short. The record is required.
    float roomAround(int entityID, Common::Math::Vec3<float> const& point, float radius,
                     Common::Math::Vec3<float>& nearest);

    /// The record of `entityID`, or null when it is not registered. A found record becomes
    /// the cached pair, so the next lookup of the same ID does not search; a miss leaves the
    /// cache as it was.
    EntityInfo* getEntity(int entityID);
    /// As getEntity, but an unknown ID throws ArgumentException ("Can't find entity ").
    EntityInfo* requireEntity(int entityID);

    /// The mesh node the entity was last found on (INVALID_NODEID at first); the record is
    /// required.
    Map::GlobalNodeID getEntityNodeID(int entityID);
    /// Stores the node the entity was found on; the record is required.
    void setEntityNodeID(int entityID, Map::GlobalNodeID nodeID);

    /// The host's position of `entityID` set to ground height where a mesh node lies below
    /// it, else unchanged. The ID need not be registered.
    Common::Math::Vec3<float> getEntityGroundPosition(int entityID);
    /// `position`, out: getEntityGroundPosition; `direction`, out: (cos r, sin r) of the
    /// host's rotation r. Always true; the ID need not be registered.
    bool getEntityPositionAndDirection(int entityID, Common::Math::Vec3<float>& position,
                                       Common::Math::Vec2<float>& direction);

    /// Whether `entityID` walks in a straight line from `from` to `to` over the mesh, in
    /// the limits of `config` (its lowest height class's clearance, its smallest jump and
    /// fall heights), starting in the entity's last node; `cost`, out, the cost of the walk
    /// priced by `config`. A line without horizontal extent (the same point, or one straight
    /// above) costs 0 and answers true without a trace. The record is required; an empty
    /// `config` raises the assertion "!config.isNull()" and answers false with cost 0.
    bool traceLine(float& cost, int entityID, Common::Math::Vec3<float> const& from,
                   Common::Math::Vec3<float> const& to, Map::Path::CompiledSearchConfigPtr const& config);

    /// The records in ascending ID order, leaders included.
    EntityMap::iterator begin() { return mEntities.begin(); }
    EntityMap::iterator end() { return mEntities.end(); }

    /// The two horizontal coordinates of `point` for main up axis `axis` (VeskMove2::dropUpAxis).
    static Common::Math::Vec2<float> dropUpAxis(Common::Math::Vec3<float> const& point, unsigned char axis);

    /// The ID of the last record found, -1 at first.
    int32_t mCachedID;
    /// That record.
    EntityInfo* mCachedEntity;
    /// The number of registered entities switched out of movement control.
    int32_t mUncontrolledCount;
    /// Every entity and leader by ID, owned.
    EntityMap mEntities;
    /// The entity types by ID, owned.
    TypeMap mTypes;
    /// The holder of the host's Callback.
    GameInterface* mGameInterface;

private:
    /// Open beginDeferredDeletion calls.
    unsigned int mDeferralDepth;
    /// Records removed while deletions were deferred, owned, waiting for deleteRetired.
    Common::Container::Vector<EntityInfo*> mRetired;
    /// Actuators let go while deletions were deferred, owned, waiting for deleteRetired.
    Common::Container::Vector<Actuator*> mRetiredActuators;
    /// Commands let go while deletions were deferred, owned, waiting for deleteRetired.
    Common::Container::Vector<MoveCommand*> mRetiredCommands;

    /// The tracers kept for traceLine and traceWhiskers: a tracer holds shared allocators
    /// and a search configuration whose reference counts lock, too dear to make per ray.
    /// Made on first use over `mTraceMesh`, made again when the core's mesh is another.
    std::optional<Map::Path::NavMeshRayTrace> mLineTrace;
    std::optional<Map::Path::NavMeshRayTrace> mWhiskerTrace;
    Map::NavMeshContainer const* mTraceMesh;

    /// `kept` over `mesh`, with its last trace forgotten.
    Map::Path::NavMeshRayTrace& keptTrace(std::optional<Map::Path::NavMeshRayTrace>& kept,
                                          Map::NavMeshContainer const* mesh);

    /// A clone of the host's `answer` for a size of `entityID`; for null, the assertion
    /// `condition` / "host returned no shape for entity " + ID and a GeomCircle of radius 0.
    Geom* sizeOf(Geom* answer, char const* condition, int entityID);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
