#ifndef VESK_VESKMOVE2_MOVEMENT_H
#define VESK_VESKMOVE2_MOVEMENT_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/singleton.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/path/compiledsearchconfigptr.h>
#include <vesk/map/path/navmeshraytrace.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/endreason.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/searchconfigfactory.h>
#include <vesk/veskmove2/upaxis.h>

#include <cstdint>
#include <optional>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {
class XMLNodeElements;
}
}  // namespace Parser
}  // namespace Common
namespace Map {
class NavMeshContainer;
}

namespace VeskMove2 {

class Actuator;
class CommandManager;
class EntityInfo;
class Formation;
class FormationManager;
class LeaderInfo;
class MoveCommand;
class GameInterface;
class PathManager;
class TypeInfo;

/// The movement core: one instance per process that every part of the library reaches
/// through Movement::getInstance(). It remembers the navigation mesh, owns the managers
/// (the entity registry, EntityManager, the path searches, PathManager, the actuators of
/// the commands, CommandManager, and the formations, FormationManager), keeps the
/// movement clock of the current sub-step and the default factory of the groups' search
/// configurations.
///
///     Movement::createInstance(ResourceInterface::getInstance()->getResourceAllocator());
///     Movement::getInstance()->setUp(navMesh);
///     Movement::getInstance()->setStepClock(1100, 0.1f);   // per sub-step
///     ...
///     Movement::getInstance()->tearDown();
///     Movement::destroyInstance();
///
/// Each frame (update) serves the path searches once and then moves every entity under
/// movement control in sub-steps of at most the host's maximum length: a surface test
/// (updateSurfaces), then, in ascending entity ID order, the entity's actuator steps, its
/// command is finished or ended, or its motion is clamped to the type's maximum speed,
/// turned within the type's rotation limit (rotateEntity), traced over the mesh and handed
/// to the host.
///
/// The host may call back into the library from any callback, and may remove any entity
/// there, the one being moved included: a removed record leaves the registry at once, but
/// is deleted (with its running actuator) only once the step using it is over, and the
/// frame looks the entity up again after every host call. Likewise the host may change an
/// entity's commands inside its running actuator's calls: the actuator let go lives on until
/// the step is over, and its answers of that step are dropped (the entity does not move).
/// Entities registered from a callback join the loop at their ID's place. A frame cannot run
/// inside another: a nested update is refused (an Error record) and changes nothing. The
/// host ends the movement library from a callback through Interface, which asks the
/// running frame to stop (stopUpdate) and ends it once the frame has returned.
///
/// The mesh is not owned and must outlive the core. The managers come from the core's
/// allocator. Used on the host's thread only; not locked.
///
/// Failures: unknown entity IDs throw Exceptions::ArgumentException "Can't find entity " +
/// ID, argument "entityID", as each operation says; the host's and the behaviours'
/// exceptions pass through the frame, which then ends with its clock at the end of the
/// sub-step that failed. The configuration reader answers false after an Error record of
/// the common log reporter, or passes the exceptions of the objects it makes.
class VESKMOVE2_API Movement : public Common::Singleton<Movement> {
public:
    /// The main up axis without a mesh: z.
    static constexpr unsigned char DEFAULT_UP_AXIS = DEFAULT_MOVEMENT_UP_AXIS;
    /// How deep the configuration's actuators may nest inside each other: the reader builds
    /// them recursively, so a hostile file must not exhaust the stack.
    static constexpr unsigned int MAX_ACTUATOR_NESTING = 64;
    /// How far ahead of the clock a frame's time may lie, milliseconds: the host's clock
    /// wraps round 2^32 ms, so a time counts as later than the clock when the unsigned
    /// difference is at most half that range, and as earlier (ignored) beyond.
    static constexpr uint32_t MAX_FRAME_AHEAD_MS = 0x7fffffffu;
    /// How many sub-steps one update runs at most: a frame after a long stall of the host's
    /// clock (a day at 33 ms per sub-step is 2.6 million of them) would otherwise take as
    /// long to catch up. The whole sub-steps beyond are skipped (see update).
    static constexpr unsigned int MAX_SUB_STEPS_PER_UPDATE = 1000;

