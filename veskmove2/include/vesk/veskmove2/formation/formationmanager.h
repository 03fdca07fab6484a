#ifndef VESK_VESKMOVE2_FORMATION_FORMATIONMANAGER_H
#define VESK_VESKMOVE2_FORMATION_FORMATIONMANAGER_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/stlallocator.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/veskmove2/api.h>

#include <functional>
#include <map>
#include <utility>

namespace VESK {
namespace VeskMove2 {

class Formation;

/// The formations of the movement configuration, by name and by ID. The configuration
/// reader makes each with createFormation, names and numbers it, lets it read its keys and
/// registers it under both; the host then picks a formation by either when it forms or
/// switches a group.
///
///     Formation* formation = manager->createFormation("CIRCLE");
///     formation->mName = "ring";  formation->mID = 2;  formation->initFromXML(element);
///     manager->registerFormationName("ring", formation);
///     manager->registerFormationID(formation, 2);
///
/// Made by Movement::setUp from the core's allocator and deleted by Movement::tearDown.
/// Every formation that either table holds belongs to the manager, which deletes each once;
/// one that registration refused in both stays the caller's. Used on the host's thread only.
///
/// Failures are thrown: Exceptions::ArgumentException for unknown type words and taken
/// names and IDs, Exceptions::ArgumentOutOfRangeException for unknown IDs and names, as
/// each operation says.
class VESKMOVE2_API FormationManager : public Common::Memory::MemoryManaged {
public:
    typedef std::map<Common::BasicString<char>, Formation*, std::less<Common::BasicString<char>>,
                     Common::Memory::STLAllocator<std::pair<Common::BasicString<char> const, Formation*>>>
        NameMap;

    /// The largest formation ID: IDs index a table, so a damaged configuration must not make
    /// it grow without bound.
    static constexpr unsigned int MAX_FORMATION_ID = 65535;

    /// No formations.
    FormationManager();
    /// Deletes every registered formation once.
    ~FormationManager() override;

    FormationManager(FormationManager const&) = delete;
    FormationManager& operator=(FormationManager const&) = delete;

    /// A new formation of the type word `typeName` ("USER_DEFINED", "FILLED_RECTANGLE" or
    /// "CIRCLE", compared exactly) with its defaults, from the manager's allocator; the
    /// caller owns it until it is registered. Any other word throws ArgumentException
    /// "unknown formation " + word + ". Maybe it's a type in the config file, or you forgot
    /// to add it to FormationManager", argument "formationName".
    /// Memory::OutOfMemoryException when the allocator has no room.
    Formation* createFormation(Common::BasicString<char> const& typeName);
    /// Enters `formation` under `name`. A name already held throws ArgumentException
    /// "There's already a formation with id  " (two blanks) + name + " registered.
    /// Formation will be overwritten", argument "id", and the table stays as it was.
    void registerFormationName(Common::BasicString<char> const& name, Formation* formation);
    /// Enters `formation` under `id` (0 to MAX_FORMATION_ID), growing the ID table to at
    /// least id + 1 entries. An ID other than 0 that is taken throws ArgumentException
    /// "There's already a formation with id  " (two blanks) + id + " registered. Formation
    /// will be overwritten", argument "id"; ID 0 is replaced without that check. An ID above
    /// MAX_FORMATION_ID throws ArgumentOutOfRangeException "formation id " + id + " out of
    /// bounds.", argument "id". Refused IDs change nothing.
    void registerFormationID(Formation* formation, unsigned int id);

    /// The formation registered under `id`; null for an ID below the table's size that was
    /// never registered. An ID not below the table's size throws ArgumentOutOfRangeException
    /// "formation id " + id + " out of bounds.", argument "typeID".
    Formation* getFormation(unsigned int id) const;
    /// The formation registered under `name`. An unknown name throws
    /// ArgumentOutOfRangeException "Formation name " + name + " unknown.", argument
    /// "formationName".
    Formation* getFormation(Common::BasicString<char> const& name) const;

    /// The formations by name.
    NameMap mFormationsByName;
    /// The formations by ID; entries without a formation are null.
    Common::Container::Vector<Formation*> mFormationsByID;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
