#ifndef VESK_VESKMOVE2_INTERFACE_H
#define VESK_VESKMOVE2_INTERFACE_H

#include <vesk/common/callback/fileiocallback.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/path/compiledsearchconfigptr.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/endreason.h>
#include <vesk/veskmove2/movecommand.h>
#include <vesk/veskmove2/pathmanager/pathsearchtype.h>
#include <vesk/veskmove2/searchconfigfactory.h>

namespace VESK {
namespace Map {
class NavMeshContainer;
}

namespace VeskMove2 {

/// The host's entry to veskmove2. Start the common library first, then the map library
/// (path searches take their memory from it), then this one:
///
///     VESK::Common::Interface::initLibrary();
///     VESK::Map::Interface::initLibrary();
///     VESK::VeskMove2::Interface::initLibrary(SharedPtr<Callback>(new MyCallback()));
///     // ... use the library ...
///     VESK::VeskMove2::Interface::closeLibrary();
///     VESK::Map::Interface::closeLibrary();
///     VESK::Common::Interface::closeLibrary();
///
/// Movement runs on a mesh between initMovement and closeMovement; every other operation
/// needs it:
///
///     Interface::initMovement("movement.xml", navMesh);   // false: see the log
///     Interface::registerEntity(7, 1);
///     Interface::setCommand(MoveCommandPosition(goal, 7, 0.5f));    // position first
///     Interface::update(nowMs, 33, 1000);                 // per frame
///     Interface::closeMovement();
///
/// The start is not counted: one closeLibrary ends the library however often it was
/// started. Not locked: the host calls the library from one thread at a time, and the host
/// callback is called back on that thread, from inside the Interface call that causes it;
/// it may call Interface operations itself, and remove entities, there. Inside the host's
/// code run by an operation that may call it (initMovement through the file callback,
/// registerEntity, removeEntity, switchMovementControl, update, setCommand,
/// queueCommandBack, queueCommandFront, cancelCommand, registerFormation, removeFormation,
/// switchFormation, and setGroupSearchConfigFactory through a search configuration factory
/// of the host's), closeMovement, initMovement and closeLibrary are deferred: the operation
/// goes on with the core it began with, a running frame stops once that host call returns
/// and calls the host no more, and the requests are carried out in order when the outermost
/// such operation returns (or throws). A nested update is refused.
///
/// Failures: unknown entity and group IDs throw Exceptions::ArgumentException (a pointer the
/// catcher deletes) "Can't find entity " + ID, argument "entityID", unless an operation says
/// otherwise. Operations called without movement (before initMovement, after closeMovement)
/// raise the assertion "Movement::getInstance() != NULL" / "Make a call to
/// VESK::VeskMove2::Interface::initMovement(...) first !" and answer false, 0, -1, null or an
/// empty pointer.
class VESKMOVE2_API Interface {
public:
    typedef Map::Path::CompiledSearchConfigPtr SearchConfigPtr;

    /// Starts the library: takes the common global allocator, makes the ResourceInterface
    /// with `fileIO`, or with a new default FileIOCallbackWin32 (local files) when it is
    /// empty, and the GameInterface holding `callback`.
    ///
    /// Without a started common library it raises the assertion "allocator != NULL" with the
    /// message "Make a call to VESK::Common::Interface::initLibrary(...) first !" and the
    /// library stays stopped; an empty `callback` raises "!callback.isNull()" and the
    /// library stays stopped too. A second call without closeLibrary raises "there is
    /// already an instance of this singleton object" and keeps the first resource interface
    /// and the first callback, ignoring its arguments.
    static void initLibrary(Common::SharedPtr<Callback> const& callback,
                            Common::SharedPtr<Common::Callback::FileIOCallback> const& fileIO =
                                Common::SharedPtr<Common::Callback::FileIOCallback>());
    /// Stops the library: closeMovement, then destroys the GameInterface (releasing the host
    /// callback) and the ResourceInterface (releasing the file callback and the allocator).
    /// Nothing happens when the library is stopped. Deferred inside the host's code (see
    /// above): the library stops when the outermost operation returns.
    static void closeLibrary();

    // --- movement on a mesh ----------------------------------------------------------------

    /// Starts movement on `navMesh` (not copied; it must outlive movement) with the
    /// configuration file `configFile`, read through the library's file callback
    /// (Movement::initFromXML). False when the file is refused: movement is then closed
    /// again. The reader's exceptions (XML syntax, unknown words) pass to the caller and
    /// leave movement in place. Without a started library: the assertion
    /// "ResourceInterface::getInstance() != NULL" / "Make a call to
    /// VESK::VeskMove2::Interface::initLibrary(...) first !" and false. Call once between
    /// closes. Inside the host's code (see above) the file is read and checked at once, the
    /// running movement untouched, and a running frame stops: false for a refused file (after
    /// its Error record), and movement ends when the outermost operation returns, as a
    /// direct call ends it; true otherwise, and the new movement takes the running one's
    /// place when the outermost operation returns. The reader's exceptions pass to the
    /// caller and change nothing. After a deferred closeLibrary: the assertion above and
    /// false.
    static bool initMovement(Common::BasicString<char> const& configFile, Map::NavMeshContainer const* navMesh);
    /// Ends movement: the entity registry, the path searches, the command manager and the
    /// formations go, then the core. Nothing happens without movement. Deferred inside the
    /// host's code (see above): movement ends when the outermost operation returns.
    static void closeMovement();