    /// One configured actuator while the configuration is read: its prototype (owned) and
    /// its entries in the file's order, each naming a behaviour prototype or another
    /// actuator.
    struct VESKMOVE2_API ActuatorStruct : public Common::Memory::MemoryManaged {
        /// One entry: a behaviour type name (`isActuator` false) or an actuator name.
        struct Entry {
            Common::BasicString<char> name;
            bool isActuator;
        };
        ActuatorStruct();
        /// Deletes the prototype.
        ~ActuatorStruct() override;
        ActuatorStruct(ActuatorStruct const&) = delete;
        ActuatorStruct& operator=(ActuatorStruct const&) = delete;

        /// The prototype made from the actuator's type word; owned, null until made.
        Actuator* mPrototype;
        /// The entries in order.
        Common::Container::Vector<Entry> mEntries;
    };

    /// A core without mesh and managers; clock at 0 with sub-step length 0; a plain
    /// SearchConfigFactory from the core's allocator as the default formation factory.
    /// Memory::OutOfMemoryException when the allocator has no room for it.
    Movement();
    /// Tears down what is still set up.
    ~Movement() override;

    Movement(Movement const&) = delete;
    Movement& operator=(Movement const&) = delete;

    /// Remembers `navMesh` (not null) and its main up axis (published with
    /// publishMovementUpAxis unless another core is the instance), takes the library's
    /// GameInterface and makes the managers; managers of an earlier setUp are torn down
    /// first. A null mesh raises the assertion "navMesh != nullptr" and sets nothing up.
    /// Memory::OutOfMemoryException when the allocator has no room for a manager.
    void setUp(Map::NavMeshContainer const* navMesh);
    /// Destroys the managers (in this order: the entity registry, the path searches, the
    /// command manager, the formations) and forgets the mesh (publishing the default up
    /// axis unless another core is the instance).
    void tearDown();

    /// Makes a core from `allocator` and sets it up on `navMesh` with the configuration file
    /// `configFile` (setUp, then initFromXML, as Interface::initMovement starts movement),
    /// while the instance goes on unchanged. The new core stands in as the instance meanwhile,
    /// because what the configuration makes keeps the core it was made for; the instance
    /// before comes back afterwards, also when the reader throws. The new core, owned by the
    /// caller, which makes it the instance with installSuccessor or deletes it; null when the
    /// file is refused (after initFromXML's records) or `navMesh` is null (after setUp's
    /// assertion). Memory::OutOfMemoryException and the reader's exceptions pass on, and
    /// nothing is kept.
    static Movement* configureSuccessor(Common::SharedPtr<Common::Memory::Allocator> const& allocator,
                                        Common::BasicString<char> const& configFile,
                                        Map::NavMeshContainer const* navMesh);
    /// Makes `successor` (from configureSuccessor; owned from now on) the instance, and its
    /// mesh's main up axis the published one. There must be no instance: otherwise the
    /// assertion "Movement::getInstance() == NULL" / "the running core must be closed first",
    /// and `successor` is deleted.
    static void installSuccessor(Movement* successor);

    /// The mesh given to setUp; null before.
    Map::NavMeshContainer const* getNavMesh() const { return mNavMesh; }
    /// The main up axis of the mesh (getMainUpAxis of its up direction); 2 (z up) without
    /// a mesh.
    unsigned char getMainUpAxis() const { return mMainUpAxis; }
    /// The entity registry; null unless set up.
    EntityManager* getEntityManager() const { return mEntityManager; }
    /// The path searches; null unless set up.
    PathManager* getPathManager() const { return mPathManager; }
    /// The actuators of the commands; null unless set up.
    CommandManager* getCommandManager() const { return mCommandManager; }
    /// The formations of the configuration; null unless set up.
    FormationManager* getFormationManager() const { return mFormationManager; }
    /// The holder of the host's Callback; null unless set up.
    GameInterface* getGameInterface() const { return mGameInterface; }

    /// The movement clock: the end of the last sub-step, milliseconds.
    uint32_t getCurrentTime() const { return mLastTime; }
    /// The length of the current sub-step, seconds.
    float getStepLength() const { return mStepLength; }
    /// Starts a sub-step that ends at `stepEndMs` and lasts `stepSeconds`.
    void setStepClock(uint32_t stepEndMs, float stepSeconds);

    /// The compiled search configuration of the entities of `type`: the type's own, or, when
    /// it has none (or `type` is null), the path manager's default; empty unless set up.
    Map::Path::CompiledSearchConfigPtr getTypeSearchConfig(TypeInfo const* type) const;

