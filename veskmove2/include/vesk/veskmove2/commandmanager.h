#ifndef VESK_VESKMOVE2_COMMANDMANAGER_H
#define VESK_VESKMOVE2_COMMANDMANAGER_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/stlallocator.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/movecommand.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace VESK {
namespace VeskMove2 {

class Actuator;
class EntityManager;

/// Decides which actuator executes a command. The configuration maps each command type to
/// an actuator per entity type (setDefaultActuator) and offers alternate actuators by name
/// and by ID (addAlternateCommandName, addAlternateCommand), which the host can put in place
/// of the mapped one for one entity (switchEntityBehaviour) or for a whole entity type
/// (switchTypeBehaviour) and take back (resetEntityBehaviour, resetTypeBehaviour). For each
/// command that starts, getActuator clones the prototype that applies, in this order:
///
///     1. the entity's own override for the command type,
///     2. its type's override,
///     3. the configured mapping of its type,
///
/// and binds the clone to the command. An override the host sets applies to the next
/// command that starts; running actuators stay.
///
/// Made by Movement::setUp from the core's allocator with the core's registry, deleted by
/// Movement::tearDown. Every actuator in its tables is a prototype the manager owns and
/// deletes once (a prototype held both by name and by ID too); actuators that getActuator
/// hands out belong to the caller. Used on the host's thread only.
///
/// Failures are thrown (Exceptions::ArgumentException, ArgumentOutOfRangeException, as each
/// operation says) before anything changes.
class VESKMOVE2_API CommandManager : public Common::Memory::MemoryManaged {
public:
    typedef std::map<MoveCommand::CommandType, Actuator*, std::less<MoveCommand::CommandType>,
                     Common::Memory::STLAllocator<std::pair<MoveCommand::CommandType const, Actuator*>>>
        ActuatorsByCommand;
    typedef std::map<int32_t, ActuatorsByCommand, std::less<int32_t>,
                     Common::Memory::STLAllocator<std::pair<int32_t const, ActuatorsByCommand>>>
        ActuatorTables;
    typedef std::map<Common::BasicString<char>, Actuator*, std::less<Common::BasicString<char>>,
                     Common::Memory::STLAllocator<std::pair<Common::BasicString<char> const, Actuator*>>>
        ActuatorsByName;

    /// The largest alternate ID: IDs index a table, so a damaged configuration must not make
    /// it grow without bound.
    static constexpr unsigned int MAX_ALTERNATE_ID = 65535;

    /// Empty tables; entity types are looked up in `entityManager` (the core's registry).
    explicit CommandManager(EntityManager* entityManager);
    /// Deletes every prototype once.
    ~CommandManager() override;

    CommandManager(CommandManager const&) = delete;
    CommandManager& operator=(CommandManager const&) = delete;

    /// Maps command type `type` of entity type `typeID` to `prototype` (not null), which the
    /// manager owns from then on. When the pair is mapped already, the first mapping stays
    /// and `prototype` is deleted.
    void setDefaultActuator(int typeID, MoveCommand::CommandType type, Actuator* prototype);
    /// Enters `prototype` as the alternate command `id`, growing the ID table to at least
    /// id + 1 entries (new entries empty). An ID other than 0 that holds a prototype throws
    /// ArgumentException "There's already an alternate command with id  " (two blanks) + id
    /// + " registered. Command will be overwritten", argument "id"; ID 0 is replaced without
    /// that check (a replaced prototype that no name holds is deleted). An ID above
    /// MAX_ALTERNATE_ID throws ArgumentOutOfRangeException "alternate command id " + id +
    /// " out of bounds.", argument "id". A refused prototype stays the caller's unless
    /// addAlternateCommandName took it.
    void addAlternateCommand(Actuator* prototype, unsigned int id);
    /// Enters `prototype` (not null) as the alternate command `name`; the manager owns it
    /// from then on. Whether the name was free: a name held already keeps its first
    /// prototype, and `prototype` then stays the caller's.
    bool addAlternateCommandName(Common::BasicString<char> const& name, Actuator* prototype);

