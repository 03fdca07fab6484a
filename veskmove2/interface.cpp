/*
 * The host's entry points to the movement library: they fetch the movement core or one of its
 * managers, forward the call, and answer with a neutral value when there is no core. Calls that
 * may reach host code hold a HostCall while they run. As long as one is held, closeLibrary,
 * closeMovement and initMovement leave the running core alone, note the request in gDeferred and
 * ask the frame to stop. When the outermost HostCall ends, runDeferredLife ends movement, installs
 * a waiting successor and closes the library, in that order. The host calls initLibrary first,
 * then initMovement, then the entity, command, formation and path calls.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/interface.h>
#include <vesk/map/callback/fileiocallbackwin32.h>
#include <vesk/veskmove2/commandmanager.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/formation/formation.h>
#include <vesk/veskmove2/formation/formationmanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/leaderinfo.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/pathmanager/pathmanager.h>
#include <vesk/veskmove2/resourceinterface.h>
#include <vesk/veskmove2/typeinfo.h>

namespace VESK {
namespace VeskMove2 {

using Common::BasicString;
using Common::SharedPtr;
using Common::Container::Vector;

namespace {

// The answers of the reference getters when there is nothing to refer to.
Map::Path::CompiledSearchConfigPtr const gNoSearchConfig;
// Kept at namespace scope because the getters return references: an empty pointer made inside a
// getter would be gone before the caller could read it.
SearchConfigFactoryPtr const gNoFactory;

// The movement core; null after the assertion that movement has not started.
Movement* core() {
    Movement* movement = Movement::getInstance();
    VESK_ASSERT_COND(movement != nullptr, "Movement::getInstance() != NULL",
                     "Make a call to VESK::VeskMove2::Interface::initMovement(...) first !");
    // Execution can go on past the assertion with a null core, so callers test the result before
    // using it.
    return movement;
}

// Null without a core, and also when the core has no entity manager, a state initMovement checks
// for after setUp. Callers need just the one null test for both cases.
EntityManager* registry() {
    Movement* movement = core();
    return movement == nullptr ? nullptr : movement->getEntityManager();
}

// Same contract as registry(): one null test covers both a missing core and a missing manager.
CommandManager* commands() {
    Movement* movement = core();
    return movement == nullptr ? nullptr : movement->getCommandManager();
}

// Looks the type up with find, so that asking for an unknown ID adds no empty entry to the table.
// `entities` must not be null; the callers test it first. The record stays owned by the entity
// manager.
TypeInfo* typeInfo(EntityManager* entities, int entityTypeID) {
    auto found = entities->mTypes.find(entityTypeID);
    return found == entities->mTypes.end() ? nullptr : found->second;
}

// The leader of `groupID`; null after the assertion "unknown groupid".
LeaderInfo* group(int groupID) {
    EntityManager* entities = registry();
    EntityInfo* entity = entities == nullptr ? nullptr : entities->getEntity(groupID);
    // The mIsLeader test is what makes the downcast valid. The ID of an ordinary entity therefore
    // counts as an unknown group, just like an ID that is not registered.
    LeaderInfo* leader = entity != nullptr && entity->mIsLeader ? static_cast<LeaderInfo*>(entity) : nullptr;
    // The condition holds when `entities` is null, so a missing core raises core()'s assertion
    // alone and not a misleading "unknown groupid" on top.
    VESK_ASSERT_COND(entities == nullptr || leader != nullptr, "leader != NULL", "unknown groupid");
    return leader;
}

// Interface calls in progress that may call the host (its callback, its file callback, a
// search configuration factory of its own), nested ones counted.
unsigned int gHostCalls = 0;

// What the host asked of the library's life from inside a call that may call the host, done
// once the outermost such call has returned: the calls still run on the managers that a
// close or a new start would destroy. Later requests fold into earlier ones as the calls
// would have acted in order.
struct DeferredLife {
    // Set by either close, and by an initMovement whose new core could not be configured. It may
    // be set together with a successor: the old core ends, then the new one is installed.
    bool closeMovement = false;
    // Set together with closeMovement. While it is set, a further initMovement is refused as if
    // the library had already stopped.
    bool closeLibrary = false;
    // The core that an initMovement has set up and configured already, owned: it takes the
    // running core's place.
    Movement* successor = nullptr;

    // A successor counts on its own, since it replaces the running core even when no close was
    // requested.
    bool any() const { return closeMovement || closeLibrary || successor != nullptr; }
};
// Shared by the deferring calls, which fill it, and the last HostCall, which empties it. It owns
// the successor, but the struct has no destructor, so the pointer must be either installed or
// passed to dropSuccessor.
DeferredLife gDeferred;

// Forgets the core that a deferred initMovement has made, which a later request overrides.
void dropSuccessor() {
    // Deleting null does nothing, so this may be called whether or not a successor is waiting.
    // Clearing the pointer afterwards keeps runDeferredLife from installing a deleted core.
    delete gDeferred.successor;
    gDeferred.successor = nullptr;
}

// Asks a running frame to stop once the host call in progress returns: it must not go on
// moving entities, and calling the host, on a movement that is ending.
void stopRunningFrame() {
    // Asks getInstance directly rather than core(), because having no movement to stop is no error
    // here and must not assert.
    if (Movement* movement = Movement::getInstance()) {
        movement->stopUpdate();
    }
}

// Ends movement now; nothing may run on the core any more.
void endMovement() {
    // Ending movement that is not running is a silent no-op; closeLibrary and runDeferredLife rely
    // on this.
    if (Movement::getInstance() == nullptr) {
        return;
    }
    // The core is torn down while getInstance still returns it, and destroyed only afterwards.
    Movement::getInstance()->tearDown();
    Movement::destroyInstance();
}

// Carries out what the host asked for during the calls that have just returned.
void runDeferredLife() {
    // The requests are copied out and cleared before any is acted on. If an Interface call made
    // during the teardown brings the host call count back to 0, its HostCall then finds nothing
    // pending and does not run the same requests a second time. Ownership of the successor moves
    // to the local copy.
    DeferredLife const requested = gDeferred;
    gDeferred = DeferredLife();
    // Inside one callback, closeMovement followed by initMovement leaves closeMovement true and a
    // successor: the old core ends and the new one is installed below. In the reverse order
    // closeMovement drops the successor, so movement just ends.
    if (requested.closeMovement || requested.successor != nullptr) {
        endMovement();
    }
    // Comes after endMovement because the successor takes the place of the instance that was
    // destroyed there.
    if (requested.successor != nullptr) {
        Movement::installSuccessor(requested.successor);
    }
    // Comes last. The host call count is 0 here, so closeLibrary acts at once instead of deferring
    // again, and its own endMovement copes with there being no core left.
    if (requested.closeLibrary) {
        Interface::closeLibrary();
    }
}

// Counts an Interface call that may call the host for its own lifetime; the outermost one
// carries out, as it ends, what the host asked of the library's life meanwhile, also when
// an exception of the host's passes through it (nothing carried out there throws).
class HostCall {
public:
    // Declared as the first local of a call, so that it is destroyed last, after the other locals
    // that may still use the core.
    HostCall() { ++gHostCalls; }
    ~HostCall() {
        // Only the outermost call gets to 0. If update (count 1) calls the host and the host calls
        // removeEntity (count 2), the inner return brings the count to 1 and runs nothing; the
        // requests are carried out when update itself returns and the count is 0.
        if (--gHostCalls == 0 && gDeferred.any()) {
            runDeferredLife();
        }
    }
    // A copy would lower the count without having raised it, so deferred requests would run while
    // an outer call is still using the core.
    HostCall(HostCall const&) = delete;
    HostCall& operator=(HostCall const&) = delete;
};

bool streamingUnsupported() {
    VESK_ASSERT_COND(false, "false", "streaming not yet supported");
    return false;
}

}  // namespace

// Needs the common library started, whose global allocator everything here is made from. Without
// that allocator or without a callback, a first start asserts and creates neither singleton, and a
// later initMovement then answers false.
void Interface::initLibrary(SharedPtr<Callback> const& callback,
                            SharedPtr<Common::Callback::FileIOCallback> const& fileIO) {
    SharedPtr<Common::Memory::Allocator> allocator = Common::Interface::getGlobalAllocator();
    VESK_ASSERT_COND(!allocator.isNull(), "allocator != NULL",
                     "Make a call to VESK::Common::Interface::initLibrary(...) first !");
    if (allocator.isNull()) {
        return;
    }
    // Every later operation talks to the host through the callback.
    VESK_ASSERT(!callback.isNull(), "The movement library needs a host callback");
    if (callback.isNull()) {
        return;
    }

    // An empty `fileIO` is allowed and stands for the default callback for local files. The choice
    // is made here because ResourceInterface requires a callback that is not empty.
    SharedPtr<Common::Callback::FileIOCallback> chosen = fileIO;
    if (chosen.isNull()) {
        chosen = new Common::Callback::FileIOCallbackWin32();
    }
    // A second start asserts here and keeps the first resource interface.
    ResourceInterface::createInstance(allocator, allocator, chosen);
    // ... and silently keeps the first callback.
    if (GameInterface::getInstance() == nullptr) {
        GameInterface::createInstance(allocator, callback);
    }
}

void Interface::closeLibrary() {
    // Called from inside a host call, for example from a callback during update: the managers
    // further up the call stack are still in use, so the close is only noted.
    if (gHostCalls > 0) {
        gDeferred.closeMovement = true;
        gDeferred.closeLibrary = true;
        // A core prepared by an earlier initMovement in the same host call would outlive the
        // request to close, so it is deleted right away.
        dropSuccessor();
        stopRunningFrame();
        return;
    }
    // The reverse of the start: the core is made from the resource interface's allocator and
    // reaches the host through the game interface, so it has to go before both.
    endMovement();
    GameInterface::destroyInstance();
    ResourceInterface::destroyInstance();
}

bool Interface::initMovement(BasicString<char> const& configFile, Map::NavMeshContainer const* navMesh) {
    ResourceInterface* resources = ResourceInterface::getInstance();
    VESK_ASSERT_COND(resources != nullptr, "ResourceInterface::getInstance() != NULL",
                     "Make a call to VESK::VeskMove2::Interface::initLibrary(...) first !");
    if (resources == nullptr) {
        return false;
    }
    // With a host call in progress, the running core cannot be set up again in place. A second
    // core is configured beside it and the switch is left to runDeferredLife.
    if (gHostCalls > 0) {
        // The library's own close is already on its way: as if it had happened.
        VESK_ASSERT_COND(!gDeferred.closeLibrary, "ResourceInterface::getInstance() != NULL",
                         "Make a call to VESK::VeskMove2::Interface::initLibrary(...) first !");
        if (gDeferred.closeLibrary) {
            return false;
        }
        // The file is read now, so that the answer is the file's; only the switch to the
        // new core waits until the frame has returned.
        Movement* successor = Movement::configureSuccessor(resources->getResourceAllocator(), configFile, navMesh);
        // Dropped only after the new core has been made: reading the file can call the host, which
        // may have left another successor in the meantime. The latest request wins, also when it
        // failed and `successor` is null.
        dropSuccessor();
        // From here gDeferred owns the core, until it is installed or dropped.
        gDeferred.successor = successor;
        // A refused file ends movement, as a direct call does.
        gDeferred.closeMovement = gDeferred.closeMovement || successor == nullptr;
        stopRunningFrame();
        return successor != nullptr;
    }
    // The file is read through the host's file callback.
    HostCall call;
    // An existing core is reused, so calling this again while movement runs sets up the same
    // instance with the new mesh and file.
    if (Movement::getInstance() == nullptr) {
        Movement::createInstance(resources->getResourceAllocator());
    }
    Movement* movement = Movement::getInstance();
    movement->setUp(navMesh);
    // The manager is tested first, so the file is read only if setUp has produced one.
    if (movement->getEntityManager() == nullptr || !movement->initFromXML(configFile)) {
        // Uses endMovement rather than closeMovement, which would merely defer because `call` is
        // counted. A failure also ends a movement that was running before this call.
        endMovement();
        return false;
    }
    return true;
}

void Interface::closeMovement() {
    if (gHostCalls > 0) {
        gDeferred.closeMovement = true;
        // A later close overrides an earlier initMovement from the same host call, so its prepared
        // core is deleted without having run.
        dropSuccessor();
        stopRunningFrame();
        return;
    }
    endMovement();
}

void Interface::registerEntity(int entityID, int entityTypeID) {
    HostCall call;
    Movement* movement = core();
    if (movement == nullptr) {
        return;
    }
    // A type of -1 means that the host's callback is asked for the entity's type. This is one
    // reason for the HostCall above. The game interface is used untested, relying on initLibrary
    // having run before there was a core.
    if (entityTypeID == -1) {
        entityTypeID = GameInterface::getInstance()->getCallback()->getEntityTypeID(entityID);
    }
    movement->registerEntity(entityID, entityTypeID);
}

void Interface::removeEntity(int entityID) {
    HostCall call;
    if (Movement* movement = core()) {
        movement->removeEntity(entityID);
    }
}

void Interface::switchMovementControl(int entityID, bool on) {
    HostCall call;
    if (EntityManager* entities = registry()) {
        // Declared after `call` and therefore destroyed before it, while the entity manager it was
        // given still exists.
        EntityManager::DeferredDeletion deferred(entities);
        entities->switchMovementControl(entityID, on);
    }
}

void Interface::update(unsigned int timeMs, unsigned int maxStepMs, unsigned int pathBudget) {
    // A close or restart requested by the host during the frame only stops the frame. The core is
    // destroyed or replaced when this goes out of scope, after update has returned.
    HostCall call;
    if (Movement* movement = core()) {
        movement->update(timeMs, maxStepMs, pathBudget);  // inside another frame: refused, with its record
    }
}

// This getter and those below hold no HostCall; the count is for calls that may reach host code.
Common::Math::Vec2<float> Interface::getEntityVelocity(int entityID) {
    EntityManager* entities = registry();
    return entities == nullptr ? Common::Math::Vec2<float>(0.0f, 0.0f) : entities->requireEntity(entityID)->mVelocity;
}

// Answers -1 both without a core and for an unknown entity. The same number passed to
// registerEntity means "ask the host", so it is not a usable type ID.
int Interface::getEntityTypeID(int entityID) {
    EntityManager* entities = registry();
    EntityInfo* entity = entities == nullptr ? nullptr : entities->getEntity(entityID);
    return entity == nullptr ? -1 : entity->mTypeID;
}

unsigned int Interface::getNumberOfEntities() {
    EntityManager* entities = registry();
    // Counts only entities under movement control: 10 records of which 3 are uncontrolled give 7.
    // The subtraction is unsigned, so mUncontrolledCount must not exceed the number of records or
    // the result wraps to a huge number.
    return entities == nullptr ? 0u
                               : static_cast<unsigned int>(entities->mEntities.size()) -
                                     static_cast<unsigned int>(entities->mUncontrolledCount);
}

float Interface::getPathLength(int entityID) {
    Movement* movement = core();
    return movement == nullptr ? 0.0f : movement->getPathLength(entityID);
}

float Interface::getPathCost(int entityID) {
    Movement* movement = core();
    return movement == nullptr ? 0.0f : movement->getPathCost(entityID);
}

Map::NavMeshContainer const* Interface::getCurrentNavMesh() {
    Movement* movement = core();
    return movement == nullptr ? nullptr : movement->getNavMesh();
}

bool Interface::saveMovementState(BasicString<char> const&) { return streamingUnsupported(); }

bool Interface::loadMovementState(BasicString<char> const&, BasicString<char> const&, BasicString<char> const&) {
    return streamingUnsupported();
}

// False can mean that there is no core as well as that the core refused the command. The two queue
// calls below answer the same way.
bool Interface::setCommand(MoveCommand const& command) {
    HostCall call;
    Movement* movement = core();
    return movement != nullptr && movement->setCommand(command);
}

bool Interface::queueCommandBack(MoveCommand const& command) {
    HostCall call;
    Movement* movement = core();
    return movement != nullptr && movement->queueCommandBack(command);
}

bool Interface::queueCommandFront(MoveCommand const& command) {
    HostCall call;
    Movement* movement = core();
    return movement != nullptr && movement->queueCommandFront(command);
}

void Interface::cancelCommand(int entityID) {
    HostCall call;
    if (Movement* movement = core()) {
        movement->cancelCommand(entityID);
    }
}

MoveCommand const* Interface::getCurrentCommand(int entityID) {
    Movement* movement = core();
    return movement == nullptr ? nullptr : movement->getCurrentCommand(entityID);
}

EndReason Interface::getCommandEndReason(int entityID) {
    Movement* movement = core();
    return movement == nullptr ? END_REASON_NONE : movement->getCommandEndReason(entityID);
}

// The behaviour calls go straight to the command manager, without a HostCall. The overloads differ
// in whether the alternate is given by name or by ID.
void Interface::switchEntityBehaviour(int entityID, MoveCommand::CommandType type,
                                      BasicString<char> const& alternateName) {
    if (CommandManager* manager = commands()) {
        manager->switchEntityBehaviour(entityID, type, alternateName);
    }
}

void Interface::switchEntityBehaviour(int entityID, MoveCommand::CommandType type, unsigned int alternateID) {
    if (CommandManager* manager = commands()) {
        manager->switchEntityBehaviour(entityID, type, alternateID);
    }
}

void Interface::resetEntityBehaviour(int entityID, MoveCommand::CommandType type) {
    if (CommandManager* manager = commands()) {
        manager->resetEntityBehaviour(entityID, type);
    }
}

void Interface::switchTypeBehaviour(int entityTypeID, MoveCommand::CommandType type,
                                    BasicString<char> const& alternateName) {
    if (CommandManager* manager = commands()) {
        manager->switchTypeBehaviour(entityTypeID, type, alternateName);
    }
}

void Interface::switchTypeBehaviour(int entityTypeID, MoveCommand::CommandType type, unsigned int alternateID) {
    if (CommandManager* manager = commands()) {
        manager->switchTypeBehaviour(entityTypeID, type, alternateID);
    }
}

void Interface::resetTypeBehaviour(int entityTypeID, MoveCommand::CommandType type) {
    if (CommandManager* manager = commands()) {
        manager->resetTypeBehaviour(entityTypeID, type);
    }
}

bool Interface::registerFormation(int groupID, int entityTypeID, Vector<int> const& members,
                                  unsigned int formationIndex) {
    // Formations take their search configuration from a factory that may be the host's own, so
    // host code can run inside this call.
    HostCall call;
    Movement* movement = core();
    return movement != nullptr && movement->registerFormation(groupID, entityTypeID, members, formationIndex);
}

bool Interface::registerFormation(int groupID, int entityTypeID, Vector<int> const& members,
                                  BasicString<char> const& formationName) {
    HostCall call;
    Movement* movement = core();
    return movement != nullptr && movement->registerFormation(groupID, entityTypeID, members, formationName);
}

void Interface::removeFormation(int groupID) {
    HostCall call;
    if (Movement* movement = core()) {
        movement->removeFormation(groupID);
    }
}

bool Interface::switchFormation(int groupID, unsigned int formationIndex) {
    HostCall call;
    Movement* movement = core();
    return movement != nullptr && movement->switchFormation(groupID, formationIndex);
}

bool Interface::switchFormation(int groupID, BasicString<char> const& formationName) {
    HostCall call;
    Movement* movement = core();
    return movement != nullptr && movement->switchFormation(groupID, formationName);
}

void Interface::rebuildFormation(int groupID) {
    if (Movement* movement = core()) {
        movement->rebuildFormation(groupID);
    }
}

void Interface::rebuildFormation(int groupID, Vector<int> const& members) {
    if (Movement* movement = core()) {
        movement->rebuildFormation(groupID, members);
    }
}

int Interface::getFormationIDFromEntityID(int entityID) {
    Movement* movement = core();
    return movement == nullptr ? -1 : movement->getFormationIDFromEntityID(entityID);
}

int Interface::getFormationTypeID(int groupID) {
    Movement* movement = core();
    return movement == nullptr ? -1 : movement->getFormationTypeID(groupID);
}

// Without a core `out` keeps whatever the caller put in it.
void Interface::getFormationTypeName(BasicString<char>& out, int groupID) {
    if (Movement* movement = core()) {
        movement->getFormationTypeName(out, groupID);
    }
}

// Without a core `out` is left untouched, so a caller that reuses a vector may still see the
// previous group's members.
void Interface::getFormationMembers(int groupID, Vector<int>& out) {
    if (Movement* movement = core()) {
        movement->getFormationMembers(groupID, out);
    }
}

void Interface::setDefaultPathSearch(PathSearchType type, float subdivisionLength) {
    if (Movement* movement = core()) {
        movement->getPathManager()->setDefaultPathSearch(type, subdivisionLength);
    }
}

void Interface::setStraightPaths(bool straight) {
    if (Movement* movement = core()) {
        movement->getPathManager()->setStraightPaths(straight);
    }
}

void Interface::setDefaultSearchConfig(SearchConfigPtr const& config) {
    if (Movement* movement = core()) {
        movement->getPathManager()->setDefaultSearchConfig(config);
    }
}

void Interface::setEntityTypeSearchConfig(int entityTypeID, SearchConfigPtr const& config) {
    EntityManager* entities = registry();
    TypeInfo* type = entities == nullptr ? nullptr : typeInfo(entities, entityTypeID);
    VESK_ASSERT_COND(entities == nullptr || type != nullptr, "typeInfo != NULL", "invalid entityTypeID");
    if (type != nullptr) {
        // Entities copy the type's configuration when they are initialised, so this reaches
        // entities initialised later; existing ones change through setEntitySearchConfig. An empty
        // `config` returns the type to the path manager's default.
        type->mSearchConfig = config;
    }
}

void Interface::setEntityTypePathSearch(int entityTypeID, PathSearchType pathSearch, float subdivisionLength) {
    EntityManager* entities = registry();
    TypeInfo* type = entities == nullptr ? nullptr : typeInfo(entities, entityTypeID);
    VESK_ASSERT_COND(entities == nullptr || type != nullptr, "typeInfo != NULL", "invalid entityTypeID");
    if (type != nullptr) {
        // Stored as given, with no range check here. 0 makes the type follow the path manager's
        // default strategy again.
        type->mPathSearchType = pathSearch;
        type->mSubdivisionLength = subdivisionLength;
    }
}

Interface::SearchConfigPtr const& Interface::getEntityTypeSearchConfig(int entityTypeID) {
    EntityManager* entities = registry();
    TypeInfo* type = entities == nullptr ? nullptr : typeInfo(entities, entityTypeID);
    VESK_ASSERT_COND(entities == nullptr || type != nullptr, "entityType != NULL", "invalid entityID");
    if (type == nullptr) {
        return gNoSearchConfig;
    }
    // A type without a configuration of its own reports the path manager's default, the one its
    // searches would use. A core must exist here, since the type was found through it. The
    // reference may point into the type's record, so a caller that wants to keep the configuration
    // should copy the pointer.
    return type->mSearchConfig.isNull() ? Movement::getInstance()->getPathManager()->getDefaultSearchConfig()
                                        : type->mSearchConfig;
}

void Interface::setEntitySearchConfig(int entityID, SearchConfigPtr const& config) {
    EntityManager* entities = registry();
    EntityInfo* entity = entities == nullptr ? nullptr : entities->getEntity(entityID);
    VESK_ASSERT_COND(entities == nullptr || entity != nullptr, "entity != NULL", "invalid entityID");
    if (entity != nullptr) {
        // Changes this entity alone; the type's configuration and other entities stay as they are.
        entity->mSearchConfig = config;
    }
}

Interface::SearchConfigPtr const& Interface::getEntitySearchConfig(int entityID) {
    EntityManager* entities = registry();
    EntityInfo* entity = entities == nullptr ? nullptr : entities->getEntity(entityID);
    VESK_ASSERT_COND(entities == nullptr || entity != nullptr, "entity != NULL", "invalid entityID");
    // Returns the entity's own field even when it is empty, without the fallback to a default that
    // getEntityTypeSearchConfig makes.
    return entity == nullptr ? gNoSearchConfig : entity->mSearchConfig;
}

void Interface::setFormationSearchConfigFactory(unsigned int formationIndex, SearchConfigFactoryPtr const& factory) {
    Movement* movement = core();
    Formation* formation = movement == nullptr ? nullptr : movement->getFormationManager()->getFormation(formationIndex);
    // An index without a formation is ignored here, and nothing is reported to the caller.
    if (formation != nullptr) {
        formation->mSearchConfigFactory = factory;
    }
}

SearchConfigFactoryPtr const& Interface::getFormationSearchConfigFactory(unsigned int formationIndex) {
    Movement* movement = core();
    if (movement == nullptr) {
        return gNoFactory;
    }
    Formation* formation = movement->getFormationManager()->getFormation(formationIndex);
    // The formation's own factory comes first, then the core's default. An unknown index also gets
    // the default, so the answer does not show whether the formation exists.
    return formation == nullptr || formation->mSearchConfigFactory.isNull()
               ? movement->getDefaultFormationSearchConfigFactory()
               : formation->mSearchConfigFactory;
}

void Interface::setDefaultFormationSearchConfigFactory(SearchConfigFactoryPtr const& factory) {
    if (Movement* movement = core()) {
        movement->setDefaultFormationSearchConfigFactory(factory);
    }
}

SearchConfigFactoryPtr const& Interface::getDefaultFormationSearchConfigFactory() {
    Movement* movement = core();
    return movement == nullptr ? gNoFactory : movement->getDefaultFormationSearchConfigFactory();
}

void Interface::setGroupSearchConfigFactory(int groupID, SearchConfigFactoryPtr const& factory) {
    // Unlike the formation's setter, which assigns a field, this goes through the leader's method,
    // which may run a factory of the host's.
    HostCall call;
    if (LeaderInfo* leader = group(groupID)) {
        leader->setSearchConfigFactory(factory);
    }
}

SearchConfigFactoryPtr const& Interface::getGroupSearchConfigFactory(int groupID) {
    LeaderInfo* leader = group(groupID);
    // The leader's field as it stands: an empty one is returned empty, without falling back to the
    // formation's or the default factory.
    return leader == nullptr ? gNoFactory : leader->mSearchConfigFactory;
}

Interface::SearchConfigPtr const& Interface::getGroupSearchConfig(int groupID) {
    LeaderInfo* leader = group(groupID);
    return leader == nullptr ? gNoSearchConfig : leader->mSearchConfig;
}

}  // namespace VeskMove2
}  // namespace VESK