    // --- entities and the frame ------------------------------------------------------------

    /// Registers `entityID` of type `entityTypeID`; -1 asks the host (getEntityTypeID). An
    /// entity registered under the ID is removed first. A type the configuration does not
    /// define is described by the host (Callback::getEntityHardSize ...) at its first entity.
    static void registerEntity(int entityID, int entityTypeID);
    /// Removes `entityID`; a group's leader together with its group.
    static void removeEntity(int entityID);
    /// `on` false: the frame no longer moves `entityID` or tests its surface; true: it does
    /// again, the running command starting afresh. New entities are under control.
    static void switchMovementControl(int entityID, bool on);
    /// One frame at `timeMs` (milliseconds) in sub-steps of at most `maxStepMs` (above 0),
    /// with `pathBudget` path search steps (Movement::update; at most
    /// Movement::MAX_SUB_STEPS_PER_UPDATE sub-steps, the time beyond skipped with an Error
    /// record); then, unless it runs inside another operation, what the host asked of the
    /// library's life meanwhile (closeMovement, initMovement, closeLibrary).
    /// From inside a callback of update: the Error record "update called from inside
    /// update", and nothing changes.
    static void update(unsigned int timeMs, unsigned int maxStepMs, unsigned int pathBudget);
    /// The velocity of the entity's last move (per second, on the mesh's horizontal pair).
    static Common::Math::Vec2<float> getEntityVelocity(int entityID);
    /// The entity's type ID; -1 for an unknown entity (no exception).
    static int getEntityTypeID(int entityID);
    /// Registered records (group leaders included) minus those out of movement control.
    static unsigned int getNumberOfEntities();
    /// The length of the entity's current path; 0 without one.
    static float getPathLength(int entityID);
    /// The cost of the entity's current path from its first segment on; 0 without one.
    static float getPathCost(int entityID);
    /// The mesh given to initMovement.
    static Map::NavMeshContainer const* getCurrentNavMesh();
    /// Not supported: the assertion "false" / "streaming not yet supported" and false.
    static bool saveMovementState(Common::BasicString<char> const& fileName);
    /// Not supported: the assertion "false" / "streaming not yet supported" and false.
    static bool loadMovementState(Common::BasicString<char> const& fileName, Common::BasicString<char> const& first,
                                  Common::BasicString<char> const& second);

    // --- commands (the library keeps its own copies) ---------------------------------------

    /// Drops the entity's commands without a report and starts a copy of `command`; true.
    /// An unknown entity throws ("Can't find entity " + the command's entity ID).
    static bool setCommand(MoveCommand const& command);
    /// Appends a copy of `command` to its entity's queue (starting it when idle); true.
    static bool queueCommandBack(MoveCommand const& command);
    /// Starts a copy of `command` now; the running one waits first in line; true.
    static bool queueCommandFront(MoveCommand const& command);
    /// Ends the running command as a done one ends, without calling the host; the next one
    /// starts.
    static void cancelCommand(int entityID);
    /// The running command, else the entity's idle command; the library's own.
    static MoveCommand const* getCurrentCommand(int entityID);
    /// Why the entity's last command that ended with a status (Callback::commandEnded) ended:
    /// valid from inside that commandEnded on, until its next command ends or finishes;
    /// END_REASON_NONE when the last one finished or none ended yet, and without movement.
    /// describeEndReason puts it in words. An unknown entity throws ("Can't find entity " +
    /// the ID).
    static EndReason getCommandEndReason(int entityID);

    // --- behaviour switches (CommandManager) -----------------------------------------------

    /// The alternate `alternateName` serves `type` commands of `entityID` from its next
    /// command on (CommandManager::switchEntityBehaviour and its exceptions).
    static void switchEntityBehaviour(int entityID, MoveCommand::CommandType type,
                                      Common::BasicString<char> const& alternateName);
    /// As above with the alternate numbered `alternateID`.
    static void switchEntityBehaviour(int entityID, MoveCommand::CommandType type, unsigned int alternateID);
    /// Drops the entity's switch for `type` (CommandManager::resetEntityBehaviour).
    static void resetEntityBehaviour(int entityID, MoveCommand::CommandType type);
    /// As switchEntityBehaviour for every entity of `entityTypeID`.
    static void switchTypeBehaviour(int entityTypeID, MoveCommand::CommandType type,
                                    Common::BasicString<char> const& alternateName);
    /// As above with the alternate numbered `alternateID`.
    static void switchTypeBehaviour(int entityTypeID, MoveCommand::CommandType type, unsigned int alternateID);
    /// Drops the type's switch for `type` (CommandManager::resetTypeBehaviour).
    static void resetTypeBehaviour(int entityTypeID, MoveCommand::CommandType type);