    /// A new actuator for `command`: the prototype that applies (see above) cloned and bound
    /// to the command with Actuator::init; the caller owns it. Throws ArgumentException,
    /// argument "entityID":
    /// - "Can't get Actuator for entity " + ID + ". Entity not registered" when the entity
    ///   has no override for the type and is not registered;
    /// - "No command " + type + " registered for entity " + ID when nothing applies;
    /// and whatever the actuator's init throws (the clone is then deleted).
    /// Memory::OutOfMemoryException when the allocator has no room.
    Actuator* getActuator(MoveCommand const& command);

    /// Puts a clone of the alternate command `name` in place of the mapped actuator of
    /// command type `type` for entity `entityID` (registered or not), replacing (deleting)
    /// an earlier override of the pair; the new override. An unknown name throws
    /// ArgumentException "Can't find " + name + " in alternate commands", argument the name.
    Actuator* switchEntityBehaviour(int entityID, MoveCommand::CommandType type, Common::BasicString<char> const& name);
    /// As above with the alternate command `alternateID`. An ID not below the table's size,
    /// or one without a prototype, throws ArgumentOutOfRangeException "Can't register
    /// command " + type + " for entity " + entity ID + " since behaviour ID " + ID + " is out
    /// of bounds", argument "id".
    Actuator* switchEntityBehaviour(int entityID, MoveCommand::CommandType type, unsigned int alternateID);
    /// As switchEntityBehaviour, for every entity of type `typeID`.
    Actuator* switchTypeBehaviour(int typeID, MoveCommand::CommandType type, Common::BasicString<char> const& name);
    /// As switchEntityBehaviour, for every entity of type `typeID`; the out-of-bounds
    /// message reads "... for entity type " + type ID + " since behaviour ID ...".
    Actuator* switchTypeBehaviour(int typeID, MoveCommand::CommandType type, unsigned int alternateID);
    /// Deletes the override of command type `type` for entity `entityID`; an entity left
    /// without overrides leaves the table. A type without an override changes nothing. An
    /// entity without any override throws ArgumentException "trying to delete a non
    /// registered entity (id: " + ID + ")", argument "entityID".
    void resetEntityBehaviour(int entityID, MoveCommand::CommandType type);
    /// As resetEntityBehaviour for entity type `typeID`; the message reads "trying to
    /// delete a non registered entity (id:" + ID + ")" (no blank), argument "typeID".
    void resetTypeBehaviour(int typeID, MoveCommand::CommandType type);

    /// The registry in which entity types are looked up.
    EntityManager* mEntityManager;
    /// The configured mappings: entity type → command type → prototype.
    ActuatorTables mDefaultActuators;
    /// The host's overrides per entity type.
    ActuatorTables mTypeOverrides;
    /// The host's overrides per entity.
    ActuatorTables mEntityOverrides;
    /// The alternate commands by name.
    ActuatorsByName mAlternateByName;
    /// The alternate commands by ID; IDs never registered hold null.
    Common::Container::Vector<Actuator*> mAlternateByID;

private:
    /// The prototype `tables` holds for `key` and `type`; null when none.
    static Actuator* find(ActuatorTables const& tables, int key, MoveCommand::CommandType type);
    /// The alternate command `name`, or the exception of switchEntityBehaviour.
    Actuator const& alternateNamed(Common::BasicString<char> const& name) const;
    /// The alternate command `alternateID`, or ArgumentOutOfRangeException "Can't register
    /// command " + type + " for " + `subject` + " since behaviour ID ...".
    Actuator const& alternateNumbered(unsigned int alternateID, MoveCommand::CommandType type,
                                      Common::BasicString<char> const& subject) const;
    /// A clone of `prototype` as the override of `key` and `type` in `tables`, replacing
    /// (deleting) an earlier one; the clone.
    Actuator* setOverride(ActuatorTables& tables, int key, MoveCommand::CommandType type, Actuator const& prototype);
    /// Deletes the override of `key` and `type` in `tables`; ArgumentException `message`,
    /// argument `argumentName`, when `key` has none at all.
    static void resetOverride(ActuatorTables& tables, int key, MoveCommand::CommandType type,
                              Common::BasicString<char> const& message, char const* argumentName);
    /// Deletes every prototype of `tables`.
    static void deletePrototypes(ActuatorTables& tables);
    /// Whether the name table holds `prototype`.
    bool isNamed(Actuator const* prototype) const;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