    /// The factory of the search configurations of groups whose formation names none
    /// (LeaderInfo takes it when it is made).
    SearchConfigFactoryPtr const& getDefaultFormationSearchConfigFactory() const {
        return mDefaultFormationSearchConfigFactory;
    }
    /// Keeps `factory` as the default formation factory, releasing the one held; groups made
    /// before keep theirs.
    void setDefaultFormationSearchConfigFactory(SearchConfigFactoryPtr const& factory) {
        mDefaultFormationSearchConfigFactory = factory;
    }

    // --- the frame -----------------------------------------------------------------------

    /// One frame at `timeMs` (the host's clock, milliseconds). Nothing happens unless
    /// `timeMs` is later than the clock: before the clock has started, greater than 0; from
    /// then on at most MAX_FRAME_AHEAD_MS ahead by unsigned difference, so the frames go on
    /// when the host's 32-bit clock wraps round. The first such call only starts the
    /// clock. Later calls let the path manager search with `pathBudget` steps (above
    /// INT_MAX: INT_MAX), then run sub-steps of `maxStepMs` (the first one shorter
    /// when less time has passed) while they end no later than `timeMs`; the rest waits for
    /// the next call. After MAX_SUB_STEPS_PER_UPDATE sub-steps the clock jumps over the whole
    /// sub-steps still due, the rest below `maxStepMs` being carried as usual, and the Error
    /// record "update skipped " + milliseconds + " ms after " + MAX_SUB_STEPS_PER_UPDATE +
    /// " sub-steps" goes to the common log reporter, once per such update. Each sub-step calls Callback::beginStep and, when entities are
    /// registered, tests their surfaces and moves them. `maxStepMs` 0 raises the assertion
    /// "maxStepMs > 0" / "maximum step length must be positive" and does nothing. Called
    /// from inside a running update (from a host callback), it writes the Error record
    /// "update called from inside update" to the common log reporter and does nothing.
    void update(unsigned int timeMs, unsigned int maxStepMs, unsigned int pathBudget);
    /// Whether an update is running (the caller is inside one of its host callbacks).
    bool isUpdating() const { return mUpdating; }
    /// Asks the running update to stop: once the host call in progress returns, the frame
    /// calls the host no more and returns, its clock at the current sub-step's end. Nothing
    /// happens outside an update. Interface defers the library's close and start to this
    /// point, so that the frame never runs on managers that are gone.
    void stopUpdate();
    /// Whether the running update has been asked to stop: the library then sends the host
    /// no more reports until the update has returned.
    bool isStopping() const { return mStopRequested; }
    /// The surface test of one sub-step: every entity under control whose ground position
    /// left its cached node is looked up on the mesh; the node found is cached (also when
    /// none is), and entering a node of another surface type (from outside the mesh too)
    /// sends a MoveSurfaceChangedReport (behaviour type 2, report type 7).
    void updateSurfaces();
    /// Turns `entityID` towards `wantedRotation` (radians; below 0 taken + 2π), smoothed
    /// over its recent headings unless it is a leader, by at most the sub-step length times
    /// the type's maximum rotation speed, and hands the new rotation to the host
    /// (setEntityRotation). The speed factor 1 − (0.5 / maximum rotation speed) × the angle
    /// turned; a type whose maximum rotation speed is not above 0 does not turn and answers
    /// 1. An unknown ID throws ArgumentException "Can't find entity " + ID.
    float rotateEntity(int entityID, float wantedRotation);
    /// Turns `current` towards `target` (both radians in [0, 2π]) the short way round by at
    /// most `maxTurn`; `target`, out: the new rotation in [0, 2π). The angle turned. A value
    /// out of range raises the assertion "rotation>= .0f && rotation<= (float32)V_TWOPI" /
    /// "Rotation angle out of bounds: " + value (for `target`: "targetRotation>= ..." /
    /// "Target angle out of bounds: "), and the turn is computed all the same.
    static float limitRotation(float& target, float current, float maxTurn);

    // --- entities, groups and commands ---------------------------------------------------

