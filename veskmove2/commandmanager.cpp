/*
 * Decides which actuator prototype serves a move command and hands out an initialised clone of it.
 * A lookup tries the overrides of the entity, then those of its type, then the type's defaults.
 * Overrides are clones of alternate prototypes registered under a name or an ID, so switching and
 * resetting leave the alternates alone. The tables own their prototypes, and clones handed out by
 * getActuator() belong to the caller. Exceptions are thrown as pointers, so a handler has to catch
 * a pointer.
 */
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/veskmove2/actuator/actuator.h>
#include <vesk/veskmove2/commandmanager.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/typeinfo.h>

#include <algorithm>
#include <memory>

namespace VESK {
namespace VeskMove2 {

using Common::BasicString;
using Common::Exceptions::ArgumentException;
using Common::Exceptions::ArgumentOutOfRangeException;

CommandManager::CommandManager(EntityManager* entityManager)
    : mEntityManager(entityManager),
      mDefaultActuators(ActuatorTables::allocator_type(getAllocatorOrTemp())),
      mTypeOverrides(ActuatorTables::allocator_type(getAllocatorOrTemp())),
      mEntityOverrides(ActuatorTables::allocator_type(getAllocatorOrTemp())),
      mAlternateByName(ActuatorsByName::allocator_type(getAllocatorOrTemp())),
      mAlternateByID(getAllocatorOrTemp()) {}

CommandManager::~CommandManager() {
    // An alternate command is one prototype under its name and its ID: each is deleted once.
    Common::Container::Vector<Actuator*> alternates(mAlternateByID);
    for (auto const& entry : mAlternateByName) {
        alternates.push_back(entry.second);
    }
    // std::unique drops only equal neighbours, hence the sort: A, B, A becomes A, A, B and then A,
    // B. Empty ID slots are null, and deleting null does nothing.
    std::sort(alternates.begin(), alternates.end());
    alternates.erase(std::unique(alternates.begin(), alternates.end()), alternates.end());
    for (Actuator* prototype : alternates) {
        delete prototype;
    }
    deletePrototypes(mDefaultActuators);
    deletePrototypes(mTypeOverrides);
    deletePrototypes(mEntityOverrides);
}

// Owns the prototype from the first line on. The first prototype for a type and command stays; a
// further one for the same pair is deleted on return.
void CommandManager::setDefaultActuator(int typeID, MoveCommand::CommandType type, Actuator* prototype) {
    std::unique_ptr<Actuator> owned(prototype);
    ActuatorTables::iterator table = mDefaultActuators.find(typeID);
    if (table == mDefaultActuators.end()) {
        table = mDefaultActuators.emplace(typeID, ActuatorsByCommand(ActuatorsByCommand::allocator_type(getAllocatorOrTemp())))
                    .first;
    }
    // Ownership is released only once the table holds the pointer, so a throwing emplace leaks
    // nothing.
    if (table->second.emplace(type, prototype).second) {
        owned.release();
    }
}

// Registers a prototype under a numeric ID. Only ID 0 may be registered again; another occupied ID
// throws and keeps its entry. After a throw the prototype still belongs to the caller.
void CommandManager::addAlternateCommand(Actuator* prototype, unsigned int id) {
    if (id > MAX_ALTERNATE_ID) {
        throw new ArgumentOutOfRangeException("id", "alternate command id " + BasicString<char>(id) + " out of bounds.");
    }
    // IDs are indices: ID 5 on a vector of 2 grows it to 6, and the slots between stay null until
    // they are registered.
    if (mAlternateByID.size() <= id) {
        mAlternateByID.resize(id + 1);
    }
    Actuator*& entry = mAlternateByID[id];
    if (id != 0 && entry != nullptr) {
        throw new ArgumentException("id", "There's already an alternate command with id  " + BasicString<char>(id) +
                                              " registered. Command will be overwritten");
    }
    // The former prototype of ID 0 goes only if no name still refers to it, and registering the
    // same pointer again must not delete it.
    if (entry != nullptr && entry != prototype && !isNamed(entry)) {
        delete entry;
    }
    entry = prototype;
}

// Returns false when the name is taken. The earlier prototype then stays, and this call has not
// taken over the new one.
bool CommandManager::addAlternateCommandName(BasicString<char> const& name, Actuator* prototype) {
    return mAlternateByName.emplace(name, prototype).second;
}

// Returns a new actuator that the caller owns, or null if the prototype's clone is null. An entity
// override is found without looking the entity up, so the check for an unregistered entity applies
// only when there is none.
Actuator* CommandManager::getActuator(MoveCommand const& command) {
    Actuator* prototype = find(mEntityOverrides, command.mEntityID, command.mType);
    if (prototype == nullptr) {
        EntityInfo* entity = mEntityManager->getEntity(command.mEntityID);
        if (entity == nullptr) {
            throw new ArgumentException("entityID", "Can't get Actuator for entity " +
                                                        BasicString<char>(command.mEntityID) +
                                                        ". Entity not registered");
        }
        // The ID in the shared type record goes first; the entity's own is used while it has no
        // type record.
        int const typeID = entity->mTypeInfo != nullptr ? entity->mTypeInfo->mTypeID : entity->mTypeID;
        prototype = find(mTypeOverrides, typeID, command.mType);
        if (prototype == nullptr) {
            prototype = find(mDefaultActuators, typeID, command.mType);
        }
        if (prototype == nullptr) {
            throw new ArgumentException("entityID", "No command " + BasicString<char>(static_cast<int>(command.mType)) +
                                                        " registered for entity " +
                                                        BasicString<char>(command.mEntityID));
        }
    }
    // Held by a unique_ptr because init() may throw, and the clone would then be lost.
    std::unique_ptr<Actuator> actuator(prototype->clone());
    if (actuator != nullptr) {
        actuator->init(command);
    }
    return actuator.release();
}

// Returns the stored prototype, which the table keeps owning: the pointer is good until the next
// switch or reset of the same entity and command. Actuators already running are separate clones
// and do not change.
Actuator* CommandManager::switchEntityBehaviour(int entityID, MoveCommand::CommandType type,
                                                BasicString<char> const& name) {
    return setOverride(mEntityOverrides, entityID, type, alternateNamed(name));
}

Actuator* CommandManager::switchEntityBehaviour(int entityID, MoveCommand::CommandType type,
                                                unsigned int alternateID) {
    return setOverride(mEntityOverrides, entityID, type,
                       alternateNumbered(alternateID, type, "entity " + BasicString<char>(entityID)));
}

Actuator* CommandManager::switchTypeBehaviour(int typeID, MoveCommand::CommandType type,
                                              BasicString<char> const& name) {
    return setOverride(mTypeOverrides, typeID, type, alternateNamed(name));
}

Actuator* CommandManager::switchTypeBehaviour(int typeID, MoveCommand::CommandType type, unsigned int alternateID) {
    return setOverride(mTypeOverrides, typeID, type,
                       alternateNumbered(alternateID, type, "entity type " + BasicString<char>(typeID)));
}

// Throws if the entity has no override at all, but does nothing if it has overrides for other
// commands only.
void CommandManager::resetEntityBehaviour(int entityID, MoveCommand::CommandType type) {
    resetOverride(mEntityOverrides, entityID, type,
                  "trying to delete a non registered entity (id: " + BasicString<char>(entityID) + ")", "entityID");
}

void CommandManager::resetTypeBehaviour(int typeID, MoveCommand::CommandType type) {
    resetOverride(mTypeOverrides, typeID, type,
                  "trying to delete a non registered entity (id:" + BasicString<char>(typeID) + ")", "typeID");
}

// Null means that the key has no table or that its table has no entry for the command;
// getActuator() then tries the next level.
Actuator* CommandManager::find(ActuatorTables const& tables, int key, MoveCommand::CommandType type) {
    ActuatorTables::const_iterator table = tables.find(key);
    if (table == tables.end()) {
        return nullptr;
    }
    ActuatorsByCommand::const_iterator found = table->second.find(type);
    return found == table->second.end() ? nullptr : found->second;
}

Actuator const& CommandManager::alternateNamed(BasicString<char> const& name) const {
    ActuatorsByName::const_iterator found = mAlternateByName.find(name);
    if (found == mAlternateByName.end()) {
        throw new ArgumentException(name, "Can't find " + name + " in alternate commands");
    }
    return *found->second;
}

// Rejects an ID past the end as well as a gap: with three slots, ID 3 fails, and so does ID 1 if
// nothing was registered there. The subject only serves the message.
Actuator const& CommandManager::alternateNumbered(unsigned int alternateID, MoveCommand::CommandType type,
                                                  BasicString<char> const& subject) const {
    if (alternateID >= mAlternateByID.size() || mAlternateByID[alternateID] == nullptr) {
        throw new ArgumentOutOfRangeException("id", "Can't register command " + BasicString<char>(static_cast<int>(type)) +
                                                        " for " + subject + " since behaviour ID " +
                                                        BasicString<char>(alternateID) + " is out of bounds");
    }
    return *mAlternateByID[alternateID];
}

// Clones before touching the tables, so a clone that throws leaves the former override in force.
Actuator* CommandManager::setOverride(ActuatorTables& tables, int key, MoveCommand::CommandType type,
                                      Actuator const& prototype) {
    std::unique_ptr<Actuator> copy(prototype.clone());
    ActuatorTables::iterator table = tables.find(key);
    if (table == tables.end()) {
        table = tables.emplace(key, ActuatorsByCommand(ActuatorsByCommand::allocator_type(getAllocatorOrTemp()))).first;
    }
    // A command without an override gets a null entry here, which makes the delete harmless.
    Actuator*& entry = table->second[type];
    delete entry;
    entry = copy.release();
    return entry;
}

void CommandManager::resetOverride(ActuatorTables& tables, int key, MoveCommand::CommandType type,
                                   BasicString<char> const& message, char const* argumentName) {
    ActuatorTables::iterator table = tables.find(key);
    if (table == tables.end()) {
        throw new ArgumentException(argumentName, message);
    }
    ActuatorsByCommand::iterator found = table->second.find(type);
    if (found == table->second.end()) {
        return;
    }
    delete found->second;
    table->second.erase(found);
    // An empty table must not stay, since its presence is what counts as having overrides. After
    // the last override is reset, another reset therefore throws.
    if (table->second.empty()) {
        tables.erase(table);
    }
}

// Leaves the deleted pointers in the maps, so it suits only the destructor, where nothing reads
// them again.
void CommandManager::deletePrototypes(ActuatorTables& tables) {
    for (auto& table : tables) {
        for (auto& entry : table.second) {
            delete entry.second;
        }
    }
}

// Walks all names, as the map is keyed by name and not by prototype.
bool CommandManager::isNamed(Actuator const* prototype) const {
    for (auto const& entry : mAlternateByName) {
        if (entry.second == prototype) {
            return true;
        }
    }
    return false;
}

}  // namespace VeskMove2
}  // namespace VESK