    // --- groups (a group is known by its leader's entity ID) -------------------------------

    /// Registers the group `groupID` of type `entityTypeID` in the formation of index
    /// `formationIndex` with `members` (Movement::registerFormation and its failures).
    static bool registerFormation(int groupID, int entityTypeID, Common::Container::Vector<int> const& members,
                                  unsigned int formationIndex);
    /// As above with the formation named `formationName`.
    static bool registerFormation(int groupID, int entityTypeID, Common::Container::Vector<int> const& members,
                                  Common::BasicString<char> const& formationName);
    /// Removes the group's leader and releases its members.
    static void removeFormation(int groupID);
    /// Gives the group the formation of index `formationIndex` (Movement::switchFormation).
    static bool switchFormation(int groupID, unsigned int formationIndex);
    /// As above with the formation named `formationName`.
    static bool switchFormation(int groupID, Common::BasicString<char> const& formationName);
    /// Recomputes the group's layout (Movement::rebuildFormation).
    static void rebuildFormation(int groupID);
    /// As above, with `members` moving.
    static void rebuildFormation(int groupID, Common::Container::Vector<int> const& members);
    /// A leader's own ID, a member's group, -1 otherwise; "Entity " + ID + " not found".
    static int getFormationIDFromEntityID(int entityID);
    /// The "id" of the group's formation.
    static int getFormationTypeID(int groupID);
    /// `out`: the name of the group's formation.
    static void getFormationTypeName(Common::BasicString<char>& out, int groupID);
    /// Appends the group's member IDs in ascending order to `out` (not cleared first).
    static void getFormationMembers(int groupID, Common::Container::Vector<int>& out);

    // --- search configurations -------------------------------------------------------------

    /// The path strategy of types that set none (PathManager::setDefaultPathSearch).
    static void setDefaultPathSearch(PathSearchType type, float subdivisionLength);
    /// Whether paths are pulled tight through the edges they cross before entities follow
    /// them, each keeping its entity's hard radius off the corners where the walkable mesh
    /// ends (PathManager::setStraightPaths); nothing before initMovement. initMovement turns
    /// it on when the mesh's loaded sectors hold nodes whose ground follows their corners (a
    /// coarse mesh, whose large nodes make paths through their edge midpoints zigzag) and off
    /// otherwise; call this afterwards to choose otherwise.
    static void setStraightPaths(bool straight);
    /// The configuration of types that have none of their own.
    static void setDefaultSearchConfig(SearchConfigPtr const& config);
    /// The type's configuration; entities registered afterwards start with it. An unknown
    /// type: the assertion "typeInfo != NULL" / "invalid entityTypeID", nothing set.
    static void setEntityTypeSearchConfig(int entityTypeID, SearchConfigPtr const& config);
    /// The type's path strategy; an unknown type as setEntityTypeSearchConfig.
    static void setEntityTypePathSearch(int entityTypeID, PathSearchType type, float subdivisionLength);
    /// The type's configuration, else the default one. An unknown type: the assertion
    /// "entityType != NULL" / "invalid entityID" and an empty pointer.
    static SearchConfigPtr const& getEntityTypeSearchConfig(int entityTypeID);
    /// The entity's own configuration. An unknown entity: the assertion "entity != NULL" /
    /// "invalid entityID", nothing set.
    static void setEntitySearchConfig(int entityID, SearchConfigPtr const& config);
    /// The entity's configuration; an unknown entity as setEntitySearchConfig, and an empty
    /// pointer.
    static SearchConfigPtr const& getEntitySearchConfig(int entityID);
    /// The factory of the groups in the formation of index `formationIndex`
    /// (FormationManager::getFormation's exception for an index out of range; nothing for
    /// an index without formation).
    static void setFormationSearchConfigFactory(unsigned int formationIndex, SearchConfigFactoryPtr const& factory);
    /// The formation's factory, else the default formation factory.
    static SearchConfigFactoryPtr const& getFormationSearchConfigFactory(unsigned int formationIndex);
    /// The factory of groups whose formation has none (a plain SearchConfigFactory at
    /// first).
    static void setDefaultFormationSearchConfigFactory(SearchConfigFactoryPtr const& factory);
    /// The default formation factory.
    static SearchConfigFactoryPtr const& getDefaultFormationSearchConfigFactory();
    /// The factory of one group, whose configuration is made anew at once. An unknown group:
    /// the assertion "leader != NULL" / "unknown groupid", nothing set.
    static void setGroupSearchConfigFactory(int groupID, SearchConfigFactoryPtr const& factory);
    /// The group's factory; an unknown group as above, and an empty pointer.
    static SearchConfigFactoryPtr const& getGroupSearchConfigFactory(int groupID);
    /// The group's compiled configuration; an unknown group as above, and an empty pointer.
    static SearchConfigPtr const& getGroupSearchConfig(int groupID);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