    /// Registers `entityID` of entity type `entityTypeID` (EntityManager::registerEntity); an
    /// entity registered under the ID is removed first as removeEntity removes it.
    void registerEntity(int entityID, int entityTypeID);
    /// Removes `entityID`; a group's leader with its group (removeFormation). An unknown ID
    /// throws ArgumentException "Can't find entity " + ID.
    void removeEntity(int entityID);
    /// Removes the group led by `groupID` (EntityManager::removeFormation and its failures).
    void removeFormation(int groupID);
    /// Registers the group `groupID` of type `entityTypeID` with `members` in the formation of
    /// index `formationIndex` (FormationManager::getFormation and its failures); an entity
    /// registered under the ID is removed first. The answer of
    /// EntityManager::registerFormation.
    bool registerFormation(int groupID, int entityTypeID, Common::Container::Vector<int> const& members,
                           unsigned int formationIndex);
    /// As above with the formation named `formationName`; a name the manager knows without a
    /// formation throws ArgumentException "Unknown group name " + name, argument "unknown
    /// name".
    bool registerFormation(int groupID, int entityTypeID, Common::Container::Vector<int> const& members,
                           Common::BasicString<char> const& formationName);
    /// Gives the leader `groupID` the formation of index `formationIndex` and assigns its
    /// slots anew (LeaderInfo::assignSlots, whose answer it returns); false when the table
    /// has no formation there. An unknown ID raises an assertion with an empty condition and
    /// the message "Can't find leader " + ID, an entity that leads no group "Entity " + ID +
    /// " is no leader"; both answer false. FormationManager::getFormation's failures pass.
    bool switchFormation(int groupID, unsigned int formationIndex);
    /// As above with the formation named `formationName`.
    bool switchFormation(int groupID, Common::BasicString<char> const& formationName);
    /// Recomputes the layout of the group `groupID` (LeaderInfo::rebuild). Throws
    /// ArgumentException "Can't find leader " + ID, or "Entity " + ID + " is no leader".
    void rebuildFormation(int groupID);
    /// As above, moving `members` (LeaderInfo::compactSlots).
    void rebuildFormation(int groupID, Common::Container::Vector<int> const& members);
    /// A leader's own ID, a member's group ID, -1 for any other entity. An unknown ID throws
    /// ArgumentException "Entity " + ID + " not found".
    int getFormationIDFromEntityID(int entityID);
    /// The "id" of the group's formation; failures as rebuildFormation.
    int getFormationTypeID(int groupID);
    /// `out`: the name of the group's formation; failures as rebuildFormation.
    void getFormationTypeName(Common::BasicString<char>& out, int groupID);
    /// Appends the group's member IDs in ascending order to `out` (not cleared); failures as
    /// rebuildFormation.
    void getFormationMembers(int groupID, Common::Container::Vector<int>& out);

    /// Drops the commands of the command's entity without a report and starts a copy of
    /// `command`. True; an unknown entity throws ArgumentException "Can't find entity " + ID.
    bool setCommand(MoveCommand const& command);
    /// Ends the running command of `entityID` (EntityInfo::finishCommand) without calling the
    /// host; failures as setCommand.
    void cancelCommand(int entityID);
    /// Appends a copy of `command` to its entity's queue; true; failures as setCommand.
    bool queueCommandBack(MoveCommand const& command);
    /// Starts a copy of `command` before the running one; true; failures as setCommand.
    bool queueCommandFront(MoveCommand const& command);
    /// The running command of `entityID`, else its idle command; the library's own. Failures
    /// as setCommand.
    MoveCommand const* getCurrentCommand(int entityID);
    /// Why the entity's last command that ended with a status ended (EntityInfo::
    /// mLastEndReason); failures as setCommand.
    EndReason getCommandEndReason(int entityID);
    /// The length of the entity's current path; 0 without one. Failures as setCommand.
    float getPathLength(int entityID);
    /// The cost of the entity's current path from its first segment on; 0 without one.
    /// Failures as setCommand.
    float getPathCost(int entityID);

    // --- the configuration ---------------------------------------------------------------

    /// Reads the movement configuration `fileName` (through ResourceInterface::openReadStream)
    /// into the managers: behaviour prototypes, actuators, the command mappings per entity
    /// type, the alternates, the entity types and the formations. False after an Error record
    /// of the common log reporter ("Failed to open config file: " + name, "XML rootnode has
    /// to be a \"vesk_movement\" node", and the readers' own), or after the tree reader's
    /// assertion for a missing element. The parser's exceptions and those of the objects made
    /// (unknown command, shape, move or formation words, names taken twice, entries naming
    /// nothing) pass through. What the managers took before a failure stays with them.
    bool initFromXML(Common::BasicString<char> const& fileName);
    /// Reads "movement_config": the behaviour prototypes and the actuator structures.
    bool parseInternalConfig(Common::Parser::XML::XMLNodeElements* element);
    /// Reads "mappings": which entity types use each command mapping, and the alternates.
    bool parseMappings(Common::Parser::XML::XMLNodeElements* element);
    /// Reads "entity_types" into the registry's types (the first of an ID stays).
    bool parseEntityTypes(Common::Parser::XML::XMLNodeElements* element);
    /// Reads "formations" into the formation manager.
    bool parseFormations(Common::Parser::XML::XMLNodeElements* element);
    /// Reads "commands": builds each mapping's actuator and hands clones to the command
    /// manager for every entity type that uses it and as an alternate.
    bool parseCommands(Common::Parser::XML::XMLNodeElements* element);
    /// Adds to `target` a clone of every entry of `structure`, in order: behaviour
    /// prototypes (given the current mapping's parameters for their type) and other
    /// actuators built the same way. False when an initFromXML answers false, or after an
    /// Error record for an actuator that contains itself ("Actuator " + name + " refers to
    /// itself") or nests deeper than MAX_ACTUATOR_NESTING. Entries naming nothing throw
    /// ArgumentException, argument "actuatorStruct": "Can't find " + name for an actuator,
    /// "Can't find behaviour " + name + "\nIf it's already added in the config file, please
    /// check spelling" for a behaviour.
    bool buildActuator(Actuator* target, ActuatorStruct const* structure);

private:
    struct ConfigTables;
    class LoopCorrection;
    class RunningFrame;

    /// One sub-step of `entity` (under control).
    void stepEntity(EntityInfo* entity);
    /// The distance a move of `entity` from `position` (unit `direction`, up to `distance`)
    /// gets when started from the node the node search finds there instead of the entity's
    /// own, for a move that got nowhere from its own: only for another node whose ground
    /// there lies within half a cube of the own one's; else 0. Leaves the motion trace's end
    /// height for the caller when it answers more than 0.
    float moveFromSharedCorner(EntityInfo const& entity, Common::Math::Vec3<float> const& position,
                               Common::Math::Vec3<float> const& direction, float distance, float clearance);
    /// The surface test of `entity` (under control).
    void testSurface(EntityInfo* entity);
    /// Visits every entity under control in ID order with `visit`, keeping the loop
    /// position valid while entities are removed by the host.
    template <class Visit>
    void visitEntities(Visit visit);
    /// Publishes the main up axis (publishMovementUpAxis) unless another core is the
    /// instance.
    void publishAxis() const;
    /// Whether the frame time `timeMs` lies after the clock (see update).
    bool isAfterClock(uint32_t timeMs) const;
    /// Moves the clock over the whole sub-steps of `maxStepMs` still due before `timeMs`
    /// and writes update's Error record of the skipped time.
    void skipSubSteps(uint32_t timeMs, unsigned int maxStepMs);
    /// rotateEntity for a found record, the host's rotation `current` given.
    float turnEntity(EntityInfo& entity, float wanted, float current);
    /// The leader record of `groupID`, or the exceptions of rebuildFormation.
    LeaderInfo* requireLeader(int groupID);
    /// switchFormation's lookup with its assertions; null after one.
    LeaderInfo* leaderToSwitch(int groupID);
    /// Registers the group with `formation` (null: the registry refuses it).
    bool registerGroup(int groupID, int entityTypeID, Common::Container::Vector<int> const& members,
                       Formation* formation);
    /// The command's entity record, or ArgumentException "Can't find entity " + ID.
    EntityInfo* commandEntity(MoveCommand const& command);


    EntityManager* mEntityManager;
    CommandManager* mCommandManager;
    GameInterface* mGameInterface;
    PathManager* mPathManager;
    FormationManager* mFormationManager;
    uint32_t mLastTime;
    float mStepLength;
    SearchConfigFactoryPtr mDefaultFormationSearchConfigFactory;
    Map::NavMeshContainer const* mNavMesh;
    /// The tracer of the motion step over `mNavMesh`, kept from setUp to tearDown: making
    /// one per entity and frame costs locked reference counts.
    std::optional<Map::Path::NavMeshRayTrace> mMotionTrace;
    unsigned char mMainUpAxis;
    /// The first effective update has set the clock.
    bool mClockStarted;
    /// The entity being visited by the frame's loops; the registry's end outside them.
    EntityManager::EntityMap::iterator mLoopPosition;
    /// A removal has already moved the loop position to the next entity.
    bool mLoopAdvanced;
    /// An update is running.
    bool mUpdating;
    /// The host has asked the running update to stop (stopUpdate).
    bool mStopRequested;
    /// The name tables of the configuration being read; null outside initFromXML.
    ConfigTables* mConfig;
};

}  // namespace VeskMove2

namespace Common {
extern template class Singleton<VeskMove2::Movement>;
}

}  // namespace VESK

#endif
